/*
 * Connects collider components to the physics world and describes their shapes to it. Enabling a
 * component hands it to PhysicsSystem and disabling takes it out again; in between, a changed
 * setting is reported there as well. Shape() builds a fresh description from the fields, while the
 * ShapeIs() overrides compare those same fields directly, so each pair has to change together.
 */
#include "engine/physics/collider.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/physics/rigidbody.hpp"

namespace km {

// Null in two cases: the collider has no handle in the world, or its handle has no body because it
// is static.
Rigidbody* Collider::attachedRigidbody() const {
    return handle_ && handle_->body() ? handle_->body()->owner : nullptr;
}

void Collider::SettingsChanged() { PhysicsSystem::Get().SettingsChanged(this); }
void Collider::OnEnable() { PhysicsSystem::Get().Add(this); }
void Collider::OnDisable() { PhysicsSystem::Get().Remove(this); }

namespace {
ShapeDesc Centred(ShapeType type, const glm::vec3& center) {
    ShapeDesc s;
    s.type = type;
    s.center = center;
    return s;
}
}  // namespace

ShapeDesc BoxCollider::Shape() const {
    ShapeDesc s = Centred(ShapeType::Box, center_);
    s.size = size_;
    return s;
}

namespace {
// The fields a plain shape leaves at their defaults, as Shape() leaves them.
const ShapeDesc kUnset;
}  // namespace

// Must agree with Shape() on every field, including those a box never sets: a description with a
// leftover radius is not this box.
bool BoxCollider::ShapeIs(const ShapeDesc& s) const {
    return s.type == ShapeType::Box && s.center == center_ && s.size == size_ && s.radius == kUnset.radius &&
           s.height == kUnset.height && s.direction == kUnset.direction && !s.mesh;
}

bool SphereCollider::ShapeIs(const ShapeDesc& s) const {
    return s.type == ShapeType::Sphere && s.center == center_ && s.radius == radius_ && s.size == kUnset.size &&
           s.height == kUnset.height && s.direction == kUnset.direction && !s.mesh;
}

bool CapsuleCollider::ShapeIs(const ShapeDesc& s) const {
    return s.type == ShapeType::Capsule && s.center == center_ && s.radius == radius_ && s.height == height_ &&
           s.direction == direction_ && s.size == kUnset.size && !s.mesh;
}

ShapeDesc SphereCollider::Shape() const {
    ShapeDesc s = Centred(ShapeType::Sphere, center_);
    s.radius = radius_;
    return s;
}

ShapeDesc CapsuleCollider::Shape() const {
    ShapeDesc s = Centred(ShapeType::Capsule, center_);
    s.radius = radius_;
    s.height = height_;
    s.direction = direction_;
    return s;
}

// A mesh given in code wins over the named one. With neither, the description has a null mesh.
ShapeDesc MeshCollider::Shape() const {
    ShapeDesc s = Centred(ShapeType::Mesh, glm::vec3(0.f));
    if (sharedMesh_) {
        s.mesh = sharedMesh_;
    } else if (!mesh_.empty()) {
        if (loadedName_ != mesh_) {
            // The name is remembered before the result is known, so a missing mesh is looked up
            // and warned about once, not on each call, until the name changes.
            loadedName_ = mesh_;
            loaded_ = meshLoader ? meshLoader(mesh_) : nullptr;
            if (!loaded_) Log::Warning("MeshCollider: no mesh '" + mesh_ + "'; the collider is empty");
        }
        s.mesh = loaded_;
    }
    return s;
}

Transform* Collision::transform() const { return gameObject ? &gameObject->transform() : nullptr; }

Rigidbody* RaycastHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }

}  // namespace km
