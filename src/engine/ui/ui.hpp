#pragma once
// The interface's entry points for the app layer and the headless driver.
//
// Pointer actions go through the real event system at the element's place on screen, so what
// covers the element (a panel that blocks the pointer, an overlay canvas) takes them exactly as a
// player's finger would. They run now, without waiting for a frame; Drag advances frames between
// its steps (when called outside a frame) so scroll views see real speeds.
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/ui/event_system.hpp"

namespace km {

class Object;

class Ui {
public:
    static constexpr int kDriverPointer = 1000;   // the synthetic finger's id

    // Screen point at normalized (0..1, may go beyond) coordinates of an element's rectangle.
    static glm::vec2 ScreenPointOf(Object* o, glm::vec2 normalized = {0.5f, 0.5f});
    // The top-most element under a screen point that accepts the pointer, or null.
    static Object* HitAt(glm::vec2 screen);

    // Press and release at the element's centre. False (with lastError) when no event system
    // runs, the element is not showing, or something else lies on top and took the tap.
    static bool Tap(Object* o);
    static bool Press(Object* o);
    static bool Release(Object* o);
    // Presses at `from`, moves in `steps` equal steps to `to` (normalised coordinates of the
    // element's rectangle), one frame of stepSeconds apart, and releases.
    static bool Drag(Object* o, glm::vec2 from, glm::vec2 to, int steps = 10, float stepSeconds = 1.f / 60);
    static bool DragScreen(glm::vec2 from, glm::vec2 to, int steps = 10, float stepSeconds = 1.f / 60);
    // Mouse-wheel scroll over the element (lines; positive y scrolls up).
    static bool Scroll(Object* o, glm::vec2 delta);
    // Focuses the input field at or below o and types text into it.
    static bool Type(Object* o, std::string_view text);
    // The text shown by o: its text label, input field or drop-down caption, else the first text
    // label below it. False when there is none.
    static bool TextOf(Object* o, std::string& out);
    static std::string TextOf(Object* o);
    // The characters of o's text label (or the first one below it) in the order they are drawn,
    // left to right, lines joined by a newline. False when there is no label.
    static bool DrawnTextOf(Object* o, std::string& out);

    // Keyboard text from the window (SDL text-input events): goes to the focused input field.
    static void OnTextInput(std::string utf8);
    // Whether a field is taking text (the app layer starts the platform's text input then).
    static bool WantsTextInput();
    // Navigation as the keys would do it.
    static void Navigate(MoveDirection dir);
    static void Submit();
    static void Back();

    // Registers "tap", "press", "release", "drag", "scroll", "type", "navigate", "submit",
    // "drawn" and "back" with the script runner, and the text reader of "assert text". Call after the basic
    // verbs (it refines their tap, press and release for interface elements).
    static void RegisterScriptVerbs();
    static const std::string& lastError();
};

}  // namespace km
