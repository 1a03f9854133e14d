#pragma once
// Behaviour attached to a scene object. The engine calls, in order:
//   Awake (once, when the object first becomes active) -> OnEnable -> Start (once, before the
//   first Update) -> FixedUpdate / Update / LateUpdate every step and frame -> OnDisable ->
//   OnDestroy.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/value.hpp"

namespace km {

class Object;
class Transform;
class Collider;     // defined by the physics module
struct Collision;   // defined by the physics module
struct TypeInfo;

class Component : public Tracked {
public:
    Component() = default;
    ~Component() override;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Object* gameObject() const { return object_; }
    Transform& transform() const;
    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;
    bool destroyRequested() const { return destroyRequested_; }
    bool CompareTag(std::string_view tag) const;
    // The registered type (name, fields, methods); null for unregistered types.
    const TypeInfo* type() const;
    std::string_view typeName() const;

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;

    // Lifecycle.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnApplicationFocus(bool focused) {}
    virtual void OnApplicationQuit() {}

    // Physics callbacks, delivered in the fixed step to the collider's object and its body's object.
    virtual void OnTriggerEnter(Collider& other) {}
    virtual void OnTriggerStay(Collider& other) {}
    virtual void OnTriggerExit(Collider& other) {}
    virtual void OnCollisionEnter(const Collision& collision) {}
    virtual void OnCollisionStay(const Collision& collision) {}
    virtual void OnCollisionExit(const Collision& collision) {}

    // Routines.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

    // Delayed calls of registered named methods, on scaled time.
    void Invoke(std::string_view method, float delay);
    void InvokeRepeating(std::string_view method, float delay, float rate);
    void CancelInvoke();
    void CancelInvoke(std::string_view method);
    bool IsInvoking(std::string_view method) const;
    bool IsInvoking() const;

    // Calls a registered named method on this component. False when it has no such method.
    bool CallMethod(std::string_view method, const Arg& arg = {});

private:
    friend class Object;
    friend class Engine;
    friend void Destroy(Component*, float);
    friend class ObjectBuilder;
    Object* object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    bool enabled_ = true;
    bool awakeCalled_ = false;
    bool startCalled_ = false;
    bool enableCalled_ = false;    // OnEnable delivered and OnDisable not yet
    bool destroyRequested_ = false;
    int updateSlot_ = -1;          // index in the engine's update list while enabled and active
    int frameSlot_ = -1;           // index in its list of those with frame calls, when it has any
};

}  // namespace km
