#pragma once
// Listener lists of interface controls (a button's click, a slider's value change, ...): calls
// bound in the scene file plus listeners added from code.
//
// Scene form, a list of calls run in order:
//   "onClick": [{"target": "Canvas/Panel", "component": "GameOver", "method": "Retry"},
//               {"target": "Canvas/Panel", "component": "GameObject", "method": "SetActive", "argument": false},
//               {"target": "Canvas/Slider/Label", "component": "Counter", "method": "Show", "dynamic": true}]
// "method" is a registered named method of "component" on "target" (or, without "component",
// every component of the target that registers it). "argument" is a fixed value; "dynamic": true
// passes the control's own value (the toggle's bool, the slider's float, ...). The component
// "GameObject" offers "SetActive".
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/value.hpp"

namespace km {

class Object;

struct PersistentCall {
    Ref<Object> target;
    std::string targetPath;   // as written, for messages and dumps
    std::string component;    // type name; empty: every component registering the method
    std::string method;
    Arg argument;             // fixed argument (monostate: none)
    bool dynamic = false;     // pass the event's value instead
    // Runs the call; false (logged once per call) when the target or method is missing.
    bool Invoke(const Arg& eventValue) const;
    // Shared by copies, so a call run from a copy of its list still warns only once.
    std::shared_ptr<bool> warned = std::make_shared<bool>(false);
};

struct PersistentCalls {
    std::vector<PersistentCall> calls;
    void InvokeAll(const Arg& eventValue) const;
};

template <> struct FieldCodec<PersistentCalls> {
    static bool Read(const Json& j, PersistentCalls& out, LoadContext& ctx);
    static void Write(const PersistentCalls& v, Json& out);
};

namespace detail {
inline Arg ToArg() { return {}; }
inline Arg ToArg(bool v) { return v; }
inline Arg ToArg(int v) { return v; }
inline Arg ToArg(float v) { return v; }
inline Arg ToArg(const std::string& v) { return v; }
template <class T> Arg ToArg(const T&) { return {}; }
}  // namespace detail

template <class... Args>
class UiEvent {
public:
    using Fn = std::function<void(Args...)>;
    PersistentCalls persistent;

    int AddListener(Fn fn) { return runtime_.Add(std::move(fn)); }
    int AddListener(const Tracked* owner, Fn fn) { return runtime_.Add(owner, std::move(fn)); }
    void RemoveListener(int token) { runtime_.Remove(token); }
    void RemoveAllListeners() { runtime_.Clear(); }
    int listenerCount() const { return runtime_.count() + static_cast<int>(persistent.calls.size()); }

    void Invoke(Args... args) {
        persistent.InvokeAll(detail::ToArg(args...));
        runtime_.Raise(args...);
    }

private:
    Event<Args...> runtime_;
};

template <class... A> struct FieldCodec<UiEvent<A...>> {
    static bool Read(const Json& j, UiEvent<A...>& out, LoadContext& ctx) {
        return FieldCodec<PersistentCalls>::Read(j, out.persistent, ctx);
    }
    static void Write(const UiEvent<A...>& v, Json& out) { FieldCodec<PersistentCalls>::Write(v.persistent, out); }
};

}  // namespace km
