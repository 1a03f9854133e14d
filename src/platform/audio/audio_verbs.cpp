// The headless driver's audio verb.
#include <cstdlib>

#include "platform/audio/audio_system.hpp"
#include "platform/core/script_verbs.hpp"

namespace km {
namespace {

bool Register() {
    ScriptVerbs::Register("mixer", "mixer PARAMETER DECIBELS", [](const std::vector<std::string>& a) {
        if (a.size() != 2) return VerbResult::Fail("usage: mixer PARAMETER DECIBELS");
        char* end = nullptr;
        float db = std::strtof(a[1].c_str(), &end);
        // The number must fill the whole word: `-6` passes, `-6dB` is refused.
        if (a[1].empty() || !end || *end) return VerbResult::Fail("not a number: " + a[1]);
        if (!AudioSystem::mixer().SetFloat(a[0], db)) return VerbResult::Fail("no mixer parameter " + a[0]);
        return VerbResult::Ok();
    });
    return true;
}

// Initialising this constant is what runs Register and adds the verb; the value itself only gives
// the call a place at namespace scope.
[[maybe_unused]] const bool registered = Register();

}  // namespace
}  // namespace km
