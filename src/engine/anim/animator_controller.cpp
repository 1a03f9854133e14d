/*
 * Turns controller JSON into parameters, layers, states and transitions, with names resolved to
 * indices and hashes so that the animator compares no strings at run time. Load answers from a
 * cache by path or hands the parsed document to FromJson, which reads the parameters first and
 * then passes each layer to Reader. That order is needed because conditions and speed parameters
 * are looked up among the parameters already read. Content problems are logged and reading goes
 * on, so a controller may come back with parts left out; null is returned only when the file
 * cannot be loaded.
 */
#include "engine/anim/animator_controller.hpp"

#include <array>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"

namespace km {

using nlohmann::json;

// The common CRC-32 of the bytes, so case matters: "123456789" gives 0xCBF43926, which is
// -873187034 as a signed value. Negative results are ordinary hashes, not an error mark.
int32_t HashName(std::string_view s) {
    // Built on the first call and shared by later ones; entry i is the remainder of byte i after
    // eight shifts.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char ch : s) crc = table[(crc ^ ch) & 0xFF] ^ (crc >> 8);
    return static_cast<int32_t>(crc ^ 0xFFFFFFFFu);
}

// Accepts the hash of the plain or the layer-qualified name. The first match wins, and its index
// is what the animator keeps as its current state.
int AnimatorLayer::FindState(int32_t hash) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].nameHash == hash || states[i].fullPathHash == hash) return static_cast<int>(i);
    return -1;
}

int AnimatorController::FindParameter(int32_t hash) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].nameHash == hash) return static_cast<int>(i);
    return -1;
}

namespace {

// The entries own their controllers, which stay loaded until ClearCache. The transparent
// comparison lets a string_view be looked up without making a string.
std::map<std::string, std::shared_ptr<AnimatorController>, std::less<>>& Cache() {
    static std::map<std::string, std::shared_ptr<AnimatorController>, std::less<>> c;
    return c;
}

// Names must match exactly, including case; on failure m is left as it was.
bool ParseMode(const std::string& s, AnimatorConditionMode& m) {
    static const std::pair<const char*, AnimatorConditionMode> names[] = {
        {"If", AnimatorConditionMode::If},           {"IfNot", AnimatorConditionMode::IfNot},
        {"Greater", AnimatorConditionMode::Greater}, {"Less", AnimatorConditionMode::Less},
        {"Equals", AnimatorConditionMode::Equals},   {"NotEqual", AnimatorConditionMode::NotEqual}};
    for (auto& [n, v] : names)
        if (s == n) {
            m = v;
            return true;
        }
    return false;
}

// Fills the controller it refers to, which must outlive it, and puts the source's name in front of
// its messages.
struct Reader {
    std::string where;
    AnimatorController& c;

    void Err(const std::string& msg) { Log::Error(where + ": " + msg); }

    // statesDoc must be the array the layer's states were read from, because a position in it is
    // stored as the destination index. A transition that cannot be used is logged and skipped, and
    // the rest are still read.
    void Transitions(const json& arr, const json& statesDoc, std::vector<AnimatorTransition>& out, bool any) {
        if (!arr.is_array()) return;
        for (auto& jt : arr) {
            if (!jt.is_object() || !jt.contains("to") || !jt["to"].is_string()) {
                Err("a transition needs \"to\" (a state name)");
                continue;
            }
            AnimatorTransition t;
            std::string to = jt["to"].get<std::string>();
            for (size_t i = 0; i < statesDoc.size(); ++i)
                if (statesDoc[i].is_object() && statesDoc[i].value("name", std::string()) == to) t.destination = static_cast<int>(i);
            if (t.destination < 0) {
                Err("transition to unknown state '" + to + "'");
                continue;
            }
            t.hasExitTime = jt.value("hasExitTime", false);
            // The default of 1 is the end of the first pass; it counts only when hasExitTime is
            // set.
            t.exitTime = jt.value("exitTime", 1.f);
            t.duration = jt.value("duration", 0.f);
            t.hasFixedDuration = jt.value("fixedDuration", true);
            t.offset = jt.value("offset", 0.f);
            // Only any-state transitions may opt in; for a state's own list the flag is fixed at
            // false.
            t.canTransitionToSelf = any && jt.value("canTransitionToSelf", false);
            if (jt.contains("conditions") && jt["conditions"].is_array())
                for (auto& jc : jt["conditions"]) {
                    AnimatorCondition cond;
                    std::string p = jc.is_object() ? jc.value("parameter", std::string()) : std::string();
                    cond.parameter = c.FindParameter(HashName(p));
                    // A condition that cannot be read is left out and the transition goes by the
                    // others. If none remain and there is no exit time, the check below drops it.
                    if (cond.parameter < 0) {
                        Err("condition on unknown parameter '" + p + "'");
                        continue;
                    }
                    auto type = c.parameters[cond.parameter].type;
                    // Flags default to If and numbers to Greater, so {"parameter": "Jump"} on a
                    // trigger is a complete condition.
                    bool flag = type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger;
                    std::string mode = jc.value("mode", std::string(flag ? "If" : "Greater"));
                    if (!ParseMode(mode, cond.mode)) {
                        Err("unknown condition mode '" + mode + "'");
                        continue;
                    }
                    cond.threshold = jc.value("threshold", 0.f);
                    t.conditions.push_back(cond);
                }
            // An empty condition list always holds, so such a transition would be taken as soon as
            // its state was entered.
            if (!t.hasExitTime && t.conditions.empty()) {
                Err("a transition to '" + to + "' has neither an exit time nor a condition; it is ignored");
                continue;
            }
            out.push_back(std::move(t));
        }
    }

    // Reads the states first and their transitions in a second pass, then appends the finished
    // layer to the controller.
    void Layer(const json& jl) {
        AnimatorLayer layer;
        layer.name = jl.value("name", std::string("Base Layer"));
        layer.weight = jl.value("weight", 1.f);
        // A named const array, so the reference below binds to either choice without copying the
        // states.
        const json empty = json::array();
        const json& states = jl.contains("states") && jl["states"].is_array() ? jl["states"] : empty;
        for (auto& js : states) {
            AnimatorState s;
            s.name = js.is_object() ? js.value("name", std::string()) : std::string();
            // A nameless or malformed state is still added: leaving it out would shift the ones
            // after it away from their positions in the document, which transitions use.
            if (s.name.empty()) Err("a state needs a name");
            s.nameHash = HashName(s.name);
            // Hash of the qualified name, such as "Base Layer.Run".
            s.fullPathHash = HashName(layer.name + "." + s.name);
            if (js.is_object()) {
                s.tagHash = HashName(js.value("tag", std::string()));
                s.speed = js.value("speed", 1.f);
                std::string sp = js.value("speedParameter", std::string());
                if (!sp.empty()) {
                    s.speedParameter = c.FindParameter(HashName(sp));
                    if (s.speedParameter < 0) Err("speed parameter '" + sp + "' does not exist");
                }
                // Either the path of a clip file or a clip written in place. A state whose clip is
                // absent or fails to load has no motion; it still keeps time and can be left, but
                // writes no pose.
                if (js.contains("clip")) {
                    const json& jc = js["clip"];
                    if (jc.is_string()) s.motion = AnimationClip::Load(jc.get<std::string>());
                    else if (jc.is_object()) s.motion = AnimationClip::FromJson(jc, where + ": state " + s.name);
                    if (s.motion && s.motion->name.empty()) s.motion->name = s.name;
                }
            }
            layer.states.push_back(std::move(s));
        }
        // The transition lists live inside layer.states, so all states must have been added before
        // this pass fills them.
        for (size_t i = 0; i < states.size(); ++i)
            if (states[i].is_object() && states[i].contains("transitions"))
                Transitions(states[i]["transitions"], states, layer.states[i].transitions, false);
        if (jl.contains("anyStateTransitions")) Transitions(jl["anyStateTransitions"], states, layer.anyStateTransitions, true);
        std::string def = jl.value("defaultState", std::string());
        if (!def.empty()) {
            // May be the plain or the qualified name. An unknown one falls back to the first
            // state; in a layer without states the animator ignores this index.
            layer.defaultState = layer.FindState(HashName(def));
            if (layer.defaultState < 0) {
                Err("default state '" + def + "' does not exist");
                layer.defaultState = 0;
            }
        }
        c.layers.push_back(std::move(layer));
    }
};

}  // namespace

// Does not return null: a document that is not an object gives an empty controller carrying the
// given name.
std::shared_ptr<AnimatorController> AnimatorController::FromJson(const json& doc, std::string_view where) {
    auto c = std::make_shared<AnimatorController>();
    c->name = std::string(where);
    Reader r{std::string(where), *c};
    if (!doc.is_object()) {
        r.Err("an animator controller must be a JSON object");
        return c;
    }
    if (doc.contains("parameters") && doc["parameters"].is_array())
        for (auto& jp : doc["parameters"]) {
            AnimatorParameter p;
            p.name = jp.is_object() ? jp.value("name", std::string()) : std::string();
            if (p.name.empty()) {
                r.Err("a parameter needs a name");
                continue;
            }
            p.nameHash = HashName(p.name);
            std::string type = jp.value("type", std::string("float"));
            // An unknown type is logged, but the parameter is still added with its initial type.
            if (type == "float") p.type = AnimatorParameterType::Float;
            else if (type == "int") p.type = AnimatorParameterType::Int;
            else if (type == "bool") p.type = AnimatorParameterType::Bool;
            else if (type == "trigger") p.type = AnimatorParameterType::Trigger;
            else r.Err("parameter '" + p.name + "' has unknown type '" + type + "'");
            if (jp.contains("default")) {
                const json& d = jp["default"];
                if (d.is_boolean()) p.defaultBool = d.get<bool>();
                else if (d.is_number()) {
                    // A number fills both forms, so 2.7 is kept as 2.7 and as 2, and the type
                    // decides which is used. It does not touch the boolean default.
                    p.defaultFloat = d.get<float>();
                    p.defaultInt = d.get<int>();
                }
            }
            // The position gained here is the index stored in conditions and states, and the
            // animator lays out its values in the same order.
            c->parameters.push_back(std::move(p));
        }
    if (doc.contains("layers") && doc["layers"].is_array()) {
        for (auto& jl : doc["layers"]) r.Layer(jl);
    } else if (doc.contains("states")) {
        // Its name is "Base Layer" unless the document itself has a "name".
        r.Layer(doc);   // a single layer written at the top level
    }
    if (c->layers.empty()) r.Err("no layers");
    return c;
}

// Animators with the same path share one controller, so it must hold no per-object state. A file
// that cannot be read is not cached and is tried again next time, while one with content errors is
// cached as far as it was read.
std::shared_ptr<AnimatorController> AnimatorController::Load(std::string_view path) {
    auto& cache = Cache();
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    json doc;
    if (!Resources::LoadJson(path, doc)) return nullptr;
    auto c = FromJson(doc, path);
    cache.emplace(std::string(path), c);
    return c;
}

// Animators holding a controller keep it alive and go on using it; later loads read the file
// afresh.
void AnimatorController::ClearCache() { Cache().clear(); }

}  // namespace km
