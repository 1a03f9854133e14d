#include "engine/physics/physics_world.hpp"

#include <random>

#include <BulletCollision/CollisionShapes/btShapeHull.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "engine/core/log.hpp"
#include "engine/physics/trigger_overlap.hpp"
#include "engine/physics/wheel_solver.hpp"
#include "engine/physics/world_impl.hpp"

namespace km {

namespace {

constexpr float kTouchDistance = 0.01f;   // m: contact points farther apart than this are not touching
constexpr float kSleepLinear = 0.1f;      // m/s held for two seconds puts a body to sleep
constexpr float kSleepAngular = 0.1f;     // rad/s
// m: the broadphase keeps each moving object's bounds this much larger than the object, and
// re-sorts it (and looks for new neighbours) only when it leaves them. Bullet's own 5 cm made
// every walker re-sort every other step.
constexpr float kBroadphaseMargin = 0.5f;

float Volume(const ShapeDesc& s, const btCollisionShape* shape) {
    btVector3 mn, mx;
    shape->getAabb(btTransform::getIdentity(), mn, mx);
    btVector3 e = mx - mn;
    float box = std::max(e.x() * e.y() * e.z(), 1e-6f);
    switch (s.type) {
    case ShapeType::Box: return box;
    case ShapeType::Sphere: return box * 0.5236f;    // pi / 6 of the enclosing cube
    case ShapeType::Capsule: return box * 0.70f;
    case ShapeType::Mesh: return box;
    }
    return box;
}

bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                  const btCollisionObjectWrapper* w1, int, int index1) {
    const PhysicsCollider* c0 = WorldImpl::ColliderOf(w0->getCollisionObject(), index0 >= 0 ? index0 : w0->m_index);
    const PhysicsCollider* c1 = WorldImpl::ColliderOf(w1->getCollisionObject(), index1 >= 0 ? index1 : w1->m_index);
    if (c0 && c1) {
        cp.m_combinedFriction = 0.5f * (c0->material().friction + c1->material().friction);
        cp.m_combinedRestitution = 0.5f * (c0->material().bounciness + c1->material().bounciness);
    }
    return true;
}

// Pairs with a trigger are the trigger pass's: no contact algorithm is made or run for them.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    if (WorldImpl::IsTrigger(static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject)) ||
        WorldImpl::IsTrigger(static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject)))
        return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

void PreTickThunk(btDynamicsWorld* w, btScalar dt) {
    static_cast<WorldImpl*>(w->getWorldUserInfo())->PreTick(static_cast<float>(dt));
}

template <class T>
void EraseOwned(std::vector<std::unique_ptr<T>>& v, T* p) {
    auto it = std::find_if(v.begin(), v.end(), [&](auto& u) { return u.get() == p; });
    if (it != v.end()) v.erase(it);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// DynamicsWorld

void DynamicsWorld::AddBodyOutsideBroadphase(btRigidBody* body) {
    // As addRigidBody keeps it (the caller gives the gravity), with no proxy made.
    if (!body->isStaticObject()) m_nonStaticRigidBodies.push_back(body);
    else body->setActivationState(ISLAND_SLEEPING);
    body->setWorldArrayIndex(m_collisionObjects.size());
    m_collisionObjects.push_back(body);
}

void DynamicsWorld::updateAabbs() {
    if (m_forceUpdateAllAabbs) {
        for (int i = 0; i < m_collisionObjects.size(); ++i)
            if (btCollisionObject* o = m_collisionObjects[i]; o->getBroadphaseHandle()) updateSingleAabb(o);
        return;
    }
    awake_.clear();
    for (const auto& b : *bodies) {
        btRigidBody* rb = b->rb_;
        if (b->inWorld_ && rb->isActive() && rb->getBroadphaseHandle()) awake_.push_back(rb);
    }
    std::sort(awake_.begin(), awake_.end(),
              [](const btCollisionObject* x, const btCollisionObject* y) { return x->getWorldArrayIndex() < y->getWorldArrayIndex(); });
    for (btCollisionObject* o : awake_) updateSingleAabb(o);
}

void DynamicsWorld::saveKinematicState(btScalar timeStep) {
    for (const auto& b : *bodies) {
        btRigidBody* rb = b->rb_;
        if (b->inWorld_ && rb->getActivationState() != ISLAND_SLEEPING && rb->isKinematicObject()) rb->saveKinematicState(timeStep);
    }
}

// ---------------------------------------------------------------------------------------------
// WorldImpl

bool WorldImpl::TriggerMayMeet(const btCollisionObject* trigger, const btCollisionObject* other) {
    const int kind = other->getUserIndex();
    if (kind != kKindBody && kind != kKindCollider) return false;
    const PhysicsBody* mine = BodyOf(trigger);
    const PhysicsBody* theirs = BodyOf(other);
    return mine ? theirs != mine : theirs != nullptr;
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
    const auto* oa = static_cast<const btCollisionObject*>(a->m_clientObject);
    const auto* ob = static_cast<const btCollisionObject*>(b->m_clientObject);
    const bool ta = WorldImpl::IsTrigger(oa), tb = WorldImpl::IsTrigger(ob);
    if (ta || tb) return (ta && WorldImpl::TriggerMayMeet(oa, ob)) || (tb && WorldImpl::TriggerMayMeet(ob, oa));
    if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) || !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
        return false;
    auto dynamic = [](const btBroadphaseProxy* p) {
        return !static_cast<const btCollisionObject*>(p->m_clientObject)->isStaticOrKinematicObject();
    };
    return dynamic(a) || dynamic(b);
}

WorldImpl::WorldImpl(PhysicsWorld* o) : owner(o) {
    world.bodies = &o->bodies_;
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&pairFilter);
    dispatcher.setNearCallback(&NearCallback);
    gDbvtMargin = kBroadphaseMargin;
    gContactAddedCallback = &ContactAdded;
    world.setWorldUserInfo(this);
    world.setInternalTickCallback(&PreTickThunk, this, true);
    // Only moving objects get new bounds each step; static ones are refreshed when moved.
    world.setForceUpdateAllAabbs(false);
    world.getSolverInfo().m_numIterations = 10;
}

WorldImpl::~WorldImpl() = default;

PhysicsCollider* WorldImpl::ColliderOf(const btCollisionObject* obj, int childIndex) {
    if (!obj) return nullptr;
    switch (obj->getUserIndex()) {
    case kKindBody: {
        auto* b = static_cast<PhysicsBody*>(obj->getUserPointer());
        if (b->solids_.empty()) return nullptr;
        if (childIndex >= 0 && childIndex < static_cast<int>(b->solids_.size())) return b->solids_[childIndex];
        return b->solids_.size() == 1 ? b->solids_[0] : nullptr;
    }
    case kKindCollider: return static_cast<PhysicsCollider*>(obj->getUserPointer());
    default: return nullptr;
    }
}

PhysicsCollider* WorldImpl::OtherCollider(const btCollisionObject* self, const btCollisionObjectWrapper* w0, int index0,
                                          const btCollisionObjectWrapper* w1, int index1) {
    const bool zeroIsSelf = w0->getCollisionObject() == self;
    const btCollisionObjectWrapper* ow = zeroIsSelf ? w1 : w0;
    int idx = zeroIsSelf ? index1 : index0;
    if (idx < 0) idx = ow->m_index;
    return ColliderOf(ow->getCollisionObject(), idx);
}

uint64_t WorldImpl::ShapeStampOf(const btCollisionObject* obj) {
    if (obj->getUserIndex() == kKindBody) return static_cast<PhysicsBody*>(obj->getUserPointer())->shapeStamp_;
    return static_cast<PhysicsCollider*>(obj->getUserPointer())->shapeStamp_;
}

PhysicsBody* WorldImpl::BodyOf(const btCollisionObject* obj) {
    if (!obj) return nullptr;
    if (obj->getUserIndex() == kKindBody) return static_cast<PhysicsBody*>(obj->getUserPointer());
    if (obj->getUserIndex() == kKindCollider) return static_cast<PhysicsCollider*>(obj->getUserPointer())->body();
    return nullptr;
}

bool WorldImpl::AcceptCollider(const PhysicsCollider* c, const QueryFilter& f) const {
    if (!c) return false;
    if (c->isTrigger() && !f.triggers) return false;
    return (f.layerMask >> (c->layer() & 31)) & 1u;
}

bool WorldImpl::AcceptObject(const btCollisionObject* obj, const QueryFilter& f) const {
    if (obj == f.ignore) return false;
    if (obj->getUserIndex() == kKindBody) {
        auto* b = static_cast<PhysicsBody*>(obj->getUserPointer());
        if (f.ignore && b->rb_ == f.ignore) return false;
        for (auto* c : b->solids_)
            if (AcceptCollider(c, f)) return true;
        return false;
    }
    if (obj->getUserIndex() == kKindCollider) {
        auto* c = static_cast<PhysicsCollider*>(obj->getUserPointer());
        if (f.ignore && c->body() && c->body()->rb_ == f.ignore) return false;
        return AcceptCollider(c, f);
    }
    return false;
}

QueryFilter WorldImpl::MakeFilter(uint32_t mask, QueryTriggerInteraction q) const {
    QueryFilter f;
    f.layerMask = mask;
    f.triggers = q == QueryTriggerInteraction::Collide ||
                 (q == QueryTriggerInteraction::UseGlobal && owner->queriesHitTriggers);
    return f;
}

btTransform WorldImpl::ColliderFrameInObject(const PhysicsCollider* c) const {
    const glm::vec3 centre = c->shape_.type == ShapeType::Mesh ? glm::vec3(0.f) : c->shape_.center * c->scale_;
    // A trigger on a body is placed again at every step its body moves: the frame is kept with
    // the pose and centre it came from, bit for bit, and worked out again only when they change.
    PhysicsCollider::Frame& kept = c->frame_;
    static_assert(sizeof(btTransform) == sizeof(kept.frame));
    if (kept.known && std::memcmp(&kept.pose, &c->pose_, sizeof(Pose)) == 0 && std::memcmp(&kept.centre, &centre, sizeof centre) == 0) {
        btTransform t;
        std::memcpy(static_cast<void*>(&t), kept.frame, sizeof t);
        return t;
    }
    const btTransform t = ToBt(c->pose_) * btTransform(btQuaternion::getIdentity(), ToBt(centre));
    kept.known = true;
    kept.pose = c->pose_;
    kept.centre = centre;
    std::memcpy(kept.frame, &t, sizeof t);
    return t;
}

void WorldImpl::UpdateFilter(btCollisionObject* obj, int group, int mask) {
    FlushStatic();
    btBroadphaseProxy* proxy = obj->getBroadphaseHandle();
    if (!proxy) return;
    if (proxy->m_collisionFilterGroup == group && proxy->m_collisionFilterMask == mask) return;
    proxy->m_collisionFilterGroup = group;
    proxy->m_collisionFilterMask = mask;
    world.refreshBroadphaseProxy(obj);
}

void WorldImpl::SyncBodyFilter(PhysicsBody* b) {
    int group = 0, mask = 0;
    for (auto* c : b->solids_) {
        group |= static_cast<int>(1u << (c->layer_ & 31));
        mask |= static_cast<int>(owner->LayerCollisionMask(c->layer_));
    }
    UpdateFilter(b->rb_, group, mask);
}

void WorldImpl::ReAddBody(PhysicsBody* b) {
    int group = 0, mask = 0;
    for (auto* c : b->solids_) {
        group |= static_cast<int>(1u << (c->layer_ & 31));
        mask |= static_cast<int>(owner->LayerCollisionMask(c->layer_));
    }
    sleepersKnown = false;
    if (b->inWorld_) world.removeRigidBody(b->rb_);
    if (b->hasSolids_) world.addRigidBody(b->rb_, group, mask);
    else world.AddBodyOutsideBroadphase(b->rb_);
    b->inWorld_ = true;
    // Adding a body hands it the world's gravity; ours may differ.
    b->rb_->setGravity(b->useGravity_ && !b->kinematic_ ? ToBt(owner->gravity_) : btVector3(0, 0, 0));
}

void WorldImpl::Place(PhysicsCollider* c) {
    c->RebuildShape();
    if (PhysicsBody* b = c->body_; b && !c->isTrigger_) {
        c->childIndex_ = b->compound_->getNumChildShapes();
        b->compound_->addChildShape(btTransform::getIdentity(), c->btShape_.get());
        b->solids_.push_back(c);
        RefreshBody(b);
        return;
    }
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(c->btShape_.get());
    obj->setUserIndex(kKindCollider);
    obj->setUserPointer(c);
    obj->setFriction(c->material_.friction);
    obj->setRestitution(c->material_.bounciness);
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    int group = static_cast<int>(1u << (c->layer_ & 31));
    int mask = static_cast<int>(owner->LayerCollisionMask(c->layer_));
    if (c->isTrigger_) {
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        group = mask = 0;   // triggers are tested by the world after each step, never paired
    }
    if (c->body_) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        // Asleep too: Bullet would refresh its bounds every step, but the world moves it (and
        // gives it its bounds) itself whenever its body moves.
        obj->setActivationState(ISLAND_SLEEPING);
        obj->setWorldTransform(ToBt(c->body_->pose()) * ColliderFrameInObject(c));
        c->body_->triggers_.push_back(c);
    } else {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
        // Asleep, as Bullet keeps its static bodies: never paired with other static objects and
        // never given new bounds unless moved.
        obj->setActivationState(ISLAND_SLEEPING);
        obj->setWorldTransform(ColliderFrameInObject(c));
    }
    obj->setCollisionFlags(flags);
    if (c->body_) {
        world.addCollisionObject(obj.get(), group, mask);
    } else {
        c->pendingSlot_ = static_cast<int>(pendingStatic.size());
        pendingStatic.push_back({obj.get(), group, mask, c});
    }
    c->object_ = std::move(obj);
}

namespace {
// The broadphase's own list operations on its stage lists (Bullet keeps them file-local).
void ListAppend(btDbvtProxy* item, btDbvtProxy*& list) {
    item->links[0] = nullptr;
    item->links[1] = list;
    if (list) list->links[0] = item;
    list = item;
}
void ListRemove(btDbvtProxy* item, btDbvtProxy*& list) {
    if (item->links[0]) item->links[0]->links[1] = item->links[1];
    else list = item->links[1];
    if (item->links[1]) item->links[1]->links[0] = item->links[0];
}

// Offers every fixed leaf a moving proxy overlaps to the pair cache (which applies the filter).
struct PairWithFixed : btDbvt::ICollide {
    btDbvtBroadphase* broadphase;
    btDbvtProxy* proxy;
    void Process(const btDbvtNode* leaf) override {
        auto* other = static_cast<btDbvtProxy*>(leaf->data);
        if (other != proxy) broadphase->m_paircache->addOverlappingPair(proxy, other);
    }
};

// A tree node as Bullet's own trees allocate them, so the tree frees it as its own.
btDbvtNode* NewDbvtNode() {
    auto* n = new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode;
    n->parent = nullptr;
    n->childs[0] = n->childs[1] = nullptr;
    return n;
}

// Hangs a leaf beside the whole tree in constant time; the tree is rebuilt balanced afterwards.
// (Inserting by proximity walks down to the nearest leaf, and leaves at one spot tie all the
// way: the tree grows a chain and each insert walks all of it.)
void HangBesideRoot(btDbvt& tree, btDbvtProxy* proxy) {
    btDbvtNode* leaf = NewDbvtNode();
    leaf->volume = btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax);
    leaf->data = proxy;
    leaf->childs[1] = nullptr;
    if (!tree.m_root) {
        tree.m_root = leaf;
    } else {
        btDbvtNode* top = NewDbvtNode();
        top->childs[0] = tree.m_root;
        top->childs[1] = leaf;
        Merge(tree.m_root->volume, leaf->volume, top->volume);
        tree.m_root->parent = top;
        leaf->parent = top;
        tree.m_root = top;
    }
    ++tree.m_leaves;
    proxy->leaf = leaf;
}
}  // namespace

// What the broadphase does to a leaf that has not moved for a while, done at once. In a batch the
// leaf is hung beside the tree, which the caller then rebuilds.
void WorldImpl::EnterFixedSet(btDbvtProxy* proxy, bool batch) {
    if (proxy->stage == btDbvtBroadphase::STAGECOUNT) return;
    ListRemove(proxy, broadphase.m_stageRoots[proxy->stage]);
    ListAppend(proxy, broadphase.m_stageRoots[btDbvtBroadphase::STAGECOUNT]);
    broadphase.m_sets[0].remove(proxy->leaf);
    if (batch) HangBesideRoot(broadphase.m_sets[1], proxy);
    else proxy->leaf = broadphase.m_sets[1].insert(btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax), proxy);
    proxy->stage = btDbvtBroadphase::STAGECOUNT;
}

void WorldImpl::FlushStatic() {
    if (pendingStatic.empty()) return;
    // A fixed seed: the same scene always builds the same tree, so runs repeat exactly.
    std::mt19937 order(static_cast<uint32_t>(pendingStatic.size()));
    std::shuffle(pendingStatic.begin(), pendingStatic.end(), order);
    const bool deferred = broadphase.m_deferedcollide;
    broadphase.m_deferedcollide = true;   // no pair tests while they enter
    // A large batch is hung beside the tree and the tree rebuilt once, balanced: n log n.
    const bool batch = pendingStatic.size() >= kStaticBatch;
    for (const PendingStatic& p : pendingStatic) {
        world.addCollisionObject(p.object, p.group, p.mask);
        p.collider->pendingSlot_ = -1;
        if (auto* proxy = static_cast<btDbvtProxy*>(p.object->getBroadphaseHandle())) EnterFixedSet(proxy, batch);
    }
    if (batch) broadphase.m_sets[1].optimizeTopDown();
    broadphase.m_deferedcollide = deferred;
    broadphase.m_fixedleft = broadphase.m_sets[1].m_leaves;
    broadphase.m_needcleanup = true;
    // Only what moves can touch the new scenery. A few new leaves (a car or a person appearing)
    // each look for the moving proxies they overlap; a large batch (a scene loading) is met the
    // other way round, each moving proxy against the whole fixed set once.
    PairWithFixed pairs;
    pairs.broadphase = &broadphase;
    if (pendingStatic.size() < kFewStatics) {
        for (const PendingStatic& p : pendingStatic)
            if (auto* proxy = static_cast<btDbvtProxy*>(p.object->getBroadphaseHandle())) {
                pairs.proxy = proxy;
                broadphase.m_sets[0].collideTV(broadphase.m_sets[0].m_root, proxy->leaf->volume, pairs);
            }
    } else {
        for (int stage = 0; stage < btDbvtBroadphase::STAGECOUNT; ++stage)
            for (btDbvtProxy* p = broadphase.m_stageRoots[stage]; p; p = p->links[1]) {
                pairs.proxy = p;
                broadphase.m_sets[1].collideTV(broadphase.m_sets[1].m_root, p->leaf->volume, pairs);
            }
    }
    // What moves but has rested a while (a parked car, its sensor) sits among the fixed leaves,
    // where neither search above looks. A contact pair would be found when it moves again, but a
    // trigger must hear new scenery or a new zone over it now.
    auto restingMovers = [&](auto&& meet) {
        for (auto& up : owner->bodies_) {
            auto* proxy = static_cast<btDbvtProxy*>(up->rb_->getBroadphaseHandle());
            if (proxy && proxy->stage == btDbvtBroadphase::STAGECOUNT) meet(proxy);
            for (PhysicsCollider* t : up->triggers_) {
                proxy = static_cast<btDbvtProxy*>(t->object_->getBroadphaseHandle());
                if (proxy && proxy->stage == btDbvtBroadphase::STAGECOUNT) meet(proxy);
            }
        }
    };
    if (pendingStatic.size() < kFewStatics) {
        restingMovers([&](btDbvtProxy* mover) {
            for (const PendingStatic& p : pendingStatic) {
                auto* proxy = static_cast<btDbvtProxy*>(p.object->getBroadphaseHandle());
                if (proxy && Intersect(proxy->leaf->volume, mover->leaf->volume))
                    broadphase.m_paircache->addOverlappingPair(mover, proxy);
            }
        });
    } else {
        restingMovers([&](btDbvtProxy* mover) {
            pairs.proxy = mover;
            broadphase.m_sets[1].collideTV(broadphase.m_sets[1].m_root, mover->leaf->volume, pairs);
        });
    }
    pendingStatic.clear();
}

void WorldImpl::Unplace(PhysicsCollider* c) {
    if (c->object_) {
        if (c->pendingSlot_ >= 0) {
            // Still waiting to enter: the last waiting one takes its place.
            const auto i = static_cast<size_t>(c->pendingSlot_);
            pendingStatic[i] = pendingStatic.back();
            pendingStatic[i].collider->pendingSlot_ = static_cast<int>(i);
            pendingStatic.pop_back();
            c->pendingSlot_ = -1;
        } else {
            world.removeCollisionObject(c->object_.get());
        }
        c->object_.reset();
        if (c->body_) std::erase(c->body_->triggers_, c);
        return;
    }
    PhysicsBody* b = c->body_;
    if (!b || c->childIndex_ < 0) return;
    // Bullet moves the last child into the freed slot; mirror that in our list.
    int i = c->childIndex_;
    b->compound_->removeChildShapeByIndex(i);
    int last = static_cast<int>(b->solids_.size()) - 1;
    b->solids_[i] = b->solids_[last];
    b->solids_[i]->childIndex_ = i;
    b->solids_.pop_back();
    c->childIndex_ = -1;
    RefreshBody(b);
}

void WorldImpl::RefreshBody(PhysicsBody* b) {
    btRigidBody* rb = b->rb_;
    b->shapeStamp_ = ++shapeStamps;
    const Pose objPose = b->pose();
    const Pose oldLocal{b->com_, b->principal_};
    const int n = b->compound_->getNumChildShapes();

    // Centre of mass and principal axes from the colliders, each weighing by its volume.
    Pose local = oldLocal;
    glm::vec3 unitInertia(0.1f);
    if (n > 0) {
        btCompoundShape tmp(false, n);
        std::vector<btScalar> masses(n);
        float total = 0;
        for (int i = 0; i < n; ++i) {
            auto* c = b->solids_[i];
            tmp.addChildShape(ColliderFrameInObject(c), c->btShape_.get());
            masses[i] = Volume(c->shape_, c->btShape_.get());
            total += masses[i];
        }
        for (auto& m : masses) m /= total;
        btTransform principal;
        btVector3 inertia;
        tmp.calculatePrincipalAxisTransform(masses.data(), principal, inertia);
        local = ToPose(principal);
        unitInertia = glm::max(ToGlm(inertia), glm::vec3(1e-4f));
    }
    if (b->customCom_) local.position = b->customComValue_;
    b->com_ = local.position;
    b->principal_ = local.rotation;
    b->comInverseKnown_ = false;
    b->unitInertia_ = unitInertia;

    // Children in the new body frame.
    const btTransform toBody = ToBt(Inverse(local));
    for (int i = 0; i < n; ++i)
        b->compound_->updateChildTransform(i, toBody * ColliderFrameInObject(b->solids_[i]), i == n - 1);
    if (n > 0) b->compound_->recalculateLocalAabb();

    // Same object pose, new body frame; the centre's velocity follows the move of the centre.
    const btVector3 oldCom = rb->getCenterOfMassPosition();
    btTransform t = ToBt(objPose) * ToBt(local);
    rb->setWorldTransform(t);
    rb->setInterpolationWorldTransform(t);
    if (!b->kinematic_) rb->setLinearVelocity(rb->getLinearVelocity() + rb->getAngularVelocity().cross(t.getOrigin() - oldCom));

    const bool hadSolids = b->hasSolids_;
    b->hasSolids_ = n > 0;
    if (hadSolids != b->hasSolids_) {
        rb->setCollisionShape(b->hasSolids_ ? static_cast<btCollisionShape*>(b->compound_.get()) : &emptyShape);
        int flags = rb->getCollisionFlags();
        if (b->hasSolids_) flags &= ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
        else flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        rb->setCollisionFlags(flags);
        ReAddBody(b);
    } else if (rb->getBroadphaseHandle()) {
        // The compound changed under existing pairs: drop their cached algorithms.
        world.getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(rb->getBroadphaseHandle(), &dispatcher);
        SyncBodyFilter(b);
    }
    b->ApplyMassProps();
    if (rb->getBroadphaseHandle()) world.updateSingleAabb(rb);
    UpdateAttachedTriggers(b);
}

const std::vector<btRigidBody*>& WorldImpl::Sleepers() {
    if (!sleepersKnown) {
        sleepers.clear();
        for (const auto& b : owner->bodies_)
            if (b->rb_->getBroadphaseHandle() && b->rb_->getActivationState() == ISLAND_SLEEPING) sleepers.push_back(b->rb_);
        sleepersKnown = true;
    }
    return sleepers;
}

void WorldImpl::WakeBodiesIn(const btCollisionObject* obj) {
    // The sleeping bodies whose bounds in the broadphase meet the object's (what a search of the
    // broadphase would find), without searching it: few bodies sleep.
    btVector3 mn, mx;
    obj->getCollisionShape()->getAabb(obj->getWorldTransform(), mn, mx);
    const btDbvtVolume bounds = btDbvtVolume::FromMM(mn, mx);
    for (btRigidBody* rb : Sleepers()) {
        auto* proxy = static_cast<btDbvtProxy*>(rb->getBroadphaseHandle());
        if (proxy && rb->getActivationState() == ISLAND_SLEEPING && Intersect(proxy->leaf->volume, bounds)) rb->activate(true);
    }
}

void WorldImpl::UpdateAttachedTriggers(PhysicsBody* b) {
    if (!b->triggers_.empty()) UpdateAttachedTriggers(b, b->pose());
}

void WorldImpl::UpdateAttachedTriggers(PhysicsBody* b, const Pose& bodyPose) {
    if (b->triggers_.empty()) return;
    const btTransform objT = ToBt(bodyPose);
    for (auto* c : b->triggers_) {
        c->object_->setWorldTransform(objT * ColliderFrameInObject(c));
        world.updateSingleAabb(c->object_.get());
    }
}

void WorldImpl::PreTick(float dt) {
    for (auto& up : owner->bodies_) {
        PhysicsBody* b = up.get();
        btRigidBody* rb = b->rb_;
        if (b->kinematic_ || !rb->isActive()) continue;
        // Frozen axes keep no velocity, whoever set it.
        rb->setLinearVelocity(rb->getLinearVelocity() * rb->getLinearFactor() * (1.f / (1.f + std::max(b->drag, 0.f) * dt)));
        rb->setAngularVelocity(rb->getAngularVelocity() * rb->getAngularFactor() *
                               (1.f / (1.f + std::max(b->angularDrag, 0.f) * dt)));
    }
    for (auto& up : owner->bodies_)
        if (!up->wheels_.empty()) WheelSolver::StepBody(*this, *up, dt);
}

// ---------------------------------------------------------------------------------------------
// Contact and trigger events

namespace {

struct PairAccum {
    PhysicsCollider* a;
    PhysicsCollider* b;
    glm::vec3 relVel{0.f};
    glm::vec3 impulse{0.f};
    int points = 0;
    int contactCount = 0;
    std::array<WorldContact, 4> contacts{};
};

PhysicsEvent MakeEvent(PhysicsEvent::Kind kind, PhysicsCollider* a, PhysicsCollider* b) {
    PhysicsEvent e;
    e.kind = kind;
    e.a = a->id();
    e.b = b->id();
    e.ownerA = a->owner;
    e.ownerB = b->owner;
    return e;
}

}  // namespace

glm::vec3 WorldImpl::PreStepVelocity(const PhysicsBody* b, const glm::vec3& p) {
    if (!b) return glm::vec3(0.f);
    return b->preVel_ + glm::cross(b->preAngVel_, p - b->preCom_);
}

void WorldImpl::CollectCollisions() {
    std::map<std::pair<uint32_t, uint32_t>, PairAccum> now;
    const int nm = dispatcher.getNumManifolds();
    for (int m = 0; m < nm; ++m) {
        btPersistentManifold* man = dispatcher.getManifoldByIndexInternal(m);
        const btCollisionObject* o0 = man->getBody0();
        const btCollisionObject* o1 = man->getBody1();
        for (int j = 0; j < man->getNumContacts(); ++j) {
            const btManifoldPoint& pt = man->getContactPoint(j);
            if (pt.getDistance() > kTouchDistance) continue;
            PhysicsCollider* c0 = ColliderOf(o0, pt.m_index0);
            PhysicsCollider* c1 = ColliderOf(o1, pt.m_index1);
            if (!c0 || !c1 || c0 == c1 || c0->isTrigger() || c1->isTrigger()) continue;
            if (!c0->body() && !c1->body()) continue;   // scenery touching scenery
            const bool zeroIsA = c0->id() < c1->id();
            PhysicsCollider* a = zeroIsA ? c0 : c1;
            PhysicsCollider* b = zeroIsA ? c1 : c0;
            auto [it, fresh] = now.try_emplace({a->id(), b->id()}, PairAccum{a, b});
            PairAccum& acc = it->second;
            // Bullet's normal points from body 1 to body 0.
            glm::vec3 n = ToGlm(pt.m_normalWorldOnB);
            if (!zeroIsA) n = -n;
            glm::vec3 p = 0.5f * (ToGlm(pt.getPositionWorldOnA()) + ToGlm(pt.getPositionWorldOnB()));
            acc.impulse += n * pt.getAppliedImpulse();
            acc.relVel += PreStepVelocity(a->body(), p) - PreStepVelocity(b->body(), p);
            ++acc.points;
            if (acc.contactCount < 4) acc.contacts[acc.contactCount++] = {p, n, pt.getDistance()};
        }
    }
    auto& events = owner->events_;
    for (auto& [key, acc] : now) {
        const bool existed = owner->collisionPairs_.count(key) > 0;
        PhysicsEvent e = MakeEvent(existed ? PhysicsEvent::Kind::CollisionStay : PhysicsEvent::Kind::CollisionEnter, acc.a, acc.b);
        e.relativeVelocity = acc.relVel / static_cast<float>(acc.points);
        e.impulse = acc.impulse;
        e.contactCount = acc.contactCount;
        e.contacts = acc.contacts;
        events.push_back(e);
    }
    for (auto& key : owner->collisionPairs_) {
        if (now.count(key)) continue;
        PhysicsCollider* a = owner->FindCollider(key.first);
        PhysicsCollider* b = owner->FindCollider(key.second);
        if (a && b) events.push_back(MakeEvent(PhysicsEvent::Kind::CollisionExit, a, b));
    }
    owner->collisionPairs_.clear();
    for (auto& [key, acc] : now) owner->collisionPairs_.insert(key);
}

namespace {

struct TriggerContacts : btCollisionWorld::ContactResultCallback {
    const WorldImpl* impl;
    PhysicsCollider* trigger;
    const btCollisionObject* triggerObject;
    std::vector<WorldImpl::Touch>* found;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        PhysicsBody* other = WorldImpl::BodyOf(obj);
        PhysicsBody* mine = trigger->body();
        if (mine && other == mine) return false;
        // A trigger sees a collider when at least one of the two moves with a body.
        if (!mine && !other) return false;
        return obj->getUserIndex() == kKindBody || obj->getUserIndex() == kKindCollider;
    }
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // Bullet's contact test also reports the closest points of shapes that are apart (a box and
        // a sphere at any distance within their bounds): only touching counts for a trigger.
        if (point.getDistance() > 0) return 0;
        Record(WorldImpl::OtherCollider(triggerObject, w0, index0, w1, index1));
        return 0;
    }
    void Record(PhysicsCollider* other) const {
        if (!other || other == trigger) return;
        const uint32_t mask = impl->owner->LayerCollisionMask(trigger->layer());
        if (!((mask >> (other->layer() & 31)) & 1u)) return;
        if (trigger->id() < other->id()) found->push_back({{trigger->id(), other->id()}, trigger, other});
        else found->push_back({{other->id(), trigger->id()}, other, trigger});
    }

    // What a trigger touches of one object: the object itself, or children of its compound.
    struct Touched {
        bool object = false;
        uint16_t children = 0;   // by child index
    };

    // The trigger against one object whose bounds meet its own, decided without Bullet's contact
    // test where the trigger is a box, a sphere or a capsule and the other is one of those too or
    // a triangle mesh. Empty: not decided.
    std::optional<Touched> Decide(const btCollisionObject* other) const {
        const btCollisionShape& mine = *triggerObject->getCollisionShape();
        const btTransform& at = triggerObject->getWorldTransform();
        const btCollisionShape* shape = other->getCollisionShape();
        if (shape->getShapeType() == EMPTY_SHAPE_PROXYTYPE) return Touched{};   // nothing to touch
        if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
            const auto* compound = static_cast<const btCompoundShape*>(shape);
            const int n = compound->getNumChildShapes();
            if (n > 16) return std::nullopt;
            Touched t;
            for (int i = 0; i < n; ++i) {
                const auto r = PrimitivesOverlap(mine, at, *compound->getChildShape(i),
                                                 other->getWorldTransform() * compound->getChildTransform(i));
                if (!r) return std::nullopt;
                if (*r) t.children = static_cast<uint16_t>(t.children | (1u << i));
            }
            return t;
        }
        const auto r = shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE
                           ? PrimitiveTouchesMesh(mine, at, *shape, other->getWorldTransform())
                           : PrimitivesOverlap(mine, at, *shape, other->getWorldTransform());
        if (!r) return std::nullopt;
        return Touched{*r, 0};
    }
    void Report(const btCollisionObject* other, Touched t) const {
        if (t.object) Record(WorldImpl::ColliderOf(other, -1));
        for (int i = 0; t.children >> i; ++i)
            if ((t.children >> i) & 1u) Record(WorldImpl::ColliderOf(other, i));
    }
};

// The objects whose bounds meet a trigger's, as Bullet's contact test gathers them.
struct TriggerCandidates : btBroadphaseAabbCallback {
    const btCollisionObject* self = nullptr;
    std::vector<const btCollisionObject*>* out = nullptr;
    bool process(const btBroadphaseProxy* proxy) override {
        auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (obj != self) out->push_back(obj);
        return true;
    }
};

}  // namespace

void WorldImpl::CollectTriggers() {
    std::vector<Touch>& now = touches_;
    now.clear();
    TriggerContacts cb;
    cb.impl = this;
    cb.found = &now;
    const uint64_t pass = ++triggerPasses;
    // Most pairs of a still trigger and a still object (a parked car's sensor by the kerb, a
    // waiting walker's ring) are the same from one step to the next: their answer is kept with the
    // shapes' stamps and both transforms, and given again while all four are as they were.
    static_assert(sizeof(btTransform) == sizeof(PhysicsCollider::Decided::other));
    static_assert(sizeof(btTransform) == sizeof(PhysicsCollider::decidedAt_));
    // Once a pass, at a trigger's first pair: a trigger that moved or changed its shape since its
    // answers were worked out drops them all (none of them could be given again).
    auto look = [&](PhysicsCollider* trigger) {
        if (trigger->seenPass_ == pass) return;
        trigger->seenPass_ = pass;
        const btCollisionObject* self = trigger->object_.get();
        const btTransform& at = self->getWorldTransform();
        if (trigger->decidedShape_ != trigger->shapeStamp_ || std::memcmp(trigger->decidedAt_, &at, sizeof at) != 0) {
            trigger->decided_.clear();
            trigger->decidedShape_ = trigger->shapeStamp_;
            std::memcpy(trigger->decidedAt_, &at, sizeof at);
        }
        btVector3 lo, hi;
        self->getCollisionShape()->getAabb(at, lo, hi);
        for (int i = 0; i < 3; ++i) {
            trigger->passBounds_[i] = lo[i];
            trigger->passBounds_[3 + i] = hi[i];
        }
    };
    auto recall = [&](PhysicsCollider* trigger, const btCollisionObject* other) -> std::optional<TriggerContacts::Touched> {
        const uint64_t otherShape = ShapeStampOf(other);
        const btTransform& ot = other->getWorldTransform();
        PhysicsCollider::Decided* same = nullptr;
        PhysicsCollider::Decided* unused = nullptr;
        for (auto& d : trigger->decided_) {
            if (d.otherShape == otherShape) {
                same = &d;
                break;
            }
            if (!unused && d.pass + 1 < pass) unused = &d;
        }
        if (same && std::memcmp(same->other, &ot, sizeof ot) == 0) {
            same->pass = pass;
            return TriggerContacts::Touched{same->object, same->children};
        }
        const auto touched = cb.Decide(other);
        if (!touched) return touched;
        PhysicsCollider::Decided& d = same ? *same : unused ? *unused : trigger->decided_.emplace_back();
        d.otherShape = otherShape;
        std::memcpy(d.other, &ot, sizeof ot);
        d.pass = pass;
        d.object = touched->object;
        d.children = touched->children;
        return touched;
    };
    // What Bullet's contactTest does, pair by pair: the narrow phase only where the plain shapes
    // cannot answer by themselves.
    // (The search of each trigger by itself stays as it was: it is what the pass is checked against.)
    const bool remember = owner->batchTriggerPass;
    auto test = [&](PhysicsCollider* trigger, const btCollisionObject* other) {
        cb.trigger = trigger;
        cb.triggerObject = trigger->object_.get();
        if (other == cb.triggerObject) return;
        if (!cb.needsCollision(const_cast<btCollisionObject*>(other)->getBroadphaseHandle())) return;
        const auto touched = remember ? recall(trigger, other) : cb.Decide(other);
        if (touched) cb.Report(other, *touched);
        else world.contactPairTest(const_cast<btCollisionObject*>(cb.triggerObject), const_cast<btCollisionObject*>(other), cb);
    };
    // Every pair a trigger may hear is in the broadphase's pair cache (the filter lets them in,
    // the contact pass skips them), so the pass reads them from there and tests those whose
    // bounds meet. (Off: each trigger searches the broadphase by itself.)
    if (owner->batchTriggerPass) {
        auto meet = [&](const btCollisionObject* self, const btBroadphaseProxy* other) {
            auto* trigger = static_cast<PhysicsCollider*>(self->getUserPointer());
            look(trigger);
            const float* b = trigger->passBounds_;
            const btDbvtVolume bounds = btDbvtVolume::FromMM(btVector3(b[0], b[1], b[2]), btVector3(b[3], b[4], b[5]));
            if (Intersect(bounds, static_cast<const btDbvtProxy*>(other)->leaf->volume))
                test(trigger, static_cast<const btCollisionObject*>(other->m_clientObject));
        };
        btBroadphasePairArray& pairs = broadphase.getOverlappingPairCache()->getOverlappingPairArray();
        for (int i = 0; i < pairs.size(); ++i) {
            const btBroadphasePair& p = pairs[i];
            const auto* a = static_cast<const btCollisionObject*>(p.m_pProxy0->m_clientObject);
            const auto* b = static_cast<const btCollisionObject*>(p.m_pProxy1->m_clientObject);
            const bool ta = IsTrigger(a);
            const size_t before = now.size();
            if (ta) meet(a, p.m_pProxy1);
            if (!IsTrigger(b)) continue;
            // Two triggers touch once, whichever finds it: once the first has, the second could
            // only find the same touch again.
            if (ta && now.size() > before) {
                const uint32_t ia = static_cast<const PhysicsCollider*>(a->getUserPointer())->id();
                const uint32_t ib = static_cast<const PhysicsCollider*>(b->getUserPointer())->id();
                if (now.back().key == std::make_pair(std::min(ia, ib), std::max(ia, ib))) continue;
            }
            meet(b, p.m_pProxy0);
        }
    } else {
        for (auto& up : owner->colliders_) {
            PhysicsCollider* c = up.get();
            if (!c->isTrigger_ || !c->object_) continue;
            btCollisionObject* self = c->object_.get();
            btVector3 lo, hi;
            self->getCollisionShape()->getAabb(self->getWorldTransform(), lo, hi);
            candidates_.clear();
            TriggerCandidates gather;
            gather.self = self;
            gather.out = &candidates_;
            broadphase.aabbTest(lo, hi, gather);
            for (const btCollisionObject* other : candidates_) test(c, other);
        }
    }
    // In the order of the ids, as the pairs are kept: enters and stays, then exits.
    std::sort(now.begin(), now.end(), [](const Touch& x, const Touch& y) { return x.key < y.key; });
    now.erase(std::unique(now.begin(), now.end(), [](const Touch& x, const Touch& y) { return x.key == y.key; }), now.end());
    auto& events = owner->events_;
    auto& before = owner->triggerPairs_;
    // Both lists are sorted: one walk along the last step's pairs answers enter or stay.
    size_t j = 0;
    for (const Touch& t : now) {
        while (j < before.size() && before[j] < t.key) ++j;
        const bool existed = j < before.size() && before[j] == t.key;
        events.push_back(MakeEvent(existed ? PhysicsEvent::Kind::TriggerStay : PhysicsEvent::Kind::TriggerEnter, t.a, t.b));
    }
    size_t k = 0;
    for (const auto& key : before) {
        while (k < now.size() && now[k].key < key) ++k;
        if (k < now.size() && now[k].key == key) continue;
        PhysicsCollider* a = owner->FindCollider(key.first);
        PhysicsCollider* b = owner->FindCollider(key.second);
        if (a && b) events.push_back(MakeEvent(PhysicsEvent::Kind::TriggerExit, a, b));
    }
    before.clear();
    for (const Touch& t : now) before.push_back(t.key);
}

// ---------------------------------------------------------------------------------------------
// PhysicsBody

void PhysicsBody::ApplyMassProps() {
    if (kinematic_) {
        rb_->setMassProps(0, btVector3(0, 0, 0));
        rb_->setCollisionFlags(rb_->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    } else {
        rb_->setCollisionFlags(rb_->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        float m = std::max(mass_, 1e-4f);
        rb_->setMassProps(m, ToBt(unitInertia_ * m));
    }
    UpdateFactors();
    rb_->updateInertiaTensor();
}

void PhysicsBody::UpdateFactors() {
    const int c = constraints_;
    using namespace RigidbodyConstraints;
    rb_->setLinearFactor(btVector3(c & FreezePositionX ? 0 : 1, c & FreezePositionY ? 0 : 1, c & FreezePositionZ ? 0 : 1));
    rb_->setAngularFactor(btVector3(c & FreezeRotationX ? 0 : 1, c & FreezeRotationY ? 0 : 1, c & FreezeRotationZ ? 0 : 1));
}

void PhysicsBody::SetMass(float kg) {
    if (kg == mass_) return;
    mass_ = std::max(kg, 1e-4f);
    ApplyMassProps();
}

void PhysicsBody::SetUseGravity(bool on) {
    if (on == useGravity_) return;
    useGravity_ = on;
    rb_->setFlags(on ? rb_->getFlags() & ~BT_DISABLE_WORLD_GRAVITY : rb_->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rb_->setGravity(on && !kinematic_ ? ToBt(world_->gravity_) : btVector3(0, 0, 0));
    if (on) rb_->activate(true);
}

void PhysicsBody::SetKinematic(bool on) {
    if (on == kinematic_) return;
    kinematic_ = on;
    rb_->setLinearVelocity(btVector3(0, 0, 0));
    rb_->setAngularVelocity(btVector3(0, 0, 0));
    hasKinematicTarget_ = false;
    ApplyMassProps();
    rb_->forceActivationState(on ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    rb_->setInterpolationWorldTransform(rb_->getWorldTransform());
    world_->impl_->ReAddBody(this);
    if (!on) rb_->activate(true);
}

void PhysicsBody::SetConstraints(int flags) {
    if (flags == constraints_) return;
    constraints_ = flags;
    UpdateFactors();
}

glm::vec3 PhysicsBody::centerOfMass() const { return com_; }

void PhysicsBody::SetCenterOfMass(const glm::vec3& local) {
    if (customCom_ && local == customComValue_) return;
    customCom_ = true;
    customComValue_ = local;
    world_->impl_->RefreshBody(this);
}

void PhysicsBody::ResetCenterOfMass() {
    if (!customCom_) return;
    customCom_ = false;
    world_->impl_->RefreshBody(this);
}

glm::vec3 PhysicsBody::worldCenterOfMass() const { return ToGlm(rb_->getCenterOfMassPosition()); }
glm::vec3 PhysicsBody::velocity() const { return ToGlm(rb_->getLinearVelocity()); }
glm::vec3 PhysicsBody::angularVelocity() const { return ToGlm(rb_->getAngularVelocity()); }

void PhysicsBody::SetVelocity(const glm::vec3& v) {
    if (kinematic_) return;
    rb_->setLinearVelocity(ToBt(v));
    if (v != glm::vec3(0.f)) rb_->activate(true);
}

void PhysicsBody::SetAngularVelocity(const glm::vec3& w) {
    if (kinematic_) return;
    rb_->setAngularVelocity(ToBt(w));
    if (w != glm::vec3(0.f)) rb_->activate(true);
}

glm::vec3 PhysicsBody::GetPointVelocity(const glm::vec3& p) const {
    return ToGlm(rb_->getVelocityInLocalPoint(ToBt(p) - rb_->getCenterOfMassPosition()));
}

void PhysicsBody::AddForce(const glm::vec3& f, ForceMode mode) {
    AddForceAtPosition(f, worldCenterOfMass(), mode);
}

void PhysicsBody::AddForceAtPosition(const glm::vec3& f, const glm::vec3& p, ForceMode mode) {
    if (kinematic_) return;
    const btVector3 rel = ToBt(p) - rb_->getCenterOfMassPosition();
    const float m = 1.f / rb_->getInvMass();
    switch (mode) {
    case ForceMode::Force: rb_->applyForce(ToBt(f), rel); break;
    case ForceMode::Acceleration: rb_->applyForce(ToBt(f * m), rel); break;
    case ForceMode::Impulse: rb_->applyImpulse(ToBt(f), rel); break;
    case ForceMode::VelocityChange: rb_->applyImpulse(ToBt(f * m), rel); break;
    }
    rb_->activate(true);
}

void PhysicsBody::AddTorque(const glm::vec3& t, ForceMode mode) {
    if (kinematic_) return;
    // Acceleration and velocity-change modes ignore the inertia: turn them into torque first.
    btVector3 bt = ToBt(t);
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) {
        btMatrix3x3 inertia = rb_->getInvInertiaTensorWorld().inverse();
        bt = inertia * bt;
    }
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration) rb_->applyTorque(bt);
    else rb_->applyTorqueImpulse(bt);
    rb_->activate(true);
}

Pose PhysicsBody::pose() const {
    if (!comInverseKnown_) {
        comInverse_ = Inverse(Pose{com_, principal_});
        comInverseKnown_ = true;
    }
    return Compose(ToPose(rb_->getWorldTransform()), comInverse_);
}

void PhysicsBody::SetPose(const Pose& pose) {
    const Pose p = Sanitized(pose);
    btTransform t = ToBt(p) * ToBt(Pose{com_, principal_});
    rb_->setWorldTransform(t);
    rb_->setInterpolationWorldTransform(t);
    hasKinematicTarget_ = false;
    prevPose_ = curPose_ = p;
    if (rb_->getBroadphaseHandle()) world_->impl_->world.updateSingleAabb(rb_);
    world_->impl_->UpdateAttachedTriggers(this);
    rb_->activate(true);
}

void PhysicsBody::MovePosition(const glm::vec3& p) {
    if (!kinematic_) {
        SetPose({p, pose().rotation});
        return;
    }
    if (!hasKinematicTarget_) kinematicTarget_ = pose();
    kinematicTarget_.position = p;
    hasKinematicTarget_ = true;
}

void PhysicsBody::MoveRotation(const glm::quat& q) {
    if (!kinematic_) {
        SetPose({pose().position, SafeRotation(q)});
        return;
    }
    if (!hasKinematicTarget_) kinematicTarget_ = pose();
    kinematicTarget_.rotation = SafeRotation(q);
    hasKinematicTarget_ = true;
}

Pose PhysicsBody::InterpolatedPose(float alpha) const {
    alpha = std::clamp(alpha, 0.f, 1.f);
    return {glm::mix(prevPose_.position, curPose_.position, alpha), glm::slerp(prevPose_.rotation, curPose_.rotation, alpha)};
}

void PhysicsBody::Sleep() {
    if (kinematic_) return;
    rb_->setLinearVelocity(btVector3(0, 0, 0));
    rb_->setAngularVelocity(btVector3(0, 0, 0));
    rb_->setActivationState(ISLAND_SLEEPING);
    world_->impl_->sleepersKnown = false;
}

void PhysicsBody::WakeUp() { rb_->activate(true); }
bool PhysicsBody::IsSleeping() const { return rb_->getActivationState() == ISLAND_SLEEPING; }

// ---------------------------------------------------------------------------------------------
// PhysicsCollider

void PhysicsCollider::RebuildShape() {
    shapeStamp_ = ++world_->impl_->shapeStamps;
    const glm::vec3 s = glm::abs(scale_);
    meshArray_.reset();
    switch (shape_.type) {
    case ShapeType::Box: {
        glm::vec3 half = glm::max(glm::abs(shape_.size) * s * 0.5f, glm::vec3(1e-3f));
        btShape_ = std::make_unique<btBoxShape>(ToBt(half));
        break;
    }
    case ShapeType::Sphere:
        btShape_ = std::make_unique<btSphereShape>(std::max(std::abs(shape_.radius) * std::max({s.x, s.y, s.z}), 1e-3f));
        break;
    case ShapeType::Capsule: {
        const int axis = std::clamp(shape_.direction, 0, 2);
        const float across = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
        const float r = std::max(std::abs(shape_.radius) * across, 1e-3f);
        const float cyl = std::max(std::abs(shape_.height) * s[axis] - 2.f * r, 0.f);
        if (axis == 0) btShape_ = std::make_unique<btCapsuleShapeX>(r, cyl);
        else if (axis == 1) btShape_ = std::make_unique<btCapsuleShape>(r, cyl);
        else btShape_ = std::make_unique<btCapsuleShapeZ>(r, cyl);
        break;
    }
    case ShapeType::Mesh: {
        const MeshData* m = shape_.mesh.get();
        meshVerts_.clear();
        meshIndices_.clear();
        if (m) {
            for (auto& v : m->vertices) meshVerts_.push_back(v * scale_);
            const size_t nv = meshVerts_.size();
            for (size_t i = 0; i + 2 < m->indices.size(); i += 3) {
                if (m->indices[i] >= nv || m->indices[i + 1] >= nv || m->indices[i + 2] >= nv) continue;
                for (int k = 0; k < 3; ++k) meshIndices_.push_back(static_cast<int>(m->indices[i + k]));
            }
        }
        if (meshIndices_.empty()) {
            // No mesh yet is normal (the field is set after the component); an empty one is not.
            if (m) Log::Warning("MeshCollider: no valid triangles; the collider is empty");
            btShape_ = std::make_unique<btSphereShape>(1e-3f);
            break;
        }
        if (body_ && !isTrigger_) {
            // Moving meshes collide as their convex hull.
            auto hull = std::make_unique<btConvexHullShape>();
            for (auto& v : meshVerts_) hull->addPoint(ToBt(v), false);
            hull->recalcLocalAabb();
            hull->optimizeConvexHull();
            btShape_ = std::move(hull);
            break;
        }
        meshArray_ = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(meshIndices_.size() / 3), meshIndices_.data(), static_cast<int>(3 * sizeof(int)),
            static_cast<int>(meshVerts_.size()), reinterpret_cast<btScalar*>(meshVerts_.data()),
            static_cast<int>(sizeof(glm::vec3)));
        btShape_ = std::make_unique<btBvhTriangleMeshShape>(meshArray_.get(), true);
        break;
    }
    }
}

namespace {
// A transform that turns keeps its scale only to rounding: the lengths of its axes wobble in the
// last bits from one step to the next. Such a wobble is no new shape (a spinning pickup would be
// rebuilt and re-entered into the broadphase every step).
bool SameScale(const glm::vec3& a, const glm::vec3& b) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 4e-6f * std::max(std::abs(a[i]), std::abs(b[i]))) return false;
    return true;
}
}  // namespace

void PhysicsCollider::SetShape(const ShapeDesc& shape, const glm::vec3& scale) {
    if (shape.SameAs(shape_) && (scale == scale_ || SameScale(scale, scale_))) return;
    WorldImpl& impl = *world_->impl_;
    impl.Unplace(this);
    shape_ = shape;
    scale_ = scale;
    impl.Place(this);
}

void PhysicsCollider::SetMaterial(const PhysicsMaterial& m) {
    material_ = m;
    if (object_) {
        object_->setFriction(m.friction);
        object_->setRestitution(m.bounciness);
    }
}

void PhysicsCollider::SetLayer(int layer) {
    layer &= 31;
    if (layer == layer_) return;
    layer_ = layer;
    WorldImpl& impl = *world_->impl_;
    if (object_ && !isTrigger_)
        impl.UpdateFilter(object_.get(), static_cast<int>(1u << layer), static_cast<int>(world_->LayerCollisionMask(layer)));
    else if (body_ && !isTrigger_) impl.SyncBodyFilter(body_);
}

void PhysicsCollider::SetPose(const Pose& pose) {
    const Pose p = Sanitized(pose);
    if (p == pose_) return;
    pose_ = p;
    WorldImpl& impl = *world_->impl_;
    if (object_) {
        btTransform t = impl.ColliderFrameInObject(this);
        if (body_) t = ToBt(body_->pose()) * t;
        object_->setWorldTransform(t);
        // Scenery still waiting to enter takes its bounds from this transform when it enters.
        if (pendingSlot_ < 0) impl.world.updateSingleAabb(object_.get());
        // Moved scenery (a gate coming down) must not pass through bodies asleep under it.
        if (!body_) impl.WakeBodiesIn(object_.get());
    } else if (body_) {
        impl.RefreshBody(body_);
    }
}

Pose PhysicsCollider::worldPose() const { return body_ ? Compose(body_->pose(), pose_) : pose_; }

// ---------------------------------------------------------------------------------------------
// PhysicsWorld

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<WorldImpl>(this)) { impl_->world.setGravity(ToBt(gravity_)); }

PhysicsWorld::~PhysicsWorld() {
    // Bullet objects first, while the shapes they point at still exist.
    for (auto& c : colliders_)
        if (c->object_ && c->object_->getBroadphaseHandle()) impl_->world.removeCollisionObject(c->object_.get());
    for (auto& b : bodies_) {
        if (b->inWorld_) impl_->world.removeRigidBody(b->rb_);
        delete b->rb_;
    }
}

void PhysicsWorld::SetGravity(const glm::vec3& g) {
    gravity_ = g;
    impl_->world.setGravity(ToBt(g));
    for (auto& b : bodies_) {
        b->rb_->setGravity(b->useGravity_ && !b->kinematic_ ? ToBt(g) : btVector3(0, 0, 0));
        b->rb_->activate(true);
    }
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    a &= 31;
    b &= 31;
    if (ignore) {
        ignoreMatrix_[a] |= 1u << b;
        ignoreMatrix_[b] |= 1u << a;
    } else {
        ignoreMatrix_[a] &= ~(1u << b);
        ignoreMatrix_[b] &= ~(1u << a);
    }
    for (auto& body : bodies_)
        if (body->inWorld_) impl_->SyncBodyFilter(body.get());
    for (auto& c : colliders_)
        if (c->object_ && !c->isTrigger_)
            impl_->UpdateFilter(c->object_.get(), static_cast<int>(1u << c->layer_), static_cast<int>(LayerCollisionMask(c->layer_)));
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const { return (ignoreMatrix_[a & 31] >> (b & 31)) & 1u; }
uint32_t PhysicsWorld::LayerCollisionMask(int layer) const { return ~ignoreMatrix_[layer & 31]; }

PhysicsBody* PhysicsWorld::CreateBody(const Pose& pose) {
    auto b = std::unique_ptr<PhysicsBody>(new PhysicsBody());
    b->world_ = this;
    b->id_ = nextId_++;
    b->compound_ = std::make_unique<btCompoundShape>(true, 0);
    b->shapeStamp_ = ++impl_->shapeStamps;
    btRigidBody::btRigidBodyConstructionInfo info(b->mass_, nullptr, &impl_->emptyShape, ToBt(b->unitInertia_ * b->mass_));
    info.m_startWorldTransform = ToBt(Sanitized(pose));
    info.m_friction = 0.6f;
    b->rb_ = new btRigidBody(info);
    b->rb_->setUserIndex(kKindBody);
    b->rb_->setUserPointer(b.get());
    b->rb_->setSleepingThresholds(kSleepLinear, kSleepAngular);
    b->rb_->setDamping(0, 0);
    b->rb_->setCollisionFlags(btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    b->prevPose_ = b->curPose_ = Sanitized(pose);
    impl_->ReAddBody(b.get());
    PhysicsBody* raw = b.get();
    bodyById_[raw->id_] = raw;
    bodies_.push_back(std::move(b));
    return raw;
}

void PhysicsWorld::DestroyBody(PhysicsBody* body) {
    if (!body) return;
    while (!body->wheels_.empty()) DestroyWheel(body->wheels_.back());
    // Colliders stay where they are, now static.
    std::vector<PhysicsCollider*> attached = body->solids_;
    attached.insert(attached.end(), body->triggers_.begin(), body->triggers_.end());
    std::sort(attached.begin(), attached.end(), [](auto* x, auto* y) { return x->id() < y->id(); });
    for (auto* c : attached) AttachCollider(c, nullptr, c->worldPose());
    if (body->inWorld_) impl_->world.removeRigidBody(body->rb_);
    impl_->sleepersKnown = false;
    delete body->rb_;
    bodyById_.erase(body->id_);
    EraseOwned(bodies_, body);
}

PhysicsCollider* PhysicsWorld::CreateCollider(const ShapeDesc& shape, const glm::vec3& scale, bool isTrigger,
                                              PhysicsBody* body, const Pose& pose) {
    auto c = std::unique_ptr<PhysicsCollider>(new PhysicsCollider());
    c->world_ = this;
    c->id_ = nextId_++;
    c->shape_ = shape;
    c->scale_ = scale;
    c->isTrigger_ = isTrigger;
    c->body_ = body;
    c->pose_ = Sanitized(pose);
    PhysicsCollider* raw = c.get();
    colliderById_[raw->id_] = raw;
    raw->slot_ = colliders_.size();
    colliders_.push_back(std::move(c));
    impl_->Place(raw);
    return raw;
}

void PhysicsWorld::DestroyCollider(PhysicsCollider* c) {
    if (!c) return;
    const uint32_t id = c->id_;
    // Its contacts end now, so whoever it touched hears the exit even though it is gone.
    auto endPairs = [&](auto& pairs, PhysicsEvent::Kind kind) {
        for (auto it = pairs.begin(); it != pairs.end();) {
            if (it->first != id && it->second != id) {
                ++it;
                continue;
            }
            PhysicsCollider* a = FindCollider(it->first);
            PhysicsCollider* b = FindCollider(it->second);
            if (a && b) {
                PhysicsEvent e;
                e.kind = kind;
                e.a = a->id_;
                e.b = b->id_;
                e.ownerA = a->owner;
                e.ownerB = b->owner;
                events_.push_back(e);
            }
            it = pairs.erase(it);
        }
    };
    endPairs(triggerPairs_, PhysicsEvent::Kind::TriggerExit);
    endPairs(collisionPairs_, PhysicsEvent::Kind::CollisionExit);
    for (auto& w : wheels_)
        if (w->hit_.physicsCollider == c) {
            w->hit_.physicsCollider = nullptr;
            w->hit_.collider = nullptr;
        }
    impl_->Unplace(c);
    colliderById_.erase(id);
    ++colliderRemovals_;
    // The last collider takes its slot: removing one never walks the list.
    const size_t slot = c->slot_;
    if (slot + 1 != colliders_.size()) {
        colliders_[slot] = std::move(colliders_.back());
        colliders_[slot]->slot_ = slot;
    }
    colliders_.pop_back();
}

void PhysicsWorld::AttachCollider(PhysicsCollider* c, PhysicsBody* body, const Pose& pose) {
    if (c->body_ == body && c->pose_ == Sanitized(pose)) return;
    impl_->Unplace(c);
    c->body_ = body;
    c->pose_ = Sanitized(pose);
    impl_->Place(c);
}

void PhysicsWorld::SetColliderTrigger(PhysicsCollider* c, bool isTrigger) {
    if (c->isTrigger_ == isTrigger) return;
    impl_->Unplace(c);
    c->isTrigger_ = isTrigger;
    impl_->Place(c);
}

PhysicsWheel* PhysicsWorld::CreateWheel(PhysicsBody* body, const Pose& localPose) {
    auto w = std::unique_ptr<PhysicsWheel>(new PhysicsWheel());
    w->world_ = this;
    w->id_ = nextId_++;
    w->body_ = body;
    w->localPose = Sanitized(localPose);
    w->travel_ = w->params.suspensionDistance;
    PhysicsWheel* raw = w.get();
    body->wheels_.push_back(raw);
    wheels_.push_back(std::move(w));
    return raw;
}

void PhysicsWorld::DestroyWheel(PhysicsWheel* w) {
    if (!w) return;
    if (w->body_) std::erase(w->body_->wheels_, w);
    EraseOwned(wheels_, w);
}

void PhysicsWorld::AttachWheel(PhysicsWheel* w, PhysicsBody* body, const Pose& localPose) {
    w->localPose = Sanitized(localPose);
    if (w->body_ == body) return;
    if (w->body_) std::erase(w->body_->wheels_, w);
    w->body_ = body;
    body->wheels_.push_back(w);
    // Keep creation order so that stepping does not depend on the order of re-attachment.
    std::sort(body->wheels_.begin(), body->wheels_.end(), [](auto* x, auto* y) { return x->id() < y->id(); });
}

PhysicsCollider* PhysicsWorld::FindCollider(uint32_t id) const {
    auto it = colliderById_.find(id);
    return it == colliderById_.end() ? nullptr : it->second;
}

PhysicsBody* PhysicsWorld::FindBody(uint32_t id) const {
    auto it = bodyById_.find(id);
    return it == bodyById_.end() ? nullptr : it->second;
}

void PhysicsWorld::Step(float dt) {
    impl_->FlushStatic();
    if (dt <= 0) return;
    for (auto& up : bodies_) {
        PhysicsBody* b = up.get();
        btRigidBody* rb = b->rb_;
        // Only a dynamic body awake or a kinematic one sent somewhere moves in the step.
        b->movedInStep_ = !b->kinematic_ && rb->isActive();
        if (b->kinematic_ && b->hasKinematicTarget_) {
            const btTransform to = ToBt(b->kinematicTarget_) * ToBt(Pose{b->com_, b->principal_});
            b->movedInStep_ = !(to == rb->getWorldTransform());
            rb->setWorldTransform(to);
            b->hasKinematicTarget_ = false;
        }
        b->preVel_ = ToGlm(rb->getLinearVelocity());
        b->preAngVel_ = ToGlm(rb->getAngularVelocity());
        b->preCom_ = ToGlm(rb->getCenterOfMassPosition());
        b->prevPose_ = b->curPose_;
    }
    impl_->world.stepSimulation(dt, 0, dt);
    impl_->sleepersKnown = false;   // the step may have put some to sleep
    for (auto& up : bodies_) {
        PhysicsBody* b = up.get();
        // A body asleep before the step moves in it when something woke it there.
        if (!b->kinematic_ && b->rb_->isActive()) b->movedInStep_ = true;
        if (!b->movedInStep_) {
            b->curPose_ = b->prevPose_;
            continue;
        }
        b->curPose_ = b->pose();
        impl_->UpdateAttachedTriggers(b, b->curPose_);
        // Fresh bounds, so that queries between steps see bodies where they are (the step
        // computed them before it moved the dynamic ones).
        if (b->rb_->getBroadphaseHandle() && !b->kinematic_) impl_->world.updateSingleAabb(b->rb_);
    }
    impl_->CollectCollisions();
    impl_->CollectTriggers();
}

std::vector<PhysicsEvent> PhysicsWorld::TakeEvents() {
    std::vector<PhysicsEvent> out;
    out.swap(events_);
    events_.swap(spareEvents_);   // the room of a list handed back, so a step does not grow one afresh
    return out;
}

void PhysicsWorld::GiveBackEvents(std::vector<PhysicsEvent>&& used) {
    used.clear();
    if (used.capacity() > spareEvents_.capacity()) spareEvents_.swap(used);
}

int PhysicsWorld::bodyCount() const { return static_cast<int>(bodies_.size()); }
int PhysicsWorld::colliderCount() const { return static_cast<int>(colliders_.size()); }

}  // namespace km
