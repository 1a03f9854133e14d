#pragma once
// The chase camera on a level's main camera: binds to the player's car, opens with a low shot
// from the front, swings behind the car once the intro is over and reveals the interface, then
// follows with a framing chosen by the car's type and the chapter. It also holds the reverse
// view, the old camera-counter cycle (chase, interior or side, bonnet), the wall hold, the fog
// of fog and night levels, and the glide and turn of a car switch.
#include <string>

#include <glm/glm.hpp>

#include "content/car_properties.hpp"
#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "state/setting.hpp"

namespace km { class Rigidbody; class ScreenFog; class Transform; class Object; }
class VehicleControl;
class Cars;

class CarCameras : public km::Component {
public:
    enum class Cameras { SmoothLookAt = 0, MouseOrbit = 1, FixedTo = 2, Map = 3, Temp = 4, Interior = 5, Near = 6, Interior2 = 7 };
    enum class CameraPoses { back = 0, reverse = 1, front = 2, near = 3 };

    static inline const Setting<bool> isBackCamKey{.key = "isBackCam"};
    static inline const Setting<bool> isSideCamKey{.key = "isSideCam"};
    static inline const Setting<std::string> LastCarKey{.key = "LastCar", .def = "Mini_Cooper"};
    static bool isBackCam() { return isBackCamKey.get(); }
    static bool isSideCam() { return isSideCamKey.get(); }
    static void SetIsBackCam(bool on) { isBackCamKey.set(on); }
    static void SetIsSideCam(bool on) { isSideCamKey.set(on); }

    Cameras mycamera = Cameras::SmoothLookAt;
    km::Ref<km::Object> exteriorCamera;
    km::Ref<km::Object> target;           // the car followed
    float distance = 6.f;                 ///< m, horizontal, behind the follow yaw
    float height = 2.5f;                  ///< m above the car's origin
    float yawAngle = 0.f;                 ///< degrees: 0 behind, 180 in front, 30 side, 160 opening
    float pitchAngle = -1.5f;             ///< m added to the look-at height (not an angle)
    float rotationDamping = 3.f;          ///< 1/s
    float heightDamping = 2.f;            ///< 1/s
    float currentYawRotationAngle = 0.f, wantedYawRotationAngle = 0.f;
    float currentHeight = 0.f, wantedHeight = 0.f;
    float x = 0.f, y = 0.f;
    float resetCam = 0.f;
    glm::vec3 newpos{0.f}, oldpos{0.f};
    VehicleTypes curVehicleType = VehicleTypes::CAR;
    bool canUseFrontCamera = false;
    km::Ref<km::Rigidbody> targetRigidbody;
    bool overrideCam = false;
    bool isWaiting = true;
    bool isBigVehicle = false;
    bool isCamReady = false;
    bool isFarCam = false;
    km::Ref<km::ScreenFog> fog;
    km::Ref<VehicleControl> vehControl;
    bool disableLookAt = false;
    km::Ref<Cars> tempCar;
    bool headlightsOn = false;
    km::Ref<km::Object> tempNormalCamTransform;
    bool allowMoveBackCam = false;
    bool stopCameraUpdate = false;
    bool saveFrontCamPos = false;
    float switchSpeed = 1.f;              ///< m/s along the car-switch journey
    glm::vec3 switchStartPos{0.f}, switchEndPos{0.f};
    float journeyLength = 0.f;

    static inline km::Ref<CarCameras> instance;
    static inline bool switchCar = false;
    static inline bool stopCamUpdateWallDetect = false;
    static inline float switchCarStartTime = 0.f;
    static inline km::Event<> carSwitchEvent;

    bool HackStart();
    void InitialiseCarCamera();
    void StartCam();
    void CamReady();
    void EnableHUD();
    void NormalCam();
    bool isBackCamOn() const { return isBackCam(); }
    void IncrementCamCounter();
    void BackCam();
    void camFixOnAccelerate();
    void DelayCarSwitch();
    void SetCarSwitchJourneyLength(const glm::vec3& startPos, const glm::vec3& endPos);
    void LerpDistance(float from, float to) { StartRoutine(GlideDistance(from, to)); }
    void LerpHeight(float from, float to);
    void LerpPitch(float from, float to);
    void TurnCamera(km::Transform* t) { StartRoutine(TurnTo(t)); }
    void RotateCamAround();
    static float ClampAngle(float angle, float min, float max);
    void InteriorCam();
    void ShowSeatbeltNotificationWithDelay();

    void Start() override;
    void LateUpdate() override;
    void OnEnable() override;
    void OnDisable() override;
    void RetryHackStart() { HackStart(); }

    // The camera fog procedure, shared with the stand-alone fog component (its density differs
    // and it keeps the compass mask off).
    static void FogProcedure(km::Component& owner, km::Ref<km::ScreenFog>& fog, bool& headlightsOn, float sceneDensity,
                             bool maskInFog);

private:
    void Follow();
    void ApplyFraming();
    km::Routine GlideDistance(float from, float to);
    km::Routine TurnTo(km::Transform* t);
    km::Routine CarSwitchRoutine();
    km::Object* SceneCar() const;
    Cars* SceneCars() const;
    int switchToken_ = 0;
    bool wallHeld_ = false;
};
