#pragma once
// The verbs of the headless driver's scripts. The app layer owns the script runner; any module
// can add verbs (the UI adds "tap", rendering adds "screenshot", ...). A later registration of a
// name replaces an earlier one, so a module can refine a basic verb.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace km {

struct VerbResult {
    bool ok = true;
    std::string message;   // on failure: what was expected and the value seen
    static VerbResult Ok() { return {}; }
    static VerbResult Fail(std::string m) { return {false, std::move(m)}; }
};

using VerbHandler = std::function<VerbResult(const std::vector<std::string>& args)>;
// Checks a step's words without running it: empty when they make sense, else the reason. The
// runner checks every step of a script before the first one runs, and each step again as it runs.
using VerbCheck = std::function<std::string(const std::vector<std::string>& args)>;

class ScriptVerbs {
public:
    static void Register(std::string name, std::string usage, VerbHandler handler, VerbCheck check = {});
    static const VerbHandler* Find(std::string_view name);
    static const VerbCheck* FindCheck(std::string_view name);   // null when the verb has none
    static std::vector<std::pair<std::string, std::string>> List();   // name, usage
    // A verb that only looks (it changes nothing) can also stand as a condition of
    // "wait SECONDS until VERB ...", run again each frame until it passes.
    static void MarkAssertion(std::string name);
    static bool IsAssertion(std::string_view name);

    // Simulated seconds per frame for every verb that advances time ("step" sets it).
    static inline double frameStep = 1.0 / 60;
    // The longest stretch of simulated time one step may ask for (s), and the most frames: a
    // script that asks for more is refused, not run for ever.
    static constexpr double kMaxSeconds = 86400;
    static constexpr int kMaxFrames = 10'000'000;
    static constexpr double kMaxTimeScale = 100;

    // Hooks that richer modules fill in; the basic driver falls back to messages.
    static inline std::function<bool(std::string_view path, std::string& out)> readText;
};

}  // namespace km
