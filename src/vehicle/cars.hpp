#pragma once
// The car model component, on every car model wherever it is shown (level, garage, interim
// screen, car offers): the car's catalogue name and per-car preferences, the renderers and
// material lists paint and decals go on, the cockpit parts and camera mount points, the driver
// figure, and the horn, indicator tick and siren. In a level it brings in the in-level camera
// set, switches between the outside and the cockpit look as the views change, and turns the
// cockpit wheel and the gauge needles.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/car_properties.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_components.hpp"
#include "vehicle/car_views.hpp"

class MyCarControl;
class CarCameras;
class Steering;

class Cars : public km::Component {
public:
    enum class allCamPos { interior = 0, bonet = 1, normal = 2, far = 3 };

    std::string carName;
    int carUnlockCost = 0;
    float speedMultiplier = 2.f;
    bool unlockedByDefualt = true;
    km::Ref<km::MeshRenderer> body;
    std::vector<std::shared_ptr<km::Material>> myMaterials;       // [0..3] palette, [4] spectrum
    std::vector<std::shared_ptr<km::Material>> myDecalMaterials;  // parallel to myMaterials, may be empty
    int myMaterialNumInOrder = 0;
    int myDecalMaterialNum = 0;
    km::Ref<km::MeshRenderer> leftDoor, rightDoor;
    km::Ref<km::MeshRenderer> vrelLogo_1, vrelLogo_2;
    int leftDoorMaterilNum = 0, rightDoorMaterialNum = 0;
    km::Ref<km::Object> character;
    km::Ref<km::Object> interiorPoint, interiorPoint2;
    bool overrideCam = false, overrideCam2 = false;
    km::Ref<km::Object> speedometer, tacometer;
    km::Ref<km::Object> cameraLookAt;
    bool IsBodyAlwaysEnabled = false;
    allCamPos currentCamPos = allCamPos::normal;
    km::Ref<km::AudioSource> PoliceSiren;
    bool dontHideInterior = false, showBodyInterior = false, isConceptCar = false, isOpenHatchCar = false,
         isPinkLambo = false;
    km::Ref<km::Object> extraObjectsToHideInInterior;
    ColorOption curVehicleColorTypes = ColorOption::ALL_COLOR;
    std::string _gameCameraRig = "CAMERA_SET_INGAME.prefab";
    std::string customisationCameraRig;
    km::Ref<MyCarControl> myCar;
    std::vector<km::Ref<km::Object>> ToHide;
    // Lamp glows on the body's outside: not drawn in the cockpit views (their objects stay as the
    // light code switched them).
    std::vector<km::Ref<km::MeshRenderer>> glowsHiddenInCockpit;
    km::Ref<CarCameras> cam;
    km::Ref<km::Object> steeringWheel;
    km::Ref<Steering> tempSteering;
    // The object activations count when the scene was last searched in vain for the on-screen
    // wheel: until something new becomes active, the search is not repeated.
    uint64_t steeringMissedAt = UINT64_MAX;
    float camFOV = 60.f, originalFov = 60.f;
    km::Ref<km::AudioSource> honk, blinkerAudio;
    km::Ref<km::Object> interior;

    // The as-built material lists; writing replaces the renderer's list only.
    const std::vector<std::shared_ptr<km::Material>>& BodyMaterials() const { return _bodyMaterials; }
    const std::vector<std::shared_ptr<km::Material>>& DoorLeftMaterials() const { return _doorLeftMaterials; }
    const std::vector<std::shared_ptr<km::Material>>& DoorRightMaterials() const { return _doorRightMaterials; }
    void SetBodyMaterials(std::vector<std::shared_ptr<km::Material>> m);
    void SetDoorLeftMaterials(std::vector<std::shared_ptr<km::Material>> m);
    void SetDoorRightMaterials(std::vector<std::shared_ptr<km::Material>> m);

    int currentColor() const;
    bool isCarUnlocked() const;
    void SetCarUnlocked(bool on);
    bool isColor2Unlocked() const;
    bool isColor3Unlocked() const;
    bool isColor4Unlocked() const;
    void SetColor2Unlocked(bool on);
    void SetColor3Unlocked(bool on);
    void SetColor4Unlocked(bool on);

    void Honk();
    void StartBlinker();
    void StopBlinker();
    void SwitchColor(int num);
    void ChangeCamera() {}   // the chase camera calls it on every view change; nothing to do
    void AddMyCarCamera();
    km::Routine SetupForInteriorMode(bool on, CarViews view, float duration);
    void AddCustomisationCamera();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Tick of the indicator, by name.
    void BlinkerTick();

private:
    std::vector<std::shared_ptr<km::Material>> _bodyMaterials, _doorLeftMaterials, _doorRightMaterials;
    int cameraChangedToken_ = 0;
};
