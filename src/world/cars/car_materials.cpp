/*
 * Makes the materials for car models through Make and draws their three textures in memory, pixel
 * by pixel: the colour palette, the police chequer and the gauge faces. The shared getters hold
 * their material in a function-local static, so the first call builds it with its texture and
 * later calls return that same object; a change made through one car would show on all of them.
 * Paint, Accent, Neon and SpoilerPaint keep nothing and return a new material on each call, which
 * is why those can be recoloured for a single car.
 */
#include "world/cars/car_materials.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "world/cars/car_geometry.hpp"

namespace world::carmat {

namespace {

// Common base of the materials here. Blend mode, texture and cutoff are not set, so getters that
// need them add them to the returned material before handing it out.
std::shared_ptr<km::Material> Make(const char* name, const km::Color& c, float metallic, float gloss,
                                   const char* shader = "Standard") {
    auto m = km::Material::Create(shader);
    m->name = name;
    m->SetColor(c);
    m->SetFloat("_Metallic", metallic);
    m->SetFloat("_Glossiness", gloss);
    return m;
}

// Clamps before scaling, because a value outside 0..1 would not fit the byte; adding 0.5 rounds to
// nearest, so 0.5 gives 127.5 + 0.5 = 128.
uint8_t Byte(float v) { return uint8_t(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); }

// A texel's place in the row is what a part's uv selects, so a colour added to the atlas must be
// inserted here at the same position, or the entries after it shift to the wrong colours.
std::shared_ptr<km::Texture> Palette() {
    // One texel per atlas entry, in atlas order.
    const km::Color colours[atlas::kCount] = {
        {0.025f, 0.025f, 0.028f, 1}, {0.10f, 0.10f, 0.11f, 1}, {0.86f, 0.88f, 0.92f, 1}, {0.78f, 0.05f, 0.04f, 1},
        {0.95f, 0.50f, 0.06f, 1},    {0.93f, 0.93f, 0.90f, 1}, {0.05f, 0.05f, 0.055f, 1}, {0.035f, 0.035f, 0.035f, 1},
        {0.86f, 0.64f, 0.50f, 1},    {0.20f, 0.36f, 0.62f, 1}, {0.16f, 0.10f, 0.05f, 1}, {0.14f, 0.14f, 0.20f, 1},
        {0.22f, 0.18f, 0.16f, 1},    {0.45f, 0.45f, 0.47f, 1}, {0.55f, 0.03f, 0.04f, 1}, {0.04f, 0.10f, 0.60f, 1},
        {0.86f, 0.58f, 0.25f, 1},    {0.36f, 0.18f, 0.08f, 1}, {0.25f, 0.65f, 0.15f, 1}, {0.90f, 0.90f, 0.88f, 1},
        {0.19f, 0.19f, 0.2f, 1},
    };
    std::vector<uint8_t> px;
    // The alpha in the table is not used: each texel is written opaque.
    for (const auto& c : colours) px.insert(px.end(), {Byte(c.r), Byte(c.g), Byte(c.b), 255});
    auto t = km::Texture::FromPixels(atlas::kCount, 1, 4, px.data(), "CarPalette");
    // Texels are one pixel wide, so a smoothing filter would mix neighbouring, unrelated colours.
    t->filter = km::TextureFilter::Point;
    t->wrap = km::TextureWrap::Clamp;
    return t;
}

std::shared_ptr<km::Texture> PoliceChequer() {
    // Blue and white squares in two rows along a band.
    const int w = 64, h = 8;
    std::vector<uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows 2 to 5 form the band; the rows above and below get alpha 0, which the
            // material's cutoff of 0.5 removes.
            bool band = y >= 2 && y < 6;
            // Squares are 4 pixels wide and 2 high. At y = 2, x = 0 gives 0 + 1, odd, so white,
            // and x = 4 gives 1 + 1, even, so blue; at y = 4 the colours swap.
            bool blue = band && (((x / 4) + (y / 2)) % 2 == 0);
            uint8_t a = band ? 255 : 0;
            if (blue) px.insert(px.end(), {20, 45, 160, a});
            else px.insert(px.end(), {240, 240, 240, a});
        }
    auto t = km::Texture::FromPixels(w, h, 4, px.data(), "PoliceChequer");
    t->filter = km::TextureFilter::Point;
    return t;
}

// Two gauge faces side by side (the speedometer left, the tachometer right): dark faces with
// white ticks along the needle's sweep (from eight o'clock clockwise through 220 degrees), a
// thin arc under them and the tachometer's red zone at its top end. Drawn at three samples a
// pixel along each axis so the ticks stay smooth.
std::shared_ptr<km::Texture> GaugeFaces() {
    const int h = 128, w = 2 * h;
    std::vector<uint8_t> px(size_t(w * h * 4));
    const float face[3] = {0.045f, 0.05f, 0.06f}, tick[3] = {0.92f, 0.93f, 0.95f}, red[3] = {0.85f, 0.12f, 0.08f};
    // Colours one sample of a face, with x and y running from -1 to 1 about its centre. The dark
    // face is written first, so an early return leaves a plain background.
    auto shade = [&](float x, float y, bool tacho, float out[3]) {
        const float r = std::sqrt(x * x + y * y);
        for (int k = 0; k < 3; ++k) out[k] = face[k];
        // Outside the dial, corners of the square included, the sample is nearly black.
        if (r > 0.97f) {
            for (int k = 0; k < 3; ++k) out[k] = 0.02f;
            return;
        }
        float a = std::atan2(y, x) * 57.29578f;                // degrees, x right, y up
        float t = (200.f - a) / 220.f;                         // 0 at rest, 1 at the end of the sweep
        if (t < -0.3f) t += 360.f / 220.f;
        if (t < -0.02f || t > 1.02f) return;
        // The sweep has ten major steps of 22 degrees and twenty minor ones of 11. At t = 0.52 the
        // sample is 0.2 of a major step, 4.4 degrees, from the nearest major tick.
        const float step = std::abs(t * 10.f - std::round(t * 10.f)) * 22.f;   // degrees from a major tick
        const float half = std::abs(t * 20.f - std::round(t * 20.f)) * 11.f;   // from a minor tick
        const bool major = step < 1.3f && r > 0.68f && r < 0.9f;
        const bool minor = half < 0.8f && r > 0.78f && r < 0.9f;
        const bool arcLine = r > 0.895f && r < 0.915f && t >= 0.f && t <= 1.f;
        const bool zone = tacho && t > 0.78f && t <= 1.f && r > 0.8f && r < 0.9f;
        // The red zone wins over ticks and arc, so ticks reaching below radius 0.8 stay white
        // there and turn red above it. A minor tick inside the zone shows as red at three quarters
        // strength.
        const float* c = zone ? red : (major || minor || arcLine) ? tick : nullptr;
        if (c)
            for (int k = 0; k < 3; ++k) out[k] = c[k] * (minor && !major ? 0.75f : 1.f);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool tacho = x >= h;
            float sum[3] = {0, 0, 0};
            for (int sy = 0; sy < 3; ++sy)
                for (int sx = 0; sx < 3; ++sx) {
                    // x % h restarts the column at the second face, so both use the same -1..1
                    // range. v is flipped because row 0 is the top of the face while shade has y
                    // pointing up.
                    const float u = ((x % h) + (sx + 0.5f) / 3.f) / h * 2.f - 1.f;
                    const float v = 1.f - (y + (sy + 0.5f) / 3.f) / h * 2.f;
                    float c[3];
                    shade(u, v, tacho, c);
                    for (int k = 0; k < 3; ++k) sum[k] += c[k] / 9.f;
                }
            uint8_t* p = &px[size_t((y * w + x) * 4)];
            p[0] = Byte(sum[0]), p[1] = Byte(sum[1]), p[2] = Byte(sum[2]), p[3] = 255;
        }
    auto t = km::Texture::FromPixels(w, h, 4, px.data(), "GaugeFaces");
    t->wrap = km::TextureWrap::Clamp;
    return t;
}

}  // namespace

std::shared_ptr<km::Material> Gauges() {
    // Lit from behind: drawn at their own brightness whatever the cabin's light.
    static auto m = [] {
        auto x = Make("Gauges", km::Color::White(), 0.f, 0.f, "Unlit");
        x->SetMainTexture(GaugeFaces());
        return x;
    }();
    return m;
}

// The white base colour leaves the palette's colours unchanged, so one material serves many
// differently coloured parts.
std::shared_ptr<km::Material> Detail() {
    static auto m = [] {
        auto x = Make("Detail", km::Color::White(), 0.f, 0.55f);
        x->SetMainTexture(Palette());
        return x;
    }();
    return m;
}

std::shared_ptr<km::Material> Glass() {
    static auto m = [] {
        auto x = Make("Glass", {0.06f, 0.08f, 0.10f, 0.72f}, 0.f, 0.95f);
        x->blendMode = km::BlendMode::Transparent;
        return x;
    }();
    return m;
}

std::shared_ptr<km::Material> Chrome() {
    static auto m = Make("Chrome", {0.85f, 0.86f, 0.88f, 1}, 1.f, 0.92f);
    return m;
}

std::shared_ptr<km::Material> RimMetal() {
    static auto m = Make("Rim", {0.72f, 0.73f, 0.76f, 1}, 0.8f, 0.75f);
    return m;
}

// The clear colour has alpha 0, below the cutoff of 0.5, so the slot draws nothing. Laying a decal
// must replace this material in the slot rather than change it, as other cars hold the same
// object.
std::shared_ptr<km::Material> DecalSlot() {
    static auto m = [] {
        auto x = Make(kDecal, km::Color::Clear(), 0.f, 0.f);
        x->blendMode = km::BlendMode::Cutout;
        x->SetFloat("_Cutoff", 0.5f);
        return x;
    }();
    return m;
}

std::shared_ptr<km::Material> PoliceDecal() {
    static auto m = [] {
        auto x = Make("PoliceDecal", km::Color::White(), 0.f, 0.7f);
        x->SetMainTexture(PoliceChequer());
        x->blendMode = km::BlendMode::Cutout;
        x->SetFloat("_Cutoff", 0.5f);
        return x;
    }();
    return m;
}

std::shared_ptr<km::Material> Shadow() {
    static auto m = [] {
        auto x = Make("Shadow", {0, 0, 0, 0.35f}, 0.f, 0.f, "Unlit");
        x->blendMode = km::BlendMode::Transparent;
        return x;
    }();
    return m;
}

// Both sides are drawn so that the cone also shows from within, and additive blending lets it only
// brighten what lies behind it.
std::shared_ptr<km::Material> Beam() {
    static auto m = [] {
        auto x = Make("LightBeam", {1.f, 0.95f, 0.8f, 0.12f}, 0.f, 0.f, "Unlit");
        x->blendMode = km::BlendMode::Additive;
        x->doubleSided = true;
        return x;
    }();
    return m;
}

// The first call builds all six materials, whichever kind is asked for. "Head" has no test of its
// own: it and any unknown name get the headlight glow.
std::shared_ptr<km::Material> Glow(const std::string& kind) {
    static auto head = Make("HeadlightGlow", {1.f, 0.97f, 0.88f, 1}, 0, 0, "Unlit");
    static auto tail = Make("TailLightGlow", {1.f, 0.08f, 0.05f, 1}, 0, 0, "Unlit");
    static auto reverse = Make("ReverseLightGlow", {0.98f, 0.98f, 1.f, 1}, 0, 0, "Unlit");
    static auto blinker = Make("BlinkerGlow", {1.f, 0.62f, 0.08f, 1}, 0, 0, "Unlit");
    static auto red = Make("SirenRedGlow", {1.f, 0.1f, 0.1f, 1}, 0, 0, "Unlit");
    static auto blue = Make("SirenBlueGlow", {0.2f, 0.35f, 1.f, 1}, 0, 0, "Unlit");
    if (kind == "Tail") return tail;
    if (kind == "Reverse") return reverse;
    if (kind == "Blinker") return blinker;
    if (kind == "SirenRed") return red;
    if (kind == "SirenBlue") return blue;
    return head;
}

// The name matters because slots are looked up by it; a material given another name is not found
// under kPaint.
std::shared_ptr<km::Material> Paint(const km::Color& c, const std::string& name) {
    return Make(name.c_str(), c, 0.35f, 0.85f);
}

std::shared_ptr<km::Material> Accent(const km::Color& c) { return Make("Accent", c, 0.2f, 0.8f); }

// Additive and unlit, so the colour is added to the scene as it is, and black adds nothing.
std::shared_ptr<km::Material> Neon(const km::Color& c) {
    auto m = Make("Neon", c, 0.f, 0.f, "Unlit");
    m->blendMode = km::BlendMode::Additive;
    return m;
}

std::shared_ptr<km::Material> SpoilerPaint(const km::Color& c) { return Make("SpoilerPaint", c, 0.3f, 0.8f); }

}  // namespace world::carmat
