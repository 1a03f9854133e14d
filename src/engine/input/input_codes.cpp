/*
 * Builds the name tables from the same macro lists as the enums and searches them to turn names
 * into codes and back, so a code is its table index plus a fixed offset.
 */
#include "engine/input/input_codes.hpp"

#include <array>

namespace km {
namespace {

// Linear search for an exact match; first is the code of the table's first name.
template <class E, size_t N>
std::optional<E> Lookup(const std::array<std::string_view, N>& names, std::string_view name, int first) {
    for (size_t i = 0; i < N; ++i)
        if (names[i] == name) return static_cast<E>(static_cast<int>(i) + first);
    return std::nullopt;
}

#define KM_NAME(name, sdl) #name,
// One shorter than Count because None has no name here: A sits at index 0 and has code 1.
constexpr std::array<std::string_view, static_cast<size_t>(KeyCode::Count) - 1> kKeyNames = {KM_KEYS(KM_NAME)};
constexpr std::array<std::string_view, static_cast<size_t>(GamepadButton::Count)> kButtonNames = {
    KM_GAMEPAD_BUTTONS(KM_NAME)};
constexpr std::array<std::string_view, static_cast<size_t>(GamepadAxis::Count)> kAxisNames = {KM_GAMEPAD_AXES(KM_NAME)};
#undef KM_NAME

}  // namespace

std::optional<KeyCode> KeyCodeFromName(std::string_view name) { return Lookup<KeyCode>(kKeyNames, name, 1); }
std::string_view NameOf(KeyCode key) {
    // None becomes -1 and fails the range check, giving "None" like any other value outside the
    // table.
    int i = static_cast<int>(key) - 1;
    return i >= 0 && i < static_cast<int>(kKeyNames.size()) ? kKeyNames[i] : "None";
}
std::optional<GamepadButton> GamepadButtonFromName(std::string_view name) {
    return Lookup<GamepadButton>(kButtonNames, name, 0);
}
std::string_view NameOf(GamepadButton button) {
    int i = static_cast<int>(button);
    return i >= 0 && i < static_cast<int>(kButtonNames.size()) ? kButtonNames[i] : "";
}
std::optional<GamepadAxis> GamepadAxisFromName(std::string_view name) { return Lookup<GamepadAxis>(kAxisNames, name, 0); }
std::string_view NameOf(GamepadAxis axis) {
    int i = static_cast<int>(axis);
    return i >= 0 && i < static_cast<int>(kAxisNames.size()) ? kAxisNames[i] : "";
}

}  // namespace km
