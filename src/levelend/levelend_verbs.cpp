// The headless driver's verb for the end screens: `levelend remote KEY VALUE` gives a remote
// configuration value to the screens' readers for the rest of the run, as a fetch would, so a
// script can show what the values steer.
#include <map>
#include <string>
#include <vector>

#include "levelend/level_end_links.hpp"
#include "platform/core/script_verbs.hpp"

namespace {
km::VerbResult Verb(const std::vector<std::string>& a) {
    if (a.size() == 3 && a[0] == "remote") {
        levelend::RemoteOverrides()[a[1]] = a[2];
        return km::VerbResult::Ok();
    }
    return km::VerbResult::Fail("levelend remote KEY VALUE");
}

[[maybe_unused]] const bool registered = [] {
    km::ScriptVerbs::Register("levelend", "levelend remote KEY VALUE", Verb);
    return true;
}();
}  // namespace
