// Ray casts, sphere casts, overlap tests and the debug view of the physics world.
#include <algorithm>
#include <cmath>
#include <map>

#include "engine/physics/world_impl.hpp"

namespace km {

namespace {

// Also keeps the end point finite: infinity times a zero direction component would be NaN.
constexpr float kMaxQueryDistance = 100000.f;   // m: "infinite" queries stop here

// Query direction normalised and length clamped; false for a zero direction.
bool Segment(const glm::vec3& origin, const glm::vec3& dir, float maxDistance, glm::vec3& d, float& len) {
    const float l = glm::length(dir);
    // Written as negated comparisons so that a NaN direction or distance is refused too, along
    // with zero and negative distances.
    if (!(l > 1e-9f) || !(maxDistance > 0)) return false;
    d = dir / l;
    len = std::min(maxDistance, kMaxQueryDistance);
    return true;
}

// Turns a Bullet result into the hit that callers see. The normal is brought to unit length,
// except when it is too short to divide by and is passed on as it came.
void FillHit(RaycastHit& hit, PhysicsCollider* c, const btVector3& point, const btVector3& normal, float distance) {
    hit.point = ToGlm(point);
    glm::vec3 n = ToGlm(normal);
    const float nl = glm::length(n);
    hit.normal = nl > 1e-9f ? n / nl : n;
    hit.distance = distance;
    hit.physicsCollider = c;
    // Null for a collider that exists only in the world, while physicsCollider still names it.
    hit.collider = c ? c->owner : nullptr;
}

// Gathers the nearest hit on each collider along the whole ray. It never shortens the ray:
// addSingleResult returns the closest fraction unchanged, so Bullet goes on to report the hits
// that lie farther away.
struct AllRay : btCollisionWorld::RayResultCallback {
    AllRay(const WorldImpl& i, const QueryFilter& f, float len) : impl(i), filter(f), length(len) {
        // Selects Bullet's GJK convex cast for rays against convex shapes instead of its default
        // sub-simplex cast.
        m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }
    // A first, coarse test per Bullet object. Which collider was struck is known only when a hit
    // is reported, so addSingleResult filters again.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return impl.AcceptObject(static_cast<const btCollisionObject*>(proxy->m_clientObject), filter);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // Bullet gives shape info for a triangle of a mesh or a child of a compound, and null for
        // a simple shape, which becomes -1 here.
        const int idx = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        PhysicsCollider* c = WorldImpl::ColliderOf(r.m_collisionObject, idx);
        if (!impl.AcceptCollider(c, filter)) return m_closestHitFraction;
        m_collisionObject = r.m_collisionObject;
        // The fraction runs from 0 at the origin to 1 at the end of the ray, so 0.25 on a 40 m ray
        // is 10 m.
        const float dist = static_cast<float>(r.m_hitFraction) * length;
        auto it = nearest.find(c->id());
        if (it == nearest.end() || dist < it->second.distance) {
            // Bullet may report the normal in the object's frame; only the rotation is applied,
            // since a direction has no position.
            const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                                   : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            RaycastHit h;
            // The point is a placeholder. This callback does not know the ray's origin, so
            // RaycastAll fills the point in from the distance.
            FillHit(h, c, btVector3(0, 0, 0), n, dist);
            nearest[c->id()] = h;
        }
        return m_closestHitFraction;   // keep going: every hit counts
    }
    const WorldImpl& impl;
    QueryFilter filter;
    float length;
    std::map<uint32_t, RaycastHit> nearest;   // per collider: meshes report each triangle
};

// Collects the colliders that touch a probe object. Many contact points may fall on one collider,
// and the map by id keeps a single entry for it.
struct Overlaps : btCollisionWorld::ContactResultCallback {
    Overlaps(const WorldImpl& i, const QueryFilter& f, const btCollisionObject* q) : impl(i), filter(f), query(q) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return impl.AcceptObject(static_cast<const btCollisionObject*>(proxy->m_clientObject), filter);
    }
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // The probe can be on either side of the pair, so the query object is passed along to tell
        // which side is the other one.
        PhysicsCollider* c = WorldImpl::OtherCollider(query, w0, index0, w1, index1);
        if (impl.AcceptCollider(c, filter)) found[c->id()] = c;
        // contactTest does not use this value.
        return 0;
    }
    const WorldImpl& impl;
    QueryFilter filter;
    const btCollisionObject* query;
    std::map<uint32_t, PhysicsCollider*> found;
};

// The map is ordered by collider id, so the result is in ascending id order, whatever order Bullet
// found the contacts in.
std::vector<PhysicsCollider*> Collect(const std::map<uint32_t, PhysicsCollider*>& m) {
    std::vector<PhysicsCollider*> out;
    out.reserve(m.size());
    for (auto& [id, c] : m) out.push_back(c);
    return out;
}

}  // namespace

// Finds the closest accepted hit. hit is written only on success, and its distance is the hit
// fraction times the clamped length.
bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& dir, RaycastHit& hit, float maxDistance,
                           uint32_t layerMask, QueryTriggerInteraction q) const {
    glm::vec3 d;
    float len;
    if (!Segment(origin, dir, maxDistance, d, len)) return false;
    const btVector3 from = ToBt(origin), to = ToBt(origin + d * len);
    ClosestRay cb(*impl_, impl_->MakeFilter(layerMask, q), from, to);
    // Comes before the test in every query here; a new query should keep that order.
    impl_->FlushStatic();
    impl_->world.rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    FillHit(hit, cb.hitCollider, cb.m_hitPointWorld, cb.m_hitNormalWorld, static_cast<float>(cb.m_closestHitFraction) * len);
    return true;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const glm::vec3& origin, const glm::vec3& dir, float maxDistance,
                                                 uint32_t layerMask, QueryTriggerInteraction q) const {
    std::vector<RaycastHit> out;
    glm::vec3 d;
    float len;
    if (!Segment(origin, dir, maxDistance, d, len)) return out;
    AllRay cb(*impl_, impl_->MakeFilter(layerMask, q), len);
    impl_->FlushStatic();
    impl_->world.rayTest(ToBt(origin), ToBt(origin + d * len), cb);
    for (auto& [id, h] : cb.nearest) {
        RaycastHit r = h;
        // Rebuilt from the unit direction: origin (0, 1, 0), direction +x and distance 10 give
        // (10, 1, 0).
        r.point = origin + d * r.distance;
        out.push_back(r);
    }
    // The hits arrive in id order, and the stable sort keeps that order for equal distances, so
    // ties come out the same way each time.
    std::stable_sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return out;
}

// The distance is how far the sphere's centre travels, not how far away the contact point is: a
// 0.5 m sphere sent straight at a wall 10 m away hits at about 9.5.
bool PhysicsWorld::SphereCast(const glm::vec3& origin, float radius, const glm::vec3& dir, RaycastHit& hit,
                              float maxDistance, uint32_t layerMask, QueryTriggerInteraction q) const {
    glm::vec3 d;
    float len;
    if (!Segment(origin, dir, maxDistance, d, len) || !(radius > 0)) return false;
    btSphereShape sphere(radius);
    const btTransform from(btQuaternion::getIdentity(), ToBt(origin));
    const btTransform to(btQuaternion::getIdentity(), ToBt(origin + d * len));
    ClosestSweep cb(*impl_, impl_->MakeFilter(layerMask, q), from.getOrigin(), to.getOrigin());
    impl_->FlushStatic();
    impl_->world.convexSweepTest(&sphere, from, to, cb);
    if (!cb.hasHit()) return false;
    FillHit(hit, cb.hitCollider, cb.m_hitPointWorld, cb.m_hitNormalWorld, static_cast<float>(cb.m_closestHitFraction) * len);
    return true;
}

std::vector<PhysicsCollider*> PhysicsWorld::OverlapSphere(const glm::vec3& center, float radius, uint32_t layerMask,
                                                          QueryTriggerInteraction q) const {
    if (!(radius > 0)) return {};
    btSphereShape sphere(radius);
    // The probe and its shape live on the stack and are never added to the world; contactTest only
    // borrows them for the call.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    Overlaps cb(*impl_, impl_->MakeFilter(layerMask, q), &probe);
    impl_->FlushStatic();
    impl_->world.contactTest(&probe, cb);
    return Collect(cb.found);
}

std::vector<PhysicsCollider*> PhysicsWorld::OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                                                       const glm::quat& rotation, uint32_t layerMask,
                                                       QueryTriggerInteraction q) const {
    // Negative extents are mirrored and thin ones widened to 0.1 mm, so (-1, 0, 2) becomes (1,
    // 0.0001, 2) and a flat box still has volume.
    btBoxShape box(ToBt(glm::max(glm::abs(halfExtents), glm::vec3(1e-4f))));
    btCollisionObject probe;
    probe.setCollisionShape(&box);
    probe.setWorldTransform(btTransform(ToBt(SafeRotation(rotation)), ToBt(center)));
    Overlaps cb(*impl_, impl_->MakeFilter(layerMask, q), &probe);
    impl_->FlushStatic();
    impl_->world.contactTest(&probe, cb);
    return Collect(cb.found);
}

// ---------------------------------------------------------------------------------------------
// Debug view

namespace {

// Receives Bullet's debug drawing and stores it as segments. Bullet's base class breaks boxes,
// spheres and arcs down into drawLine calls, so that one method catches them all; contact points,
// text and warnings are dropped. out must be set before anything is drawn.
struct LineSink : btIDebugDraw {
    std::vector<DebugLine>* out = nullptr;
    int mode = DBG_DrawWireframe;
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override {
        out->push_back({ToGlm(from), ToGlm(to), Color{color.x(), color.y(), color.z(), 1.f}});
    }
    void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int m) override { mode = m; }
    int getDebugMode() const override { return mode; }
};

const btVector3 kSolid(0.2f, 0.9f, 0.3f), kStatic(0.1f, 0.55f, 0.2f), kTrigger(1.f, 0.85f, 0.1f), kAsleep(0.5f, 0.5f, 0.5f);
const btVector3 kRay(0.2f, 0.5f, 1.f), kRim(1.f, 1.f, 1.f), kNormal(1.f, 0.2f, 0.2f);

}  // namespace

void PhysicsWorld::DebugLines(std::vector<DebugLine>& out) const {
    LineSink sink;
    sink.out = &out;
    btDiscreteDynamicsWorld& w = impl_->world;
    w.setDebugDrawer(&sink);
    // Each body with solid colliders is drawn once, with its whole collision shape, in one colour
    // for awake or asleep.
    for (auto& b : bodies_)
        if (b->hasSolids_) w.debugDrawObject(b->rb_->getWorldTransform(), b->rb_->getCollisionShape(), b->IsSleeping() ? kAsleep : kSolid);
    // Only colliders that have a Bullet object of their own are drawn here.
    for (auto& c : colliders_)
        if (c->object_) w.debugDrawObject(c->object_->getWorldTransform(), c->btShape_.get(), c->isTrigger_ ? kTrigger : kStatic);
    for (auto& wh : wheels_) {
        if (!wh->body_) continue;
        // The wheel's frame follows its body: the body's pose with the wheel's local pose applied
        // on top.
        const Pose frame = Compose(wh->body_->pose(), Sanitized(wh->localPose));
        const glm::vec3 up = frame.rotation * glm::vec3(0, 1, 0);
        const glm::vec3 top = frame.position + frame.rotation * wh->params.center;
        // Runs down from the wheel's centre setting by suspension travel plus radius: 0.3 m and
        // 0.35 m give a 0.65 m line.
        sink.drawLine(ToBt(top), ToBt(top - up * (wh->params.suspensionDistance + wh->params.radius)), kRay);
        glm::vec3 pos;
        glm::quat rot;
        wh->GetWorldPose(pos, rot);
        // A full turn about the wheel's own x axis, in steps of 15 degrees and without spokes to
        // the centre. The pose from GetWorldPose places the rim.
        sink.drawArc(ToBt(pos), ToBt(rot * glm::vec3(1, 0, 0)), ToBt(rot * glm::vec3(0, 1, 0)), wh->params.radius,
                     wh->params.radius, 0, 6.2831853f, kRim, false, 15.f);
        if (wh->grounded_) sink.drawLine(ToBt(wh->hit_.point), ToBt(wh->hit_.point + wh->hit_.normal * 0.5f), kNormal);
    }
    // The sink is a local, so the world must let go of it before this returns or it would keep a
    // dangling pointer.
    w.setDebugDrawer(nullptr);
}

}  // namespace km
