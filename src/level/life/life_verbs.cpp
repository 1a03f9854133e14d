// Driver verbs of the world's life: checks of the global render state a level's light and fog
// components set, and of where the city's traffic and people are.
//   renderstate fog MODE DENSITY COLOUR   (MODE Linear | Exponential | ExponentialSquared, COLOUR #RRGGBBAA)
//   renderstate ambient R G B A
//   life cars|people SCENE OP N           (those on the ground of that road scene, OP == != < <= > >=)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "level/life/life_common.hpp"
#include "level/life/pedestrians.hpp"
#include "level/life/traffic.hpp"
#include "platform/core/object.hpp"
#include "platform/core/script_verbs.hpp"
#include "platform/render/render_settings.hpp"
#include "world/roads/road_graph.hpp"

namespace {

bool Near(float a, float b) { return std::abs(a - b) <= 2e-3f; }

bool ParseColour(const std::string& s, km::Color& out) {
    unsigned r = 0, g = 0, b = 0, a = 255;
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

const char* ModeName(km::FogMode m) {
    switch (m) {
        case km::FogMode::Linear: return "Linear";
        case km::FogMode::Exponential: return "Exponential";
        case km::FogMode::ExponentialSquared: return "ExponentialSquared";
    }
    return "?";
}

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
    auto count = [&](const km::Component* c) { n += c->gameObject()->activeInHierarchy() && life::OnGround(ground, c->transform().position()); };
    if (what == "cars")
        for (TrafficSpawner* s : km::FindObjectsOfType<TrafficSpawner>())
            for (const TrafficCar* c : s->cars()) count(c);
    if (what == "people")
        for (PedestrianCrowd* crowd : km::FindObjectsOfType<PedestrianCrowd>())
            for (const Walker* w : crowd->walkers()) count(w);
    return n;
}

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
    if (a.size() != 4 || (a[0] != "cars" && a[0] != "people") || std::find(ops.begin(), ops.end(), a[2]) == ops.end())
        return "usage: life cars|people SCENE ==|!=|<|<=|>|>= N";
    if (!world::RoadGraphFor(a[1])) return "the scene " + a[1] + " has no roads";
    try {
        (void)std::stoi(a[3]);
    } catch (...) {
        return "the count must be a whole number";
    }
    return {};
}

bool Register() {
    km::ScriptVerbs::Register(
        "life", "life cars|people SCENE OP N",
        [](const std::vector<std::string>& a) {
            if (std::string why = CheckLife(a); !why.empty()) return km::VerbResult::Fail(why);
            const int n = CountOn(a[0], life::GroundOf(*world::RoadGraphFor(a[1])));
            if (!Compare(n, a[2], std::stoi(a[3]))) return km::VerbResult::Fail(std::to_string(n) + " " + a[0] + " on " + a[1]);
            return km::VerbResult::Ok();
        },
        CheckLife);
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
                ParseColour(a[3], want);
                const float density = std::stof(a[2]);
                const auto& s = km::RenderSettings::values;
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

[[maybe_unused]] const bool registered = Register();

}  // namespace
