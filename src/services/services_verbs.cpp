// The headless driver's look at what the services of this machine recorded: the analytics lines
// and the attribution sends in the data folder.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/script_verbs.hpp"
#include "services/analytics_recorder.hpp"
#include "engine/input/clipboard.hpp"
#include "services/game_services_helper.hpp"
#include "services/skadnetwork_items.hpp"

namespace {

// Reads the recorder's file afresh on each call. Blank, broken or non-object lines are skipped,
// and a file that can't be opened gives an empty list, so "analytics none" succeeds in that case
// too.
std::vector<nlohmann::json> Lines() {
    std::vector<nlohmann::json> out;
    std::ifstream in(AnalyticsRecorder::file());
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object()) out.push_back(std::move(j));
    }
    return out;
}

// An event line with that name whose parameters include every "name=value" asked for.
bool Matches(const nlohmann::json& line, const std::string& name, const std::vector<std::string>& pairs) {
    if (line.value("name", std::string()) != name) return false;
    for (const auto& pair : pairs) {
        auto eq = pair.find('=');
        // Without '=' eq is npos, so key takes the whole text and only the parameter's presence is
        // asked. "level=3" splits into "level" and "3"; only the first '=' splits, so a value may
        // contain more of them.
        std::string key = pair.substr(0, eq), value = eq == std::string::npos ? "" : pair.substr(eq + 1);
        bool found = false;
        for (const auto& p : line.value("params", nlohmann::json::array())) {
            auto v = p.value("value", nlohmann::json());
            // Text is compared without its JSON quotes and other values in their dumped form, so
            // "count=5" matches both the number 5 and the text "5".
            std::string text = v.is_string() ? v.get<std::string>() : v.dump();
            // One fitting entry is enough, even if the same name also appears with another value.
            if (p.value("name", std::string()) == key && (eq == std::string::npos || text == value)) found = true;
        }
        if (!found) return false;
    }
    return true;
}

bool Register() {
    // The advertising networks' list copied by its editing aid, and a look at the clipboard.
    km::ScriptVerbs::Register("skadnetwork", "skadnetwork copy", [](const std::vector<std::string>& a) {
        // The verb's own name isn't part of the arguments: a[0] is the first word after it.
        if (a.size() != 1 || a[0] != "copy") return km::VerbResult::Fail("usage: skadnetwork copy");
        auto list = SKAdNetworkItemsCollection::Load();
        if (!list) return km::VerbResult::Fail("skadnetwork: the list cannot be read");
        // The result isn't looked at: the verb reports only whether the list could be loaded, so
        // it also succeeds where the desktop's clipboard doesn't take the text.
        list->CopyJSONToClipBoard();
        return km::VerbResult::Ok();
    });
    km::ScriptVerbs::Register("clipboard", "clipboard contains TEXT", [](const std::vector<std::string>& a) {
        if (a.size() != 2 || a[0] != "contains") return km::VerbResult::Fail("usage: clipboard contains TEXT");
        const std::string text = km::Clipboard::GetText();
        // The search is for a plain, case-sensitive substring. A failure shows at most the first
        // 80 bytes of what the clipboard holds, to keep the message short.
        return text.find(a[1]) != std::string::npos ? km::VerbResult::Ok()
                                                    : km::VerbResult::Fail("clipboard: \"" + text.substr(0, 80) + "\"");
    });
    km::ScriptVerbs::Register("gameservices", "gameservices signedin yes|no", [](const std::vector<std::string>& a) {
        if (a.size() != 2 || a[0] != "signedin" || (a[1] != "yes" && a[1] != "no"))
            return km::VerbResult::Fail("usage: gameservices signedin yes|no");
        const bool want = a[1] == "yes";
        if (GameServices::signedIn() == want) return km::VerbResult::Ok();
        // Reached only when the state differs from the wanted one, so wanting "yes" means the
        // player is not signed in, and the message says so.
        return km::VerbResult::Fail(std::string("gameservices: the player is ") + (want ? "not " : "") + "signed in");
    });
    km::ScriptVerbs::Register(
        "analytics", "analytics none | analytics held N | analytics count NAME OP N [PARAM=VALUE ...] | analytics print",
        [](const std::vector<std::string>& a) {
            if (a.empty()) return km::VerbResult::Fail("usage: analytics none|held|count|print");
            // The file is read before the subcommand is chosen, so each verb call sees the records
            // written up to that moment.
            auto lines = Lines();
            if (a[0] == "print") {
                for (const auto& l : lines) std::printf("analytics: %s\n", l.dump().c_str());
                return km::VerbResult::Ok();
            }
            if (a[0] == "none")
                return lines.empty() ? km::VerbResult::Ok()
                                     : km::VerbResult::Fail(std::to_string(lines.size()) + " lines are recorded");
            if (a[0] == "held" && a.size() == 2) {
                size_t n = AnalyticsRecorder::held();
                // Compared as text, so N must be written plainly: "3" fits three held events, "03"
                // doesn't.
                return std::to_string(n) == a[1] ? km::VerbResult::Ok()
                                                 : km::VerbResult::Fail("held: " + std::to_string(n));
            }
            if (a[0] == "count" && a.size() >= 4) {
                // The first four words are count, NAME, OP and N, so the parameter filters start
                // at index 4. With none given, the name alone decides.
                std::vector<std::string> pairs(a.begin() + 4, a.end());
                int n = 0;
                // Matches returns a bool, which adds 1 for each fitting line and 0 otherwise.
                for (const auto& l : lines) n += Matches(l, a[1], pairs);
                int want = 0;
                auto [end, ec] = std::from_chars(a[3].data(), a[3].data() + a[3].size(), want);
                // The whole word has to be a number: "3x" stops at the x and is refused, and an
                // empty word fails with an error code.
                if (ec != std::errc() || end != a[3].data() + a[3].size()) return km::VerbResult::Fail("not a count: " + a[3]);
                const std::string& op = a[2];
                // An operator other than these four gives false, so it ends in the same failure
                // message as a comparison that doesn't hold.
                bool ok = op == "==" ? n == want : op == ">=" ? n >= want : op == "<=" ? n <= want : op == ">" ? n > want : false;
                return ok ? km::VerbResult::Ok() : km::VerbResult::Fail(a[1] + ": " + std::to_string(n) + " recorded");
            }
            return km::VerbResult::Fail("usage: analytics none|held N|count NAME OP N [PARAM=VALUE ...]|print");
        });
    return true;
}

// Initialising this constant is what runs Register, at static initialisation and with no explicit
// call. Everything in this unit has internal linkage, so its object file must be linked in for the
// verbs to exist.
[[maybe_unused]] const bool registered = Register();

}  // namespace
