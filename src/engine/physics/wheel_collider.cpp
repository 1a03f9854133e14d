/*
 * Answers a wheel component's queries from the simulated wheel behind it, and keeps the component
 * registered with the physics system while enabled. Nothing here sets wheel_, so each query tests
 * it first and falls back to zero, false, null or a pose built from the component's own settings.
 */
#include "engine/physics/wheel_collider.hpp"

#include "engine/core/object.hpp"
#include "engine/physics/physics_system.hpp"

namespace km {

void WheelCollider::OnEnable() { PhysicsSystem::Get().Add(this); }
void WheelCollider::OnDisable() { PhysicsSystem::Get().Remove(this); }

Rigidbody* WheelCollider::attachedRigidbody() const {
    return wheel_ && wheel_->body() ? wheel_->body()->owner : nullptr;
}

float WheelCollider::rpm() const { return wheel_ ? wheel_->rpm() : 0.f; }
bool WheelCollider::isGrounded() const { return wheel_ && wheel_->isGrounded(); }
bool WheelCollider::GetGroundHit(WheelHit& hit) const { return wheel_ && wheel_->GetGroundHit(hit); }
float WheelCollider::sprungMass() const { return wheel_ ? wheel_->sprungMass() : 0.f; }

void WheelCollider::GetWorldPose(glm::vec3& pos, glm::quat& rot) const {
    if (wheel_) {
        wheel_->GetWorldPose(pos, rot);
        return;
    }
    // Not simulated (no body): hanging at full travel.
    const Transform& t = transform();
    rot = t.rotation();
    // Matches the solver's airborne wheel, whose travel is the whole suspension distance: at 0.3
    // the wheel's centre hangs 0.3 below the top of the travel, along the object's up axis.
    pos = t.TransformPoint(center) - t.up() * suspensionDistance;
}

}  // namespace km
