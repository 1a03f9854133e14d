/*
 * Delivers the callbacks that follow from switching a component on or off, and passes whatever
 * needs a schedule (routines, delayed calls, the update list) on to Engine. The flags awakeCalled_
 * and enableCalled_ record what has been delivered, so Awake runs once and OnEnable pairs with
 * OnDisable.
 */
#include "engine/core/component.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"

namespace km {

Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyRequested_ && object_ && object_->activeInHierarchy();
}

bool Component::CompareTag(std::string_view tag) const { return object_ && object_->tag == tag; }

const TypeInfo* Component::type() const { return type_; }

std::string_view Component::typeName() const { return type_ ? std::string_view(type_->name) : "Component"; }

void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // On an inactive object only the flag changes, and no callback is due.
    if (!object_ || !object_->activeInHierarchy() || destroyRequested_) return;
    if (on && !enableCalled_) {
        if (!awakeCalled_) {
            awakeCalled_ = true;
            Awake();
        }
        // Set before the calls, so a SetEnabled(false) made inside OnEnable finds it true and
        // delivers the matching OnDisable.
        enableCalled_ = true;
        Engine::ComponentEnabled(this);
        OnEnable();
    } else if (!on && enableCalled_) {
        enableCalled_ = false;
        Engine::ComponentDisabled(this);
        OnDisable();
    }
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (!object_ || !object_->activeInHierarchy()) {
        Log::Warning("StartRoutine: '" + (object_ ? object_->name : std::string("?")) +
                     "' is inactive; the routine does not start");
        return {};
    }
    return Engine::Start(this, std::move(routine));
}

void Component::StopRoutine(const RoutineHandle& handle) { Engine::Stop(handle); }
void Component::StopAllRoutines() { Engine::StopRoutinesOf(this); }

// The rate of -1 marks a single call, as RunInvokes repeats an entry only when its rate is above
// zero.
void Component::Invoke(std::string_view method, float delay) { Engine::AddInvoke(this, std::string(method), delay, -1.f); }
void Component::InvokeRepeating(std::string_view method, float delay, float rate) {
    Engine::AddInvoke(this, std::string(method), delay, rate);
}
void Component::CancelInvoke() { Engine::CancelInvokes(this, {}); }
void Component::CancelInvoke(std::string_view method) {
    // CancelInvokes takes an empty name to mean every method, so an empty name is stopped here and
    // cancels nothing.
    if (!method.empty()) Engine::CancelInvokes(this, method);
}
bool Component::IsInvoking(std::string_view method) const { return Engine::HasInvoke(this, method); }
bool Component::IsInvoking() const { return Engine::HasInvoke(this, {}); }

bool Component::CallMethod(std::string_view method, const Arg& arg) {
    if (!type_) return false;
    const MethodInfo* m = type_->FindMethod(method);
    if (!m) return false;
    try {
        m->call(*this, arg);
    } catch (const std::exception& e) {
        Log::Error("method " + std::string(typeName()) + "." + std::string(method) + " failed: " + e.what());
    }
    // A method that threw a std::exception was still found, so the answer stays true.
    return true;
}

}  // namespace km
