#pragma once
// Scene objects, their transforms and their components.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/activations.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/transform_watch.hpp"
#include "engine/core/value.hpp"

namespace km {

class Object;
class Component;
class Scene;

// Position, rotation and scale relative to the parent; world values are computed on demand.
// Convention: +Y up, +Z forward, +X right (left-handed, as the game's content is authored).
class Transform {
public:
    explicit Transform(Object* owner) : owner_(owner) {}
    ~Transform();
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    Object* gameObject() const { return owner_; }
    Transform* parent() const { return parent_; }
    Transform* root();
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int i) const;
    const std::vector<Transform*>& children() const { return children_; }
    // Finds a descendant by name or by a "A/B/C" path of names.
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    bool IsChildOf(const Transform* other) const;
    void SetParent(Transform* parent, bool worldPositionStays = true);

    glm::vec3 localPosition() const { return localPosition_; }
    glm::quat localRotation() const { return localRotation_; }
    glm::vec3 localScale() const { return localScale_; }
    void SetLocalPosition(const glm::vec3& p);
    void SetLocalRotation(const glm::quat& q);
    void SetLocalScale(const glm::vec3& s);
    glm::vec3 localEulerAngles() const;                 // degrees
    void SetLocalEulerAngles(const glm::vec3& degrees);

    glm::vec3 position() const;
    glm::quat rotation() const;
    glm::vec3 lossyScale() const;
    glm::vec3 eulerAngles() const;                      // degrees
    void SetPosition(const glm::vec3& p);
    void SetRotation(const glm::quat& q);
    void SetEulerAngles(const glm::vec3& degrees);
    void SetPositionAndRotation(const glm::vec3& p, const glm::quat& q);

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }

    const glm::mat4& localToWorld() const;
    glm::mat4 worldToLocal() const;
    glm::vec3 TransformPoint(const glm::vec3& p) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
    glm::vec3 TransformDirection(const glm::vec3& d) const { return rotation() * d; }
    glm::vec3 InverseTransformDirection(const glm::vec3& d) const;
    glm::vec3 TransformVector(const glm::vec3& v) const;

    void Translate(const glm::vec3& delta, bool worldSpace = false);
    void Rotate(const glm::vec3& eulerDegrees, bool worldSpace = false);
    void RotateAround(const glm::vec3& point, const glm::vec3& axis, float degrees);
    void LookAt(const glm::vec3& target, const glm::vec3& up = {0, 1, 0});

    // Bumped whenever this transform or an ancestor moves; systems use it to skip unchanged poses.
    // A system following many transforms puts them in a TransformWatch instead, to hear which moved.
    // (A transform whose version was never asked for is followed from its first read on.)
    uint64_t version() const {
        if (!followedBelow_) [[unlikely]]
            const_cast<Transform*>(this)->MarkFollowedUpward();
        return version_;
    }

private:
    friend class TransformWatch;
    friend class Object;
    friend Object* CreateObject(std::string, Object*);
    friend Object* Instantiate(Object*, Transform*);
    friend class ObjectBuilder;
    void Invalidate();
    void AncestorMoved();
    // Marks this transform and its ancestors as having a followed transform at or below them.
    void MarkFollowedUpward() {
        for (Transform* t = this; t && !t->followedBelow_; t = t->parent_) t->followedBelow_ = true;
    }

    Object* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    glm::vec3 localPosition_{0.f};
    glm::quat localRotation_{1.f, 0.f, 0.f, 0.f};
    glm::vec3 localScale_{1.f};
    mutable glm::mat4 world_{1.f};
    mutable glm::mat4 worldInverse_{1.f};   // kept until the transform moves: a parent's is asked for by every child placed under it
    mutable bool worldDirty_ = true;
    mutable bool inverseDirty_ = true;
    uint64_t version_ = 1;
    // This transform or one below it is followed: it sits in a watch or its version was asked for
    // (never cleared: a stale mark only costs a visit). A move walks its subtree down to every
    // followed transform, and elsewhere only as far as world matrices are fresh. Every ancestor of
    // a marked transform is marked.
    bool followedBelow_ = false;
    struct WatchLink {
        TransformWatch* watch;
        uint32_t slot;
    };
    std::vector<WatchLink> watches_;   // the watches this transform sits in, told of every move
};

// An object's tag: a string that tells the scene searches when it changes (they keep their
// answers until something they depend on changes).
class ObjectTag {
public:
    ObjectTag(const char* v) : value_(v) {}
    ObjectTag(std::string v) : value_(std::move(v)) {}
    ObjectTag(const ObjectTag&) = default;
    ObjectTag& operator=(const ObjectTag& o) { return *this = o.value_; }
    ObjectTag& operator=(std::string v) {
        if (v != value_) {
            value_ = std::move(v);
            SceneTreeChanged();
        }
        return *this;
    }
    ObjectTag& operator=(const char* v) { return *this = std::string(v); }

    operator const std::string&() const { return value_; }
    const std::string& str() const { return value_; }
    const char* c_str() const { return value_.c_str(); }
    bool empty() const { return value_.empty(); }

    friend bool operator==(const ObjectTag& a, std::string_view b) { return a.value_ == b; }
    friend bool operator==(const ObjectTag& a, const char* b) { return a.value_ == b; }
    friend bool operator==(const ObjectTag& a, const std::string& b) { return a.value_ == b; }
    friend bool operator==(const ObjectTag& a, const ObjectTag& b) { return a.value_ == b.value_; }
    friend std::string operator+(const std::string& a, const ObjectTag& b) { return a + b.value_; }
    friend std::string operator+(const char* a, const ObjectTag& b) { return a + b.value_; }
    friend std::string operator+(const ObjectTag& a, const std::string& b) { return a.value_ + b; }
    friend std::string operator+(const ObjectTag& a, const char* b) { return a.value_ + b; }
    friend std::ostream& operator<<(std::ostream& os, const ObjectTag& t) { return os << t.value_; }

private:
    std::string value_;
};

// An object's layer (0..31): an integer that tells ObjectLayersVersion when it changes.
class ObjectLayer {
public:
    ObjectLayer(int v) : value_(v) {}
    ObjectLayer(const ObjectLayer&) = default;
    ObjectLayer& operator=(const ObjectLayer& o) { return *this = o.value_; }
    ObjectLayer& operator=(int v) {
        if (v != value_) {
            value_ = v;
            ObjectLayersChanged();
        }
        return *this;
    }
    operator int() const { return value_; }

private:
    int value_;
};

class Object : public Tracked {
public:
    explicit Object(std::string name = "GameObject");
    ~Object() override;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::string name;
    ObjectTag tag = "Untagged";
    ObjectLayer layer = 0;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene* scene() const { return scene_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    bool CompareTag(std::string_view t) const { return tag == t; }
    bool destroyed() const { return destroyRequested_ || !alive(); }
    // Full path from the scene root, "A/B/C".
    std::string path() const;

    template <class T> T* AddComponent();
    Component* AddComponent(std::string_view typeName);
    template <class T> T* GetComponent() const;
    template <class T> std::vector<T*> GetComponents() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;
    Component* GetComponent(std::string_view typeName) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Named-method messages: every component of this object (and, for Broadcast, of all active
    // descendants; for Upwards, of the ancestors) that registered the method receives it.
    // Returns how many receivers ran.
    int SendMessage(std::string_view method, const Arg& arg = {}) const;
    int BroadcastMessage(std::string_view method, const Arg& arg = {}) const;
    int SendMessageUpwards(std::string_view method, const Arg& arg = {}) const;

private:
    friend class Transform;
    friend class Engine;
    friend class Scene;
    friend class SceneManager;
    friend class Component;
    friend Object* CreateObject(std::string, Object*);
    friend Object* Instantiate(Object*, Transform*);
    friend void DontDestroyOnLoad(Object*);
    friend class SceneFile;
    friend class SceneOps;
    friend class ObjectBuilder;
    friend class Resources;
    Component* AttachComponent(std::unique_ptr<Component> c);
    void UpdateActiveInHierarchy(bool parentActive);
    void SetSceneRecursive(Scene* s);

    Transform transform_;
    Scene* scene_ = nullptr;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;   // becomes true when placed in a loaded scene
    bool destroyRequested_ = false;
    bool awakened_ = false;            // lifecycle began (object was active in a live scene)
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<std::unique_ptr<Object>> ownedChildren_;
};

// Rotation from Euler angles in degrees: about Z, then X, then Y.
glm::quat EulerToQuat(const glm::vec3& degrees);

// Creation and destruction ------------------------------------------------------------------

// New object in the active scene (or under parent). It starts its lifecycle at once.
Object* CreateObject(std::string name = "GameObject", Object* parent = nullptr);
// Destroys at the end of the frame (delay 0) or after delay scaled seconds.
void Destroy(Object* obj, float delay = 0.f);
void Destroy(Component* c, float delay = 0.f);
void DestroyImmediate(Object* obj);
Object* Instantiate(Object* original, Transform* parent = nullptr);
Object* Instantiate(Object* original, const glm::vec3& pos, const glm::quat& rot, Transform* parent = nullptr);
// Loads a prefab file (assets-relative path) and instantiates it. nullptr on failure (logged).
Object* InstantiatePrefab(std::string_view path, Transform* parent = nullptr);
void DontDestroyOnLoad(Object* obj);

// Queries over every loaded scene ----------------------------------------------------------

// By name (first active match) or by "/A/B" path from a scene root.
Object* FindObject(std::string_view nameOrPath);
Object* FindWithTag(std::string_view tag);
std::vector<Object*> FindObjectsWithTag(std::string_view tag);
// Visits every object of every loaded scene, depth first.
void ForEachObject(const std::function<void(Object&)>& fn, bool includeInactive = true);

}  // namespace km

#include "engine/core/component.hpp"

namespace km {

template <class T> T* Object::AddComponent() {
    return static_cast<T*>(AttachComponent(std::make_unique<T>()));
}
template <class T> T* Object::GetComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyRequested()) return t;
    return nullptr;
}
template <class T> std::vector<T*> Object::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyRequested()) out.push_back(t);
    return out;
}
template <class T> T* Object::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto* ch : transform_.children())
        if (auto* t = ch->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}
template <class T> std::vector<T*> Object::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy_) return out;
    for (auto* t : GetComponents<T>()) out.push_back(t);
    for (auto* ch : transform_.children())
        for (auto* t : ch->gameObject()->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
    return out;
}
template <class T> T* Object::GetComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
}

template <class T> T* Component::GetComponent() const { return object_->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool includeInactive) const {
    return object_->GetComponentInChildren<T>(includeInactive);
}
template <class T> T* Component::GetComponentInParent() const { return object_->GetComponentInParent<T>(); }

namespace detail {
// Every live object of every loaded scene, depth first, with nothing of the game's own code run
// on the way (the cached searches below walk with it).
void WalkObjects(const std::function<void(Object&)>& fn, bool includeInactive);
template <class T> struct TypeSearch {
    uint64_t version = 0;
    std::vector<T*> found;
};
// The components of type T on active objects (or on every object), in tree order, as of the
// scene tree's present version.
template <class T> const std::vector<T*>& ComponentsOfType(bool includeInactive) {
    static TypeSearch<T> cache[2];
    TypeSearch<T>& c = cache[includeInactive ? 1 : 0];
    if (c.version != SceneTreeVersion()) {
        c.found.clear();
        WalkObjects([&](Object& o) {
            if (!includeInactive && !o.activeInHierarchy()) return;
            for (auto& comp : o.components())
                if (auto* t = dynamic_cast<T*>(comp.get()); t && !comp->destroyRequested()) c.found.push_back(t);
        }, true);
        c.version = SceneTreeVersion();
    }
    return c.found;
}
}  // namespace detail

// Searches by type keep their answer until the scene tree changes (see SceneTreeVersion).
template <class T> T* FindObjectOfType(bool includeInactive = false) {
    const auto& found = detail::ComponentsOfType<T>(includeInactive);
    return found.empty() ? nullptr : found.front();
}
template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    return detail::ComponentsOfType<T>(includeInactive);
}

}  // namespace km
