#pragma once
// Internals shared by the world's source files: the Bullet objects and the conversions.
#include <btBulletCollisionCommon.h>
#include <cmath>
#include <type_traits>
#include <vector>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "engine/physics/physics_world.hpp"

namespace km {

inline btVector3 ToBt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
inline glm::vec3 ToGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
inline glm::quat ToGlm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform ToBt(const Pose& p) { return btTransform(ToBt(p.rotation), ToBt(p.position)); }
inline Pose ToPose(const btTransform& t) { return {ToGlm(t.getOrigin()), ToGlm(t.getRotation())}; }

// A zero quaternion (what `{}` gives) means no rotation; others are normalised.
inline glm::quat SafeRotation(const glm::quat& q) {
    const float n = glm::dot(q, q);
    return n > 1e-12f && std::isfinite(n) ? q / std::sqrt(n) : glm::quat(1.f, 0.f, 0.f, 0.f);
}
inline Pose Sanitized(const Pose& p) { return {p.position, SafeRotation(p.rotation)}; }

inline Pose Compose(const Pose& a, const Pose& b) { return {a.position + a.rotation * b.position, a.rotation * b.rotation}; }
inline Pose Inverse(const Pose& a) {
    glm::quat inv = glm::conjugate(a.rotation);
    return {inv * -a.position, inv};
}

// What a Bullet object stands for, kept in its user index.
enum ObjectKind : int { kKindNone = 0, kKindBody = 1, kKindCollider = 2 };

// Which colliders a query may see.
struct QueryFilter {
    uint32_t layerMask = ~0u;
    bool triggers = true;
    const btCollisionObject* ignore = nullptr;   // the querying body itself
};

// Which objects the broadphase pairs: for contacts, the layer filter and at least one side a
// dynamic body (scenery, kinematic bodies and triggers never push each other, so their pairs, a
// traffic car on the road mesh or two people passing, would only cost contact tests); and every
// pair a trigger may hear, which the trigger pass reads from the pair cache and the contact
// pass skips.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
};

// Bullet's world, able to step a body that stays out of the broadphase. A body with no solid
// collider (a walker's, which carries only triggers) has nothing another object could touch, so it
// has no bounds there: it is stepped as any body (a kinematic one takes its velocity from its
// moves) but never refreshed, re-sorted or paired.
//
// Only bodies can be kinematic, so the velocities of the kinematic ones are worked out over the
// world's bodies, not over every collision object (Bullet's walk passes the whole scenery).
// Likewise only bodies are ever awake (scenery and triggers are put to sleep when placed, and
// Bullet wakes nothing static or kinematic-flagged by itself), so the bounds refresh looks only
// at them, in the order of the world's objects as Bullet's own walk takes them.
struct DynamicsWorld : btDiscreteDynamicsWorld {
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    // Adds a body that is not static, without a broadphase proxy (removeRigidBody takes it out).
    void AddBodyOutsideBroadphase(btRigidBody* body);
    // Bullet's own refresh of the active objects' bounds, passing over those without a proxy.
    void updateAabbs() override;
    void saveKinematicState(btScalar timeStep) override;
    const std::vector<std::unique_ptr<PhysicsBody>>* bodies = nullptr;   // the world's, set once
    std::vector<btCollisionObject*> awake_;   // scratch of updateAabbs
};

struct WorldImpl {
    explicit WorldImpl(PhysicsWorld* owner);
    ~WorldImpl();

    PhysicsWorld* owner;
    PairFilter pairFilter;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btEmptyShape emptyShape;
    std::vector<const btCollisionObject*> candidates_;   // scratch of the trigger pass
    // A trigger and a collider touching in this step: their ids (lower first) and the two.
    struct Touch {
        std::pair<uint32_t, uint32_t> key;
        PhysicsCollider* a;
        PhysicsCollider* b;
    };
    std::vector<Touch> touches_;   // scratch of the trigger pass
    uint64_t triggerPasses = 0;
    uint64_t shapeStamps = 0;      // the last stamp given to a collider's or a body's shape
    // The stamp of what a trigger meets: its collider's shape, or its body's compound.
    static uint64_t ShapeStampOf(const btCollisionObject* obj);

    // A trigger's own Bullet object (a solid collider on a body is a child of the body's).
    static bool IsTrigger(const btCollisionObject* obj) {
        return obj->getUserIndex() == kKindCollider && (obj->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
    // Whether a trigger can ever hear the other object: not its own body, and at least one of the
    // two moving with a body. Both answers hold for an object's whole life in the broadphase.
    static bool TriggerMayMeet(const btCollisionObject* trigger, const btCollisionObject* other);

    // The collider a Bullet object (and compound child index) stands for; null for none.
    static PhysicsCollider* ColliderOf(const btCollisionObject* obj, int childIndex);
    static PhysicsBody* BodyOf(const btCollisionObject* obj);
    // In a contact callback between self and something else: the collider of the something else.
    static PhysicsCollider* OtherCollider(const btCollisionObject* self, const btCollisionObjectWrapper* w0, int index0,
                                          const btCollisionObjectWrapper* w1, int index1);
    bool AcceptObject(const btCollisionObject* obj, const QueryFilter& f) const;
    bool AcceptCollider(const PhysicsCollider* c, const QueryFilter& f) const;
    QueryFilter MakeFilter(uint32_t mask, QueryTriggerInteraction q) const;

    // Static colliders wait here before they enter the broadphase, and enter together in a
    // shuffled order at the next step or query. Bullet's bounding-volume tree hangs each new leaf
    // beside the nearest one, so colliders added in spatial order (a scene's rows of kerbs and
    // walls) grew a chain as deep as the row that every later insert walked: loading a town went
    // quadratic. In shuffled order the tree stays shallow and loading stays linear.
    //
    // They also enter quietly: not tested against each other (scenery never pairs with scenery)
    // and moved straight into the broadphase's set of fixed leaves; then only the moving objects
    // are tested against them. Scenery piled at one spot would otherwise pair every collider
    // with every other: a quadratic first step.
    struct PendingStatic {
        btCollisionObject* object;
        int group, mask;
        PhysicsCollider* collider;
    };
    std::vector<PendingStatic> pendingStatic;
    void FlushStatic();
    void EnterFixedSet(btDbvtProxy* proxy, bool batch);
    static constexpr size_t kStaticBatch = 256;   // statics entering together that rebuild the tree
    static constexpr size_t kFewStatics = 32;     // fewer entering together look for their pairs themselves

    // Placement of colliders in Bullet.
    void Place(PhysicsCollider* c);
    void Unplace(PhysicsCollider* c);
    void RefreshBody(PhysicsBody* b);          // mass, centre, compound frames, filters
    void UpdateFilter(btCollisionObject* obj, int group, int mask);
    void SyncBodyFilter(PhysicsBody* b);
    void ReAddBody(PhysicsBody* b);
    void UpdateAttachedTriggers(PhysicsBody* b);
    void UpdateAttachedTriggers(PhysicsBody* b, const Pose& bodyPose);   // the body's pose, known already
    void WakeBodiesIn(const btCollisionObject* obj);
    // The bodies in the broadphase that sleep, gathered when first asked after a step, a body put
    // to sleep, added or destroyed (in between, bodies only wake: a woken one is passed over).
    const std::vector<btRigidBody*>& Sleepers();
    std::vector<btRigidBody*> sleepers;
    bool sleepersKnown = false;
    btTransform ColliderFrameInObject(const PhysicsCollider* c) const;   // pose and centre

    static glm::vec3 PreStepVelocity(const PhysicsBody* b, const glm::vec3& worldPoint);
    void PreTick(float dt);
    void CollectCollisions();
    void CollectTriggers();
};

inline const btCollisionObject* HitObject(const btCollisionWorld::LocalRayResult& r) { return r.m_collisionObject; }
inline const btCollisionObject* HitObject(const btCollisionWorld::LocalConvexResult& r) { return r.m_hitCollisionObject; }

// The closest hit (of a ray or a sweep) that a filter accepts, with the collider behind it.
template <class Callback, class Result>
struct FilteredClosest : Callback {
    FilteredClosest(const WorldImpl& i, const QueryFilter& f, const btVector3& from, const btVector3& to)
        : Callback(from, to), impl(i), filter(f) {
        // The default ray cast against convex shapes loses millimetres on large boxes.
        if constexpr (std::is_base_of_v<btCollisionWorld::RayResultCallback, Callback>)
            this->m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return impl.AcceptObject(static_cast<const btCollisionObject*>(proxy->m_clientObject), filter);
    }
    btScalar addSingleResult(Result& r, bool normalInWorldSpace) override {
        const int idx = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        PhysicsCollider* c = WorldImpl::ColliderOf(HitObject(r), idx);
        if (!impl.AcceptCollider(c, filter)) return this->m_closestHitFraction;
        hitCollider = c;
        return Callback::addSingleResult(r, normalInWorldSpace);
    }
    const WorldImpl& impl;
    QueryFilter filter;
    PhysicsCollider* hitCollider = nullptr;
};
using ClosestRay = FilteredClosest<btCollisionWorld::ClosestRayResultCallback, btCollisionWorld::LocalRayResult>;
using ClosestSweep = FilteredClosest<btCollisionWorld::ClosestConvexResultCallback, btCollisionWorld::LocalConvexResult>;

}  // namespace km
