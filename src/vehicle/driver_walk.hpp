#pragma once
// The driver and friends walking to the car and getting in before a level, and getting out and
// walking away after parking; and the car's size and catalogue record for the garage's framing.
// The walk steps are bound in the level scene and in the figures' animations.
#include <vector>

#include <glm/glm.hpp>

#include "content/car_properties.hpp"
#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/routine.hpp"
#include "platform/render/mesh.hpp"

class Cars;
class InGameCharacterSettings;
namespace km { class Animator; }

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

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    km::Routine ReenableLater();
    km::Transform* Anchor() const;
    void SetAnimators(bool on);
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

namespace vehicle {

// The walk-out after a won level: the car's group of figures (two people built beside the car
// when it has none) gets out by the driver's door and walks away; the walk's end loads the
// interim screen. False (nothing done) for an object that is not a car rig.
bool StartWalkOut(km::Object* carRoot);

}  // namespace vehicle

