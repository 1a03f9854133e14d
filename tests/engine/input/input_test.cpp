// Keys, pointers and controllers across frames, fed by injection and by SDL events.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/core/log.hpp"
#include "engine/input/input.hpp"
#include "engine/input/input_actions.hpp"

using namespace km;

// Checks how Input turns raw events into per-frame answers for keys, touches, axes, tilt and
// controllers. Events come in by two routes, direct injection and SDL events through HandleEvent,
// and both end in the same static state, which is reset around each test. A call to Frame() closes
// one frame and opens the next: presses, releases and touch movement are reported for the frame
// they fall in, while held keys carry over. Tests therefore start a frame, feed events and then
// ask.
struct InputTest : ::testing::Test {
    void SetUp() override {
        InputActions::UseDefaults();
        Input::Reset();
        // The expected positions in the SDL test rest on this size: window y 50 becomes 600 - 50 =
        // 550, and a finger at x 0.5 lands on 400.
        Input::SetScreenSize(800, 600);
        Input::BeginFrame(1.f / 60);
    }
    void TearDown() override { Input::Reset(); }
    // Good where the length of a frame does not matter. The tilt test calls BeginFrame itself,
    // because its numbers depend on the time passed.
    static void Frame() { Input::BeginFrame(1.f / 60); }
};

// The three answers for one key, compared as a whole. They are not exclusive: after a tap inside
// one frame, down and up are both true while held is false.
struct KeyLook {
    bool held, down, up;
    bool operator==(const KeyLook&) const = default;
};
static KeyLook Look(KeyCode k) { return {Input::GetKey(k), Input::GetKeyDown(k), Input::GetKeyUp(k)}; }

TEST_F(InputTest, KeyHeldDownAndUpAcrossFrames) {
    struct Step {
        std::vector<std::pair<KeyCode, bool>> events;   // injected after the frame starts
        KeyLook w;
    };
    // The steps share one key state and run in order. The second press finds W still held from the
    // first step, so it gives no new down, and the frame after a release or a tap must be quiet
    // again.
    const Step steps[] = {
        {{{KeyCode::W, true}}, {true, true, false}},
        {{}, {true, false, false}},
        {{{KeyCode::W, true}}, {true, false, false}},    // a second press while held is no new press
        {{{KeyCode::W, false}}, {false, false, true}},
        {{}, {false, false, false}},
        {{{KeyCode::W, true}, {KeyCode::W, false}}, {false, true, true}},   // a tap inside one frame
        {{}, {false, false, false}},
    };
    int i = 0;
    for (const Step& s : steps) {
        Frame();
        for (auto [k, down] : s.events) Input::InjectKey(k, down);
        EXPECT_EQ(Look(KeyCode::W), s.w) << "step " << i;
        // S gets no events, so an answer here would mean that W's state leaks into another key.
        EXPECT_FALSE(Input::GetKey(KeyCode::S)) << "step " << i;
        ++i;
    }
}

TEST_F(InputTest, BackKeyIsEscapeOrTheControllersBOrBack) {
    // Escape has two sources here and behaves as one key: it goes down with the first source to
    // press it and up with the last to let go.
    Input::InjectButton(GamepadButton::B, true);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    Frame();
    Input::InjectKey(KeyCode::Escape, true);   // both hold it now
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
    // Only the controller lets go, so Escape stays held and reports no release until the keyboard
    // lets go too.
    Input::InjectButton(GamepadButton::B, false);
    EXPECT_TRUE(Input::GetKey(KeyCode::Escape));   // the keyboard still holds it
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Escape));
    Input::InjectKey(KeyCode::Escape, false);
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    Frame();
    // One press must be seen in three ways: as the Escape key, as the controller button itself and
    // as the "Back" action bound to it.
    Input::InjectButton(GamepadButton::Back, true);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetButtonDown(GamepadButton::Back));
    EXPECT_TRUE(InputActions::GetActionDown("Back"));
}

TEST_F(InputTest, TouchPhasesFromPointerInjection) {
    // The id in an event is the sender's own, while the expected one is the small number Input
    // hands out, so 7 and 9 are reported as 0 and 1.
    struct Step {
        std::vector<std::tuple<int, glm::vec2, TouchPhase>> events;
        std::vector<std::pair<int, TouchPhase>> expect;   // fingerId and phase, in order
    };
    using P = TouchPhase;
    // An ended or canceled touch is still listed in that frame and gone in the next. When 7 has
    // ended, pointer 4 gets its number 0 but is listed after touch 1, so the order is that of
    // arrival and not of the ids. For a tap inside one frame the end is put off to the next frame,
    // so that a reader sees Began first and then Ended.
    const Step steps[] = {
        {{{7, {10, 10}, P::Began}}, {{0, P::Began}}},
        {{}, {{0, P::Stationary}}},
        {{{7, {20, 15}, P::Moved}, {9, {300, 300}, P::Began}}, {{0, P::Moved}, {1, P::Began}}},
        {{{7, {20, 15}, P::Stationary}}, {{0, P::Stationary}, {1, P::Stationary}}},
        {{{7, {25, 15}, P::Ended}}, {{0, P::Ended}, {1, P::Stationary}}},
        {{{4, {50, 50}, P::Began}}, {{1, P::Stationary}, {0, P::Began}}},   // the freed id is reused
        {{{9, {300, 300}, P::Canceled}, {4, {50, 50}, P::Ended}}, {{1, P::Canceled}, {0, P::Ended}}},
        {{}, {}},
        {{{5, {1, 1}, P::Began}, {5, {2, 2}, P::Ended}}, {{0, P::Began}}},   // a tap inside one frame
        {{}, {{0, P::Ended}}},                                                // ends in the next
        {{}, {}},
    };
    int i = 0;
    for (const Step& s : steps) {
        Frame();
        for (auto& [id, pos, phase] : s.events) Input::InjectPointer(id, pos, phase);
        // Stops the test on a wrong count, since the loop below asks for touches by index.
        ASSERT_EQ(Input::touchCount(), static_cast<int>(s.expect.size())) << "step " << i;
        for (size_t t = 0; t < s.expect.size(); ++t) {
            EXPECT_EQ(Input::GetTouch(static_cast<int>(t)).fingerId, s.expect[t].first) << "step " << i;
            EXPECT_EQ(Input::GetTouch(static_cast<int>(t)).phase, s.expect[t].second) << "step " << i;
        }
        ++i;
    }
}

TEST_F(InputTest, MovesAddUpWithinAFrame) {
    // Falls in the frame SetUp began, so in the next one the pointer already rests at (10, 10) and
    // only the moves count. They add (5, 0) and (0, 20), giving (5, 20).
    Input::InjectPointer(1, {10, 10}, TouchPhase::Began);
    Frame();
    Input::InjectPointer(1, {15, 10}, TouchPhase::Moved);
    Input::InjectPointer(1, {15, 30}, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, glm::vec2(5, 20));
    EXPECT_EQ(Input::GetTouch(0).position, glm::vec2(15, 30));
    Frame();
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, glm::vec2(0, 0));
}

// Builds a keyboard event with the fields set that these tests need: type, scancode and repeat
// flag. The rest is zero.
static SDL_Event Key(SDL_Scancode sc, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat;
    return e;
}

TEST_F(InputTest, SdlEventsKeysMouseFingersAndFocus) {
    // A, and further down the mouse button and the finger, are deliberately never released: the
    // loss of focus at the end needs all three still held.
    Input::HandleEvent(Key(SDL_SCANCODE_A, true));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::A));
    Frame();
    Input::HandleEvent(Key(SDL_SCANCODE_A, true, true));   // key repeat is not a press
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::A));

    // The left mouse button is a touch; window y runs down, screen y up.
    SDL_Event m{};
    m.type = SDL_MOUSEBUTTONDOWN;
    m.button.button = SDL_BUTTON_LEFT;
    m.button.x = 100;
    m.button.y = 50;
    Input::HandleEvent(m);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).position, glm::vec2(100, 550));
    EXPECT_EQ(Input::mousePosition(), glm::vec2(100, 550));

    // Mouse events that SDL makes up from fingers are not a second pointer.
    SDL_Event fake = m;
    // Uses the right button because the left is already held by the real mouse. If this event were
    // taken, button 1 would show it, whereas a second left press could go unnoticed.
    fake.button.which = SDL_TOUCH_MOUSEID;
    fake.button.button = SDL_BUTTON_RIGHT;
    Input::HandleEvent(fake);
    EXPECT_FALSE(Input::GetMouseButton(1));

    // SDL gives finger positions as fractions of the window with y running down, so (0.5, 0.25)
    // becomes x 0.5 * 800 = 400 and y (1 - 0.25) * 600 = 450. The touch is listed after the
    // mouse's and gets number 1, not SDL's 77.
    SDL_Event f{};
    f.type = SDL_FINGERDOWN;
    f.tfinger.touchId = 3;
    f.tfinger.fingerId = 77;
    f.tfinger.x = 0.5f;
    f.tfinger.y = 0.25f;
    Input::HandleEvent(f);
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
    EXPECT_EQ(Input::GetTouch(1).position, glm::vec2(400, 450));
    // Lets the frame of the finger's Began pass, so that the motion can be seen as Moved.
    Frame();
    f.type = SDL_FINGERMOTION;
    f.tfinger.x = 0.6f;
    Input::HandleEvent(f);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Moved);

    // Losing focus lets go of everything: the releases would never arrive.
    SDL_Event w{};
    w.type = SDL_WINDOWEVENT;
    w.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // The key reports a normal release, but the touches become Canceled and not Ended, so a reader
    // can tell an interrupted touch from a finished one. They stay listed until the next frame.
    Input::HandleEvent(w);
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::A));
    EXPECT_FALSE(Input::GetKey(KeyCode::A));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Canceled);
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, NamedAxesAndTilt) {
    EXPECT_EQ(Input::GetAxis("LeftStickX"), 0.f);
    Input::SetAxis("LeftStickX", 2.f);
    EXPECT_EQ(Input::GetAxis("LeftStickX"), 1.f);   // clamped
    // Sent while the axis stands at 1, so that keeping the old value can be told from falling back
    // to 0.
    Input::SetAxis("LeftStickX", std::nanf(""));
    EXPECT_EQ(Input::GetAxis("LeftStickX"), 1.f);   // NaN ignored
    Input::ClearAxis("LeftStickX");

    Input::SetAxis("AccelerationX", -0.4f);   // a sensor (or the driver) tilts the device
    // The set x is taken as it is: z stays at -1, and the vector is not scaled back to length one.
    EXPECT_FLOAT_EQ(Input::acceleration().x, -0.4f);
    EXPECT_FLOAT_EQ(Input::acceleration().z, -1.f);
    Input::ClearAxis("AccelerationX");

    // Keys lean the device over a quarter of a second and back.
    Input::InjectKey(KeyCode::D, true);
    // The press alone does not tilt anything; the lean grows only with the time given to
    // BeginFrame.
    EXPECT_FLOAT_EQ(Input::acceleration().x, 0.f);
    // A full lean in 0.25 s is 4 per second, or 0.4 for each 0.1 s frame: 0.4, 0.8, then 1.2 held
    // at 1. Letting go runs back at the same rate, hence 1 - 0.4 = 0.6 below.
    const float expect[] = {0.4f, 0.8f, 1.f, 1.f};
    for (float e : expect) {
        Input::BeginFrame(0.1f);
        EXPECT_NEAR(Input::acceleration().x, e, 1e-5);
    }
    Input::InjectKey(KeyCode::D, false);
    Input::BeginFrame(0.1f);
    EXPECT_NEAR(Input::acceleration().x, 0.6f, 1e-5);
}


// A controller plugged in during play drives at once, and pulled out mid-press leaves nothing held
// or connected behind it; plugged in again it works again. SDL's virtual controller stands in for
// the hardware.
TEST_F(InputTest, ControllerPluggedInAndOutDuringPlay) {
    // The virtual controller needs SDL itself running, unlike the events built by hand in the
    // other tests.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Lets SDL take in the state of its controllers, then hands each queued event to Input. What
    // is done to the virtual device reaches Input only through this, so it follows each change.
    auto pump = [] {
        SDL_GameControllerUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e)) Input::HandleEvent(e);
    };
    // The second round fails if the first left behind a connection or a held button.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first plug" : "plugged in again");
        // Six axes, fifteen buttons and no hats. The result is a device index, negative on
        // failure.
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        pump();
        ASSERT_TRUE(Input::gamepadConnected());
        // SDL finds a joystick by instance id only if it is open, so this relies on Input having
        // opened the controller during the pump above.
        SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
        ASSERT_NE(stick, nullptr);
        Frame();
        SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
        pump();
        EXPECT_TRUE(Input::GetButtonDown(GamepadButton::A));
        // Makes A a button held from an earlier frame, not one just pressed, when the device goes
        // away. No release is ever sent for it.
        Frame();
        ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
        pump();
        EXPECT_FALSE(Input::gamepadConnected());
        EXPECT_FALSE(Input::GetButton(GamepadButton::A)) << "a button held when the cable came out is let go";
        Frame();
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
}
