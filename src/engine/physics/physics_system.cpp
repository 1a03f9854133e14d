/*
 * Carries state between the components and the physics world around each fixed step, and turns the
 * world's events into component callbacks. Registering a component creates its world object,
 * stores the handle on the component and adds a list entry holding the transform version last
 * seen. Syncs compare those versions to find what moved, the step runs, and poses go back to the
 * transforms before callbacks are delivered. Writes made here record the new version too, so they
 * are not mistaken for moves by other code. When a rigidbody comes or goes, the colliders and
 * wheels below it resolve their body again.
 */
#include "engine/physics/physics_system.hpp"

#include <exception>
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/physics/wheel_collider.hpp"

namespace km {

namespace {

// Builds translation * rotation * scale: scaling the rotation's columns applies the scale first,
// along the object's own axes.
glm::mat4 LocalMatrix(const Transform& t) {
    glm::mat4 m = glm::mat4_cast(t.localRotation());
    m[0] *= t.localScale().x;
    m[1] *= t.localScale().y;
    m[2] *= t.localScale().z;
    m[3] = glm::vec4(t.localPosition(), 1.f);
    return m;
}

// The frame of t seen from body (an ancestor or t itself), with body's own scale included: the
// body moves rigidly, its scale belongs to the shapes.
glm::mat4 RelativeMatrix(const Transform& body, const Transform& t) {
    glm::mat4 m(1.f);
    // Each parent is multiplied on the left, so the child's matrix applies first. The walk stops
    // before body, whose position and rotation stay out; when t is body itself the result is the
    // identity.
    for (const Transform* x = &t; x && x != &body; x = x->parent()) m = LocalMatrix(*x) * m;
    const glm::vec3 s = body.lossyScale();
    glm::mat4 S(1.f);
    S[0][0] = s.x;
    S[1][1] = s.y;
    S[2][2] = s.z;
    // The body's scale multiplies last, so it stretches offsets as well as shapes: a child at
    // local x = 1 under a body scaled by 2 lands at x = 2 in the body's frame.
    return S * m;
}

// Splits a matrix into position, rotation and per-axis scale. The scale is each column's length,
// so it is never negative: a column (0, 3, 0) gives scale 3 and axis (0, 1, 0).
void Decompose(const glm::mat4& m, Pose& pose, glm::vec3& scale) {
    glm::vec3 c[3] = {glm::vec3(m[0]), glm::vec3(m[1]), glm::vec3(m[2])};
    glm::mat3 r(1.f);
    for (int i = 0; i < 3; ++i) {
        scale[i] = glm::length(c[i]);
        // A collapsed axis keeps the identity's column instead of dividing by about zero, which
        // would put NaN or infinity into the rotation.
        if (scale[i] > 1e-12f) r[i] = c[i] / scale[i];
    }
    pose.position = glm::vec3(m[3]);
    pose.rotation = glm::normalize(glm::quat_cast(r));
}

// Runs at registration and again for each body on every sync, with no comparison first, so a
// setting written straight to the component reaches the world at the next sync.
void PushSettings(const Rigidbody& rb, PhysicsBody& b) {
    b.SetKinematic(rb.isKinematic);
    b.SetMass(rb.mass);
    b.drag = rb.drag;
    b.angularDrag = rb.angularDrag;
    b.SetUseGravity(rb.useGravity);
    b.SetConstraints(rb.constraints);
    b.interpolation = rb.interpolation;
}

// Calls fn on each component in turn. The state is tested just before each call because an earlier
// callback in the same list may have destroyed a later component. A std::exception is logged and
// the rest are still called; anything else thrown passes through to the caller.
template <class Fn>
void Call(const std::vector<Component*>& to, const char* what, Fn&& fn) {
    for (Component* comp : to) {
        if (!comp->alive() || comp->destroyRequested()) continue;
        try {
            fn(*comp);
        } catch (const std::exception& e) {
            Log::Error(std::string(comp->typeName()) + "." + what + " failed: " + e.what());
        }
    }
}

// Maps an event kind to its bit in the callback masks. A value outside the enum falls through to
// the full mask, so it filters no listener out.
uint8_t CallbackOf(PhysicsEvent::Kind kind) {
    using K = PhysicsEvent::Kind;
    switch (kind) {
    case K::TriggerEnter: return kOnTriggerEnter;
    case K::TriggerStay: return kOnTriggerStay;
    case K::TriggerExit: return kOnTriggerExit;
    case K::CollisionEnter: return kOnCollisionEnter;
    case K::CollisionStay: return kOnCollisionStay;
    case K::CollisionExit: return kOnCollisionExit;
    }
    return kAllPhysicsCallbacks;
}

// The event is recorded from a's side: velocity of a relative to b, impulse on a, normals toward
// a. Told to b, all three change sign, so an impulse of (0, 5, 0) reads (0, -5, 0) there.
// Separation has no direction and stays as it is.
Collision MakeCollision(const PhysicsEvent& e, Collider* self, Collider* other, Rigidbody* otherBody, bool selfIsA) {
    Collision c;
    c.collider = other;
    c.rigidbody = otherBody;
    c.gameObject = c.rigidbody ? c.rigidbody->gameObject() : other->gameObject();
    const float sign = selfIsA ? 1.f : -1.f;
    c.relativeVelocity = sign * e.relativeVelocity;
    c.impulse = sign * e.impulse;
    for (int i = 0; i < e.contactCount; ++i)
        c.contacts.push_back({e.contacts[i].point, sign * e.contacts[i].normal, e.contacts[i].separation, self, other});
    return c;
}

}  // namespace

// Removes in constant time by moving the last entry into the gap: erasing B from A, B, C, D leaves
// A, D, C with D's index set to 1. Entry pointers and slots held across this call may then refer
// to another entry.
template <class E, class K>
void PhysicsSystem::List<E, K>::Erase(const K* k) {
    auto it = index.find(k);
    if (it == index.end()) return;
    const size_t i = it->second;
    index.erase(it);
    // When the last entry itself goes there is nothing to move, and writing the index here would
    // put the erased key back.
    if (i + 1 != items.size()) {
        items[i] = items.back();
        index[items[i].key] = i;
    }
    items.pop_back();
}

// The static's initialiser runs once, so creating the system and adding it to the engine cannot
// happen twice.
PhysicsSystem& PhysicsSystem::Get() {
    static PhysicsSystem* instance = [] {
        auto* s = new PhysicsSystem();
        Engine::AddSystem(s);
        return s;
    }();
    return *instance;
}

PhysicsSystem::PhysicsSystem() : world_(std::make_unique<PhysicsWorld>()) {}

void PhysicsSystem::ResetWorld() {
    // Handles are cleared while the old world still exists, since replacing world_ destroys what
    // they point to. With the lists emptied as well, a later Remove of one of these components
    // returns at once.
    for (auto& e : bodies_.items) e.key->handle_ = nullptr;
    for (auto& e : colliders_.items) e.key->handle_ = nullptr;
    for (auto& e : wheels_.items) e.key->wheel_ = nullptr;
    bodies_.Clear();
    colliders_.Clear();
    colliderMoves_.Clear();
    wheels_.Clear();
    world_ = std::make_unique<PhysicsWorld>();
}

// ---------------------------------------------------------------------------------------------
// Registration

void PhysicsSystem::Add(Rigidbody* rb) {
    if (bodies_.Find(rb)) return;
    Transform& t = rb->transform();
    PhysicsBody* b = world_->CreateBody({t.position(), t.rotation()});
    b->owner = rb;
    // Must be set before Reattach below, because ResolveBody passes over rigidbodies without a
    // handle.
    rb->handle_ = b;
    PushSettings(*rb, *b);
    if (rb->hasCom_) b->SetCenterOfMass(rb->com_);
    // The pending velocities give the new body its starting motion. Remove zeroes them, so a body
    // registered again starts at rest unless they were set in between.
    b->SetVelocity(rb->pendingVelocity_);
    b->SetAngularVelocity(rb->pendingAngular_);
    // Recording the current version keeps the next SyncBodies from treating the starting pose as a
    // move.
    bodies_.Add({rb, t.version()}, rb);
    // Colliders and wheels below find their body now, so the body has its mass and shape at once.
    Reattach(rb->gameObject());
}

// Syncing is forced because a body's arrival or departure need not change any transform version.
// Wheels are colliders by type but live in their own list, hence the cast first; components not
// registered are skipped.
void PhysicsSystem::Reattach(Object* root, bool warn) {
    for (Collider* c : root->GetComponentsInChildren<Collider>(true)) {
        if (auto* w = dynamic_cast<WheelCollider*>(c)) {
            if (WheelEntry* e = wheels_.Find(w)) SyncWheel(*e, true, warn);
        } else if (ColliderEntry* e = colliders_.Find(c)) {
            SyncCollider(*e, true);
        }
    }
}

void PhysicsSystem::Remove(Rigidbody* rb) {
    if (!bodies_.Find(rb)) return;
    PhysicsBody* b = rb->handle_;
    // Wheels are matched through the body they hang on, so they go while that body still exists.
    // Their entries stay registered and can get a new wheel later.
    for (auto& e : wheels_.items)
        if (e.key->wheel_ && e.key->wheel_->body() == b) {
            world_->DestroyWheel(e.key->wheel_);
            e.key->wheel_ = nullptr;
            e.body = nullptr;
        }
    // Its colliders stay in the world as static ones until they find another body.
    rb->pendingVelocity_ = glm::vec3(0.f);
    rb->pendingAngular_ = glm::vec3(0.f);
    // The order matters: the handle is null before Reattach runs, so ResolveBody skips this
    // rigidbody and finds one higher up, or none.
    world_->DestroyBody(b);
    rb->handle_ = nullptr;
    bodies_.Erase(rb);
    Reattach(rb->gameObject(), false);
}

void PhysicsSystem::Add(Collider* c) {
    if (colliders_.Find(c)) return;
    Rigidbody* body = ResolveBody(c);
    Pose pose;
    glm::vec3 scale;
    // With a body the pose is in the body's frame, without one it is in world space. SyncCollider
    // follows the same rule.
    Decompose(body ? RelativeMatrix(body->transform(), c->transform()) : c->transform().localToWorld(), pose, scale);
    PhysicsCollider* pc =
        world_->CreateCollider(c->Shape(), scale, c->isTrigger(), body ? body->handle_ : nullptr, pose);
    pc->owner = c;
    pc->SetMaterial(c->material());
    pc->SetLayer(c->gameObject()->layer);
    c->handle_ = pc;
    ColliderEntry e{c, &c->transform(), body, {}, scale, c->settingsVersion()};
    e.seen.Mark(c->transform(), body);
    // The slot is the list's size before the entry is added, which is the index that entry is
    // about to get. Swapping these two lines would shift the slot by one.
    colliderMoves_.Add(c->transform(), static_cast<uint32_t>(colliders_.items.size()));
    colliders_.Add(e, c);
}

void PhysicsSystem::Remove(Collider* c) {
    ColliderEntry* e = colliders_.Find(c);
    if (!e) return;
    // Copied out now, because e points into the list and Erase below may overwrite or drop that
    // entry.
    Rigidbody* body = e->body;
    PhysicsCollider* pc = c->handle_;
    c->handle_ = nullptr;
    // The list fills the gap with its last entry: that one's slot follows it.
    const auto slot = static_cast<uint32_t>(e - colliders_.items.data());
    const auto last = static_cast<uint32_t>(colliders_.items.size() - 1);
    // Mirrors what Erase does to the list: with five entries and slot 2 removed, the watch for
    // slot 4 moves to slot 2. Otherwise a mark would sync the wrong collider.
    colliderMoves_.Remove(slot);
    colliderMoves_.Move(last, slot);
    colliders_.Erase(c);
    if (!pc) return;
    world_->DestroyCollider(pc);
    // Whatever it was touching hears it leave now, while the component still exists.
    Deliver(world_->TakeEvents(), c, body);
}

// Only marks the slot; the values are read when SyncColliders drains it. A collider not registered
// is ignored, since Add reads its settings afresh.
void PhysicsSystem::SettingsChanged(const Collider* c) {
    auto it = colliders_.index.find(c);
    if (it != colliders_.index.end()) colliderMoves_.Mark(static_cast<uint32_t>(it->second));
}

void PhysicsSystem::Add(WheelCollider* w) {
    if (wheels_.Find(w)) return;
    wheels_.Add({w}, w);
    // The new entry has no wheel and has not warned, so this call looks for a body at once.
    // Without one the wheel stays registered and has no world object.
    SyncWheel(*wheels_.Find(w));
}

void PhysicsSystem::Remove(WheelCollider* w) {
    if (!wheels_.Find(w)) return;
    // A registered wheel without a rigidbody above it has nothing to destroy.
    if (w->wheel_) world_->DestroyWheel(w->wheel_);
    w->wheel_ = nullptr;
    wheels_.Erase(w);
}

// Starts at the collider's own object and climbs, so the nearest rigidbody wins. Those without a
// handle are not in the world and are passed over.
Rigidbody* PhysicsSystem::ResolveBody(const Collider* c) const {
    for (const Transform* t = &c->transform(); t; t = t->parent())
        for (auto& comp : t->gameObject()->components())
            if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->handle_) return rb;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Sync and step

bool PhysicsSystem::Follow::Unchanged(const Transform& t, const Rigidbody* body) const {
    if (t.version() == version) return true;
    // With no body the pose is a world pose, so any version change counts as a move.
    if (!body) return false;
    const Transform& b = body->transform();
    // Equal version steps mean that only the body or something above it moved. Seen at 10 with the
    // body at 4, then 13 and 7, both rose by 3: unchanged. At 14 and 7 the transform moved once on
    // its own. Scaling the body also raises both alike, yet alters the relative matrix, hence the
    // second test.
    return t.version() - version == b.version() - bodyVersion && b.lossyScale() == bodyScale;
}

void PhysicsSystem::Follow::Mark(const Transform& t, const Rigidbody* body) {
    version = t.version();
    // Without a body the old body fields stay, which is harmless as Unchanged returns before
    // reading them.
    if (!body) return;
    bodyVersion = body->transform().version();
    bodyScale = body->transform().lossyScale();
}

void PhysicsSystem::Follow::Carry(const Transform& t, const Rigidbody* body) {
    version = t.version();
    if (body) bodyVersion = body->transform().version();
}

void PhysicsSystem::SyncBodies() {
    for (auto& e : bodies_.items) {
        Rigidbody* rb = e.key;
        PushSettings(*rb, *rb->handle_);
        Transform& t = rb->transform();
        // WriteBack and OnFrameUpdate store the version after their own writes, so a difference
        // here comes from elsewhere, a moved parent included.
        if (t.version() != e.version) {
            // Moved by code: the body jumps there.
            rb->handle_->SetPose({t.position(), t.rotation()});
            e.version = t.version();
        }
    }
}

void PhysicsSystem::SyncCollider(ColliderEntry& e, bool force) {
    Collider* c = e.key;
    PhysicsCollider* pc = c->handle_;
    if (!pc) return;
    const Transform& t = *e.transform;
    const int layer = c->gameObject()->layer;
    // Most colliders are scenery that never changes: neither version moved, and only the layer
    // (the object's, written directly) is left to compare.
    if (!force && t.version() == e.seen.version && e.settings == c->settingsVersion()) {
        // Only the low five bits are compared, so layer 33 matches 1 and is not sent again on each
        // sync.
        if (pc->layer() != (layer & 31)) pc->SetLayer(layer);
        return;
    }
    // Force covers a changed body under an unmoved transform, as when Reattach calls.
    const bool moved = force || !e.seen.Unchanged(t, e.body);
    if (moved) {
        Rigidbody* body = ResolveBody(c);
        Pose pose;
        Decompose(body ? RelativeMatrix(body->transform(), t) : t.localToWorld(), pose, e.scale);
        // Attaching is kept for a real change of body; otherwise a new pose is enough.
        if (body != e.body) world_->AttachCollider(pc, body ? body->handle_ : nullptr, pose);
        else pc->SetPose(pose);
        e.body = body;
    }
    // A transform that kept its version kept its body's too (the body is it or above it).
    if (moved) e.seen.Mark(t, e.body);
    else if (t.version() != e.seen.version) e.seen.Carry(t, e.body);
    // Unmoved, the scale is the one the world was last given: only the settings can differ, and
    // they can only when their version moved. The world is called only for what differs.
    if (moved || e.settings != c->settingsVersion()) {
        // After a move the shape is always set again, as the scale just decomposed may differ even
        // when the shape does not.
        if (moved || !c->ShapeIs(pc->shape())) pc->SetShape(c->Shape(), e.scale);
        if (pc->isTrigger() != c->isTrigger()) world_->SetColliderTrigger(pc, c->isTrigger());
        if (!(pc->material() == c->material())) pc->SetMaterial(c->material());
        e.settings = c->settingsVersion();
    }
    if (pc->layer() != (layer & 31)) pc->SetLayer(layer);
}

void PhysicsSystem::SyncWheel(WheelEntry& e, bool force, bool warn) {
    WheelCollider* w = e.key;
    const Transform& t = w->transform();
    // An unmoved wheel without a world object is looked at again only until it has warned. After
    // that it waits for a transform change or a forced sync.
    if (force || !e.seen.Unchanged(t, e.body) || (!w->wheel_ && !e.warned)) {
        Rigidbody* body = ResolveBody(w);
        if (!body) {
            if (w->wheel_) world_->DestroyWheel(w->wheel_);
            w->wheel_ = nullptr;
            if (warn && !e.warned) Log::Warning("WheelCollider on '" + w->gameObject()->name + "' has no Rigidbody above it");
            // A call with warn off leaves the flag clear, so the next plain sync tries again and
            // can report. Once set it stays set, which limits the warning to one per registration.
            e.warned = e.warned || warn;
        } else {
            Pose local;
            glm::vec3 scale;
            Decompose(RelativeMatrix(body->transform(), t), local, scale);
            if (!w->wheel_) {
                w->wheel_ = world_->CreateWheel(body->handle_, local);
                w->wheel_->owner = w;
            } else {
                world_->AttachWheel(w->wheel_, body->handle_, local);
            }
        }
        e.body = body;
    }
    // Comes after e.body is updated, because the versions stored must belong to the body the wheel
    // now hangs on.
    e.seen.Mark(t, e.body);
    if (w->wheel_) {
        // Copies the whole parameter block on every sync, so fields written directly on the
        // component need no change mark.
        w->wheel_->params = static_cast<const WheelParams&>(*w);
        w->wheel_->layer = w->gameObject()->layer;
    }
}

// A collider neither moved nor changed would only have its layer compared: the walk over every
// one is left for the steps after a layer changed somewhere.
void PhysicsSystem::SyncColliders() {
    if (layersSeen_ != ObjectLayersVersion()) {
        layersSeen_ = ObjectLayersVersion();
        // The walk below visits every collider, so marks left standing would only repeat the work
        // at the next sync.
        colliderMoves_.ClearMarks();
        for (auto& e : colliders_.items) SyncCollider(e);
        return;
    }
    colliderMoves_.Drain([&](uint32_t slot) { SyncCollider(colliders_.items[slot]); });
}

void PhysicsSystem::Sync() {
    SyncBodies();
    SyncColliders();
    for (auto& e : wheels_.items) SyncWheel(e);
}

void PhysicsSystem::WriteBack() {
    for (auto& e : bodies_.items) {
        Rigidbody* rb = e.key;
        // A body the step left where it was still has the pose its transform gave it (unless
        // the frame showed it between two steps).
        const PhysicsBody& b = *rb->handle_;
        // An interpolated body is written even when it did not move, because OnFrameUpdate may
        // have left its transform at a blended pose.
        if (!b.movedInLastStep() && (b.isKinematic() || b.interpolation != RigidbodyInterpolation::Interpolate)) continue;
        // Moved, it is where the step left it: the pose the world noted then.
        const Pose p = b.movedInLastStep() ? b.poseAfterLastStep() : b.pose();
        Transform& t = rb->transform();
        // Writing an equal pose would raise the version and make everything below the body look
        // moved.
        if (t.position() != p.position || t.rotation() != p.rotation) t.SetPositionAndRotation(p.position, p.rotation);
        e.version = t.version();
    }
}

void PhysicsSystem::OnFixedStep(float dt) {
    Sync();
    world_->Step(dt);
    WriteBack();
    // The events are held in a local because callbacks run during delivery: one that disables a
    // collider enters Remove, which takes and delivers the world's new events in the middle of
    // this loop.
    std::vector<PhysicsEvent> events = world_->TakeEvents();
    Deliver(events, nullptr, nullptr);
    world_->GiveBackEvents(std::move(events));
}

void PhysicsSystem::OnFrameUpdate() {
    const float step = Time::fixedDeltaTime();
    // Guards the division below.
    if (step <= 0) return;
    // The fraction of a step elapsed since the last fixed time: with a step of 0.02, time 1.03 and
    // fixed time 1.02 it is 0.5.
    const float alpha = static_cast<float>((Time::time() - Time::fixedTime()) / step);
    for (auto& e : bodies_.items) {
        PhysicsBody* b = e.key->handle_;
        if (b->interpolation != RigidbodyInterpolation::Interpolate || b->isKinematic()) continue;
        const Pose p = b->InterpolatedPose(alpha);
        Transform& t = e.key->transform();
        t.SetPositionAndRotation(p.position, p.rotation);
        // Without this, the next SyncBodies would take the blended pose for a move and send the
        // body there.
        e.version = t.version();
    }
}

// Joins the callback bits of the object's components and keeps the result, zero included, until
// the scene tree version changes.
uint8_t PhysicsSystem::CallbacksAnswered(const Object* o) {
    if (answeredVersion_ != SceneTreeVersion()) {
        answered_.clear();
        answeredVersion_ = SceneTreeVersion();
    }
    auto [it, added] = answered_.try_emplace(o, uint8_t(0));
    if (added)
        for (auto& comp : o->components()) {
            const TypeInfo* type = comp->type();
            // A component without type information counts as answering everything, so it cannot
            // miss a callback. Recipients includes it by the same rule.
            it->second |= type ? type->physicsCallbacks : uint8_t(kAllPhysicsCallbacks);
        }
    return it->second;
}

// Components of the collider's object and of its body's object (when that is another object)
// that answer the callback.
void PhysicsSystem::Recipients(Collider* c, Rigidbody* body, uint8_t callback, std::vector<Component*>& out) {
    out.clear();
    auto add = [&](Object* o) {
        if (!o || !o->alive() || !(CallbacksAnswered(o) & callback)) return;
        for (auto& comp : o->components()) {
            const TypeInfo* type = comp->type();
            if (!type || (type->physicsCallbacks & callback)) out.push_back(comp.get());
        }
    };
    add(c->gameObject());
    // A body on the collider's own object is skipped, or its components would be called twice for
    // one event.
    if (body && body->alive() && body->gameObject() != c->gameObject()) add(body->gameObject());
}

bool PhysicsSystem::Heard(Collider* c, Rigidbody* body, uint8_t callback) {
    Object* own = c->gameObject();
    Object* bodyObject = body && body->alive() && body->gameObject() != own ? body->gameObject() : nullptr;
    // The masks stored on the collider hold for one scene tree version and one body; a change in
    // either refills both.
    if (c->heardVersion_ != SceneTreeVersion() || c->heardWith_ != body) {
        c->heardOwn_ = own && own->alive() ? CallbacksAnswered(own) : 0;
        c->heardBody_ = bodyObject && bodyObject->alive() ? CallbacksAnswered(bodyObject) : 0;
        c->heardVersion_ = SceneTreeVersion();
        c->heardWith_ = body;
    }
    // Whether the objects are alive is tested on every call, since the stored masks do not record
    // a death after they were filled.
    return (own && own->alive() && (c->heardOwn_ & callback)) || (bodyObject && bodyObject->alive() && (c->heardBody_ & callback));
}

// ---------------------------------------------------------------------------------------------
// Callbacks

void PhysicsSystem::Deliver(const std::vector<PhysicsEvent>& events, Collider* removed, Rigidbody* removedBody) {
    using K = PhysicsEvent::Kind;
    // A side is still there when the world has it, or when it is the collider being removed.
    // Every side was there when the events were made: only after a collider went (a callback
    // destroyed one) must the world be asked.
    const PhysicsWorld* madeBy = world_.get();
    // While this count and the world stay the same, every collider in the events still exists and
    // the lookup by id is skipped.
    const uint64_t removals = world_->colliderRemovals();
    auto present = [&](uint32_t id, Collider* owner) {
        // A collider with no component behind it ends the event for both sides.
        if (!owner) return false;
        if (removed && owner == removed) return true;
        if (world_.get() == madeBy && world_->colliderRemovals() == removals) return true;
        return world_->FindCollider(id) != nullptr;
    };
    std::vector<Component*> to;   // one list for the whole delivery
    // The removed collider's handle is already cleared, so its body comes from the caller.
    auto bodyOf = [&](Collider* c) { return c == removed ? removedBody : c->attachedRigidbody(); };
    for (const PhysicsEvent& e : events) {
        Collider* a = e.ownerA;
        Collider* b = e.ownerB;
        const uint8_t callback = CallbackOf(e.kind);
        for (int side = 0; side < 2; ++side) {
            // Checked again before the second side, as the first side's callbacks may have
            // destroyed either collider. It breaks because neither side can be told once one is
            // gone.
            if (!present(e.a, a) || !present(e.b, b)) break;
            Collider* self = side == 0 ? a : b;
            Collider* other = side == 0 ? b : a;
            // Most sides (a trigger staying on the road) reach no one: told without a list.
            Rigidbody* selfBody = bodyOf(self);
            if (!Heard(self, selfBody, callback)) continue;
            Recipients(self, selfBody, callback, to);
            if (to.empty()) continue;
            switch (e.kind) {
            case K::TriggerEnter: Call(to, "OnTriggerEnter", [&](Component& c) { c.OnTriggerEnter(*other); }); break;
            case K::TriggerStay: Call(to, "OnTriggerStay", [&](Component& c) { c.OnTriggerStay(*other); }); break;
            case K::TriggerExit: Call(to, "OnTriggerExit", [&](Component& c) { c.OnTriggerExit(*other); }); break;
            default: {
                // Built once per side, with the sign for that side, and shared by all of its
                // recipients.
                const Collision col = MakeCollision(e, self, other, bodyOf(other), side == 0);
                if (e.kind == K::CollisionEnter) Call(to, "OnCollisionEnter", [&](Component& c) { c.OnCollisionEnter(col); });
                else if (e.kind == K::CollisionStay) Call(to, "OnCollisionStay", [&](Component& c) { c.OnCollisionStay(col); });
                else Call(to, "OnCollisionExit", [&](Component& c) { c.OnCollisionExit(col); });
            }
            }
        }
    }
}

}  // namespace km
