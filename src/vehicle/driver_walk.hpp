#pragma once
// The driver and friends walking to the car and getting in before a level, and getting out and
// walking away after parking; and the car's size and catalogue record for the garage's framing.
// The walk steps are bound in the level scene and in the figures' animations.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "content/car_properties.hpp"
#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/render/mesh.hpp"

class Cars;
class InGameCharacterSettings;
namespace km { class Animator; class VirtualCamera; }

class VehicleCharacterSettings : public km::Component {
public:
    static inline km::Ref<VehicleCharacterSettings> instance;

    float radius = 0.f;
    glm::vec3 initialPos{0.9f, 1.f, -0.5f};   ///< m, car-local: the set point of the entry point
    km::Bounds vehicleBound;                  ///< world, the body's bounds
    float distanceToDoor = 0.6f;              ///< m along the car's x axis
    km::Ref<km::Object> Character_InGame;
    km::Ref<InGameCharacterSettings> _characterManager;
    km::Ref<Cars> myCar;

    glm::vec3 InitialPos() const;
    glm::vec3 DoorPos() const { return InitialPos() + glm::vec3(distanceToDoor, 0.f, 0.f); }
    glm::vec3 DoorWorldPos() const;
    float VehicleAspect() const;
    _DynamicCarProperties VehicleData() const;
    _DynamicCarProperties VehicleDataLevelEnd() const;

    void StartCharacterEntryAnim(bool iscamera, float delayAnim);
    void StartCharacterParkingEntryAnim();
    void StartCharacterExitAnim();
    void CheckAfterAnim();

    void Awake() override;
    void Start() override;
    void DelayedCheck();

private:
    void Measure();
};

class InGameCharacterSettings : public km::Component {
public:
    std::vector<km::Ref<km::Animator>> Characters;
    bool isGettingIn = false, isGettingOut = false;
    bool isRandomNoCharacters = false;
    bool isWaitingAtPark = false;
    glm::vec3 _entryPositionFromParking{0.f};

    glm::vec3 EntryPositionFromParking() const { return _entryPositionFromParking; }
    void SetEntryPositionFromParking(const glm::vec3& p);
    void SetStartEntryPositons();
    void SetParkingEndPositions();
    void ResetAnimators();
    void ResetCharacterDelayed(float duration) { Invoke("ResetCharacter", duration); }
    void ResetCharacter();
    glm::vec3 GetCharacterPosition() const;
    void GettingIn();
    void LevelEnd(float delay_GameOver) { Invoke("CallGameOver", delay_GameOver); }
    void StartCharacterCamera();
    void StartCarCamera(float delay) { Invoke("ReleaseCar", delay); }
    void ToggleMesh(bool show);
    void CallGameOver();
    km::Routine VehicleExit();
    km::Routine VehicleEnter(float delay);
    void ReleaseCar();
    // The shown figures stand in view where the group is, waiting for the walk to begin.
    void StandReady();
    // The figures' animators run: the group holds them for half a second when it starts and
    // when it is reset, and a switch set meanwhile would be forgotten as they wake.
    bool AnimatorsAwake() const;
    // Raised by GettingIn: the driver has got in.
    km::Event<> gotIn;

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    km::Routine ReenableLater();
    km::Transform* Anchor() const;
    void SetAnimators(bool on);
    // Each figure's local pose when the group woke: a rebound figure stands as it was built.
    std::vector<std::pair<glm::vec3, glm::quat>> poses_;
    bool animatorsHeld_ = true;   // until the group has started and woken its animators
};

// On each walking figure: hands its clips' events to the group. Only the first figure's events
// act, so a group of several ends the level once.
class WalkFigureEvents : public km::Component {
public:
    void GettingIn();
    void LevelEnd(float delay);

private:
    InGameCharacterSettings* FirstFiguresGroup() const;
};

// The walk-in at a level's start, on the player's car. The group stands at the car's entry point
// (or, from a parking place, at the waiting point a little behind the driver's door) in view of
// its own camera; Run() walks it in and ends with the driver in the seat. Escape or a click
// during the walk seats the driver at once. The walk camera outranks the car's views until the
// next view change after the driver is seated, so nothing the views do meanwhile is seen.
class DriverWalkIn : public km::Component {
public:
    static constexpr int kCameraPriority = 40;   // above the car's views (20 and 21)
    static constexpr float kEntryDelay = 0.25f;  ///< s: the figures turn to the door, then go

    bool fromParking = false;
    bool running = false;   // the walk has begun and the driver is not seated yet
    bool seated = false;
    float figuresToDoor = 0.f;   // m, over the ground from the first figure to the driver's door, until seated
    km::Ref<km::VirtualCamera> walkCamera;

    // The walk-in on a car rig: its group (two figures beside the car when it has none) stands
    // ready and the seated driver is hidden. Null for an object that is not a car rig.
    static DriverWalkIn* Prepare(km::Object* carRoot, bool fromParking);
    // The live walk-in of the player's car, if any.
    static inline km::Ref<DriverWalkIn> current;
    // The back key is the walk's this frame (it skipped the walk, or the walk runs).
    static bool HoldsBackKey();
    // The driver is at the wheel: no walk-in is under way or holding its view, and the walk's
    // last release of the pedals is behind it (a pedal pressed before it would be let go).
    static bool DriverAtWheel();
    // The driving controls may show: the driver is at the wheel and the player's car takes its
    // first gear change (the gearbox holds still for the level's first seconds).
    static bool ReadyToDrive();

    // Walks the group in; ends when the driver is seated. A second call waits for the same walk.
    km::Routine Run();
    bool Begun() const { return begun_; }
    void Skip();
    // The walk camera lets go at the next view change of the car's views (the opening view).
    void ReleaseCameraAtNextView();
    void ReleaseCamera();

    void Update() override;
    void OnDestroy() override;

private:
    static DriverWalkIn* OfPlayersCar();
    void Seat();
    void ShowOutsideLook();
    InGameCharacterSettings* Group() const;
    int64_t beganFrame_ = -1;
    int64_t skippedFrame_ = -1;
    bool begun_ = false;
    int viewToken_ = 0;
};

namespace vehicle {

// The walk-out after a won level: the car's group of figures (two people built beside the car
// when it has none) gets out by the driver's door and walks away; the walk's end loads the
// interim screen. False (nothing done) for an object that is not a car rig.
bool StartWalkOut(km::Object* carRoot);

}  // namespace vehicle

