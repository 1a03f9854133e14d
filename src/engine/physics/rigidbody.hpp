#pragma once
// A rigid body: its object moves by physics (or, kinematic, by code). The settings are plain
// fields read at every fixed step; velocities, forces and moves go to the physics world at once.
#include "engine/core/component.hpp"
#include "engine/physics/physics_types.hpp"

namespace km {

class PhysicsBody;

class Rigidbody : public Component {
public:
    float mass = 1.f;            ///< kg
    float drag = 0.f;            ///< 1/s: v *= 1 / (1 + drag * dt) every step
    float angularDrag = 0.05f;   ///< 1/s, the same for the angular velocity
    bool useGravity = true;
    bool isKinematic = false;    ///< moved by code only; turning it on zeroes the velocities
    RigidbodyInterpolation interpolation = RigidbodyInterpolation::None;
    int constraints = RigidbodyConstraints::None;   ///< freeze flags, world axes

    glm::vec3 velocity() const;          ///< m/s
    void SetVelocity(const glm::vec3& v);
    glm::vec3 angularVelocity() const;   ///< rad/s
    void SetAngularVelocity(const glm::vec3& w);
    glm::vec3 GetPointVelocity(const glm::vec3& worldPoint) const;

    // Centre of mass in this object's frame: from the colliders until set.
    glm::vec3 centerOfMass() const;
    void SetCenterOfMass(const glm::vec3& local);
    void ResetCenterOfMass();
    glm::vec3 worldCenterOfMass() const;

    void AddForce(const glm::vec3& f, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const glm::vec3& f, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const glm::vec3& f, const glm::vec3& worldPoint, ForceMode mode = ForceMode::Force);
    void AddTorque(const glm::vec3& t, ForceMode mode = ForceMode::Force);

    // Where physics has the body (the object's transform follows after each step).
    glm::vec3 position() const;
    glm::quat rotation() const;
    // Kinematic bodies travel there in the next step, pushing what is in the way; others jump.
    void MovePosition(const glm::vec3& p);
    void MoveRotation(const glm::quat& q);

    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    PhysicsBody* physicsBody() const { return handle_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsSystem;
    PhysicsBody* Live();
    PhysicsBody* handle_ = nullptr;
    // Kept while the body is not in the world (inactive object), applied when it enters.
    glm::vec3 pendingVelocity_{0.f}, pendingAngular_{0.f};
    bool hasCom_ = false;
    glm::vec3 com_{0.f};
};

}  // namespace km
