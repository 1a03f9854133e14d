// Driver verb of the world's life: checks of the global render state a level's light and fog
// components set.
//   renderstate fog MODE DENSITY COLOUR   (MODE Linear | Exponential | ExponentialSquared, COLOUR #RRGGBBAA)
//   renderstate ambient R G B A
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/script_verbs.hpp"
#include "platform/render/render_settings.hpp"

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
    return "usage: renderstate fog MODE DENSITY #RRGGBBAA | renderstate ambient R G B A";
}

bool Register() {
    km::ScriptVerbs::Register(
        "renderstate", "renderstate fog MODE DENSITY #RRGGBBAA | renderstate ambient R G B A",
        [](const std::vector<std::string>& a) {
            if (std::string why = Check(a); !why.empty()) return km::VerbResult::Fail(why);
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
