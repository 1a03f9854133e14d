/*
 * Holds the scene tree: transforms keep the parent and child links and the pose, while objects own
 * their children and components through unique pointers, with each scene owning its roots. Moving
 * a transform only marks matrices stale down the subtree, and they are worked out again when read.
 * Changes to the tree or to activity pass down through UpdateActiveInHierarchy, which drives
 * Awake, OnEnable and OnDisable. They also advance the scene tree version, which tells the cached
 * tag searches to walk again.
 */
#include "engine/core/object.hpp"
#include "engine/core/activations.hpp"

#include <algorithm>
#include <map>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"

namespace km {

namespace {
// Counts objects becoming active and components attached to objects already active; it never goes
// down.
uint64_t& Activations() {
    static uint64_t n = 0;
    return n;
}
}  // namespace

uint64_t ObjectActivations() { return Activations(); }

// Transform -------------------------------------------------------------------------------

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

Transform* Transform::GetChild(int i) const {
    if (i < 0 || i >= static_cast<int>(children_.size())) return nullptr;
    return children_[i];
}

// Walks one name at a time and takes the first child that matches, inactive ones included. Empty
// parts are skipped, so "A//B" and "/A/B/" both mean A then B, and an empty path returns this
// transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) continue;
        const Transform* next = nullptr;
        for (auto* ch : cur->children_)
            if (ch->owner_->name == part && !ch->owner_->destroyed()) {
                next = ch;
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return const_cast<Transform*>(cur);
}

// For a root, the index is its place in the scene's root list; with neither parent nor scene it is
// 0.
int Transform::GetSiblingIndex() const {
    if (parent_) {
        auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
        return static_cast<int>(it - parent_->children_.begin());
    }
    if (Scene* s = owner_->scene_)
        for (size_t i = 0; i < s->roots_.size(); ++i)
            if (s->roots_[i].get() == owner_) return static_cast<int>(i);
    return 0;
}

// The index counts places after this transform has been taken out. With three siblings two remain,
// so 1 << 30 from SetAsLastSibling clamps to 2, the end. Under a parent only children_ is
// reordered, not ownedChildren_.
void Transform::SetSiblingIndex(int index) {
    if (parent_) {
        auto& v = parent_->children_;
        v.erase(std::find(v.begin(), v.end(), this));
        index = std::clamp(index, 0, static_cast<int>(v.size()));
        v.insert(v.begin() + index, this);
        SceneTreeChanged();
    } else if (Scene* s = owner_->scene_) {
        auto& v = s->roots_;
        auto it = std::find_if(v.begin(), v.end(), [&](auto& p) { return p.get() == owner_; });
        if (it == v.end()) return;
        // Ownership is moved out before the erase, which would otherwise destroy the object.
        auto keep = std::move(*it);
        v.erase(it);
        index = std::clamp(index, 0, static_cast<int>(v.size()));
        v.insert(v.begin() + index, std::move(keep));
        SceneTreeChanged();
    }
}

void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }

// A transform counts as a child of itself, so SetParent's cycle check also rejects parenting to
// itself.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

// Moves the object, with its ownership, to a new parent or, for null, to the scene's roots. The
// order matters: read the world pose, detach, attach, restore the pose, then update activity, so
// that callbacks run with the tree and pose already in place.
void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    if (newParent && newParent->IsChildOf(this)) {
        Log::Error("Transform::SetParent: '" + owner_->name + "' cannot become a child of its own descendant");
        return;
    }
    // These go through parent_, so they must be read before it changes.
    glm::vec3 wp = position();
    glm::quat wr = rotation();
    glm::vec3 ws = lossyScale();

    // Take ownership out of the old place.
    std::unique_ptr<Object> self;
    if (parent_) {
        auto& own = parent_->owner_->ownedChildren_;
        auto it = std::find_if(own.begin(), own.end(), [&](auto& p) { return p.get() == owner_; });
        if (it != own.end()) {
            self = std::move(*it);
            own.erase(it);
        }
        auto& ch = parent_->children_;
        ch.erase(std::remove(ch.begin(), ch.end(), this), ch.end());
    } else if (Scene* s = owner_->scene_) {
        auto it = std::find_if(s->roots_.begin(), s->roots_.end(), [&](auto& p) { return p.get() == owner_; });
        if (it != s->roots_.end()) {
            self = std::move(*it);
            s->roots_.erase(it);
        }
    }
    if (!self) return;   // not owned anywhere: cannot happen for live objects
    SceneTreeChanged();

    parent_ = newParent;
    // Ancestors of a followed transform must know of it, or AncestorMoved would stop above it and
    // its watchers would miss moves.
    if (followedBelow_ && newParent) newParent->MarkFollowedUpward();
    if (newParent) {
        newParent->children_.push_back(this);
        newParent->owner_->ownedChildren_.push_back(std::move(self));
        owner_->SetSceneRecursive(newParent->owner_->scene_);
    } else {
        // An object with no scene of its own joins the active one.
        Scene* s = owner_->scene_ ? owner_->scene_ : SceneManager::GetActiveScene();
        owner_->SetSceneRecursive(s);
        s->roots_.push_back(std::move(self));
    }
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        // Divides by the size of the parent's scale and puts its sign back. World scale 6 under a
        // parent of -2 gives 6 / 2 * -1 = -3, and -3 * -2 is 6 again. The floor avoids dividing by
        // zero; a parent axis of 0 gives a local 0, since its sign is 0.
        glm::vec3 ps = parent_ ? parent_->lossyScale() : glm::vec3(1);
        SetLocalScale(ws / glm::max(glm::abs(ps), glm::vec3(1e-9f)) * glm::sign(ps));
    } else {
        // The local values stay, but under another parent they mean a different world pose.
        Invalidate();
    }
    // A root counts as having an active parent only while its scene is loaded.
    bool parentActive = parent_ ? parent_->owner_->activeInHierarchy_ : (owner_->scene_ && owner_->scene_->loaded_);
    owner_->UpdateActiveInHierarchy(parentActive);
}

void Transform::SetLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    Invalidate();
}
void Transform::SetLocalRotation(const glm::quat& q) {
    localRotation_ = glm::normalize(q);
    Invalidate();
}
void Transform::SetLocalScale(const glm::vec3& s) {
    localScale_ = s;
    Invalidate();
}

static glm::vec3 ToEulerDegrees(const glm::quat& q) {
    // Z, then X, then Y applied (Y-X-Z order of rotation about world axes), as content is authored.
    glm::mat3 m = glm::mat3_cast(q);
    // Matrices are indexed column first, and m[2][1] is -sin(x) for this rotation order. Rounding
    // can push it just past 1, where asin would return NaN, hence the clamp.
    float x = std::asin(std::clamp(-m[2][1], -1.f, 1.f));
    float y, z;
    if (std::abs(m[2][1]) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // With x near 90 or -90 degrees, y and z turn about the same axis and cannot be told
        // apart, so z is set to 0 and y takes the whole turn.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    glm::vec3 d = glm::degrees(glm::vec3(x, y, z));
    // Angles are reported from 0 up to 360: -90 becomes 270.
    for (int i = 0; i < 3; ++i)
        if (d[i] < 0) d[i] += 360.f;
    return d;
}

// The rightmost factor acts first, so Z is applied, then X, then Y, matching ToEulerDegrees. For
// example (0, 90, 0) turns +Z to +X.
glm::quat EulerToQuat(const glm::vec3& degrees) {
    glm::vec3 r = glm::radians(degrees);
    return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
           glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

glm::vec3 Transform::localEulerAngles() const { return ToEulerDegrees(localRotation_); }
void Transform::SetLocalEulerAngles(const glm::vec3& d) { SetLocalRotation(EulerToQuat(d)); }
glm::vec3 Transform::eulerAngles() const { return ToEulerDegrees(rotation()); }
void Transform::SetEulerAngles(const glm::vec3& d) { SetRotation(EulerToQuat(d)); }

// Rebuilds the matrix only when stale, asking the parent first. A fresh matrix therefore implies
// fresh ones in all ancestors, which AncestorMoved relies on.
const glm::mat4& Transform::localToWorld() const {
    if (worldDirty_) {
        glm::mat4 local = glm::translate(glm::mat4(1.f), localPosition_) * glm::mat4_cast(localRotation_) *
                          glm::scale(glm::mat4(1.f), localScale_);
        world_ = parent_ ? parent_->localToWorld() * local : local;
        worldDirty_ = false;
    }
    return world_;
}

// The inverse has its own flag, so it is computed only for transforms that are asked for it.
glm::mat4 Transform::worldToLocal() const {
    if (inverseDirty_) {
        worldInverse_ = glm::inverse(localToWorld());
        inverseDirty_ = false;
    }
    return worldInverse_;
}

glm::vec3 Transform::position() const { return glm::vec3(localToWorld()[3]); }

// Multiplies the quaternions up the chain instead of reading the world matrix, where scale is
// mixed in.
glm::quat Transform::rotation() const {
    return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

// A per-axis product up the chain; it ignores the skew that a rotated child gets under an unevenly
// scaled parent.
glm::vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

void Transform::SetPosition(const glm::vec3& p) {
    localPosition_ = parent_ ? glm::vec3(parent_->worldToLocal() * glm::vec4(p, 1.f)) : p;
    Invalidate();
}

void Transform::SetRotation(const glm::quat& q) {
    // Removing the parent's rotation from the left gives the local one, since world is parent *
    // local. Normalizing keeps rounding from building up.
    localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * q : q);
    Invalidate();
}

void Transform::SetPositionAndRotation(const glm::vec3& p, const glm::quat& q) {
    // One pass over the children instead of two: a car's subtree is walked once a step.
    localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * q : q);
    localPosition_ = parent_ ? glm::vec3(parent_->worldToLocal() * glm::vec4(p, 1.f)) : p;
    Invalidate();
}

// A w of 1 lets the translation apply to points. TransformVector uses 0, so only rotation and
// scale act.
glm::vec3 Transform::TransformPoint(const glm::vec3& p) const { return glm::vec3(localToWorld() * glm::vec4(p, 1.f)); }
glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const { return glm::vec3(worldToLocal() * glm::vec4(p, 1.f)); }
// Undoes rotation only, so the length of d is kept whatever the scale.
glm::vec3 Transform::InverseTransformDirection(const glm::vec3& d) const { return glm::inverse(rotation()) * d; }
glm::vec3 Transform::TransformVector(const glm::vec3& v) const { return glm::vec3(localToWorld() * glm::vec4(v, 0.f)); }

void Transform::Translate(const glm::vec3& delta, bool worldSpace) {
    SetPosition(position() + (worldSpace ? delta : TransformDirection(delta)));
}

void Transform::Rotate(const glm::vec3& eulerDegrees, bool worldSpace) {
    glm::quat q = EulerToQuat(eulerDegrees);
    // Multiplying on the left turns about the world axes, on the right about the transform's own
    // axes.
    if (worldSpace) SetRotation(q * rotation());
    else SetLocalRotation(localRotation_ * q);
}

// Swings the position about the point and turns the transform by the same amount. About the origin
// and +Y by 90 degrees, (0, 0, 1) moves to (1, 0, 0). The axis may have any length except zero.
void Transform::RotateAround(const glm::vec3& point, const glm::vec3& axis, float degrees) {
    glm::quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
    SetPosition(point + q * (position() - point));
    SetRotation(q * rotation());
}

void Transform::LookAt(const glm::vec3& target, const glm::vec3& up) {
    glm::vec3 dir = target - position();
    // A target at our own position gives no direction, so the rotation stays as it is.
    if (glm::length(dir) < 1e-6f) return;
    // quatLookAtLH looks down +Z, our forward.
    SetRotation(glm::quatLookAtLH(glm::normalize(dir), up));
}

// Must follow every change to the local values or the parent. It does not stop early when the
// matrix is already stale: the version must still rise and the watchers hear of each change.
void Transform::Invalidate() {
    worldDirty_ = true;
    inverseDirty_ = true;
    ++version_;
    // Out of line: most transforms are watched by nothing, and the walk over a moved subtree
    // stays a tight loop.
    if (!watches_.empty()) [[unlikely]]
        [this]() __attribute__((noinline)) {
            for (const WatchLink& w : watches_) w.watch->Touch(w.slot);
        }();
    for (auto* c : children_) c->AncestorMoved();
}

void Transform::AncestorMoved() {
    // A transform whose world matrix is stale has stale ones all the way down (working one out
    // works out its parent's first), so the walk stops there unless a followed transform lies
    // below: what no one follows needs no new version, only a stale matrix.
    if (worldDirty_ && !followedBelow_) return;
    worldDirty_ = true;
    inverseDirty_ = true;
    ++version_;
    if (!watches_.empty()) [[unlikely]]
        [this]() __attribute__((noinline)) {
            for (const WatchLink& w : watches_) w.watch->Touch(w.slot);
        }();
    for (auto* c : children_) c->AncestorMoved();
}

Transform::~Transform() {
    // Each watch is told to forget its slot before this transform's memory goes away.
    for (const WatchLink& w : watches_) w.watch->Forget(w.slot);
}

// Object ----------------------------------------------------------------------------------

Object::Object(std::string n) : name(std::move(n)), transform_(this) { SceneTreeChanged(); }

Object::~Object() {
    // Tag searches cache raw pointers, so the version must move when an object dies.
    SceneTreeChanged();
    // Children go first so their components see a live parent during teardown.
    ownedChildren_.clear();
    components_.clear();
}

std::string Object::path() const {
    std::string p = name;
    for (const Transform* t = transform_.parent(); t; t = t->parent()) p = t->gameObject()->name + "/" + p;
    return p;
}

// activeSelf_ is the object's own wish, activeInHierarchy_ the result. Under an inactive parent
// only the wish changes here, and it takes effect once the parent becomes active.
void Object::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    bool parentActive = transform_.parent() ? transform_.parent()->gameObject()->activeInHierarchy_
                                            : (scene_ && scene_->loaded_);
    UpdateActiveInHierarchy(parentActive);
}

// Works out whether the object is really active and, on a change, runs the callbacks for its
// components before those of its children. Callbacks may change the object or the tree while this
// runs, so state is set before each call and checked again after it.
void Object::UpdateActiveInHierarchy(bool parentActive) {
    bool now = activeSelf_ && parentActive && !destroyRequested_;
    if (now == activeInHierarchy_) {
        // Children may still differ (e.g. newly parented); propagate only when we are active.
        if (now)
            for (auto* ch : std::vector<Transform*>(transform_.children()))
                ch->gameObject()->UpdateActiveInHierarchy(true);
        return;
    }
    // Set before the callbacks, so a nested SetActive from one of them compares against the new
    // state.
    activeInHierarchy_ = now;
    SceneTreeChanged();
    if (now) {
        ++Activations();
        awakened_ = true;
        // Components added during Awake are handled by AttachComponent itself.
        for (size_t i = 0; i < components_.size(); ++i) {
            Component* c = components_[i].get();
            if (c->destroyRequested_) continue;
            if (!c->awakeCalled_) {
                // Set first so that a nested pass cannot call Awake again. It is not cleared here
                // on deactivation, so a later activation goes straight to OnEnable.
                c->awakeCalled_ = true;
                c->Awake();
                if (!activeInHierarchy_) return;   // Awake deactivated us
            }
            // A component that is switched off still gets Awake, but not OnEnable.
            if (c->enabled_ && !c->enableCalled_ && !c->destroyRequested_) {
                c->enableCalled_ = true;
                Engine::ComponentEnabled(c);
                c->OnEnable();
                // The nested deactivation has already disabled the components and children; going
                // on would activate the children under an inactive parent.
                if (!activeInHierarchy_) return;
            }
        }
        // Iterates over a copy, because a child's callbacks may reparent it and change the list.
        for (auto* ch : std::vector<Transform*>(transform_.children()))
            ch->gameObject()->UpdateActiveInHierarchy(true);
    } else {
        for (auto& cp : components_) {
            Component* c = cp.get();
            // Routines stop even on a component that is not enabled, as it may still have some
            // running.
            Engine::StopRoutinesOf(c);
            // The flag pairs the calls: OnDisable runs only after a matching OnEnable.
            if (c->enableCalled_) {
                c->enableCalled_ = false;
                Engine::ComponentDisabled(c);
                c->OnDisable();
            }
        }
        for (auto* ch : std::vector<Transform*>(transform_.children()))
            ch->gameObject()->UpdateActiveInHierarchy(false);
    }
}

void Object::SetSceneRecursive(Scene* s) {
    if (scene_ != s) SceneTreeChanged();
    scene_ = s;
    for (auto* ch : transform_.children()) ch->gameObject()->SetSceneRecursive(s);
}

// Takes ownership and sets the owner and type before Awake, so lookups work from inside it. On an
// inactive object Awake waits for UpdateActiveInHierarchy. The returned pointer stays owned by the
// object.
Component* Object::AttachComponent(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->object_ = this;
    raw->type_ = Registry::For(typeid(*raw));
    components_.push_back(std::move(c));
    SceneTreeChanged();
    if (activeInHierarchy_) {
        ++Activations();
        raw->awakeCalled_ = true;
        raw->Awake();
        // Awake may have disabled the component, deactivated the object or asked for destruction,
        // so each is checked again.
        if (raw->enabled_ && activeInHierarchy_ && !raw->destroyRequested_) {
            raw->enableCalled_ = true;
            Engine::ComponentEnabled(raw);
            raw->OnEnable();
        }
    }
    return raw;
}

Component* Object::AddComponent(std::string_view typeName) {
    const TypeInfo* t = Registry::Find(typeName);
    if (!t || !t->create) {
        Log::Error("AddComponent: unknown component type '" + std::string(typeName) + "' on '" + name + "'");
        return nullptr;
    }
    return AttachComponent(t->create());
}

// Returns the first match in the order of attachment. IsA does the matching, and components
// waiting for destruction are passed over.
Component* Object::GetComponent(std::string_view typeName) const {
    for (auto& c : components_)
        if (!c->destroyRequested_ && c->type_ && c->type_->IsA(typeName)) return c.get();
    return nullptr;
}

// Returns how many components accepted the call. Whether the object is active is not checked.
int Object::SendMessage(std::string_view method, const Arg& arg) const {
    int n = 0;
    // Copy: a receiver may add or destroy components.
    std::vector<Ref<Component>> targets;
    for (auto& c : components_) targets.emplace_back(c.get());
    for (auto& r : targets)
        if (r && !r->destroyRequested_ && r->CallMethod(method, arg)) ++n;
    return n;
}

// An inactive object cuts off its whole branch, so nothing below it receives the message.
int Object::BroadcastMessage(std::string_view method, const Arg& arg) const {
    if (!activeInHierarchy_) return 0;
    int n = SendMessage(method, arg);
    for (auto* ch : std::vector<Transform*>(transform_.children())) n += ch->gameObject()->BroadcastMessage(method, arg);
    return n;
}

// Starts with this object and goes on to the root, inactive ancestors included.
int Object::SendMessageUpwards(std::string_view method, const Arg& arg) const {
    int n = 0;
    for (const Transform* t = &transform_; t; t = t->parent()) n += t->gameObject()->SendMessage(method, arg);
    return n;
}

// Free functions ------------------------------------------------------------------------

Object* CreateObject(std::string name, Object* parent) {
    auto obj = std::make_unique<Object>(std::move(name));
    Object* raw = obj.get();
    SceneTreeChanged();
    if (parent) {
        // Links the new object directly, without SetParent: it has no old place to leave and no
        // world pose to keep, so its local values count from the parent.
        raw->transform_.parent_ = &parent->transform_;
        parent->transform_.children_.push_back(&raw->transform_);
        parent->ownedChildren_.push_back(std::move(obj));
        raw->SetSceneRecursive(parent->scene_);
        raw->UpdateActiveInHierarchy(parent->activeInHierarchy_);
    } else {
        // Without a parent the object becomes a root of the active scene, which must exist.
        Scene* s = SceneManager::GetActiveScene();
        raw->scene_ = s;
        s->roots_.push_back(std::move(obj));
        raw->UpdateActiveInHierarchy(s->loaded_);
    }
    return raw;
}

// Only queues the object, so it can still be used until the engine works through the queue.
// DestroyImmediate does not wait.
void Destroy(Object* obj, float delay) {
    if (!obj || !obj->alive()) return;
    Engine::QueueDestroy(obj, obj, nullptr, delay);
}

void Destroy(Component* c, float delay) {
    if (!c || !c->alive()) return;
    Engine::QueueDestroy(c, nullptr, c, delay);
}

void DestroyImmediate(Object* obj) {
    if (obj && obj->alive()) Engine::DestroyNow(obj);
}

void DontDestroyOnLoad(Object* obj) {
    if (!obj || !obj->alive()) return;
    // Moves the root of the tree, so parents and siblings survive along with the object.
    SceneManager::MoveObjectToScene(obj->transform().root()->gameObject(), SceneManager::survivors());
}

namespace {
Object* FirstNamed(Object& o, std::string_view name);
}

// Finds active objects only, searching the loaded scenes first and the survivors last. A slash in
// the text makes it a path.
Object* FindObject(std::string_view nameOrPath) {
    if (nameOrPath.find('/') != std::string_view::npos) {
        std::vector<Scene*> scenes = SceneManager::LoadedScenes();
        scenes.push_back(SceneManager::survivors());
        // An inactive match does not end the search: later scenes may hold an active object at the
        // same path.
        for (Scene* s : scenes)
            if (Object* o = s->FindPath(nameOrPath); o && o->activeInHierarchy()) return o;
        return nullptr;
    }
    // Names are plain fields that change without notice, so this one walks every time, but it
    // stops at the first match.
    std::vector<Scene*> scenes = SceneManager::LoadedScenes();
    scenes.push_back(SceneManager::survivors());
    for (Scene* s : scenes)
        for (Object* r : s->GetRootObjects())
            if (Object* o = FirstNamed(*r, nameOrPath)) return o;
    return nullptr;
}

namespace {

// The active objects of one tag, as of a version of the scene tree.
struct TagSearch {
    uint64_t version = 0;
    std::vector<Object*> found;
};

// Walks the tree only when its version has moved since the last search for this tag; otherwise the
// stored list is returned. The reference points into the cache, and a later search may refill it.
const std::vector<Object*>& ObjectsWithTag(std::string_view tag) {
    // std::less<> lets find take a string_view without building a string.
    static std::map<std::string, TagSearch, std::less<>> cache;
    auto it = cache.find(tag);
    if (it == cache.end()) it = cache.emplace(std::string(tag), TagSearch{}).first;
    TagSearch& c = it->second;
    if (c.version != SceneTreeVersion()) {
        c.found.clear();
        // The visitor only reads, so the walk without copies will do.
        detail::WalkObjects([&](Object& o) {
            if (o.tag == tag) c.found.push_back(&o);
        }, false);
        c.version = SceneTreeVersion();
    }
    return c.found;
}

// Searches depth first, parent before children. An inactive object ends its branch, since nothing
// below it can be active.
Object* FirstNamed(Object& o, std::string_view name) {
    if (o.destroyed() || !o.activeInHierarchy()) return nullptr;
    if (o.name == name) return &o;
    for (auto* ch : o.transform().children())
        if (Object* f = FirstNamed(*ch->gameObject(), name)) return f;
    return nullptr;
}

template <class Fn> void Visit(Object& o, const Fn& fn, bool includeInactive, bool copyChildren) {
    if (o.destroyed()) return;
    if (!includeInactive && !o.activeInHierarchy()) return;
    fn(o);
    if (copyChildren) {
        // The visitor may move objects about: walk the children as they were.
        for (auto* ch : std::vector<Transform*>(o.transform().children())) Visit(*ch->gameObject(), fn, includeInactive, true);
    } else {
        for (auto* ch : o.transform().children()) Visit(*ch->gameObject(), fn, includeInactive, false);
    }
}

template <class Fn> void VisitScenes(const Fn& fn, bool includeInactive, bool copyChildren) {
    std::vector<Scene*> scenes = SceneManager::LoadedScenes();
    scenes.push_back(SceneManager::survivors());
    for (Scene* s : scenes)
        for (Object* r : s->GetRootObjects()) Visit(*r, fn, includeInactive, copyChildren);
}

}  // namespace

Object* FindWithTag(std::string_view tag) {
    const auto& found = ObjectsWithTag(tag);
    return found.empty() ? nullptr : found.front();
}

// Returns a copy, so callers may destroy or move objects while going through it.
std::vector<Object*> FindObjectsWithTag(std::string_view tag) { return ObjectsWithTag(tag); }

// Copies each child list before walking it, so fn may reparent objects.
void ForEachObject(const std::function<void(Object&)>& fn, bool includeInactive) { VisitScenes(fn, includeInactive, true); }

// Walks the live child lists to save the copies, so fn must not add, remove or move objects.
void detail::WalkObjects(const std::function<void(Object&)>& fn, bool includeInactive) {
    VisitScenes(fn, includeInactive, false);
}

}  // namespace km
