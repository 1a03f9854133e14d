/*
 * Forwards a component's calls to the physics body behind handle_, and falls back when there is
 * none. Without a body, velocities wait in pending fields, moves and pose reads go to the
 * transform, and forces and sleep requests are dropped. Calls that go through Live first push the
 * isKinematic and mass fields to the body, while reads go straight to handle_.
 */
#include "engine/physics/rigidbody.hpp"

#include "engine/core/object.hpp"
#include "engine/physics/physics_system.hpp"

namespace km {

void Rigidbody::OnEnable() { PhysicsSystem::Get().Add(this); }
void Rigidbody::OnDisable() { PhysicsSystem::Get().Remove(this); }

PhysicsBody* Rigidbody::Live() {
    // Settings written just before a call count for it (kinematic moves, mass of forces).
    if (handle_) {
        handle_->SetKinematic(isKinematic);
        handle_->SetMass(mass);
    }
    return handle_;
}

glm::vec3 Rigidbody::velocity() const { return handle_ ? handle_->velocity() : pendingVelocity_; }
void Rigidbody::SetVelocity(const glm::vec3& v) {
    // Live runs first, so if it turns the body kinematic, the zeroing of velocities comes before
    // this write and not after it.
    if (auto* b = Live()) b->SetVelocity(v);
    else pendingVelocity_ = v;
}
glm::vec3 Rigidbody::angularVelocity() const { return handle_ ? handle_->angularVelocity() : pendingAngular_; }
void Rigidbody::SetAngularVelocity(const glm::vec3& w) {
    if (auto* b = Live()) b->SetAngularVelocity(w);
    else pendingAngular_ = w;
}
glm::vec3 Rigidbody::GetPointVelocity(const glm::vec3& p) const {
    return handle_ ? handle_->GetPointVelocity(p) : pendingVelocity_;
}

glm::vec3 Rigidbody::centerOfMass() const { return handle_ ? handle_->centerOfMass() : com_; }
void Rigidbody::SetCenterOfMass(const glm::vec3& local) {
    // Stored even when a body exists, so the chosen centre outlives handle_.
    hasCom_ = true;
    com_ = local;
    if (handle_) handle_->SetCenterOfMass(local);
}
void Rigidbody::ResetCenterOfMass() {
    hasCom_ = false;
    if (handle_) handle_->ResetCenterOfMass();
}
glm::vec3 Rigidbody::worldCenterOfMass() const {
    return handle_ ? handle_->worldCenterOfMass() : transform().TransformPoint(com_);
}

void Rigidbody::AddForce(const glm::vec3& f, ForceMode mode) {
    if (auto* b = Live()) b->AddForce(f, mode);
}
// Turned by the body's physics pose, not the transform, which only follows after a step. With a 90
// degree turn about +Y, a force of (0, 0, 10) is applied as (10, 0, 0) in world axes.
void Rigidbody::AddRelativeForce(const glm::vec3& f, ForceMode mode) { AddForce(rotation() * f, mode); }
void Rigidbody::AddForceAtPosition(const glm::vec3& f, const glm::vec3& p, ForceMode mode) {
    if (auto* b = Live()) b->AddForceAtPosition(f, p, mode);
}
void Rigidbody::AddTorque(const glm::vec3& t, ForceMode mode) {
    if (auto* b = Live()) b->AddTorque(t, mode);
}

glm::vec3 Rigidbody::position() const { return handle_ ? handle_->pose().position : transform().position(); }
glm::quat Rigidbody::rotation() const { return handle_ ? handle_->pose().rotation : transform().rotation(); }

void Rigidbody::MovePosition(const glm::vec3& p) {
    if (auto* b = Live()) b->MovePosition(p);
    else transform().SetPosition(p);
}
void Rigidbody::MoveRotation(const glm::quat& q) {
    if (auto* b = Live()) b->MoveRotation(q);
    else transform().SetRotation(q);
}

void Rigidbody::Sleep() {
    if (auto* b = Live()) b->Sleep();
}
void Rigidbody::WakeUp() {
    if (handle_) handle_->WakeUp();
}
// Without a body this is false, so false does not prove that the object is simulated.
bool Rigidbody::IsSleeping() const { return handle_ && handle_->IsSleeping(); }

}  // namespace km
