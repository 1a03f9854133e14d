/*
 * Feeds platform events and script steps into the same Input state, so a scripted run drives the
 * game through the input layer that real devices use. Installing it hooks up a per-frame input
 * rollover, SDL event forwarding, the screen size and the script verbs. Each verb checks its words
 * first and returns a failure before touching Input.
 */
#include "engine/app/input_bridge.hpp"

#include <SDL.h>
#include <cstdlib>

#include "engine/app/app.hpp"
#include "engine/app/driver.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/script_verbs.hpp"
#include "engine/input/input.hpp"

namespace km {
namespace {

class InputFrameSystem : public EngineSystem {
public:
    // Rolls input over at the end of a frame, so whatever a verb injects between ticks belongs to
    // the coming frame. Uses unscaled time, which keeps input timing independent of the game's
    // time scale.
    void OnFrameEnd() override { Input::BeginFrame(Time::unscaledDeltaTime()); }
    int order() const override { return -100; }
};

VerbResult Usage(const char* u) { return VerbResult::Fail(std::string("usage: ") + u); }

// Accepts the word only if strtof consumes all of it: "1.5" passes, "1.5s" and "" fail. "nan" and
// "inf" do parse, so callers that need a range must check it.
bool ParseFloat(const std::string& s, float& out) {
    char* end = nullptr;
    out = std::strtof(s.c_str(), &end);
    return !s.empty() && end && *end == 0;
}

void RegisterInputVerbs() {
    ScriptVerbs::Register("key", "key NAME down|up", [](const std::vector<std::string>& a) {
        if (a.size() != 2 || (a[1] != "down" && a[1] != "up")) return Usage("key NAME down|up");
        auto k = KeyCodeFromName(a[0]);
        if (!k) return VerbResult::Fail("unknown key " + a[0]);
        Input::InjectKey(*k, a[1] == "down");
        return VerbResult::Ok();
    });
    ScriptVerbs::Register("hold", "hold NAME SECONDS", [](const std::vector<std::string>& a) {
        float s;
        // Written as a negated range so that NaN, which fails every comparison, is rejected too.
        if (a.size() != 2 || !ParseFloat(a[1], s) || !(s >= 0 && s <= ScriptVerbs::kMaxSeconds))
            return Usage("hold NAME SECONDS (0 to 86400)");
        auto k = KeyCodeFromName(a[0]);
        // Key names win; a controller button is looked up only when no key matches.
        auto b = k ? std::nullopt : GamepadButtonFromName(a[0]);
        if (!k && !b) return VerbResult::Fail("unknown key or button " + a[0]);
        if (k) Input::InjectKey(*k, true);
        else Input::InjectButton(*b, true);
        Engine::RunSeconds(s, ScriptVerbs::frameStep);
        if (k) Input::InjectKey(*k, false);
        else Input::InjectButton(*b, false);
        // One extra frame lets the game see the release before the next step runs.
        Engine::Tick(ScriptVerbs::frameStep);
        return VerbResult::Ok();
    });
    ScriptVerbs::Register("button", "button NAME down|up", [](const std::vector<std::string>& a) {
        if (a.size() != 2 || (a[1] != "down" && a[1] != "up")) return Usage("button NAME down|up");
        auto b = GamepadButtonFromName(a[0]);
        if (!b) return VerbResult::Fail("unknown controller button " + a[0]);
        Input::InjectButton(*b, a[1] == "down");
        return VerbResult::Ok();
    });
    ScriptVerbs::Register("axis", "axis NAME VALUE|off", [](const std::vector<std::string>& a) {
        float v;
        if (a.size() != 2) return Usage("axis NAME VALUE|off");
        if (a[1] == "off") Input::ClearAxis(a[0]);
        else if (ParseFloat(a[1], v)) Input::SetAxis(a[0], v);
        else return Usage("axis NAME VALUE|off");
        return VerbResult::Ok();
    });
    ScriptVerbs::Register("pointer", "pointer ID X Y began|moved|ended", [](const std::vector<std::string>& a) {
        float id, x, y;
        if (a.size() != 4 || !ParseFloat(a[0], id) || !ParseFloat(a[1], x) || !ParseFloat(a[2], y) ||
            !(id >= 0 && id < 1000))
            return Usage("pointer ID X Y began|moved|ended");
        TouchPhase phase;
        if (a[3] == "began") phase = TouchPhase::Began;
        else if (a[3] == "moved") phase = TouchPhase::Moved;
        else if (a[3] == "ended") phase = TouchPhase::Ended;
        else if (a[3] == "canceled") phase = TouchPhase::Canceled;
        else return Usage("pointer ID X Y began|moved|ended|canceled");
        // The id was limited to 0 up to 1000 above, so the cast is well defined; it drops
        // fractions, making 2.7 pointer 2.
        Input::InjectPointer(static_cast<int>(id), {x, y}, phase);
        return VerbResult::Ok();
    });
}

}  // namespace

void InstallInputBridge() {
    // Static because the engine is handed its address.
    static InputFrameSystem system;
    Engine::AddSystem(&system);
    static bool once = false;
    // Later calls add only the system again; repeating the rest would deliver each SDL event to
    // Input twice.
    if (once) return;
    once = true;
    App::eventHandlers.push_back([](const SDL_Event& e) { Input::HandleEvent(e); });
    Input::SetScreenSize(Screen::width(), Screen::height());
    Screen::resized.Add([](int w, int h) { Input::SetScreenSize(w, h); });
    RegisterInputVerbs();
}

}  // namespace km
