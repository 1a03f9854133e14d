#pragma once
// The physics world over Bullet: rigid bodies, colliders, triggers, wheels, queries and events.
// It knows nothing of scene objects; the physics system (physics_system.hpp) bridges it to the
// components. Everything runs on the calling thread, and the same calls give bit-identical results.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/physics/physics_types.hpp"

class btRigidBody;
class btCollisionObject;
class btCompoundShape;
class btCollisionShape;
class btTriangleIndexVertexArray;

namespace km {

class PhysicsWorld;
class PhysicsWheel;
class WheelCollider;
struct WorldImpl;
struct DynamicsWorld;

class PhysicsBody {
public:
    uint32_t id() const { return id_; }
    Rigidbody* owner = nullptr;

    // Settings. Linear and angular drag damp velocity each step: v *= 1 / (1 + drag * dt).
    float mass() const { return mass_; }
    void SetMass(float kg);
    float drag = 0.f;            ///< 1/s
    float angularDrag = 0.05f;   ///< 1/s
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool on);
    bool isKinematic() const { return kinematic_; }
    // Turning kinematic on zeroes the velocities; off, the body falls again from rest.
    void SetKinematic(bool on);
    int constraints() const { return constraints_; }
    void SetConstraints(int flags);
    RigidbodyInterpolation interpolation = RigidbodyInterpolation::None;

    // Centre of mass in the body object's frame; computed from the colliders until set.
    glm::vec3 centerOfMass() const;
    void SetCenterOfMass(const glm::vec3& local);
    void ResetCenterOfMass();
    glm::vec3 worldCenterOfMass() const;

    glm::vec3 velocity() const;          ///< m/s of the centre of mass
    void SetVelocity(const glm::vec3& v);
    glm::vec3 angularVelocity() const;   ///< rad/s
    void SetAngularVelocity(const glm::vec3& w);
    glm::vec3 GetPointVelocity(const glm::vec3& worldPoint) const;

    void AddForce(const glm::vec3& f, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const glm::vec3& f, const glm::vec3& worldPoint, ForceMode mode = ForceMode::Force);
    void AddTorque(const glm::vec3& t, ForceMode mode = ForceMode::Force);

    // Pose of the body's object (not of its centre of mass).
    Pose pose() const;
    // Teleport: no velocity from the jump.
    void SetPose(const Pose& p);
    // Kinematic bodies travel there during the next step, pushing what is in the way.
    void MovePosition(const glm::vec3& p);
    void MoveRotation(const glm::quat& q);
    // Between the last two steps, alpha 0 = previous step, 1 = last step.
    Pose InterpolatedPose(float alpha) const;

    void Sleep();
    void WakeUp();
    bool IsSleeping() const;
    // Whether the last step moved the body: awake and dynamic, or kinematic and sent elsewhere.
    bool movedInLastStep() const { return movedInStep_; }
    const Pose& poseAfterLastStep() const { return curPose_; }

    const std::vector<PhysicsCollider*>& colliders() const { return solids_; }
    const std::vector<PhysicsWheel*>& wheels() const { return wheels_; }

private:
    friend class PhysicsWorld;
    friend struct WorldImpl;
    friend struct DynamicsWorld;
    friend struct WheelSolver;
    PhysicsBody() = default;
    void ApplyMassProps();
    void UpdateFactors();

    PhysicsWorld* world_ = nullptr;
    uint32_t id_ = 0;
    btRigidBody* rb_ = nullptr;
    std::unique_ptr<btCompoundShape> compound_;
    std::vector<PhysicsCollider*> solids_;    // compound children, in order
    uint64_t shapeStamp_ = 0;                 // new whenever the compound changes (never reused)
    std::vector<PhysicsCollider*> triggers_;  // follow the body
    std::vector<PhysicsWheel*> wheels_;
    float mass_ = 1.f;
    bool useGravity_ = true;
    bool kinematic_ = false;
    int constraints_ = 0;
    bool customCom_ = false;
    glm::vec3 customComValue_{0.f};
    glm::vec3 com_{0.f};                 // body frame origin in the object frame
    glm::quat principal_{1.f, 0.f, 0.f, 0.f};
    // The object frame in the body frame (the inverse of the two above), worked out once for each
    // pair of them: every pose read needs it.
    mutable Pose comInverse_{};
    mutable bool comInverseKnown_ = false;
    glm::vec3 unitInertia_{0.4f};        // per kg, principal axes
    bool shapeDirty_ = true;
    bool inWorld_ = false;
    bool hasSolids_ = false;
    bool hasKinematicTarget_ = false;
    bool movedInStep_ = true;
    Pose kinematicTarget_;
    Pose prevPose_, curPose_;            // for interpolation
    glm::vec3 preVel_{0.f}, preAngVel_{0.f}, preCom_{0.f};   // at the start of the step
};

class PhysicsCollider {
public:
    uint32_t id() const { return id_; }
    Collider* owner = nullptr;
    PhysicsBody* body() const { return body_; }
    const ShapeDesc& shape() const { return shape_; }
    bool isTrigger() const { return isTrigger_; }
    int layer() const { return layer_; }
    const PhysicsMaterial& material() const { return material_; }

    void SetShape(const ShapeDesc& shape, const glm::vec3& scale);
    void SetMaterial(const PhysicsMaterial& m);
    void SetLayer(int layer);
    // Pose relative to the body's object when attached, else in the world.
    void SetPose(const Pose& p);
    const Pose& localPose() const { return pose_; }
    Pose worldPose() const;

private:
    friend class PhysicsWorld;
    friend struct WorldImpl;
    PhysicsCollider() = default;
    void RebuildShape();

    PhysicsWorld* world_ = nullptr;
    uint32_t id_ = 0;
    PhysicsBody* body_ = nullptr;
    ShapeDesc shape_;
    glm::vec3 scale_{1.f};
    bool isTrigger_ = false;
    int layer_ = 0;
    PhysicsMaterial material_;
    Pose pose_;
    std::unique_ptr<btCollisionShape> btShape_;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray_;
    std::vector<glm::vec3> meshVerts_;          // scaled copy the mesh shape points into
    std::vector<int> meshIndices_;
    std::unique_ptr<btCollisionObject> object_; // own object when static or a trigger
    uint64_t shapeStamp_ = 0;                   // new whenever the shape is rebuilt (never reused)
    // A trigger's answers of the last passes, one per object it met, with what each was worked
    // out from: a pair whose shapes and world transforms are all as they were touches as it did.
    // They all hold for the trigger's shape and world transform noted beside them; once either
    // changes they are dropped together.
    struct Decided {
        uint64_t otherShape = 0;
        float other[16];             // the other's world transform, as Bullet holds it
        uint64_t pass = 0;           // the trigger pass that last used it
        bool object = false;         // the other object (a plain collider) is touched
        uint16_t children = 0;       // or these children of its body's compound
    };
    std::vector<Decided> decided_;
    uint64_t decidedShape_ = 0;      // the trigger's shape stamp the answers hold for
    float decidedAt_[16] = {};       // and its world transform
    // The trigger pass that last looked at this trigger, and its bounds then (the same for each
    // of its pairs in one pass).
    uint64_t seenPass_ = 0;
    float passBounds_[6] = {};
    // The collider's frame in its object's (pose and centre), as last worked out from these.
    struct Frame {
        bool known = false;
        Pose pose;
        glm::vec3 centre{0.f};
        float frame[16];
    };
    mutable Frame frame_;
    int childIndex_ = -1;                       // in the body's compound
    size_t slot_ = 0;                           // place in the world's collider list
    int pendingSlot_ = -1;                      // place among the statics waiting to enter, or -1
};

class PhysicsWheel {
public:
    uint32_t id() const { return id_; }
    WheelCollider* owner = nullptr;
    PhysicsBody* body() const { return body_; }
    WheelParams params;
    int layer = 0;
    // Pose of the wheel's frame (its suspension top, before center) relative to the body's object.
    Pose localPose;

    float rpm() const { return omega_ * 9.5492966f; }   ///< revolutions per minute, signed
    bool isGrounded() const { return grounded_; }
    // False and nothing written when the wheel was in the air at the last step.
    bool GetGroundHit(WheelHit& hit) const;
    // Wheel centre and orientation (steer and roll included) for the wheel's model.
    void GetWorldPose(glm::vec3& pos, glm::quat& rot) const;
    float sprungMass() const { return sprungMass_; }

private:
    friend class PhysicsWorld;
    friend struct WorldImpl;
    friend struct WheelSolver;
    PhysicsWheel() = default;

    PhysicsWorld* world_ = nullptr;
    uint32_t id_ = 0;
    PhysicsBody* body_ = nullptr;
    float omega_ = 0.f;        // rad/s
    float rollAngle_ = 0.f;    // rad
    bool grounded_ = false;
    WheelHit hit_;
    uint32_t groundId_ = 0;
    float travel_ = 0.f;       // m from the suspension top down to the wheel centre
    float sprungMass_ = 0.f;   // kg
    float groundSpeed_ = 0.f;  // m/s of the contact patch over the ground at the end of the last step
    float warmN_ = 0.f;        // last step's suspension impulse, N s: the next step starts there
    float lastMotor_ = 0.f, lastBrake_ = 0.f, lastSteer_ = 0.f;
};

class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    glm::vec3 gravity() const { return gravity_; }
    void SetGravity(const glm::vec3& g);   ///< m/s^2
    // Queries with QueryTriggerInteraction::UseGlobal see triggers when this is set.
    bool queriesHitTriggers = true;
    // The trigger pass meets all triggers with the broadphase at once; off, each trigger searches
    // it by itself (the reference the batched pass is checked against).
    bool batchTriggerPass = true;

    // The 32 x 32 layer collision matrix; every pair collides until told otherwise.
    void IgnoreLayerCollision(int a, int b, bool ignore = true);
    bool GetIgnoreLayerCollision(int a, int b) const;
    uint32_t LayerCollisionMask(int layer) const;

    PhysicsBody* CreateBody(const Pose& pose);
    // The body's colliders stay, as static colliders where they are; its wheels go.
    void DestroyBody(PhysicsBody* body);
    // pose: relative to body's object when body is set, else in the world.
    PhysicsCollider* CreateCollider(const ShapeDesc& shape, const glm::vec3& scale, bool isTrigger,
                                    PhysicsBody* body, const Pose& pose);
    // Removing a collider ends its trigger and collision contacts: exit events are queued at once.
    void DestroyCollider(PhysicsCollider* c);
    // Moves a collider to another body (or to none), keeping its contacts.
    void AttachCollider(PhysicsCollider* c, PhysicsBody* body, const Pose& pose);
    void SetColliderTrigger(PhysicsCollider* c, bool isTrigger);
    PhysicsWheel* CreateWheel(PhysicsBody* body, const Pose& localPose);
    void DestroyWheel(PhysicsWheel* w);
    void AttachWheel(PhysicsWheel* w, PhysicsBody* body, const Pose& localPose);

    PhysicsCollider* FindCollider(uint32_t id) const;
    PhysicsBody* FindBody(uint32_t id) const;
    // Grows with every collider destroyed: while it stands still, every collider found stays.
    uint64_t colliderRemovals() const { return colliderRemovals_; }

    // One fixed step of dt seconds.
    void Step(float dt);
    // Events of the steps and removals since the last call, in the order they happened.
    std::vector<PhysicsEvent> TakeEvents();
    // A list TakeEvents gave, once delivered: its room serves the next steps' events.
    void GiveBackEvents(std::vector<PhysicsEvent>&& used);
    bool HasEvents() const { return !events_.empty(); }

    // Queries. Directions need not be normalised; a zero direction hits nothing.
    bool Raycast(const glm::vec3& origin, const glm::vec3& dir, RaycastHit& hit, float maxDistance,
                 uint32_t layerMask, QueryTriggerInteraction q) const;
    // Every hit along the ray, nearest first.
    std::vector<RaycastHit> RaycastAll(const glm::vec3& origin, const glm::vec3& dir, float maxDistance,
                                       uint32_t layerMask, QueryTriggerInteraction q) const;
    bool SphereCast(const glm::vec3& origin, float radius, const glm::vec3& dir, RaycastHit& hit,
                    float maxDistance, uint32_t layerMask, QueryTriggerInteraction q) const;
    std::vector<PhysicsCollider*> OverlapSphere(const glm::vec3& center, float radius, uint32_t layerMask,
                                                QueryTriggerInteraction q) const;
    std::vector<PhysicsCollider*> OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                                             const glm::quat& rotation, uint32_t layerMask,
                                             QueryTriggerInteraction q) const;

    // Line segments of every collider (solid green, trigger yellow, sleeping grey) and of the
    // wheels (suspension ray blue, wheel rim white, contact normal red).
    void DebugLines(std::vector<DebugLine>& out) const;

    int bodyCount() const;
    int colliderCount() const;

private:
    friend class PhysicsBody;
    friend class PhysicsCollider;
    friend class PhysicsWheel;
    friend struct WorldImpl;
    friend struct WheelSolver;

    std::unique_ptr<WorldImpl> impl_;
    glm::vec3 gravity_{0.f, -9.81f, 0.f};
    uint32_t ignoreMatrix_[32] = {};   // bit b of row a: layers a and b do not collide
    uint32_t nextId_ = 1;
    std::vector<std::unique_ptr<PhysicsBody>> bodies_;        // creation order
    std::vector<std::unique_ptr<PhysicsCollider>> colliders_; // each knows its slot: removal is O(1)
    std::vector<std::unique_ptr<PhysicsWheel>> wheels_;       // creation order
    std::unordered_map<uint32_t, PhysicsCollider*> colliderById_;
    uint64_t colliderRemovals_ = 0;
    std::unordered_map<uint32_t, PhysicsBody*> bodyById_;
    std::vector<PhysicsEvent> events_;
    std::vector<PhysicsEvent> spareEvents_;   // empty, kept for its room
    // Contact state between steps: ordered pairs of collider ids (lower first). The triggers'
    // pairs are rebuilt every step: a sorted list.
    std::vector<std::pair<uint32_t, uint32_t>> triggerPairs_;
    std::set<std::pair<uint32_t, uint32_t>> collisionPairs_;
};

}  // namespace km
