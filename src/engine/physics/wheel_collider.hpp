#pragma once
// A wheel of the nearest Rigidbody above it: a suspension ray cast down from this object's
// position (the top of the travel) along its up axis, tyre friction and the wheel's own spin.
// Its object's forward axis is the rolling direction before steering. The settings (WheelParams)
// are plain fields, read at every fixed step; model and units: docs/physics.md.
#include "engine/physics/collider.hpp"

namespace km {

class PhysicsWheel;

class WheelCollider : public Collider, public WheelParams {
public:
    ShapeDesc Shape() const override { return {}; }
    Rigidbody* attachedRigidbody() const override;

    float rpm() const;          ///< signed rotation speed, revolutions per minute
    bool isGrounded() const;
    // False (hit untouched) when the wheel was in the air at the last step.
    bool GetGroundHit(WheelHit& hit) const;
    // Centre and orientation (steer and roll included) for the wheel's model.
    void GetWorldPose(glm::vec3& pos, glm::quat& rot) const;
    float sprungMass() const;   ///< kg of the body this wheel carries

    PhysicsWheel* physicsWheel() const { return wheel_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsSystem;
    PhysicsWheel* wheel_ = nullptr;
};

}  // namespace km
