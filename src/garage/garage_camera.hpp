#pragma once
// The garage's camera helpers: the turntable drag (the player turns the shown car with the
// pointer, the arrow keys or the right stick) and the framing camera that keeps a car of any
// size in view.
#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km { class Object; class Camera; }
class VehicleCharacterSettings;

class MouseOrbitImproved : public km::Component {
public:
    km::Ref<km::Object> garageBaseObject;   // the turntable
    float xSpeed = 0.25f;                   ///< degrees per pixel dragged
    float keySpeed = 90.f;                  ///< degrees per second with the keys or stick
    float idleSpeed = 6.f;                  ///< degrees per second while nobody turns it

    void Update() override;

private:
    bool dragging_ = false;
    glm::vec2 last_{0.f};
    float idleHold_ = 0.f;                  ///< s left before the idle turn resumes
};

class AutoAdjustCamera : public km::Component {
public:
    static inline km::Ref<AutoAdjustCamera> instance;
    float distance = 0.f;
    float distanceMultiplier = 1.f;
    float height = 0.f;
    km::Ref<km::Camera> cam;
    float rotationFactor = 0.f;
    glm::vec3 InitialCamRot{0.f};
    km::Ref<km::Object> CarSpawnPoint;
    float minAspect = 2.f, maxAspect = 2.5f;
    float CamAspect = 1.f;
    float margin = 0.f;
    float heightFactor = 0.f;

    float Margin() const { return margin; }
    void SetMargin(float v) { margin = v; }
    float HeightFactor() const { return heightFactor; }
    void SetHeightFactor(float v) { heightFactor = v; }
    VehicleCharacterSettings* OverrideVehicle() const;

    void Awake() override;
    void Start() override;
    void LateUpdate() override;

    // The framing numbers of a car: height and distance (m) for its length L (m), length over
    // height a, margin m and vertical field of view F (degrees); the pivot's extra pitch in degrees.
    struct Framing { float height, distance, tilt; };
    static Framing Frame(float L, float a, float m, float fovDegrees, float multiplier, float rotationFactor);
};
