/*
 * Runs the calls that a scene file binds to a control, and converts them from and to JSON. Read
 * stores the target as a path and defers the search for the object; Invoke then goes from the
 * target to a component to a named method, with the fixed argument or the event's value. Write
 * turns the list back into the same form.
 */
#include "engine/ui/ui_event.hpp"

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"

namespace km {

bool PersistentCall::Invoke(const Arg& eventValue) const {
    auto fail = [&](const std::string& why) {
        // The flag sits behind a pointer, so this const method can set it. It stays set: a call
        // that later fails for another reason logs nothing.
        if (!*warned) Log::Warning("interface call " + component + "." + method + " on '" + targetPath + "': " + why);
        *warned = true;
        return false;
    };
    Object* o = target.get();
    if (!o) return fail("the target is missing");
    const Arg& arg = dynamic ? eventValue : argument;
    // Taken before the component lookup, because SetActive acts on the object itself.
    if (component == "GameObject") {
        if (method == "SetActive") {
            o->SetActive(ArgAs<bool>(arg));
            return true;
        }
        return fail("GameObject has no method " + method);
    }
    if (component.empty()) {
        if (o->SendMessage(method, arg) == 0) return fail("no component registers " + method);
        return true;
    }
    Component* c = o->GetComponent(component);
    if (!c) return fail("the target has no " + component);
    if (!c->CallMethod(method, arg)) return fail(component + " has no method " + method);
    return true;
}

void PersistentCalls::InvokeAll(const Arg& eventValue) const {
    // A call may destroy the control that owns this list: run a copy.
    auto copy = calls;
    for (auto& c : copy) c.Invoke(eventValue);
}

namespace {
bool ReadArg(const Json& j, Arg& out) {
    // The integer test must come before is_number, which accepts integers too: 1 becomes an int,
    // 1.0 a float.
    if (j.is_null()) out = std::monostate{};
    else if (j.is_boolean()) out = j.get<bool>();
    else if (j.is_number_integer()) out = j.get<int>();
    else if (j.is_number()) out = j.get<float>();
    else if (j.is_string()) out = j.get<std::string>();
    else return false;
    return true;
}
}  // namespace

// False means the value is no array. A malformed entry is reported and skipped while the others
// load; a bad argument is reported too, but its call stays, without an argument.
bool FieldCodec<PersistentCalls>::Read(const Json& j, PersistentCalls& out, LoadContext& ctx) {
    if (!j.is_array()) return false;
    out.calls.clear();
    out.calls.reserve(j.size());   // stable addresses for the deferred references below
    for (auto& jc : j) {
        if (!jc.is_object() || !jc.contains("target") || !jc.contains("method") || !jc["method"].is_string()) {
            ctx.Error("a call needs \"target\" and \"method\"");
            continue;
        }
        PersistentCall call;
        if (jc["target"].is_string()) call.targetPath = jc["target"].get<std::string>();
        call.component = jc.value("component", std::string());
        call.method = jc["method"].get<std::string>();
        call.dynamic = jc.value("dynamic", false);
        if (jc.contains("argument") && !ReadArg(jc["argument"], call.argument))
            ctx.Error("the argument of " + call.method + " must be a bool, number or string");
        out.calls.push_back(std::move(call));
    }
    // The callbacks keep pointers into out.calls, so the list must not be resized or destroyed
    // before they run.
    for (size_t i = 0; i < out.calls.size(); ++i) {
        PersistentCall* c = &out.calls[i];
        ctx.DeferRef(Json(c->targetPath), [c](Object* o) { c->target = o; });
    }
    return true;
}

void FieldCodec<PersistentCalls>::Write(const PersistentCalls& v, Json& out) {
    out = Json::array();
    for (auto& c : v.calls) {
        // A live target gives its present path, so a moved object is written correctly; an
        // unresolved one keeps the path it was read with.
        Json jc = {{"target", c.target ? c.target->path() : c.targetPath}, {"method", c.method}};
        if (!c.component.empty()) jc["component"] = c.component;
        if (c.dynamic) jc["dynamic"] = true;
        std::visit(
            [&](auto&& a) {
                using A = std::decay_t<decltype(a)>;
                // An empty argument writes no key, which Read turns back into an empty argument.
                if constexpr (std::is_same_v<A, bool> || std::is_same_v<A, int> || std::is_same_v<A, float> ||
                              std::is_same_v<A, std::string>)
                    jc["argument"] = a;
            },
            c.argument);
        out.push_back(std::move(jc));
    }
}

}  // namespace km
