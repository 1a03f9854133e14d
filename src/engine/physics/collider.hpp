#pragma once
// Collider components. A collider belongs to the nearest Rigidbody on its object or above it and
// moves with that body; without one it is static. Settings are plain fields: the physics system
// reads them at every fixed step, so they may be written at any time.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/physics/physics_types.hpp"

namespace km {

class Object;
class Rigidbody;

class Collider : public Component {
public:
    bool isTrigger = false;
    PhysicsMaterial material;

    // The body this collider moves with, or null when static (or not in the physics world).
    virtual Rigidbody* attachedRigidbody() const;
    // The world's handle while the collider is enabled and active; null otherwise.
    PhysicsCollider* physicsCollider() const { return handle_; }

    // The shape in this object's frame (before its scale). Wheel colliders have none.
    virtual ShapeDesc Shape() const = 0;
    // Whether Shape() would give s: the physics system asks every step, so the plain shapes
    // answer from their fields without building a description.
    virtual bool ShapeIs(const ShapeDesc& s) const { return Shape().SameAs(s); }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsSystem;
    PhysicsCollider* handle_ = nullptr;
};

class BoxCollider : public Collider {
public:
    glm::vec3 center{0.f};   ///< m
    glm::vec3 size{1.f};     ///< m, edge lengths
    ShapeDesc Shape() const override;
    bool ShapeIs(const ShapeDesc& s) const override;
};

class SphereCollider : public Collider {
public:
    glm::vec3 center{0.f};   ///< m
    float radius = 0.5f;     ///< m
    ShapeDesc Shape() const override;
    bool ShapeIs(const ShapeDesc& s) const override;
};

class CapsuleCollider : public Collider {
public:
    glm::vec3 center{0.f};   ///< m
    float radius = 0.5f;     ///< m
    float height = 2.f;      ///< m, from end to end
    int direction = 1;       ///< axis: 0 x, 1 y, 2 z
    ShapeDesc Shape() const override;
    bool ShapeIs(const ShapeDesc& s) const override;
};

// Triangle mesh. Static meshes collide exactly; a mesh that moves with a body collides as its
// convex hull. The mesh is given in code (sharedMesh) or named by `mesh` for the loader.
class MeshCollider : public Collider {
public:
    std::string mesh;                              ///< resource name, resolved through meshLoader
    std::shared_ptr<const MeshData> sharedMesh;
    // Set by whichever module reads model files; returns null for an unknown name.
    static inline std::function<std::shared_ptr<const MeshData>(std::string_view)> meshLoader;
    ShapeDesc Shape() const override;

private:
    mutable std::string loadedName_;
    mutable std::shared_ptr<const MeshData> loaded_;
};

// One contact of a collision, from the receiver's side: the normal points from the other
// collider toward this one.
struct ContactPoint {
    glm::vec3 point{0.f};
    glm::vec3 normal{0.f};
    float separation = 0.f;   ///< m, negative when overlapping
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// What a collision callback receives about the other side.
struct Collision {
    Collider* collider = nullptr;     ///< the other collider
    Rigidbody* rigidbody = nullptr;   ///< the body it moves with, or null
    Object* gameObject = nullptr;     ///< the other body's object, or the other collider's when static
    glm::vec3 relativeVelocity{0.f};  ///< m/s: this side's velocity minus the other's at the contact, before it
    glm::vec3 impulse{0.f};           ///< N s the contact gave this side in the step
    std::vector<ContactPoint> contacts;

    int contactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int i) const { return contacts.at(static_cast<size_t>(i)); }
    Transform* transform() const;
};

}  // namespace km
