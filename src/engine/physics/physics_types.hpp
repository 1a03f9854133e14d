#pragma once
// Plain value types shared by the physics world and the physics components.
// Units: metres, kilograms, seconds, newtons, degrees for angles that game code writes.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/value.hpp"

namespace km {

class Collider;
class Rigidbody;
class PhysicsCollider;

enum class ForceMode {
    Force,           ///< N, applied over the step, scaled by 1/mass
    Acceleration,    ///< m/s^2, applied over the step, mass ignored
    Impulse,         ///< N s, applied at once, scaled by 1/mass
    VelocityChange,  ///< m/s, applied at once, mass ignored
};

// Whether a query sees trigger colliders; UseGlobal follows Physics::queriesHitTriggers.
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

enum class RigidbodyInterpolation { None, Interpolate };

// Bit flags (world axes), stored as an int in scene files.
namespace RigidbodyConstraints {
enum : int {
    None = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,
    FreezePositionZ = 8,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezePosition = 14,
    FreezeRotation = 112,
    FreezeAll = 126,
};
}

struct Pose {
    glm::vec3 position{0.f};
    glm::quat rotation{1.f, 0.f, 0.f, 0.f};
    friend bool operator==(const Pose&, const Pose&) = default;
};

// Contact material of a collider. Two colliders in contact use the mean of their values.
struct PhysicsMaterial {
    float friction = 0.6f;     ///< Coulomb coefficient, 0 = ice
    float bounciness = 0.0f;   ///< restitution, 0 = no bounce, 1 = elastic
    friend bool operator==(const PhysicsMaterial&, const PhysicsMaterial&) = default;
};

// Triangle soup for static mesh colliders (indices: three per triangle).
struct MeshData {
    std::vector<glm::vec3> vertices;
    std::vector<uint32_t> indices;
};

enum class ShapeType { Box, Sphere, Capsule, Mesh };

// A collider's shape in its own object's frame, before that frame's scale.
struct ShapeDesc {
    ShapeType type = ShapeType::Box;
    glm::vec3 center{0.f};   ///< m
    glm::vec3 size{1.f};     ///< m, box edge lengths
    float radius = 0.5f;     ///< m, sphere and capsule
    float height = 2.f;      ///< m, capsule from end to end
    int direction = 1;       ///< capsule axis: 0 x, 1 y, 2 z
    std::shared_ptr<const MeshData> mesh;
    bool SameAs(const ShapeDesc& o) const {
        return type == o.type && center == o.center && size == o.size && radius == o.radius &&
               height == o.height && direction == o.direction && mesh == o.mesh;
    }
};

// A query hit. `collider` is the component behind the hit (null for world-only colliders).
struct RaycastHit {
    glm::vec3 point{0.f};
    glm::vec3 normal{0.f};
    float distance = 0.f;      ///< m from the query origin along its direction
    Collider* collider = nullptr;
    PhysicsCollider* physicsCollider = nullptr;
    Rigidbody* rigidbody() const;
};

// The tyre-force curve of a wheel: from (0, 0) rising straight to the extremum, straight on to
// the asymptote, flat beyond; every value is multiplied by stiffness. Slips are in m/s (speed of
// the tyre's contact patch over the ground); values are tyre forces in newtons for a wheel load of
// kReferenceLoad (a car's corner) and scale linearly with the actual load. Forward and sideways
// curves act independently: a locked or spinning wheel still steers.
struct WheelFrictionCurve {
    static constexpr float kReferenceLoad = 4000.f;   ///< N
    float extremumSlip = 1.f;      ///< m/s
    float extremumValue = 7000.f;  ///< N at the reference load
    float asymptoteSlip = 5.f;     ///< m/s
    float asymptoteValue = 5000.f; ///< N at the reference load
    float stiffness = 1.f;         ///< multiplier of the whole curve

    // Force (N at the reference load) for a slip of |slip| m/s, stiffness included.
    float Evaluate(float slip) const;
    // The most the tyre may give at this slip: the extremum below it, the curve above.
    float Limit(float slip) const;
    // Slope of the rising part, N per m/s at the reference load, stiffness included.
    float Rise() const;
};

struct JointSpring {
    float spring = 30000.f;        ///< N/m
    float damper = 2500.f;         ///< N s/m
    float targetPosition = 0.5f;   ///< rest point along the travel: 0 fully extended, 1 fully compressed
};

// Everything a wheel collider is told; readable and writable at any time, used at the next step.
struct WheelParams {
    glm::vec3 center{0.f};             ///< m, offset of the suspension top in the wheel's frame
    float radius = 0.35f;              ///< m
    float mass = 20.f;                 ///< kg, for the spin inertia 0.5 m r^2
    float suspensionDistance = 0.2f;   ///< m of travel below the suspension top
    float forceAppPointDistance = 0.f; ///< m above the contact point where the forces act
    JointSpring suspensionSpring;
    WheelFrictionCurve forwardFriction{1.f, 7000.f, 5.f, 5000.f, 1.f};
    WheelFrictionCurve sidewaysFriction{0.3f, 8500.f, 2.f, 6000.f, 1.f};
    float motorTorque = 0.f;   ///< N m, positive drives forward
    float brakeTorque = 0.f;   ///< N m, >= 0
    float steerAngle = 0.f;    ///< degrees about the wheel's up axis, positive turns right
};

// The ground under a wheel in the last step.
struct WheelHit {
    glm::vec3 point{0.f};
    glm::vec3 normal{0.f};
    glm::vec3 forwardDir{0.f};
    glm::vec3 sidewaysDir{0.f};
    float force = 0.f;          ///< N, suspension load
    float forwardSlip = 0.f;    ///< m/s, wheel surface speed minus ground speed: > 0 spinning, < 0 skidding
    float sidewaysSlip = 0.f;   ///< m/s, sideways speed of the contact patch over the ground
    Collider* collider = nullptr;
    PhysicsCollider* physicsCollider = nullptr;
};

struct DebugLine {
    glm::vec3 from{0.f};
    glm::vec3 to{0.f};
    Color color;
};

// One contact of a collision, as the world reports it: normal points from b toward a.
struct WorldContact {
    glm::vec3 point{0.f};
    glm::vec3 normal{0.f};
    float separation = 0.f;
};

struct PhysicsEvent {
    enum class Kind : uint8_t { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter, CollisionStay, CollisionExit };
    Kind kind = Kind::TriggerEnter;
    uint32_t a = 0, b = 0;                 ///< collider ids
    Collider* ownerA = nullptr;            ///< components behind a and b, as when the event was made
    Collider* ownerB = nullptr;
    glm::vec3 relativeVelocity{0.f};       ///< m/s, a's contact velocity minus b's, before the step
    glm::vec3 impulse{0.f};                ///< N s, on a by b
    int contactCount = 0;
    std::array<WorldContact, 4> contacts{};
    bool isTrigger() const { return kind <= Kind::TriggerExit; }
};

}  // namespace km
