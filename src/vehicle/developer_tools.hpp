#pragma once
// Tools for building and trying cars, none of them part of the game's flow, and each acting
// only in a run with --developer: the model swap into a working rig, the test scene's car
// switcher (H), the straight-ahead mover and the mouse orbit camera round the car.
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

class VehicleControl;
class Cars;
class CarCameras;

namespace vehicle {
bool DeveloperRun();
}

class PlayerCarIntegration : public km::Component {
public:
    km::Ref<km::Object> newCar;
    km::Ref<km::Object> newBody, oldBody, newWheels, oldWheels;
    km::Ref<VehicleControl> vehicle;
    km::Ref<Cars> car;
    km::Ref<km::Object> newReverseLights, oldReverseLights, newBlinkers, newTailLight, oldTailLight;
    std::vector<km::Ref<km::Object>> oldLeftBlinkers, oldRightBlinkers, newLeftBlinkers, newRightBlinkers;
    km::Ref<km::Object> headlights, dipperHeadlights, shadow, doors, leftDoor, rightDoor;

    void Awake() override;
    void DestroyWheels();
};

class SwitchCar : public km::Component {
public:
    std::vector<km::Ref<km::Object>> cars;
    km::Ref<CarCameras> cam;
    km::Ref<km::Object> carsContainer;
    int counter = 0;

    void Switch();
    void Start() override;
    void Update() override;
};

class MovenmentTest : public km::Component {
public:
    float Speed = 0.f;   ///< m/s along the object's forward axis
    void Update() override;
};

class Orbit : public km::Component {
public:
    km::Ref<km::Object> mainCamera;
    km::Ref<km::Object> player;
    float distance = 5.f;           ///< m
    float x = 0.f, y = 0.f;         ///< degrees, yaw and pitch
    float xSpeed = 120.f, ySpeed = 120.f;
    float distanceMin = 0.5f, distanceMax = 15.f;
    bool click = false;
    float curDist = 5.f;

    void Start() override;
    void LateUpdate() override;

private:
    glm::vec2 lastMouse_{0.f};
};

// Camera components that carry nothing but their names.
class SceneViewCameraFollower : public km::Component {};
class CamEffect : public km::Component {
public:
    km::Ref<km::Object> cam;
};
class CameraFix : public km::Component {};
