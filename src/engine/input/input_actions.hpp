#pragma once
// The one place that maps physical inputs to the game's actions. Bindings come from
// assets/input/actions.json; a missing or broken file, or a broken entry, falls back to the
// built-in bindings (logged). Game code asks for actions by name and never sees a key code.
//
// A "button" action is held at 0.5 or more of travel (a key, a controller button, or a stick
// or trigger pushed half-way); its axis value runs 0..1. An "axis" action adds negative
// bindings and runs -1..1, held when pushed half-way either way.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <cstdint>
#include <string_view>
#include <vector>

namespace km {

// An action named once, for callers that ask for it every frame: asking through it finds the
// action by its name only after the bindings were loaded again, not at every question. The name
// must outlive it (keep one per caller, made from a literal).
class InputAction {
public:
    constexpr explicit InputAction(std::string_view name) : name_(name) {}
    std::string_view name() const { return name_; }

private:
    friend class InputActions;
    std::string_view name_;
    mutable const void* found_ = nullptr;   // the action, as of the bindings' load `load_`
    mutable uint64_t load_ = 0;             // 0: not looked up yet
};

class InputActions {
public:
    static constexpr float kPressPoint = 0.5f;

    // Reads an assets-relative bindings file. False when the file could not be used as a whole
    // (the built-in bindings are then in force).
    static bool Load(std::string_view assetPath = "input/actions.json");
    static bool LoadJson(const nlohmann::json& doc, std::string_view source);
    static void UseDefaults();

    static bool GetAction(std::string_view name);       // held
    static bool GetActionDown(std::string_view name);   // pressed this frame
    static bool GetActionUp(std::string_view name);     // released this frame
    static float GetAxis(std::string_view name);        // -1..1 (button actions 0..1)

    static bool GetAction(const InputAction& action);
    static bool GetActionDown(const InputAction& action);
    static bool GetActionUp(const InputAction& action);
    static float GetAxis(const InputAction& action);

    static bool HasAction(std::string_view name);
    static bool HasAction(const InputAction& action);
    static std::vector<std::string> names();
    // One line per binding kind, as loaded: "keys A W; buttons X; axes -LeftStickX".
    static std::string Describe(std::string_view name);
    // The names every bindings file must serve (the built-in file has them all).
    static const std::vector<std::string>& required();

    // For Input: called at the start of each frame; the keys' and the analogue part of an action.
    static void BeginFrame();
    static float DigitalValue(std::string_view name);
    static float AnalogValue(std::string_view name);
};

}  // namespace km
