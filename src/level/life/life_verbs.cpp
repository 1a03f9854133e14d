// Driver verbs of the world's life: checks of the global render state a level's light and fog
// components set, and of where the city's traffic and people are.
//   renderstate fog MODE DENSITY COLOUR   (MODE Linear | Exponential | ExponentialSquared, COLOUR #RRGGBBAA)
//   renderstate ambient R G B A
//   life cars|held|people SCENE OP N      (those on the ground of that road scene, OP == != < <= > >=;
//                                          held: traffic cars a sign's trigger holds)
//   pose PATH yaw|roll|x|z OP VALUE       (an object's local turn in degrees, or its world place in m)
//   apart PATH PATH OP METRES             (two objects' distance on the ground)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "level/life/life_common.hpp"
#include "level/life/pedestrians.hpp"
#include "level/life/traffic.hpp"
#include "engine/core/object.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/script_verbs.hpp"
#include "engine/render/render_settings.hpp"
#include "world/roads/road_graph.hpp"

namespace {

// The tolerance of 0.002 is about half of one 8-bit colour step (1/255 is about 0.0039), so two
// colours one step apart still differ. It is absolute, for the fog density as well as for colours.
bool Near(float a, float b) { return std::abs(a - b) <= 2e-3f; }

bool ParseColour(const std::string& s, km::Color& out) {
    unsigned r = 0, g = 0, b = 0, a = 255;
    // The length is tested first, so a colour without its alpha pair is refused, and out is
    // written only after all four pairs were read. "#FF800040" gives (1, 0.502, 0, 0.251).
    if (s.size() != 9 || s[0] != '#' || std::sscanf(s.c_str() + 1, "%2x%2x%2x%2x", &r, &g, &b, &a) != 4) return false;
    out = {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
    return true;
}

std::string Text(const km::Color& c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.3f, %.3f, %.3f, %.3f)", c.r, c.g, c.b, c.a);
    return buf;
}

bool Same(const km::Color& a, const km::Color& b) { return Near(a.r, b.r) && Near(a.g, b.g) && Near(a.b, b.b) && Near(a.a, b.a); }

// The verb compares this text letter for letter with the script's MODE, so changing a spelling
// here breaks the scripts that use it.
const char* ModeName(km::FogMode m) {
    switch (m) {
        case km::FogMode::Linear: return "Linear";
        case km::FogMode::Exponential: return "Exponential";
        case km::FogMode::ExponentialSquared: return "ExponentialSquared";
    }
    return "?";
}

// An empty answer means the arguments are good; any other text is the reason they are not. The
// verb calls this before it reads its numbers, so the conversions it then repeats on the same text
// have already succeeded once.
std::string Check(const std::vector<std::string>& a) {
    if (a.size() == 4 && a[0] == "fog") {
        km::Color c;
        if (!ParseColour(a[3], c)) return "the fog colour must be #RRGGBBAA";
        try {
            (void)std::stof(a[2]);
        } catch (...) {
            return "the fog density must be a number";
        }
        return {};
    }
    if (a.size() == 5 && a[0] == "ambient") {
        try {
            // The count starts at 1 because a[0] holds the word "ambient".
            for (int i = 1; i < 5; ++i) (void)std::stof(a[i]);
        } catch (...) {
            return "the ambient colour must be four numbers";
        }
        return {};
    }
    if (a.size() == 2 && a[0] == "lod") {
        try {
            (void)std::stoi(a[1]);
        } catch (...) {
            return "the shader level of detail must be a whole number";
        }
        return {};
    }
    return "usage: renderstate fog MODE DENSITY #RRGGBBAA | renderstate ambient R G B A | renderstate lod N";
}

// Active traffic cars or people standing on the ground of a road scene (loaded or not).
int CountOn(const std::string& what, const glm::vec4& ground) {
    int n = 0;
    // A true test adds 1 to n. Switched-off cars and walkers wait in their pools with an old
    // position, so the active test has to come before the place counts for anything. Cars of all
    // spawners are looked at; the ground alone decides which scene they belong to.
    auto count = [&](const km::Component* c) { n += c->gameObject()->activeInHierarchy() && life::OnGround(ground, c->transform().position()); };
    if (what == "cars" || what == "held")
        for (TrafficSpawner* s : km::FindObjectsOfType<TrafficSpawner>())
            for (const TrafficCar* c : s->cars())
                if (what == "cars" || c->StopCar) count(c);
    if (what == "people")
        for (PedestrianCrowd* crowd : km::FindObjectsOfType<PedestrianCrowd>())
            for (const Walker* w : crowd->walkers()) count(w);
    return n;
}

// Any operator not named here ends as >=. That is sound only because CheckLife lets nothing but
// the six operators through.
bool Compare(int a, const std::string& op, int b) {
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    return a >= b;
}

std::string CheckLife(const std::vector<std::string>& a) {
    static const std::vector<std::string> ops{"==", "!=", "<", "<=", ">", ">="};
    // The size is tested first in the condition, since the tests after it read a[0] and a[2].
    if (a.size() != 4 || (a[0] != "cars" && a[0] != "held" && a[0] != "people") || std::find(ops.begin(), ops.end(), a[2]) == ops.end())
        return "usage: life cars|held|people SCENE ==|!=|<|<=|>|>= N";
    // The verb dereferences the graph of this scene without a test of its own, so this refusal
    // must stay.
    if (!world::RoadGraphFor(a[1])) return "the scene " + a[1] + " has no roads";
    try {
        (void)std::stoi(a[3]);
    } catch (...) {
        return "the count must be a whole number";
    }
    return {};
}

// `pose PATH yaw|roll|x|z OP VALUE`: an object's turn about its own vertical or forward axis
// (local, degrees in -180..180) or its place on the ground (world, m): a gate's arm, a person.
std::string CheckPose(const std::vector<std::string>& a) {
    static const std::vector<std::string> ops{"==", "!=", "<", "<=", ">", ">="};
    static const std::vector<std::string> what{"yaw", "roll", "x", "z"};
    if (a.size() != 4 || std::find(what.begin(), what.end(), a[1]) == what.end() || std::find(ops.begin(), ops.end(), a[2]) == ops.end())
        return "usage: pose PATH yaw|roll|x|z ==|!=|<|<=|>|>= VALUE";
    char* end = nullptr;
    std::strtod(a[3].c_str(), &end);
    // The whole text has to be a number: for "12m" the reading stops at the m and the value is
    // refused. Empty text needs its own test, because there too the end pointer stands on the
    // closing zero.
    if (a[3].empty() || *end) return "the value must be a number";
    return {};
}

// Brings an angle into the range above -180 up to and including 180. fmod leaves it between -360
// and 360 with its sign kept, so one shift is enough: 350 becomes -10, -190 becomes 170, and -180
// becomes 180.
float Wrapped(float degrees) {
    degrees = std::fmod(degrees, 360.f);
    if (degrees > 180.f) degrees -= 360.f;
    if (degrees <= -180.f) degrees += 360.f;
    return degrees;
}

std::string CheckApart(const std::vector<std::string>& a) {
    // There is no == or != here, as a computed distance hardly ever equals a written one exactly.
    static const std::vector<std::string> ops{"<", "<=", ">", ">="};
    if (a.size() != 4 || std::find(ops.begin(), ops.end(), a[2]) == ops.end()) return "usage: apart PATH PATH <|<=|>|>= METRES";
    char* end = nullptr;
    std::strtod(a[3].c_str(), &end);
    if (a[3].empty() || *end) return "the distance must be a number";
    return {};
}

// `traffic gaps SECONDS`: plays SECONDS and holds every look-ahead search of the traffic to the
// full scan of every road user; fails at the first difference, or when none found anything.
std::string CheckTraffic(const std::vector<std::string>& a) {
    if (a.size() != 2 || a[0] != "gaps") return "usage: traffic gaps SECONDS";
    char* end = nullptr;
    const double s = std::strtod(a[1].c_str(), &end);
    // Written as !(s > 0) so that "nan", which strtod accepts, is refused along with zero and
    // negative times.
    if (a[1].empty() || *end || !(s > 0) || s > km::ScriptVerbs::kMaxSeconds) return "the time must be a number of seconds";
    return {};
}

// Each verb is given with its usage text, the function that runs it and its argument check. The
// run functions call the same check first, then measure, and on failure report the value they
// found, so a failed script shows how far off it was.
bool Register() {
    km::ScriptVerbs::Register(
        "apart", "apart PATH PATH OP METRES",
        [](const std::vector<std::string>& a) {
            if (std::string why = CheckApart(a); !why.empty()) return km::VerbResult::Fail(why);
            km::Object* p = km::FindObject(a[0]);
            km::Object* q = km::FindObject(a[1]);
            // When the first object was found, the missing one must be the second, so the message
            // names the right path.
            if (!p || !q) return km::VerbResult::Fail("no object " + (p ? a[1] : a[0]));
            glm::vec3 d = p->transform().position() - q->transform().position();
            // Height is dropped: objects at (0, 0, 0) and (3, 5, 4) are 5 m apart.
            d.y = 0.f;
            const float m = glm::length(d), want = std::stof(a[3]);
            const bool ok = a[2] == "<" ? m < want : a[2] == "<=" ? m <= want : a[2] == ">" ? m > want : m >= want;
            if (!ok) return km::VerbResult::Fail(a[0] + " and " + a[1] + " are " + std::to_string(m) + " m apart");
            return km::VerbResult::Ok();
        },
        CheckApart);
    km::ScriptVerbs::Register(
        "pose", "pose PATH yaw|roll|x|z OP VALUE",
        [](const std::vector<std::string>& a) {
            if (std::string why = CheckPose(a); !why.empty()) return km::VerbResult::Fail(why);
            km::Object* o = km::FindObject(a[0]);
            if (!o) return km::VerbResult::Fail("no object " + a[0]);
            const km::Transform& t = o->transform();
            // The turns are local and wrapped while x and z are world places. VALUE itself is not
            // wrapped, so an arm turned to 350 degrees has to be asked for as -10.
            const float v = a[1] == "yaw" ? Wrapped(t.localEulerAngles().y) : a[1] == "roll" ? Wrapped(t.localEulerAngles().z)
                          : a[1] == "x"   ? t.position().x : t.position().z;
            const float want = std::stof(a[3]);
            const std::string& op = a[2];
            // Equality allows just under half a degree or half a metre, and != is its exact
            // opposite: for 90, a value of 90.4 counts as equal and 90.5 does not. The ordering
            // operators have no tolerance.
            const bool ok = op == "==" ? std::fabs(v - want) < 0.5f : op == "!=" ? std::fabs(v - want) >= 0.5f : op == "<" ? v < want
                          : op == "<=" ? v <= want : op == ">" ? v > want : v >= want;
            if (!ok) return km::VerbResult::Fail(a[0] + " " + a[1] + " is " + std::to_string(v));
            return km::VerbResult::Ok();
        },
        CheckPose);
    km::ScriptVerbs::Register(
        "life", "life cars|held|people SCENE OP N",
        [](const std::vector<std::string>& a) {
            if (std::string why = CheckLife(a); !why.empty()) return km::VerbResult::Fail(why);
            const int n = CountOn(a[0], life::GroundOf(*world::RoadGraphFor(a[1])));
            if (!Compare(n, a[2], std::stoi(a[3]))) return km::VerbResult::Fail(std::to_string(n) + " " + a[0] + " on " + a[1]);
            return km::VerbResult::Ok();
        },
        CheckLife);
    // Unlike the verbs that only look, this one plays time itself, so it is left out of the list
    // of assertions below.
    km::ScriptVerbs::Register(
        "traffic", "traffic gaps SECONDS",
        [](const std::vector<std::string>& a) {
            if (std::string why = CheckTraffic(a); !why.empty()) return km::VerbResult::Fail(why);
            TrafficCar::GapCheck check;
            // The cars reach the record through a static pointer to this local variable. It has to
            // be null again before the function returns, or the traffic would be left pointing at
            // a dead object.
            TrafficCar::gapCheck = &check;
            km::Engine::RunSeconds(std::stod(a[1]), km::ScriptVerbs::frameStep);
            TrafficCar::gapCheck = nullptr;
            if (!check.difference.empty()) return km::VerbResult::Fail(check.difference);
            // A run in which no search found anything compared nothing of use, so it fails instead
            // of passing quietly.
            if (check.found == 0) return km::VerbResult::Fail(std::to_string(check.searches) + " searches and none found anything ahead");
            return km::VerbResult::Ok();
        },
        CheckTraffic);
    // They only look, so they can also be waited for.
    for (const char* v : {"apart", "pose", "life"}) km::ScriptVerbs::MarkAssertion(v);
    km::ScriptVerbs::Register(
        "renderstate", "renderstate fog MODE DENSITY #RRGGBBAA | renderstate ambient R G B A | renderstate lod N",
        [](const std::vector<std::string>& a) {
            if (std::string why = Check(a); !why.empty()) return km::VerbResult::Fail(why);
            if (a[0] == "lod") {
                const int lod = km::RenderSettings::globalMaximumLOD;
                if (lod != std::stoi(a[1])) return km::VerbResult::Fail("the shader level of detail is " + std::to_string(lod));
                return km::VerbResult::Ok();
            }
            if (a[0] == "fog") {
                km::Color want;
                // The result can be ignored, because Check has already parsed this same text.
                ParseColour(a[3], want);
                const float density = std::stof(a[2]);
                const auto& s = km::RenderSettings::values;
                // Mode, density and colour must all match at once; the message gives the whole fog
                // state, whichever of them differed.
                if (a[1] != ModeName(s.fogMode) || !Near(s.fogDensity, density) || !Same(s.fogColor, want))
                    return km::VerbResult::Fail(std::string("fog is ") + ModeName(s.fogMode) + " " + std::to_string(s.fogDensity) + " " + Text(s.fogColor));
                return km::VerbResult::Ok();
            }
            const km::Color want{std::stof(a[1]), std::stof(a[2]), std::stof(a[3]), std::stof(a[4])};
            if (!Same(km::RenderSettings::ambientLight, want)) return km::VerbResult::Fail("ambient light is " + Text(km::RenderSettings::ambientLight));
            return km::VerbResult::Ok();
        },
        Check);
    return true;
}

// Initialising this constant is what registers the verbs. Nobody reads it, and nothing here can be
// named from outside, so the object file has to be linked in whole for the verbs to exist.
[[maybe_unused]] const bool registered = Register();

}  // namespace
