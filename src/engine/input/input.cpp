/*
 * Turns SDL events and injected input into one state that the game polls during a frame. Each
 * frame must call BeginFrame first, which clears the last frame's edges and ages the touches, and
 * then pass on its events; edges set before that call would be lost. Keys and buttons record who
 * holds them, while the mouse's left button, fingers and injected pointers all feed one list of
 * touches. Every call that can change the state also moves a stamp, so readers can tell when a
 * cached result is stale.
 */
#include "engine/input/input.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input_actions.hpp"

namespace km {
namespace {

// Who holds a key or button down. A key is held while any holder holds it, so releasing the
// controller's B does not lift an Escape still held on the keyboard.
constexpr uint32_t kKeyboard = 1u << 0;
constexpr uint32_t kPadB = 1u << 1;
constexpr uint32_t kPadBack = 1u << 2;
constexpr uint32_t kInjectedPad = 1u << 31;   // controller buttons from InjectButton
constexpr int kMaxPads = 16;                   // controller slots use bits 0..15

// A key or button with one bit per holder. down and up stay set until BeginFrame clears them, so a
// press and release within one frame leaves both true with held at 0.
struct Edge {
    uint32_t held = 0;
    bool down = false, up = false;
    void Set(uint32_t who, bool on) {
        bool was = held != 0;
        // Only the first holder to arrive and the last to leave make an edge. With the keyboard
        // (1) and the pad's B (2) on Escape, held is 3; releasing B leaves 1 and sets no up.
        held = on ? held | who : held & ~who;
        bool is = held != 0;
        down = down || (!was && is);
        up = up || (was && !is);
    }
};

// Identifies what drives a touch. The kind keeps equal ids apart: the mouse is {0, 0, 0} and
// injected pointer 0 is {2, 0, 0}.
struct PointerSource {
    int kind;   // 0 mouse, 1 finger, 2 injected
    int64_t a, b;
    bool operator==(const PointerSource&) const = default;
};

// One touch from its start until the frame after its end was reported. It outlives its source's
// release, so the same source can start a second touch while the first is still listed.
struct TrackedTouch {
    PointerSource source;
    bool attached = true;     // still following its source; false once it went up
    Touch touch;
    bool pendingEnd = false;  // went up in the frame it began: Ended is reported next frame
    TouchPhase endPhase = TouchPhase::Ended;
};

struct Pad {
    SDL_GameController* controller = nullptr;
    int32_t instance = -1;
    // Lowest number free when the controller was opened. It picks the controller's holder bit, so
    // it must stay fixed while the pad is open.
    int slot = 0;
    std::array<float, static_cast<size_t>(GamepadAxis::Count)> axes{};
};

struct State {
    std::array<Edge, static_cast<size_t>(KeyCode::Count)> keys{};
    std::array<Edge, 3> mouse{};
    std::array<Edge, static_cast<size_t>(GamepadButton::Count)> buttons{};
    glm::vec2 mousePos{0.f};
    std::vector<TrackedTouch> touches;
    std::vector<Pad> pads;
    std::map<std::string, float, std::less<>> axes;   // injected values
    int width = 1280, height = 720;
    float pixelsPerPoint = 1;
    float tiltFromKeys = 0;   // the keys' lean, moving toward the keys' target
};

State& S() {
    static State s;
    return s;
}

Edge& KeyEdge(KeyCode k) { return S().keys[static_cast<size_t>(k)]; }

const std::array<KeyCode, SDL_NUM_SCANCODES>& ScancodeTable() {
    static const auto table = [] {
        // Scancodes the key list does not name keep the zero value.
        std::array<KeyCode, SDL_NUM_SCANCODES> t{};
#define KM_MAP(name, sdl) t[SDL_SCANCODE_##sdl] = KeyCode::name;
        KM_KEYS(KM_MAP)
#undef KM_MAP
        return t;
    }();
    return table;
}

std::optional<GamepadButton> FromSdl(int b) {
    switch (b) {
#define KM_MAP(name, sdl) \
    case SDL_CONTROLLER_BUTTON_##sdl: return GamepadButton::name;
        KM_GAMEPAD_BUTTONS(KM_MAP)
#undef KM_MAP
    }
    return std::nullopt;
}

std::optional<GamepadAxis> AxisFromSdl(int a) {
    switch (a) {
#define KM_MAP(name, sdl) \
    case SDL_CONTROLLER_AXIS_##sdl: return GamepadAxis::name;
        KM_GAMEPAD_AXES(KM_MAP)
#undef KM_MAP
    }
    return std::nullopt;
}

// The controller's B and Back are the device back key as well.
void PadButton(GamepadButton b, uint32_t who, bool down) {
    S().buttons[static_cast<size_t>(b)].Set(who, down);
    if (b == GamepadButton::B) KeyEdge(KeyCode::Escape).Set(kPadB, down);
    if (b == GamepadButton::Back) KeyEdge(KeyCode::Escape).Set(kPadBack, down);
}

// Rescales what lies beyond the zone so the output starts from 0 at its edge instead of jumping.
// With a zone of 0.2, an input of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5, and -0.6 gives -0.5.
float DeadZone(float v, float zone) {
    float m = std::abs(v);
    if (m <= zone) return 0;
    return std::copysign(std::min(1.f, (m - zone) / (1.f - zone)), v);
}

// Window points from the top left become pixels from the bottom left. At 2 pixels per point and a
// height of 1440, (100, 50) becomes (200, 1340).
glm::vec2 FromWindow(float x, float y) {
    auto& s = S();
    return {x * s.pixelsPerPoint, s.height - y * s.pixelsPerPoint};
}

// Ended touches still in the list keep their ids, so a new touch never shares one with a touch the
// game can still see. With 0 and 2 taken, the result is 1.
int LowestFreeFingerId() {
    for (int id = 0;; ++id) {
        bool used = false;
        for (auto& t : S().touches) used = used || t.touch.fingerId == id;
        if (!used) return id;
    }
}

// Skips detached touches, so late events cannot alter one that has ended. The pointer goes into
// the touches vector and is good only until that vector changes.
TrackedTouch* Live(const PointerSource& src) {
    for (auto& t : S().touches)
        if (t.attached && t.source == src) return &t;
    return nullptr;
}

void PointerMove(const PointerSource& src, glm::vec2 pos) {
    TrackedTouch* t = Live(src);
    if (!t || pos == t->touch.position) return;
    // Several moves in one frame add up; BeginFrame sets the sum back to zero.
    t->touch.deltaPosition += pos - t->touch.position;
    t->touch.position = pos;
    // Began must last its whole frame, or the game would miss the start of a touch that moved at
    // once.
    if (t->touch.phase != TouchPhase::Began) t->touch.phase = TouchPhase::Moved;
}

void PointerDown(const PointerSource& src, glm::vec2 pos) {
    // A second down without an up counts as a move, so a source never has two live touches.
    if (Live(src)) {
        PointerMove(src, pos);
        return;
    }
    TrackedTouch t{src};
    t.touch.fingerId = LowestFreeFingerId();
    t.touch.position = pos;
    t.touch.phase = TouchPhase::Began;
    S().touches.push_back(t);
}

// A touch that goes up in a later frame than it began shows its end at once and is dropped by the
// next BeginFrame. One that began in this frame takes a frame longer: Began in frame N, Ended or
// Canceled in N+1, gone in N+2.
void PointerUp(const PointerSource& src, glm::vec2 pos, bool canceled) {
    TrackedTouch* t = Live(src);
    if (!t) return;
    t->touch.deltaPosition += pos - t->touch.position;
    t->touch.position = pos;
    t->attached = false;
    TouchPhase end = canceled ? TouchPhase::Canceled : TouchPhase::Ended;
    // A tap inside one frame still shows its Began first.
    if (t->touch.phase == TouchPhase::Began) {
        t->pendingEnd = true;
        t->endPhase = end;
    } else {
        t->touch.phase = end;
    }
}

// Focus went elsewhere: nothing may stay held, as the releases will never arrive.
void ReleaseEverything() {
    auto& s = S();
    // ~0u clears every holder's bit, so one call lifts the key whoever held it, with the usual up
    // edge.
    for (auto& k : s.keys) k.Set(~0u, false);
    for (auto& m : s.mouse) m.Set(~0u, false);
    for (auto& b : s.buttons) b.Set(~0u, false);
    for (auto& t : s.touches)
        if (t.attached) PointerUp(t.source, t.touch.position, true);
}

Pad* FindPad(int32_t instance) {
    for (auto& p : S().pads)
        if (p.instance == instance) return &p;
    return nullptr;
}

void OpenPad(int deviceIndex) {
    auto& s = S();
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) {
        Log::Warning(std::string("input: cannot open game controller: ") + SDL_GetError());
        return;
    }
    int32_t instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    // Opening a device that is already open gives the same controller with one more reference, so
    // this close only drops the extra one.
    if (FindPad(instance)) {
        SDL_GameControllerClose(c);
        return;
    }
    // Takes the lowest slot no open pad uses. With all kMaxPads taken the controller is closed
    // again and ignored, as it would have no holder bit of its own.
    int slot = 0;
    while (slot < kMaxPads && std::any_of(s.pads.begin(), s.pads.end(), [&](const Pad& p) { return p.slot == slot; }))
        ++slot;
    if (slot == kMaxPads) {
        SDL_GameControllerClose(c);
        return;
    }
    s.pads.push_back({c, instance, slot, {}});
    const char* name = SDL_GameControllerName(c);
    Log::Info(std::string("input: game controller connected: ") + (name ? name : "unnamed"));
}

void ClosePad(int32_t instance) {
    auto& s = S();
    Pad* p = FindPad(instance);
    if (!p) return;
    // Buttons must be lifted before the pad is erased: later releases from an unknown instance are
    // dropped, and the freed slot's bit can pass to another controller.
    for (int b = 0; b < static_cast<int>(GamepadButton::Count); ++b)
        PadButton(static_cast<GamepadButton>(b), 1u << p->slot, false);
    SDL_GameControllerClose(p->controller);
    s.pads.erase(s.pads.begin() + (p - s.pads.data()));
}

// Moves on every mutating call, even one that ended up changing nothing, so equal stamps prove
// that the state stood still.
uint64_t g_stamp = 1;
void Changed() { ++g_stamp; }
// Moves the stamp as the enclosing function returns, after its changes and on early returns too.
struct ChangesOnExit {
    ~ChangesOnExit() { Changed(); }
};

}  // namespace

uint64_t Input::stateStamp() { return g_stamp; }

void Input::BeginFrame() { BeginFrame(Time::unscaledDeltaTime()); }

void Input::BeginFrame(float dt) {
    auto& s = S();
    ChangesOnExit changes;
    InputActions::BeginFrame();
    // The keys lean the device over kTiltSeconds, as a hand would.
    float target = InputActions::DigitalValue("Tilt");
    // The share of a full unit the lean may cover this frame: if kTiltSeconds were 0.5, a dt of
    // 0.1 would give 0.2. A negative dt moves nothing, and a kTiltSeconds of 0 allows a whole
    // unit.
    float step = kTiltSeconds > 0 ? std::max(0.f, dt) / kTiltSeconds : 1.f;
    // Within one step of the target the lean lands on it exactly, so it cannot swing back and
    // forth around it.
    if (std::abs(target - s.tiltFromKeys) <= step) s.tiltFromKeys = target;
    else s.tiltFromKeys += std::copysign(step, target - s.tiltFromKeys);

    for (auto& k : s.keys) k.down = k.up = false;
    for (auto& m : s.mouse) m.down = m.up = false;
    for (auto& b : s.buttons) b.down = b.up = false;
    auto& t = s.touches;
    // Touches whose end was shown last frame go first; the loop below would otherwise turn them
    // back to Stationary.
    t.erase(std::remove_if(t.begin(), t.end(), [](const TrackedTouch& x) {
                return !x.pendingEnd && (x.touch.phase == TouchPhase::Ended || x.touch.phase == TouchPhase::Canceled);
            }),
            t.end());
    for (auto& x : t) {
        x.touch.deltaPosition = {0, 0};
        if (x.pendingEnd) {
            x.touch.phase = x.endPhase;
            x.pendingEnd = false;
        } else {
            x.touch.phase = TouchPhase::Stationary;
        }
    }
}

// Closes the controllers before their handles are lost. Only the screen size and scale survive,
// and a controller is read again only after another device-added event.
void Input::Reset() {
    auto& s = S();
    for (auto& p : s.pads) SDL_GameControllerClose(p.controller);
    int w = s.width, h = s.height;
    float ppp = s.pixelsPerPoint;
    s = State{};
    s.width = w, s.height = h, s.pixelsPerPoint = ppp;
    Changed();
    InputActions::BeginFrame();
}

void Input::SetScreenSize(int width, int height, float pixelsPerPoint) {
    auto& s = S();
    ChangesOnExit changes;
    // At least one pixel each way; a scale that is zero, negative or NaN becomes 1.
    s.width = std::max(1, width);
    s.height = std::max(1, height);
    s.pixelsPerPoint = pixelsPerPoint > 0 ? pixelsPerPoint : 1.f;
}

void Input::HandleEvent(const SDL_Event& e) {
    auto& s = S();
    ChangesOnExit changes;
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // A repeat adds nothing to a held key, and would press again one that a focus loss has
        // just lifted.
        if (e.key.repeat) break;
        auto sc = e.key.keysym.scancode;
        if (sc < 0 || sc >= SDL_NUM_SCANCODES) break;
        KeyCode k = ScancodeTable()[sc];
        if (k != KeyCode::None) KeyEdge(k).Set(kKeyboard, e.type == SDL_KEYDOWN);
        break;
    }
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;   // the finger events carry it
        s.mousePos = FromWindow(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        // Without the left button down there is no live mouse touch, so hovering moves only
        // mousePos.
        PointerMove({0, 0, 0}, s.mousePos);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // SDL also reports fingers as a mouse; taking both would give two touches for one finger.
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
              : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
        if (b < 0) break;
        s.mousePos = FromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        s.mouse[b].Set(kKeyboard, down);
        // Only the left button acts as a finger; the others just set their own edges.
        if (b == 0) {
            if (down) PointerDown({0, 0, 0}, s.mousePos);
            else PointerUp({0, 0, 0}, s.mousePos, false);
        }
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        PointerSource src{1, e.tfinger.touchId, e.tfinger.fingerId};
        // SDL gives finger positions as 0 to 1 from the top left. On a 1280 by 720 screen, (0.25,
        // 0.25) becomes (320, 540).
        glm::vec2 pos{e.tfinger.x * s.width, (1.f - e.tfinger.y) * s.height};
        if (e.type == SDL_FINGERDOWN) PointerDown(src, pos);
        else if (e.type == SDL_FINGERMOTION) PointerMove(src, pos);
        else PointerUp(src, pos, false);
        break;
    }
    // For an added device, which is a device index; for a removed one it is the instance id, which
    // is why the two calls take different numbers.
    case SDL_CONTROLLERDEVICEADDED: OpenPad(e.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: ClosePad(e.cdevice.which); break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        Pad* p = FindPad(e.cbutton.which);
        auto b = FromSdl(e.cbutton.button);
        if (p && b) PadButton(*b, 1u << p->slot, e.type == SDL_CONTROLLERBUTTONDOWN);
        break;
    }
    case SDL_CONTROLLERAXISMOTION: {
        Pad* p = FindPad(e.caxis.which);
        auto a = AxisFromSdl(e.caxis.axis);
        if (!p || !a) break;
        // The raw value reaches -32768, which gives slightly less than -1; the clamp below takes
        // care of that.
        float v = e.caxis.value / 32767.f;
        bool trigger = *a == GamepadAxis::LeftTrigger || *a == GamepadAxis::RightTrigger;
        if (*a == GamepadAxis::LeftStickY || *a == GamepadAxis::RightStickY) v = -v;   // up is positive
        p->axes[static_cast<size_t>(*a)] = DeadZone(std::clamp(v, -1.f, 1.f), trigger ? kTriggerDeadZone : kStickDeadZone);
        break;
    }
    case SDL_WINDOWEVENT:
        // The releases are made up here because the real ones go to another window. Stick and
        // trigger values are left as they were.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseEverything();
        else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            SetScreenSize(static_cast<int>(e.window.data1 * s.pixelsPerPoint),
                          static_cast<int>(e.window.data2 * s.pixelsPerPoint), s.pixelsPerPoint);
        break;
    default: break;
    }
}

// The range test comes before KeyEdge, which indexes without one. After a quick tap GetKey can be
// false while GetKeyDown is still true, so code waiting for a press should ask for the edge.
bool Input::GetKey(KeyCode key) { return key != KeyCode::None && key < KeyCode::Count && KeyEdge(key).held != 0; }
bool Input::GetKeyDown(KeyCode key) { return key != KeyCode::None && key < KeyCode::Count && KeyEdge(key).down; }
bool Input::GetKeyUp(KeyCode key) { return key != KeyCode::None && key < KeyCode::Count && KeyEdge(key).up; }

glm::vec2 Input::mousePosition() { return S().mousePos; }
bool Input::GetMouseButton(int b) { return b >= 0 && b < 3 && S().mouse[b].held != 0; }
bool Input::GetMouseButtonDown(int b) { return b >= 0 && b < 3 && S().mouse[b].down; }
bool Input::GetMouseButtonUp(int b) { return b >= 0 && b < 3 && S().mouse[b].up; }

int Input::touchCount() { return static_cast<int>(S().touches.size()); }
// The index is a place in the list, oldest touch first, and shifts as touches are dropped;
// fingerId is what stays with a touch. An index out of range gives a default Touch.
Touch Input::GetTouch(int index) {
    auto& t = S().touches;
    return index >= 0 && index < static_cast<int>(t.size()) ? t[index].touch : Touch{};
}

// Counts opened controllers only; injected buttons do not make it true.
bool Input::gamepadConnected() { return !S().pads.empty(); }
bool Input::GetButton(GamepadButton b) { return b < GamepadButton::Count && S().buttons[static_cast<size_t>(b)].held != 0; }
bool Input::GetButtonDown(GamepadButton b) { return b < GamepadButton::Count && S().buttons[static_cast<size_t>(b)].down; }
bool Input::GetButtonUp(GamepadButton b) { return b < GamepadButton::Count && S().buttons[static_cast<size_t>(b)].up; }

// The pad pushed furthest wins, with its sign: -0.8 on one and 0.5 on another give -0.8. On a tie
// the pad opened first is used, and with no pads the result is 0.
float Input::GetGamepadAxis(GamepadAxis a) {
    if (a >= GamepadAxis::Count) return 0;
    float best = 0;
    for (auto& p : S().pads) {
        float v = p.axes[static_cast<size_t>(a)];
        if (std::abs(v) > std::abs(best)) best = v;
    }
    return best;
}

float Input::GetAxis(std::string_view name) { return GetAxis(name, GamepadAxisFromName(name)); }

float Input::GetAxis(std::string_view name, std::optional<GamepadAxis> pad) {
    auto& axes = S().axes;
    // An injected value hides the controller completely, even when it is 0, until ClearAxis or
    // Reset removes it.
    if (!axes.empty())
        if (auto it = axes.find(name); it != axes.end()) return it->second;
    return pad ? GetGamepadAxis(*pad) : 0.f;
}

glm::vec3 Input::acceleration() {
    float analog = InputActions::AnalogValue("Tilt");
    float keys = S().tiltFromKeys;
    // The stronger lean wins rather than the sum, and the keys win a tie: keys at 0.3 and analog
    // at -0.6 give -0.6.
    return {std::abs(keys) >= std::abs(analog) ? keys : analog, 0.f, -1.f};
}

void Input::InjectKey(KeyCode key, bool down) {
    ChangesOnExit changes;
    // Uses the keyboard's own holder bit, so an injected release also lifts a key held on the real
    // keyboard.
    if (key != KeyCode::None && key < KeyCode::Count) KeyEdge(key).Set(kKeyboard, down);
}

void Input::InjectButton(GamepadButton b, bool down) {
    ChangesOnExit changes;
    if (b < GamepadButton::Count) PadButton(b, kInjectedPad, down);
}

// A pointer must start with Began; other phases for an id with no live touch do nothing.
// Stationary with a new position still counts as a move.
void Input::InjectPointer(int id, glm::vec2 position, TouchPhase phase) {
    ChangesOnExit changes;
    PointerSource src{2, id, 0};
    switch (phase) {
    case TouchPhase::Began: PointerDown(src, position); break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary: PointerMove(src, position); break;
    case TouchPhase::Ended: PointerUp(src, position, false); break;
    case TouchPhase::Canceled: PointerUp(src, position, true); break;
    }
}

void Input::SetAxis(std::string_view name, float value) {
    ChangesOnExit changes;
    // NaN would pass through the clamp unchanged, so it is refused and the old value stays.
    // Infinities become 1 or -1.
    if (std::isnan(value) || name.empty()) return;
    auto& axes = S().axes;
    float v = std::clamp(value, -1.f, 1.f);
    if (auto it = axes.find(name); it != axes.end()) it->second = v;
    else axes.emplace(std::string(name), v);
}

void Input::ClearAxis(std::string_view name) {
    ChangesOnExit changes;
    auto& axes = S().axes;
    if (auto it = axes.find(name); it != axes.end()) axes.erase(it);
}

}  // namespace km
