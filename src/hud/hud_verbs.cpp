// Script verbs for the interface's tests: the window's focus, the mixer level a slider set, and
// the language of the texts.
#include <cmath>
#include <cstdlib>

#include "engine/audio/audio_system.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/script_verbs.hpp"
#include "engine/ui/localization.hpp"

namespace {
using km::VerbResult;

// The verbs are registered while this constant is initialised, before any script can use them by
// name. Its value is not read, hence maybe_unused.
[[maybe_unused]] const bool kRegistered = [] {
    km::ScriptVerbs::Register("focus", "focus lost|gained", [](const std::vector<std::string>& a) {
        if (a.size() != 1 || (a[0] != "lost" && a[0] != "gained")) return VerbResult::Fail("focus lost|gained");
        km::Engine::SendApplicationFocus(a[0] == "gained");
        return VerbResult::Ok();
    });
    km::ScriptVerbs::Register("mixerlevel", "mixerlevel PARAMETER DECIBELS [TOLERANCE]", [](const std::vector<std::string>& a) {
        if (a.size() != 2 && a.size() != 3) return VerbResult::Fail("mixerlevel PARAMETER DECIBELS [TOLERANCE]");
        float db = 0;
        if (!km::AudioSystem::mixer().GetFloat(a[0], db)) return VerbResult::Fail("no mixer parameter " + a[0]);
        const double want = std::atof(a[1].c_str());
        // The tolerance defaults to 0.01 dB and a difference equal to it passes. Against -6, a
        // level of -5.995 is accepted and -5.98 fails. atof turns text that is no number into 0,
        // so such an argument is compared as 0 dB.
        const double tol = a.size() == 3 ? std::atof(a[2].c_str()) : 0.01;
        if (std::fabs(db - want) > tol)
            return VerbResult::Fail("mixer " + a[0] + " is " + std::to_string(db) + " dB, expected " + a[1]);
        return VerbResult::Ok();
    });
    km::ScriptVerbs::Register("language", "language NAME", [](const std::vector<std::string>& a) {
        if (a.size() != 1) return VerbResult::Fail("language NAME");
        // A name SetLanguage refuses fails the step, so a script doesn't go on to check texts in
        // the wrong language.
        if (!km::Localization::SetLanguage(a[0])) return VerbResult::Fail("no language " + a[0]);
        return VerbResult::Ok();
    });
    return true;
}();
}  // namespace
