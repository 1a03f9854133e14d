#pragma once
// The input state the game reads each frame: keys (held, pressed this frame, released this
// frame), the mouse as a pointer, touches with their phases, game controllers, named axes and the
// tilt of the device. The app layer feeds it SDL events between BeginFrame calls; the headless
// driver and tests inject the same inputs without SDL.
//
// Frame order: BeginFrame(), then the frame's events, then the game's updates read the state.
// Positions are in screen pixels with the origin at the bottom left and y up.
#include <cstdint>
#include <glm/glm.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/input/input_codes.hpp"

union SDL_Event;

namespace km {

struct Touch {
    int fingerId = 0;              // the lowest number free when the finger went down
    glm::vec2 position{0.f};       // px
    glm::vec2 deltaPosition{0.f};  // px moved this frame
    TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
    // Starts a frame: "this frame" flags clear, ended touches leave, and the tilt moves on by
    // dt seconds (the frame's unscaled time when not given).
    static void BeginFrame();
    static void BeginFrame(float dt);
    static void HandleEvent(const SDL_Event& e);
    // Forgets every input (tests; the app on a reset).
    static void Reset();
    // The size of the screen the pointer moves over, for flipping and scaling SDL positions.
    static void SetScreenSize(int width, int height, float pixelsPerPoint = 1.f);

    // Keys. Escape is the device back key; controller B and Back press it too.
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);

    // Mouse: button 0 left, 1 right, 2 middle. The left button is also a touch.
    static glm::vec2 mousePosition();
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);

    static int touchCount();
    static Touch GetTouch(int index);   // index < touchCount(); a default touch otherwise

    // Game controllers (all connected ones together).
    static bool gamepadConnected();
    static bool GetButton(GamepadButton b);
    static bool GetButtonDown(GamepadButton b);
    static bool GetButtonUp(GamepadButton b);
    static float GetGamepadAxis(GamepadAxis a);

    // A named axis: a value set with SetAxis, else a controller axis of that name
    // ("LeftStickX", "RightTrigger", ...), else 0.
    static float GetAxis(std::string_view name);
    // The same, with the controller axis of that name already looked up (none: not one).
    static float GetAxis(std::string_view name, std::optional<GamepadAxis> pad);

    // Device tilt as an accelerometer reads it, x to the right (-1..1); y is 0 and z -1 as for a
    // device held flat. Fed by the "Tilt" action: an injected "AccelerationX" axis, a controller
    // stick, or keys that lean the device over a quarter of a second.
    static glm::vec3 acceleration();
    static constexpr float kTiltSeconds = 0.25f;
    // Whether the machine has a real accelerometer to tilt (the app layer finds out at start;
    // desktops and headless runs have none, and tilt steering then comes from the "Tilt" action).
    static inline bool tiltSensor = false;

    // Injection (headless driver, tests): works with no SDL at all.
    static void InjectKey(KeyCode key, bool down);
    static void InjectButton(GamepadButton b, bool down);
    // id is the pointer's own number; Began, Moved/Stationary, Ended or Canceled as it happens.
    static void InjectPointer(int id, glm::vec2 position, TouchPhase phase);
    // Clamped to -1..1; NaN is ignored.
    static void SetAxis(std::string_view name, float value);
    static void ClearAxis(std::string_view name);

    // Moves on whenever any input changes (a new frame, an event, an injection, a reset):
    // what was worked out from the inputs under one stamp holds while it stays.
    static uint64_t stateStamp();

    static constexpr float kStickDeadZone = 0.15f;
    static constexpr float kTriggerDeadZone = 0.05f;
};

}  // namespace km
