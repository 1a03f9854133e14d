#pragma once
// Collider components. A collider belongs to the nearest Rigidbody on its object or above it and
// moves with that body; without one it is static. Settings may be written at any time and reach
// the physics world at the next fixed step. They are written through setters that bump the
// collider's settings version, so the step reads back only the colliders whose settings did.
#include <cstdint>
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
    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool on) { Set(isTrigger_, on); }
    const PhysicsMaterial& material() const { return material_; }
    void SetMaterial(const PhysicsMaterial& m) { Set(material_, m); }

    // Moves whenever a setting changes (a write of the value it already has leaves it).
    uint64_t settingsVersion() const { return settingsVersion_; }

    // The body this collider moves with, or null when static (or not in the physics world).
    virtual Rigidbody* attachedRigidbody() const;
    // The world's handle while the collider is enabled and active; null otherwise.
    PhysicsCollider* physicsCollider() const { return handle_; }

    // The shape in this object's frame (before its scale). Wheel colliders have none.
    virtual ShapeDesc Shape() const = 0;
    // Whether Shape() would give s: asked when the settings or the transform changed, so the
    // plain shapes answer from their fields without building a description.
    virtual bool ShapeIs(const ShapeDesc& s) const { return Shape().SameAs(s); }

    void OnEnable() override;
    void OnDisable() override;

protected:
    template <class F>
    void Set(F& field, const F& value) {
        if (field == value) return;
        field = value;
        ++settingsVersion_;
        if (handle_) SettingsChanged();
    }

private:
    friend class PhysicsSystem;
    void SettingsChanged();
    PhysicsCollider* handle_ = nullptr;
    // The physics callbacks this collider's object and its body's object answer, as of a scene
    // tree version and a body: most trigger stays reach no one, and are passed over on this.
    uint64_t heardVersion_ = 0;
    const Rigidbody* heardWith_ = nullptr;
    uint8_t heardOwn_ = 0, heardBody_ = 0;
    bool isTrigger_ = false;
    PhysicsMaterial material_;
    uint64_t settingsVersion_ = 0;
};

class BoxCollider : public Collider {
public:
    const glm::vec3& center() const { return center_; }   ///< m
    void SetCenter(const glm::vec3& c) { Set(center_, c); }
    const glm::vec3& size() const { return size_; }       ///< m, edge lengths
    void SetSize(const glm::vec3& s) { Set(size_, s); }
    ShapeDesc Shape() const override;
    bool ShapeIs(const ShapeDesc& s) const override;

private:
    glm::vec3 center_{0.f};
    glm::vec3 size_{1.f};
};

class SphereCollider : public Collider {
public:
    const glm::vec3& center() const { return center_; }   ///< m
    void SetCenter(const glm::vec3& c) { Set(center_, c); }
    float radius() const { return radius_; }              ///< m
    void SetRadius(float r) { Set(radius_, r); }
    ShapeDesc Shape() const override;
    bool ShapeIs(const ShapeDesc& s) const override;

private:
    glm::vec3 center_{0.f};
    float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    const glm::vec3& center() const { return center_; }   ///< m
    void SetCenter(const glm::vec3& c) { Set(center_, c); }
    float radius() const { return radius_; }              ///< m
    void SetRadius(float r) { Set(radius_, r); }
    float height() const { return height_; }              ///< m, from end to end
    void SetHeight(float h) { Set(height_, h); }
    int direction() const { return direction_; }          ///< axis: 0 x, 1 y, 2 z
    void SetDirection(int axis) { Set(direction_, axis); }
    ShapeDesc Shape() const override;
    bool ShapeIs(const ShapeDesc& s) const override;

private:
    glm::vec3 center_{0.f};
    float radius_ = 0.5f;
    float height_ = 2.f;
    int direction_ = 1;
};

// Triangle mesh. Static meshes collide exactly; a mesh that moves with a body collides as its
// convex hull. The mesh is given in code (sharedMesh) or named by `mesh` for the loader.
class MeshCollider : public Collider {
public:
    const std::string& mesh() const { return mesh_; }   ///< resource name, resolved through meshLoader
    void SetMesh(const std::string& name) { Set(mesh_, name); }
    const std::shared_ptr<const MeshData>& sharedMesh() const { return sharedMesh_; }
    void SetSharedMesh(std::shared_ptr<const MeshData> m) { Set(sharedMesh_, m); }
    // Set by whichever module reads model files; returns null for an unknown name.
    static inline std::function<std::shared_ptr<const MeshData>(std::string_view)> meshLoader;
    ShapeDesc Shape() const override;

private:
    std::string mesh_;
    std::shared_ptr<const MeshData> sharedMesh_;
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
