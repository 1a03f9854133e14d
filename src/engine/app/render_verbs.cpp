// Driver verbs that look at the rendered frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/screen.hpp"
#include "engine/core/script_verbs.hpp"
#include "engine/render/render_device.hpp"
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
    return true;
}();

}  // namespace
}  // namespace km
