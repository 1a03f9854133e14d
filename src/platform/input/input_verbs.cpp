// Input's place in the frame loop, and the headless driver's input verbs.
#include <cstdlib>

#include "platform/core/engine.hpp"
#include "platform/core/script_verbs.hpp"
#include "platform/core/time.hpp"
#include "platform/input/input.hpp"

namespace km {
namespace {

// Ends every engine frame, windowed or headless, so "this frame" means the frame just run and
// hosts only feed events. Runs after everything else in the frame.
class InputFrameEnd : public EngineSystem {
public:
    void OnRender() override { Input::BeginFrame(Time::unscaledDeltaTime()); }
    int order() const override { return 1000; }
};

// Must be defined above registered: objects in one file are initialised in order, and Register
// hands out this one's address.
InputFrameEnd frameEnd;

// Accepts only text that strtof consumes whole, so "1.5x" fails. The empty string needs its own
// test, because there end already points at the terminator. out is written even when the result is
// false.
bool ParseFloat(const std::string& s, float& out) {
    char* end = nullptr;
    out = std::strtof(s.c_str(), &end);
    return end && *end == '\0' && !s.empty();
}

VerbResult Usage(const char* u) { return VerbResult::Fail(std::string("usage: ") + u); }

// Each verb checks its argument count before indexing, and reports bad input as a failed result
// before anything reaches Input.
bool Register() {
    Engine::AddSystem(&frameEnd);
    ScriptVerbs::Register("key", "key NAME down|up", [](const std::vector<std::string>& a) {
        if (a.size() != 2 || (a[1] != "down" && a[1] != "up")) return Usage("key NAME down|up");
        auto k = KeyCodeFromName(a[0]);
        if (!k) return VerbResult::Fail("no key " + a[0]);
        Input::InjectKey(*k, a[1] == "down");
        return VerbResult::Ok();
    });
    ScriptVerbs::Register("button", "button NAME down|up", [](const std::vector<std::string>& a) {
        if (a.size() != 2 || (a[1] != "down" && a[1] != "up")) return Usage("button NAME down|up");
        auto b = GamepadButtonFromName(a[0]);
        if (!b) return VerbResult::Fail("no controller button " + a[0]);
        Input::InjectButton(*b, a[1] == "down");
        return VerbResult::Ok();
    });
    ScriptVerbs::Register("axis", "axis NAME VALUE|clear", [](const std::vector<std::string>& a) {
        if (a.size() != 2) return Usage("axis NAME VALUE|clear");
        // Tested before the number is parsed, since the word would otherwise be refused as not a
        // number.
        if (a[1] == "clear") {
            Input::ClearAxis(a[0]);
            return VerbResult::Ok();
        }
        float v;
        if (!ParseFloat(a[1], v)) return VerbResult::Fail("not a number: " + a[1]);
        Input::SetAxis(a[0], v);
        return VerbResult::Ok();
    });
    ScriptVerbs::Register("pointer", "pointer ID X Y began|moved|ended|canceled", [](const std::vector<std::string>& a) {
        const char* u = "pointer ID X Y began|moved|ended|canceled";
        float id, x, y;
        // The id is read as a float like the coordinates and later cut to a whole number, so 2.7
        // means pointer 2.
        if (a.size() != 4 || !ParseFloat(a[0], id) || !ParseFloat(a[1], x) || !ParseFloat(a[2], y)) return Usage(u);
        TouchPhase p;
        if (a[3] == "began") p = TouchPhase::Began;
        else if (a[3] == "moved") p = TouchPhase::Moved;
        else if (a[3] == "ended") p = TouchPhase::Ended;
        else if (a[3] == "canceled") p = TouchPhase::Canceled;
        else return Usage(u);
        Input::InjectPointer(static_cast<int>(id), {x, y}, p);
        return VerbResult::Ok();
    });
    return true;
}

// Register returns a value so that this initialiser can make the call during static
// initialisation, with no explicit call from elsewhere.
[[maybe_unused]] const bool registered = Register();

}  // namespace
}  // namespace km
