// Driver verbs of the layout check (engine/ui/layout_check.hpp).
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/screen.hpp"
#include "engine/core/script_verbs.hpp"
#include "engine/ui/layout_check.hpp"

namespace km {
namespace {

// Shared by both forms of the verb, so "check" and "report" look at the screen with the same
// options.
std::vector<LayoutIssue> Check() {
    LayoutCheckOptions o;
    o.backgroundWithoutText = &LayoutCheck::RenderWithoutText;
    return LayoutCheck::Run(o);
}

// The lambda runs once, when this constant is initialised; the registration is what matters, and
// the value true only gives it something to return.
const bool registered = [] {
    // layout check: fails with every issue of the screen as it is now.
    // layout report FILE: writes them as JSON ({"width", "height", "issues": [...]}) and passes.
    ScriptVerbs::Register(
        "layout", "layout check | layout report FILE",
        [](const std::vector<std::string>& a) {
            // The empty list is ruled out before a[0] is read, and "report" must come with exactly
            // two words, so a[1] exists wherever it is used below.
            if (a.empty() || (a[0] == "check" && a.size() != 1) || (a[0] == "report" && a.size() != 2) ||
                (a[0] != "check" && a[0] != "report"))
                return VerbResult::Fail("usage: layout check | layout report FILE");
            std::vector<LayoutIssue> issues = Check();
            if (a[0] == "report") {
                nlohmann::json doc = {{"width", Screen::width()}, {"height", Screen::height()}, {"issues", nlohmann::json::array()}};
                for (const auto& i : issues)
                    doc["issues"].push_back({{"rule", i.rule}, {"path", i.path}, {"text", i.text}, {"other", i.other},
                                             {"otherText", i.otherText}, {"detail", i.detail}});
                // A failed open needs no test of its own: it leaves the stream in a failed state,
                // the write then does nothing, and the test after it reports the error.
                std::ofstream f(a[1]);
                f << doc.dump(1) << "\n";
                if (!f) return VerbResult::Fail("could not write " + a[1]);
                return VerbResult::Ok();
            }
            if (issues.empty()) return VerbResult::Ok();
            // One issue reads "1 layout issue:", three read "3 layout issues:", each followed by
            // an indented line per issue.
            std::string m = std::to_string(issues.size()) + " layout issue" + (issues.size() == 1 ? "" : "s") + ":";
            for (const auto& i : issues) m += "\n  " + i.Describe();
            return VerbResult::Fail(m);
        },
        [](const std::vector<std::string>& a) -> std::string {
            // This second function looks only at the shape of the arguments, and tells apart the
            // same forms as the one above without running the check or writing a file.
            if (a.size() == 1 && a[0] == "check") return "";
            if (a.size() == 2 && a[0] == "report") return "";
            return "usage: layout check | layout report FILE";
        });
    return true;
}();

}  // namespace
}  // namespace km
