/*
 * Turns a bindings document into a table of named actions and answers held, pressed, released and
 * axis questions from it by reading Input. Loading builds a new table, fills its gaps from the
 * built-in bindings, swaps it in and raises a counter that makes handles look their action up
 * again. A question loads the bindings if nothing has yet, finds the action and merges its digital
 * and analogue inputs into one value. Presses and releases come from comparing that value with
 * what BeginFrame remembered of the previous frame.
 */
#include "engine/input/input_actions.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <unordered_map>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/input/input.hpp"

namespace km {
namespace {

// The bindings the game ships with; assets/input/actions.json is the same document. Controller
// navigation shares the D-pad with the lights and indicators: menus and driving are never
// live at once.
constexpr const char* kDefaultBindings = R"({
  "actions": {
    "Accelerate":     { "keys": ["UpArrow", "W"], "axes": ["RightTrigger"] },
    "Brake":          { "keys": ["DownArrow", "S"], "axes": ["LeftTrigger"] },
    "SteerLeft":      { "keys": ["LeftArrow", "A"], "axes": ["-LeftStickX"] },
    "SteerRight":     { "keys": ["RightArrow", "D"], "axes": ["LeftStickX"] },
    "Steer":          { "type": "axis", "keys": ["RightArrow", "D"], "negativeKeys": ["LeftArrow", "A"], "axes": ["LeftStickX"] },
    "Tilt":           { "type": "axis", "keys": ["RightArrow", "D"], "negativeKeys": ["LeftArrow", "A"], "axes": ["AccelerationX", "LeftStickX"] },
    "Handbrake":      { "keys": ["Space"], "buttons": ["X"] },
    "Horn":           { "keys": ["H"], "buttons": ["LeftStick"] },
    "Headlights":     { "keys": ["L"], "buttons": ["DPadUp"] },
    "HighBeam":       { "keys": ["B"], "buttons": ["DPadDown"] },
    "IndicatorLeft":  { "keys": ["Q"], "buttons": ["DPadLeft"] },
    "IndicatorRight": { "keys": ["E"], "buttons": ["DPadRight"] },
    "Wipers":         { "keys": ["R"], "buttons": ["RightStick"] },
    "CameraSwitch":   { "keys": ["C"], "buttons": ["Y"] },
    "GearUp":         { "keys": ["LeftShift"], "buttons": ["RightShoulder"] },
    "GearDown":       { "keys": ["LeftControl"], "buttons": ["LeftShoulder"] },
    "Pause":          { "keys": ["P"], "buttons": ["Start"] },
    "Back":           { "keys": ["Escape"], "buttons": ["B", "Back"] },
    "Submit":         { "keys": ["Return", "KeypadEnter"], "buttons": ["A"] },
    "NavigateUp":     { "keys": ["UpArrow"], "buttons": ["DPadUp"], "axes": ["LeftStickY"] },
    "NavigateDown":   { "keys": ["DownArrow"], "buttons": ["DPadDown"], "axes": ["-LeftStickY"] },
    "NavigateLeft":   { "keys": ["LeftArrow"], "buttons": ["DPadLeft"], "axes": ["-LeftStickX"] },
    "NavigateRight":  { "keys": ["RightArrow"], "buttons": ["DPadRight"], "axes": ["LeftStickX"] }
  }
})";

// The value used is sign times the axis: "-LeftStickX" is stored as LeftStickX with sign -1, and
// gives 0.7 while the stick is at -0.7.
struct AxisRef {
    std::string name;
    float sign = 1;
    std::optional<GamepadAxis> pad;   // the controller axis of that name, if it is one
};

// Bindings of one action plus its memory between questions. A load replaces these objects, so in a
// new table prevHeld starts false and both stamps start at 0.
struct Action {
    bool isAxis = false;
    // The negative lists are filled only for axis actions; Digital subtracts them from the
    // positive ones.
    std::vector<KeyCode> keys, negativeKeys;
    std::vector<GamepadButton> buttons, negativeButtons;
    std::vector<AxisRef> axes;
    bool prevHeld = false;   // held as the previous frame ended
    // What the inputs gave at the input state stamped here: an action is asked several times a
    // frame (held, pressed, released) and the inputs rarely change in between.
    mutable uint64_t valueStamp = 0, tappedStamp = 0;
    mutable float value = 0;
    mutable bool tapped = false;
};

// Looked up by name several times a frame: hashed, and found by a string_view without a copy.
struct NameHash {
    using is_transparent = void;
    // A std::string converts to a view, so stored names and looked-up views hash alike. Lookup
    // without a copy also needs the transparent std::equal_to<> in ActionMap.
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using ActionMap = std::unordered_map<std::string, Action, NameHash, std::equal_to<>>;

struct Map {
    // Also set when a load failed and the built-in bindings stepped in; otherwise every question
    // would try the file again.
    bool loaded = false;
    uint64_t load = 1;   // grows with every set of bindings put in force (handles look up again)
    ActionMap actions;
    // Keeps a question asked every frame from logging every frame; emptied when new bindings come
    // in.
    std::set<std::string, std::less<>> warnedUnknown;
};

// Built on first use, so the table does not depend on the order in which globals of different
// files are initialised.
Map& M() {
    static Map m;
    return m;
}

// LoadJson and UseDefaults must not reach this or Find: loaded is still false while they work, and
// the load would start again without end.
void EnsureLoaded() {
    if (!M().loaded) InputActions::Load();
}

// Parses one action entry; problems are appended to errors.
std::optional<Action> ParseAction(const std::string& name, const nlohmann::json& j, std::vector<std::string>& errors) {
    if (!j.is_object()) {
        errors.push_back("action \"" + name + "\" is not an object");
        return std::nullopt;
    }
    Action a;
    if (j.contains("type")) {
        // An unknown type is reported, but the entry carries on as a button.
        if (j["type"] == "axis") a.isAxis = true;
        else if (j["type"] != "button") errors.push_back("action \"" + name + "\": \"type\" must be \"button\" or \"axis\"");
    }
    // Together these tell an action emptied by bad entries from one left unbound by empty lists.
    bool listed = false, dropped = false;
    // Hands each entry of one field to a parser. A bad entry is logged and skipped while the
    // others stay: ["W", "Foo"] binds W and reports Foo. The string check has to come first,
    // because get<std::string>() throws on other types.
    auto names = [&](const char* field, auto&& each) {
        if (!j.contains(field)) return;
        if (!j[field].is_array()) {
            errors.push_back("action \"" + name + "\": \"" + field + "\" must be a list");
            dropped = true;
            return;
        }
        for (auto& v : j[field]) {
            listed = true;
            if (!v.is_string() || !each(v.get<std::string>())) {
                errors.push_back("action \"" + name + "\": unknown " + field + " entry " + v.dump());
                dropped = true;
            }
        }
    };
    // The returned lambda keeps a reference to out, so the list must outlive it; here both stay
    // within this function.
    auto keysInto = [](std::vector<KeyCode>& out) {
        return [&out](const std::string& s) {
            auto k = KeyCodeFromName(s);
            if (k) out.push_back(*k);
            return k.has_value();
        };
    };
    auto buttonsInto = [](std::vector<GamepadButton>& out) {
        return [&out](const std::string& s) {
            auto b = GamepadButtonFromName(s);
            if (b) out.push_back(*b);
            return b.has_value();
        };
    };
    names("keys", keysInto(a.keys));
    names("buttons", buttonsInto(a.buttons));
    names("axes", [&](const std::string& s) {
        AxisRef r;
        r.name = s;
        // A sign with nothing after it leaves an empty name, which is refused below.
        if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
            r.sign = s[0] == '-' ? -1.f : 1.f;
            r.name = s.substr(1);
        }
        // Controller axes by name, or a value only injected (a device sensor, the driver).
        r.pad = GamepadAxisFromName(r.name);
        // AccelerationX passes without being a controller axis. Other unknown names are refused,
        // so a misspelt one is logged instead of silently reading 0.
        bool ok = !r.name.empty() && (r.pad || r.name == "AccelerationX");
        if (ok) a.axes.push_back(r);
        return ok;
    });
    if (a.isAxis) {
        names("negativeKeys", keysInto(a.negativeKeys));
        names("negativeButtons", buttonsInto(a.negativeButtons));
    } else if (j.contains("negativeKeys") || j.contains("negativeButtons")) {
        // Only reported: the negative lists are not read, and the positive bindings still work as
        // a button.
        errors.push_back("action \"" + name + "\": negative bindings need \"type\": \"axis\"");
    }
    bool empty = a.keys.empty() && a.negativeKeys.empty() && a.buttons.empty() && a.negativeButtons.empty() && a.axes.empty();
    // ["Foo"] as the only binding ends here, while an entry with just empty lists is kept and
    // leaves the action unbound.
    if (listed && dropped && empty) return std::nullopt;   // nothing usable left: the default serves
    return a;
}

// whole is false only when the document has the wrong shape, which makes LoadJson give up on all
// of it. Refused entries are simply absent from the result.
ActionMap ParseAll(const nlohmann::json& doc, std::vector<std::string>& errors, bool& whole) {
    ActionMap out;
    whole = doc.is_object() && doc.contains("actions") && doc["actions"].is_object();
    if (!whole) {
        errors.push_back("expected an object with an \"actions\" object");
        return out;
    }
    for (auto& [name, entry] : doc["actions"].items())
        if (auto a = ParseAction(name, entry, errors)) out.emplace(name, std::move(*a));
    return out;
}

// Parsed once. Only copies are put in force, so the prevHeld and cached values in this table keep
// their initial state.
const ActionMap& Defaults() {
    static const auto defaults = [] {
        std::vector<std::string> errors;
        bool whole;
        return ParseAll(nlohmann::json::parse(kDefaultBindings), errors, whole);
    }();
    return defaults;
}

// The pointer holds until the next load replaces the table.
const Action* Find(std::string_view name) {
    EnsureLoaded();
    auto& m = M();
    if (auto it = m.actions.find(name); it != m.actions.end()) return &it->second;
    if (m.warnedUnknown.insert(std::string(name)).second)
        Log::Warning("input: no action \"" + std::string(name) + "\"");
    return nullptr;
}

// load and found are the handle's own cache, passed in because only InputActions is its friend.
// EnsureLoaded comes first as it may raise the counter compared here. A miss is cached as null, so
// an unknown action is searched and warned about once per load.
const Action* Find(const InputAction& handle, uint64_t& load, const void*& found) {
    EnsureLoaded();
    if (load != M().load) {
        found = Find(handle.name());
        load = M().load;
    }
    return static_cast<const Action*>(found);
}

// Opposite sides cancel: RightArrow and A held together give 0 for "Steer", while RightArrow and D
// together still give 1.
float Digital(const Action& a) {
    auto any = [](const std::vector<KeyCode>& keys, const std::vector<GamepadButton>& buttons) {
        return std::any_of(keys.begin(), keys.end(), [](KeyCode k) { return Input::GetKey(k); }) ||
               std::any_of(buttons.begin(), buttons.end(), [](GamepadButton b) { return Input::GetButton(b); });
    };
    return (any(a.keys, a.buttons) ? 1.f : 0.f) - (any(a.negativeKeys, a.negativeButtons) ? 1.f : 0.f);
}

// The axis furthest from rest wins; on a tie the one listed first stays.
float Analog(const Action& a) {
    float best = 0;
    for (auto& r : a.axes) {
        float v = r.sign * Input::GetAxis(r.name, r.pad);
        // A button action takes only the bound half of a stick: "SteerLeft" with LeftStickX at 0.8
        // gives -0.8, which is cut to 0.
        if (!a.isAxis) v = std::max(0.f, v);
        if (std::abs(v) > std::abs(best)) best = v;
    }
    return best;
}

// The larger magnitude wins, the digital part on a tie. For "Accelerate", W with the trigger at
// 0.4 gives 1, and the trigger alone gives 0.4, too little to count as held. Opposite keys cancel
// to 0 and let the stick through.
float Value(const Action& a) {
    const uint64_t now = Input::stateStamp();
    if (a.valueStamp != now) {
        const float d = Digital(a), an = Analog(a);
        a.value = std::abs(d) >= std::abs(an) ? d : an;
        a.valueStamp = now;
    }
    return a.value;
}

// Comparing the magnitude makes an axis action at -0.5 held as well. A swing from -1 to 1 between
// two frames stays held, so it is neither a press nor a release.
bool Held(const Action& a) { return std::abs(Value(a)) >= InputActions::kPressPoint; }

// A key or button went down this frame: catches a tap that went down and up within one frame.
bool TappedThisFrame(const Action& a) {
    const uint64_t now = Input::stateStamp();
    if (a.tappedStamp == now) return a.tapped;
    auto any = [](const std::vector<KeyCode>& keys, const std::vector<GamepadButton>& buttons) {
        return std::any_of(keys.begin(), keys.end(), [](KeyCode k) { return Input::GetKeyDown(k); }) ||
               std::any_of(buttons.begin(), buttons.end(), [](GamepadButton b) { return Input::GetButtonDown(b); });
    };
    // Axes take no part: only keys and buttons have a went-down flag to read.
    a.tapped = any(a.keys, a.buttons) || any(a.negativeKeys, a.negativeButtons);
    a.tappedStamp = now;
    return a.tapped;
}

}  // namespace

// Bindings are in force after either result, so a caller can carry on after false.
bool InputActions::Load(std::string_view assetPath) {
    nlohmann::json doc;
    if (!Resources::LoadJson(assetPath, doc)) {
        Log::Error("input: bindings " + std::string(assetPath) + " not loaded; using the built-in bindings");
        UseDefaults();
        return false;
    }
    return LoadJson(doc, assetPath);
}

// Bad entries are logged without failing the load; false means the document as a whole had the
// wrong shape. source only labels the log lines.
bool InputActions::LoadJson(const nlohmann::json& doc, std::string_view source) {
    std::vector<std::string> errors;
    bool whole;
    auto parsed = ParseAll(doc, errors, whole);
    const std::string where = "input: bindings " + std::string(source) + ": ";
    for (auto& e : errors) Log::Error(where + e);
    if (!whole) {
        Log::Error(where + "using the built-in bindings");
        UseDefaults();
        return false;
    }
    // Names beyond the required ones are kept too. The find below cannot miss, since required() is
    // made from the same table.
    for (const std::string& name : required())
        if (!parsed.count(name)) {
            Log::Warning(where + "no usable \"" + name + "\"; using its built-in binding");
            parsed.emplace(name, Defaults().find(name)->second);
        }
    auto& m = M();
    // Replaced only once the new table is complete. Pointers kept by handles end here, and raising
    // load below is what stops them from being used.
    m.actions = std::move(parsed);
    m.loaded = true;
    ++m.load;
    m.warnedUnknown.clear();
    return true;
}

void InputActions::UseDefaults() {
    auto& m = M();
    m.actions = Defaults();
    m.loaded = true;
    ++m.load;
    m.warnedUnknown.clear();
}

namespace {
bool HeldNow(const Action* a) { return a && Held(*a); }
// prevHeld keeps a key held over several frames from counting as pressed again. The tap check adds
// a key that is already up when asked.
bool DownNow(const Action* a) { return a && !a->prevHeld && (Held(*a) || TappedThisFrame(*a)); }
// A tap within one frame has prevHeld false and is no longer held, so it reports both a press and
// a release in that frame.
bool UpNow(const Action* a) { return a && !Held(*a) && (a->prevHeld || TappedThisFrame(*a)); }
float AxisNow(const Action* a) { return a ? Value(*a) : 0.f; }
}  // namespace

bool InputActions::GetAction(std::string_view name) { return HeldNow(Find(name)); }
bool InputActions::GetActionDown(std::string_view name) { return DownNow(Find(name)); }
bool InputActions::GetActionUp(std::string_view name) { return UpNow(Find(name)); }
float InputActions::GetAxis(std::string_view name) { return AxisNow(Find(name)); }

bool InputActions::GetAction(const InputAction& h) { return HeldNow(Find(h, h.load_, h.found_)); }
bool InputActions::GetActionDown(const InputAction& h) { return DownNow(Find(h, h.load_, h.found_)); }
bool InputActions::GetActionUp(const InputAction& h) { return UpNow(Find(h, h.load_, h.found_)); }
float InputActions::GetAxis(const InputAction& h) { return AxisNow(Find(h, h.load_, h.found_)); }

bool InputActions::HasAction(const InputAction& h) {
    EnsureLoaded();
    // May be null here: a question through the handle also remembers a miss.
    if (h.load_ == M().load) return h.found_ != nullptr;
    // Looked up without the unknown action's warning, as HasAction by name does; kept when found.
    auto it = M().actions.find(h.name());
    // The miss is not stored in the handle, so a later GetAction still searches and logs its
    // warning.
    if (it == M().actions.end()) return false;
    h.found_ = &it->second;
    h.load_ = M().load;
    return true;
}

bool InputActions::HasAction(std::string_view name) {
    EnsureLoaded();
    return M().actions.count(name) > 0;
}

// Sorted because the hash map's own order is arbitrary.
std::vector<std::string> InputActions::names() {
    EnsureLoaded();
    std::vector<std::string> out;
    for (auto& [n, a] : M().actions) out.push_back(n);
    std::sort(out.begin(), out.end());
    return out;
}

// An unknown name gives an empty string and no warning. The built-in "SteerLeft" gives "button;
// keys LeftArrow A; axes -LeftStickX".
std::string InputActions::Describe(std::string_view name) {
    EnsureLoaded();
    auto it = M().actions.find(name);
    if (it == M().actions.end()) return {};
    const Action& a = it->second;
    std::string out = a.isAxis ? "axis" : "button";
    auto list = [&](const char* label, const auto& items, auto&& nameOf) {
        if (items.empty()) return;
        out += std::string("; ") + label;
        for (auto& i : items) out += " " + std::string(nameOf(i));
    };
    auto keyName = [](KeyCode k) { return NameOf(k); };
    auto buttonName = [](GamepadButton b) { return NameOf(b); };
    list("keys", a.keys, keyName);
    list("negativeKeys", a.negativeKeys, keyName);
    list("buttons", a.buttons, buttonName);
    list("negativeButtons", a.negativeButtons, buttonName);
    list("axes", a.axes, [](const AxisRef& r) { return (r.sign < 0 ? "-" : "") + r.name; });
    return out;
}

// Reads the built-in table and not the one in force, so LoadJson can call it in the middle of a
// load.
const std::vector<std::string>& InputActions::required() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (auto& [name, a] : Defaults()) n.push_back(name);
        std::sort(n.begin(), n.end());
        return n;
    }();
    return names;
}

// Has to run before the new frame's events are applied: otherwise prevHeld would already include a
// new press and GetActionDown would miss it.
void InputActions::BeginFrame() {
    if (!M().loaded) return;   // nothing read yet: nothing to remember
    for (auto& [n, a] : M().actions) a.prevHeld = Held(a);
}

// This and AnalogValue give the two parts that Value merges, worked out afresh on each call; an
// unknown name gives 0 without a warning.
float InputActions::DigitalValue(std::string_view name) {
    EnsureLoaded();
    auto it = M().actions.find(name);
    return it == M().actions.end() ? 0.f : Digital(it->second);
}

float InputActions::AnalogValue(std::string_view name) {
    EnsureLoaded();
    auto it = M().actions.find(name);
    return it == M().actions.end() ? 0.f : Analog(it->second);
}

}  // namespace km
