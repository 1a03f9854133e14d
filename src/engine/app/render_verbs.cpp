// Driver verbs that look at the rendered frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/screen.hpp"
#include "engine/core/script_verbs.hpp"
#include "engine/render/light_reach.hpp"
#include "engine/render/render_device.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/render_system.hpp"

namespace km {
namespace {

bool ParseHex(const std::string& s, Color& c) {
    if (s.size() != 7 || s[0] != '#') return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(s.c_str() + 1, &end, 16);
    if (*end) return false;
    c = {((v >> 16) & 255) / 255.f, ((v >> 8) & 255) / 255.f, (v & 255) / 255.f, 1.f};
    return true;
}

std::string Hex(const Color& c) {
    char buf[8];
    auto b = [](float f) { return static_cast<int>(std::lround(std::clamp(f, 0.f, 1.f) * 255)); };
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", b(c.r), b(c.g), b(c.b));
    return buf;
}

const bool registered = [] {
    // pixel X Y OP #RRGGBB [TOLERANCE]: renders the frame and compares one pixel (x from the left,
    // y from the top, in screen pixels); == allows TOLERANCE (0..255, default 8) per channel.
    ScriptVerbs::Register("pixel", "pixel X Y ==|!= #RRGGBB [TOLERANCE]", [](const std::vector<std::string>& a) {
        Color want;
        if ((a.size() != 4 && a.size() != 5) || (a[2] != "==" && a[2] != "!=") || !ParseHex(a[3], want))
            return VerbResult::Fail("usage: pixel X Y ==|!= #RRGGBB [TOLERANCE]");
        int x = std::atoi(a[0].c_str()), y = std::atoi(a[1].c_str());
        float tol = (a.size() == 5 ? std::atof(a[4].c_str()) : 8.f) / 255.f;
        RenderDevice* dev = RenderSystem::Get().EnsureDevice(Screen::width(), Screen::height());
        if (!dev) return VerbResult::Fail("no renderer");
        if (dev->offscreen()) dev->Resize(Screen::width(), Screen::height());
        if (!RenderSystem::Get().RenderFrame()) return VerbResult::Fail("frame not rendered");
        if (x < 0 || y < 0 || x >= dev->width() || y >= dev->height())
            return VerbResult::Fail("pixel outside the frame");
        Color seen = dev->ReadPixel(x, y);
        bool close = std::abs(seen.r - want.r) <= tol && std::abs(seen.g - want.g) <= tol &&
                     std::abs(seen.b - want.b) <= tol;
        if (close == (a[2] == "==")) return VerbResult::Ok();
        return VerbResult::Fail("pixel " + a[0] + "," + a[1] + ": expected " + a[2] + " " + a[3] + ", seen " + Hex(seen));
    });
    // lights check: renders the frame and checks every lit draw of its camera passes: each lamp it
    // was given reaches the box round the triangles it draws, and its shader runs the fewest
    // light loops that hold them. Prints the draws and the lamps they were given.
    ScriptVerbs::Register("lights", "lights check", [](const std::vector<std::string>& a) {
        if (a.size() != 1 || a[0] != "check") return VerbResult::Fail("usage: lights check");
        RenderDevice* dev = RenderSystem::Get().EnsureDevice(Screen::width(), Screen::height());
        if (!dev) return VerbResult::Fail("no renderer");
        if (dev->offscreen()) dev->Resize(Screen::width(), Screen::height());
        Renderer& r = dev->renderer();
        r.litDraws().clear();
        r.recordLitDraws = true;
        const bool drawn = RenderSystem::Get().RenderFrame();
        r.recordLitDraws = false;
        std::vector<LitDraw> draws = std::move(r.litDraws());
        r.litDraws().clear();
        if (!drawn) return VerbResult::Fail("frame not rendered");
        size_t points = 0, spots = 0, lamps = 0;
        std::string faults;
        int faulty = 0;
        for (const LitDraw& d : draws) {
            points += d.points.size();
            spots += d.spots.size();
            lamps += !d.points.empty() || !d.spots.empty();
            const std::string fault = CheckLitDraw(d);
            if (fault.empty()) continue;
            if (++faulty <= 3) faults += "\n  " + (d.mesh ? d.mesh->name : std::string("?")) + ": " + fault;
        }
        std::printf("lights: %zu lit draws, %zu of them lamp-lit, given %zu point and %zu spot lights\n", draws.size(), lamps,
                    points, spots);
        if (faulty) return VerbResult::Fail(std::to_string(faulty) + " lit draws were handed lamps wrongly:" + faults);
        return VerbResult::Ok();
    });
    return true;
}();

}  // namespace
}  // namespace km
