/*
 * Holds each set of physical inputs as one macro list, which is expanded into an enum here and
 * into a name table in input_codes.cpp. An entry's place in its list decides both its code and its
 * table index, so the two stay in step when entries are added or moved. The functions at the end
 * convert between those codes and the names that bindings files use.
 */
#pragma once
// Names of physical inputs: keys (by position on the keyboard, so a layout change keeps WASD
// where it is), game-controller buttons and axes, and touch phases.
#include <optional>
#include <string_view>

namespace km {

// ENTRY(name, SDL scancode suffix)
#define KM_KEYS(ENTRY)                                                                               \
    ENTRY(A, A) ENTRY(B, B) ENTRY(C, C) ENTRY(D, D) ENTRY(E, E) ENTRY(F, F) ENTRY(G, G) ENTRY(H, H)  \
    ENTRY(I, I) ENTRY(J, J) ENTRY(K, K) ENTRY(L, L) ENTRY(M, M) ENTRY(N, N) ENTRY(O, O) ENTRY(P, P)  \
    ENTRY(Q, Q) ENTRY(R, R) ENTRY(S, S) ENTRY(T, T) ENTRY(U, U) ENTRY(V, V) ENTRY(W, W) ENTRY(X, X)  \
    ENTRY(Y, Y) ENTRY(Z, Z) ENTRY(Alpha0, 0) ENTRY(Alpha1, 1) ENTRY(Alpha2, 2) ENTRY(Alpha3, 3)      \
    ENTRY(Alpha4, 4) ENTRY(Alpha5, 5) ENTRY(Alpha6, 6) ENTRY(Alpha7, 7) ENTRY(Alpha8, 8)             \
    ENTRY(Alpha9, 9) ENTRY(Return, RETURN) ENTRY(Escape, ESCAPE) ENTRY(Backspace, BACKSPACE)         \
    ENTRY(Tab, TAB) ENTRY(Space, SPACE) ENTRY(Minus, MINUS) ENTRY(Equals, EQUALS)                    \
    ENTRY(LeftBracket, LEFTBRACKET) ENTRY(RightBracket, RIGHTBRACKET) ENTRY(Backslash, BACKSLASH)    \
    ENTRY(Semicolon, SEMICOLON) ENTRY(Quote, APOSTROPHE) ENTRY(BackQuote, GRAVE) ENTRY(Comma, COMMA) \
    ENTRY(Period, PERIOD) ENTRY(Slash, SLASH) ENTRY(CapsLock, CAPSLOCK) ENTRY(F1, F1) ENTRY(F2, F2)  \
    ENTRY(F3, F3) ENTRY(F4, F4) ENTRY(F5, F5) ENTRY(F6, F6) ENTRY(F7, F7) ENTRY(F8, F8)              \
    ENTRY(F9, F9) ENTRY(F10, F10) ENTRY(F11, F11) ENTRY(F12, F12) ENTRY(Insert, INSERT)              \
    ENTRY(Home, HOME) ENTRY(PageUp, PAGEUP) ENTRY(Delete, DELETE) ENTRY(End, END)                    \
    ENTRY(PageDown, PAGEDOWN) ENTRY(RightArrow, RIGHT) ENTRY(LeftArrow, LEFT) ENTRY(DownArrow, DOWN) \
    ENTRY(UpArrow, UP) ENTRY(KeypadDivide, KP_DIVIDE) ENTRY(KeypadMultiply, KP_MULTIPLY)             \
    ENTRY(KeypadMinus, KP_MINUS) ENTRY(KeypadPlus, KP_PLUS) ENTRY(KeypadEnter, KP_ENTER)             \
    ENTRY(Keypad1, KP_1) ENTRY(Keypad2, KP_2) ENTRY(Keypad3, KP_3) ENTRY(Keypad4, KP_4)              \
    ENTRY(Keypad5, KP_5) ENTRY(Keypad6, KP_6) ENTRY(Keypad7, KP_7) ENTRY(Keypad8, KP_8)              \
    ENTRY(Keypad9, KP_9) ENTRY(Keypad0, KP_0) ENTRY(KeypadPeriod, KP_PERIOD)                         \
    ENTRY(LeftControl, LCTRL) ENTRY(LeftShift, LSHIFT) ENTRY(LeftAlt, LALT)                          \
    ENTRY(RightControl, RCTRL) ENTRY(RightShift, RSHIFT) ENTRY(RightAlt, RALT)

// None takes 0, so a zero value is no key and real keys start at 1.
enum class KeyCode : int {
    None = 0,
// Uses only the first argument; the SDL suffix is dropped. A becomes 1, Z 26 and Alpha0 27, and an
// entry inserted in the list shifts the codes after it.
#define KM_KEY_ENUM(name, sdl) name,
    KM_KEYS(KM_KEY_ENUM)
#undef KM_KEY_ENUM
    Count
};

// ENTRY(name, SDL_CONTROLLER_BUTTON_ suffix)
#define KM_GAMEPAD_BUTTONS(ENTRY)                                                                \
    ENTRY(A, A) ENTRY(B, B) ENTRY(X, X) ENTRY(Y, Y) ENTRY(Back, BACK) ENTRY(Guide, GUIDE)        \
    ENTRY(Start, START) ENTRY(LeftStick, LEFTSTICK) ENTRY(RightStick, RIGHTSTICK)                \
    ENTRY(LeftShoulder, LEFTSHOULDER) ENTRY(RightShoulder, RIGHTSHOULDER) ENTRY(DPadUp, DPAD_UP) \
    ENTRY(DPadDown, DPAD_DOWN) ENTRY(DPadLeft, DPAD_LEFT) ENTRY(DPadRight, DPAD_RIGHT)

// There is no None: A is 0, so a failed lookup needs std::optional to tell it apart. Count comes
// out as 15 and sizes the name table.
enum class GamepadButton : int {
#define KM_PAD_ENUM(name, sdl) name,
    KM_GAMEPAD_BUTTONS(KM_PAD_ENUM)
#undef KM_PAD_ENUM
    Count
};

// ENTRY(name, SDL_CONTROLLER_AXIS_ suffix). Sticks run -1..1 with up and right positive; triggers 0..1.
#define KM_GAMEPAD_AXES(ENTRY)                                                                   \
    ENTRY(LeftStickX, LEFTX) ENTRY(LeftStickY, LEFTY) ENTRY(RightStickX, RIGHTX)                 \
    ENTRY(RightStickY, RIGHTY) ENTRY(LeftTrigger, TRIGGERLEFT) ENTRY(RightTrigger, TRIGGERRIGHT)

// Runs from LeftStickX at 0 to RightTrigger at 5, which makes Count 6.
enum class GamepadAxis : int {
#define KM_AXIS_ENUM(name, sdl) name,
    KM_GAMEPAD_AXES(KM_AXIS_ENUM)
#undef KM_AXIS_ENUM
    Count
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

// Matches the entry's name exactly, case included: "UpArrow" is found, while "uparrow" and "None"
// give nullopt.
std::optional<KeyCode> KeyCodeFromName(std::string_view name);
// The view points at static text, so it can be kept. Values outside the list give "None".
std::string_view NameOf(KeyCode key);
std::optional<GamepadButton> GamepadButtonFromName(std::string_view name);
// Unlike the key version, a value outside the list gives an empty view; the axis version does the
// same.
std::string_view NameOf(GamepadButton button);
// Takes the bare name: the sign in "-LeftStickX" has to be removed first, as ParseAction does.
std::optional<GamepadAxis> GamepadAxisFromName(std::string_view name);
std::string_view NameOf(GamepadAxis axis);

}  // namespace km
