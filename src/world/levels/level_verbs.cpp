// The driver verb that describes the chapters' levels as data, for the level run's report and
// for scripts: one JSON object a level with what it asks of the driver.
//   levels summary [FILE]     every level of every chapter (to FILE, or standard output)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/script_verbs.hpp"
#include "engine/ui/localization.hpp"
#include "world/levels/guide_text.hpp"
#include "world/levels/level_description.hpp"

namespace world {

namespace {

// These names become the keys of the summary's zones object, so changing one changes the report
// that scripts read.
const char* ZoneName(ZoneKind k) {
    switch (k) {
    case ZoneKind::SpeedLimit: return "speedLimit";
    case ZoneKind::Stop: return "stop";
    case ZoneKind::Yield: return "yield";
    case ZoneKind::OneWay: return "oneWay";
    case ZoneKind::WrongSide: return "wrongSide";
    case ZoneKind::NoUTurn: return "noUTurn";
    case ZoneKind::Restricted: return "restricted";
    case ZoneKind::Crossroads: return "crossroads";
    case ZoneKind::Signal: return "signal";
    case ZoneKind::MinSpeed: return "minSpeed";
    case ZoneKind::DoubleLine: return "doubleLine";
    case ZoneKind::NoEntry: return "noEntry";
    }
    // A kind outside the cases ends up here, and such zones are then counted together under "?".
    return "?";
}

// Whatever is neither Reverse nor End reads as "forward", so a new SpotKind needs its own test
// here.
const char* SpotName(SpotKind k) { return k == SpotKind::Reverse ? "reverse" : k == SpotKind::End ? "end" : "forward"; }

nlohmann::json Summary(const ChapterDescription& c, const LevelDescription& d) {
    nlohmann::json zones = nlohmann::json::object();
    // value() gives 0 for a kind not met before, so two Stop zones and one Yield become stop 2 and
    // yield 1, and absent kinds have no key.
    for (const LevelZone& z : d.zones) zones[ZoneName(z.kind)] = zones.value(ZoneName(z.kind), 0) + 1;
    nlohmann::json spots = nlohmann::json::array();
    for (const LevelSpot& s : d.spots) spots.push_back(SpotName(s.kind));
    std::string text = d.text;
    // A level without text of its own falls back on its guide, in the default language. Otherwise
    // the text is tried as a localization key and stays as written when there is no such key.
    if (text.empty() && !d.guide.empty()) text = GuideText(d.guide, km::Localization::kDefaultLanguage);
    else if (km::Localization::HasKey(text)) text = km::Localization::Get(text);
    return {{"chapter", c.chapter},
            {"level", d.level},
            {"base", d.base},
            {"length", RouteLength(d)},
            {"junctions", d.junctions},
            {"turns", d.turns},
            {"zones", zones},
            {"spots", spots},
            {"parkedCars", d.parkedCars.size()},
            {"aiCars", d.aiCars.size()},
            {"pedestrians", d.pedestrians.size()},
            {"cattle", d.cattle.size()},
            {"crossers", d.crossers.size()},
            {"barricades", d.barricades.size()},
            {"splineCars", d.splineCars.size()},
            {"strollers", d.strollers.size()},
            {"joggers", d.joggers.size()},
            // The road-sign chapter's last levels are played with the city's traffic scene.
            {"traffic", d.traffic || (c.chapter == "RoadSigns" && d.level >= 15)},
            {"timeLimit", d.timeLimit},
            {"timeTrial", d.timeTrial.size()},
            {"rain", d.rain},
            {"layout", LayoutKey(d)},
            {"text", text}};
}

// Two callbacks go with the verb: the first runs it, the second only judges the arguments and
// answers with an empty string when they fit.
bool Register() {
    km::ScriptVerbs::Register("levels", "levels summary [FILE]", [](const std::vector<std::string>& a) {
        // The emptiness test has to come first, because a[0] does not exist without arguments.
        if (a.empty() || a[0] != "summary" || a.size() > 2) return km::VerbResult::Fail("usage: levels summary [FILE]");
        nlohmann::json all = nlohmann::json::array();
        for (const LevelChapter& lc : LevelChapters()) {
            const ChapterDescription* c = ChapterFor(lc.chapter);
            if (!c) return km::VerbResult::Fail("levels: the " + lc.chapter + " description cannot be read");
            for (int n = 1; n <= c->count; ++n) {
                const LevelDescription* d = c->Find(n);
                // Levels count from 1, and a gap in the numbering fails the whole verb. Output
                // starts after the loops, so a failure here leaves an existing file untouched.
                if (!d) return km::VerbResult::Fail("levels: " + lc.chapter + " level " + std::to_string(n) + " has no layout");
                all.push_back(Summary(*c, *d));
            }
        }
        // The file is indented by one space a level of nesting, while standard output gets the
        // whole array on one line.
        if (a.size() == 2) {
            std::ofstream f(a[1]);
            // A stream that did not open also fails the insertion, so this one test covers a bad
            // path too.
            if (!(f << all.dump(1) << "\n")) return km::VerbResult::Fail("levels: cannot write " + a[1]);
        } else {
            std::cout << all.dump() << std::endl;
        }
        return km::VerbResult::Ok();
    }, [](const std::vector<std::string>& a) -> std::string {
        // Accepts the same arguments as the check in the first callback; change both together.
        return !a.empty() && a[0] == "summary" && a.size() <= 2 ? "" : "usage: levels summary [FILE]";
    });
    return true;
}

// Initialising this constant is what runs Register, so no other code has to call it.
[[maybe_unused]] const bool registered = Register();

}  // namespace

}  // namespace world
