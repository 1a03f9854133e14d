/*
 * Paints the textures of the road scenes in memory and wraps them in one shared set of materials.
 * Each painter fills a Canvas, pixel by pixel or, for the signs, from a shape function sampled
 * over each pixel, and turns it into a texture. The first call of SharedWorldMaterials runs the
 * painters and keeps the result for the rest of the run; SetWetRoads goes through it and then
 * alters the shared asphalt in place. SignCell decides where a sign face lies and is used while
 * painting too, so the sheet and later lookups agree. The grain depends only on pixel position and
 * a seed, so it comes out the same in each run.
 */
#include "world/roads/world_textures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <functional>
#include <vector>

#include "engine/render/texture.hpp"

namespace world {

namespace {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

// Reads 0xRRGGBB; the top byte is ignored, so alpha comes separately. 0x9A5B45 gives 154/255,
// 91/255 and 69/255.
Rgba Hex(uint32_t rgb, float a = 1) {
    return {((rgb >> 16) & 255) / 255.f, ((rgb >> 8) & 255) / 255.f, (rgb & 255) / 255.f, a};
}

// A small canvas painted pixel by pixel; shapes are sampled 4 x 4 per pixel for smooth edges.
struct Canvas {
    int w, h;
    std::vector<uint8_t> px;
    // All bytes start at zero, so a part that is never painted stays fully transparent, such as
    // the last two cells of the sign sheet.
    Canvas(int width, int height) : w(width), h(height), px(size_t(width) * height * 4, 0) {}
    void Set(int x, int y, Rgba c) {
        // There is no range check: x must be in 0..w-1 and y in 0..h-1. An x equal to w would land
        // on the first pixel of the next row.
        uint8_t* p = &px[(size_t(y) * w + x) * 4];
        // Adding 0.5 before the cut to a byte rounds to the nearest step; the clamp keeps the
        // result at 255 at most, since 255.5 is cut to 255.
        p[0] = uint8_t(std::clamp(c.r, 0.f, 1.f) * 255 + 0.5f);
        p[1] = uint8_t(std::clamp(c.g, 0.f, 1.f) * 255 + 0.5f);
        p[2] = uint8_t(std::clamp(c.b, 0.f, 1.f) * 255 + 0.5f);
        p[3] = uint8_t(std::clamp(c.a, 0.f, 1.f) * 255 + 0.5f);
    }
    // Paints a region from a function of the region's own coordinates, u and v in -1..1 (v up).
    void Paint(int x0, int y0, int size, const std::function<Rgba(float, float)>& f) {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                Rgba sum{0, 0, 0, 0};
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        // Samples sit at the centres of a 4 x 4 grid inside the pixel. With size
                        // 64, the first sample of pixel 0 is at u = (0.125 / 64) * 2 - 1, about
                        // -0.996, and v is the same distance from +1, so row 0 is the top of the
                        // shape.
                        float u = ((x + (sx + 0.5f) / 4) / size) * 2 - 1;
                        float v = 1 - ((y + (sy + 0.5f) / 4) / size) * 2;
                        Rgba c = f(u, v);
                        // Colours are weighted by alpha so that transparent samples do not tint
                        // the edge: 8 red samples and 8 empty ones give pure red at alpha 0.5, not
                        // a darkened red.
                        sum.r += c.r * c.a, sum.g += c.g * c.a, sum.b += c.b * c.a, sum.a += c.a;
                    }
                // Dividing by the summed alpha undoes the weighting. A pixel with no covered
                // sample would divide by zero, so it gets a neutral grey with alpha 0 instead.
                Rgba out = sum.a > 0 ? Rgba{sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / 16} : Rgba{0.5f, 0.5f, 0.5f, 0};
                Set(x0 + x, y0 + y, out);
            }
    }
    std::shared_ptr<km::Texture> Make(const char* name, km::TextureFilter filter, km::TextureWrap wrap) const {
        auto t = km::Texture::FromPixels(w, h, 4, px.data(), name);
        t->filter = filter;
        t->wrap = wrap;
        return t;
    }
};

// Mixes the bits so that neighbouring inputs give unrelated outputs; the multiplications rely on
// unsigned 32-bit wrap-around.
uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
// Returns one of 1024 levels from 0 to 1, both ends included. Different seeds give unrelated
// patterns over the same pixels.
float Noise(int x, int y, uint32_t seed) { return (Hash(uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed) & 1023) / 1023.f; }

std::shared_ptr<km::Texture> AsphaltTexture() {
    const int n = 64;
    Canvas c(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Dividing by 4 gives each 4 x 4 block one coarse value, while the fine grain changes
            // with each pixel.
            float coarse = Noise(x / 4, y / 4, 7) * 0.04f, fine = Noise(x, y, 3) * 0.07f;
            // About 4 in 100 pixels pass the threshold and become bright chips. The grey therefore
            // runs from 0.19 to at most 0.19 + 0.04 + 0.07 + 0.12 = 0.42.
            float speck = Noise(x, y, 11) > 0.96f ? 0.12f : 0.f;
            float g = 0.19f + coarse + fine + speck;
            c.Set(x, y, {g, g, g * 1.03f, 1});
        }
    return c.Make("asphalt", km::TextureFilter::Trilinear, km::TextureWrap::Repeat);
}

std::shared_ptr<km::Texture> PaletteTexture() {
    // The position in this list is the Paint value, so the order must follow the enum. A value
    // added to the enum without a colour here would come out black.
    static const uint32_t colours[int(Paint::Count)] = {
        0xB9B5AD,  // Pavement
        0x8E8C88,  // Kerb
        0x5E8A3A,  // Grass
        0xEEEEEA,  // LineWhite
        0xE8B923,  // LineYellow
        0x9AA0A6,  // Metal
        0x3A3D42,  // DarkMetal
        0x5B4030,  // Trunk
        0x3F7A2E,  // Leaves
        0x2F5E25,  // LeavesDark
        0x4A4E57,  // RoofSlate
        0x9C4A32,  // RoofTiles
        0xA9A8A3,  // Concrete
        0x6E6D6A,  // ConcreteDark
        0x8A6A45,  // Wood
        0x8C9096,  // SignBack
        0x1E2024,  // Housing
        0x3D6B2F,  // Hedge
        0xE3C02A,  // Stripe (hazard yellow on pillars and ramps)
        0xC9C7C0,  // Ceiling
        0x2E7D4F,  // PaintGreen
        0x2F5DA8,  // PaintBlue
    };
    Canvas c(8, 8);
    // Paint value i sits at column i % 8, row i / 8, so value 10 is at column 2, row 1. Cells past
    // the last paint are magenta to make a wrong index stand out. The sheet holds 64 paints at
    // most.
    for (int i = 0; i < 64; ++i) c.Set(i % 8, i / 8, i < int(Paint::Count) ? Hex(colours[i]) : Rgba{1, 0, 1, 1});
    // Point filtering keeps neighbouring cells from blending into each other.
    return c.Make("palette", km::TextureFilter::Point, km::TextureWrap::Clamp);
}

// One storey (3 m) by two window bays (6 m) per band; u repeats along a wall.
std::shared_ptr<km::Texture> FacadeTexture() {
    const int w = 128, bh = 32;
    Canvas c(w, bh * int(FacadeBand::Count));
    // Fills one band from a function of band coordinates: y runs from 0 at the top of the storey
    // to 31 at its foot, x over both bays.
    auto band = [&](FacadeBand b, auto&& f) {
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < w; ++x) c.Set(x, int(b) * bh + y, f(x, y));
    };
    auto windows = [&](Rgba wall, Rgba frame, Rgba glass, int x0, int x1, int y0, int y1) {
        // The painter is returned and runs after this call has ended, so it must hold copies of
        // the colours and bounds; references to them would dangle.
        return [=](int x, int y) {
            int bx = x % (w / 2);
            float grain = (Noise(x, y, 5) - 0.5f) * 0.05f;
            Rgba base{wall.r + grain, wall.g + grain, wall.b + grain, 1};
            // The frame is a rectangle 2 pixels larger on each side, and the glass is then painted
            // over its middle. The order matters: swapped, the frame would cover the glass.
            if (bx >= x0 - 2 && bx < x1 + 2 && y >= y0 - 2 && y < y1 + 2) base = frame;
            if (bx >= x0 && bx < x1 && y >= y0 && y < y1) {
                // The glass is lightest at its top row, by 0.15, and fades towards the plain glass
                // colour at the bottom, like a reflected sky.
                float sky = 0.15f * (1 - float(y - y0) / (y1 - y0));
                base = {glass.r + sky, glass.g + sky, glass.b + sky, 1};
                if (bx == (x0 + x1) / 2) base = frame;   // the window's middle bar
            }
            return base;
        };
    };
    const Rgba brick = Hex(0x9A5B45), cream = Hex(0xD8CCB0), office = Hex(0xB8B6B0), dark = Hex(0x2B3542),
               frame = Hex(0xE8E4DA), glass = Hex(0x3C5874), house = Hex(0xE6DCC8);
    band(FacadeBand::BrickUpper, windows(brick, cream, glass, 14, 50, 7, 25));
    band(FacadeBand::OfficeUpper, windows(office, Hex(0x70757C), glass, 6, 58, 8, 26));
    // With these bounds the frame reaches the borders of the bay and the band, so the panes are
    // parted by thin frame lines with no wall between them.
    band(FacadeBand::GlassUpper, windows(Hex(0x55606C), Hex(0x9098A0), Hex(0x4F7394), 1, 63, 2, 30));
    band(FacadeBand::HouseUpper, windows(house, Hex(0xFFFFFF), glass, 18, 46, 8, 24));
    // Ground floors: shop windows with an awning, an office entrance, a house door.
    band(FacadeBand::ShopFront, [&](int x, int y) {
        int bx = x % (w / 2);
        if (y < 5) return ((bx / 6) % 2) ? Hex(0xC23B30) : Hex(0xF0EDE6);   // striped awning
        if (bx >= 6 && bx < 58 && y >= 8) return (bx == 32 ? frame : Rgba{glass.r + 0.1f, glass.g + 0.1f, glass.b + 0.1f, 1});
        return brick;
    });
    band(FacadeBand::OfficeGround, [&](int x, int y) {
        int bx = x % (w / 2);
        if (y < 4) return Hex(0x70757C);
        if (bx >= 20 && bx < 44 && y >= 8) return bx == 32 ? Hex(0x70757C) : dark;
        return office;
    });
    band(FacadeBand::GlassGround, [&](int x, int y) {
        int bx = x % (w / 2);
        if (y < 3 || bx < 2) return Hex(0x9098A0);
        return Hex(0x3F6080);
    });
    band(FacadeBand::HouseGround, [&](int x, int y) {
        int bx = x % (w / 2);
        // The door has no lower limit in y, so it runs down to the foot of the band, where the
        // wall meets the ground; the window beside it stops at row 24.
        if (bx >= 8 && bx < 22 && y >= 6) return Hex(0x6B3E26);   // door
        if (bx >= 32 && bx < 56 && y >= 8 && y < 24) return (bx == 44 ? Hex(0xFFFFFF) : glass);
        return house;
    });
    return c.Make("facades", km::TextureFilter::Trilinear, km::TextureWrap::Repeat);
}

// A 3 x 5 pixel font for the few words and numbers on signs.
const char* Glyph(char ch) {
    // Each glyph is 15 characters, five rows of three from top to bottom: '1' reads 010, 110, 010,
    // 010, 111. A character without a glyph is drawn as a blank, so a new word on a sign may need
    // letters added here.
    switch (ch) {
        case '0': return "111101101101111";
        case '1': return "010110010010111";
        case '2': return "111001111100111";
        case '3': return "111001111001111";
        case '4': return "101101111001001";
        case '5': return "111100111001111";
        case '6': return "111100111101111";
        case '7': return "111001001001001";
        case '8': return "111101111101111";
        case '9': return "111101111001111";
        case 'S': return "111100111001111";
        case 'T': return "111010010010010";
        case 'O': return "111101101101111";
        case 'P': return "111101111100100";
        default: return "000000000000000";
    }
}

// True where text drawn centred at (cx, cy) with letters `size` high covers (u, v).
bool TextAt(const char* text, float u, float v, float cx, float cy, float size) {
    const int n = int(std::strlen(text));
    // A letter takes 3 cells plus 1 of gap, and the last gap is dropped to keep the text centred.
    // STOP at size 0.42 has cells of 0.084 and is 15 * 0.084 = 1.26 wide.
    const float cell = size / 5, width = (n * 4 - 1) * cell;
    float x = (u - (cx - width / 2)) / cell, y = (cy + size / 2 - v) / cell;
    // Negative positions must be turned away before the cast below, which cuts towards zero and
    // would take -0.5 for column 0.
    if (x < 0 || y < 0 || y >= 5) return false;
    // For "20" centred at size 0.8, u = 0.16 and v = 0 give x = 4.5 and y = 2.5: letter 1, column
    // 0, row 2, which is the left side of the zero. Column 3 is the gap between letters.
    int gi = int(x) / 4, gx = int(x) % 4;
    if (gi >= n || gx == 3) return false;
    return Glyph(text[gi])[int(y) * 3 + gx] == '1';
}

std::shared_ptr<km::Texture> SignTexture() {
    const int cell = 64;
    Canvas c(cell * 4, cell * 4);
    const Rgba red = Hex(0xC8102E), white = Hex(0xF5F5F5), blue = Hex(0x1F57A8), black = Hex(0x151515), none{0, 0, 0, 0};
    // Cells run four to a row, so index 7 starts at pixel (192, 64). The shape is painted before
    // this returns, which lets the callers capture by reference.
    auto paint = [&](int index, std::function<Rgba(float, float)> f) { c.Paint((index % 4) * cell, (index / 4) * cell, cell, f); };
    // The returned shape keeps only the pointer, not the characters, so the text must live until
    // painting is done.
    auto ring = [&](const char* text) {
        return [=](float u, float v) {
            float r = std::sqrt(u * u + v * v);
            if (r > 0.96f) return none;
            if (r > 0.76f) return red;
            return TextAt(text, u, v, 0, 0, 0.8f) ? black : white;
        };
    };
    paint(SignCell(SignKind::Stop, 0), [&](float u, float v) {
        float au = std::abs(u), av = std::abs(v);
        // The largest of the distances along the axes and the diagonals makes a regular octagon;
        // comparing it with two limits gives the outline and an even white border.
        float oct = std::max({au, av, (au + av) * 0.7071f});
        if (oct > 0.95f) return none;
        if (oct > 0.87f) return white;
        return TextAt("STOP", u, v, 0, 0, 0.42f) ? white : red;
    });
    paint(SignCell(SignKind::GiveWay, 0), [&](float u, float v) {
        // Point-down triangle: inside when above the two slanted edges and below the top.
        float d = std::max({v - 0.8f, (-v - 0.9f + 1.732f * std::abs(u)) * 0.5f - 0.3f});
        if (d > 0.f) return none;
        return d > -0.17f ? red : white;
    });
    paint(SignCell(SignKind::NoEntry, 0), [&](float u, float v) {
        float r = std::sqrt(u * u + v * v);
        if (r > 0.96f) return none;
        return (std::abs(v) < 0.17f && std::abs(u) < 0.66f) ? white : red;
    });
    paint(SignCell(SignKind::OneWay, 0), [&](float u, float v) {
        if (std::abs(u) > 0.92f || std::abs(v) > 0.92f) return none;
        bool shaft = std::abs(u) < 0.14f && v > -0.7f && v < 0.25f;
        bool head = v >= 0.25f && v < 0.75f && std::abs(u) < (0.75f - v) * 0.9f;
        return (shaft || head) ? white : blue;
    });
    paint(SignCell(SignKind::NoUTurn, 0), [&](float u, float v) {
        float r = std::sqrt(u * u + v * v);
        if (r > 0.96f) return none;
        if (r > 0.76f) return red;
        // Tested before the U, so the red bar lies over the black arrow. It follows u + v = 0,
        // from top left to bottom right.
        if (std::abs(u + v) * 0.7071f < 0.09f) return red;   // the bar across
        // A U: two legs and the bend over them, with the arrow head on the left leg.
        float ux = u, vy = v;
        bool legs = (std::abs(ux - 0.22f) < 0.08f || std::abs(ux + 0.22f) < 0.08f) && vy < 0.1f && vy > -0.45f;
        float br = std::sqrt(ux * ux + (vy - 0.1f) * (vy - 0.1f));
        bool bend = vy >= 0.1f && std::abs(br - 0.22f) < 0.08f;
        // The head narrows downwards from a half-width of 0.18 at v = -0.45, where the legs end,
        // to a point at v = -0.65.
        bool head = vy <= -0.45f && vy > -0.65f && std::abs(ux + 0.22f) < (vy + 0.65f) * 0.9f;
        return (legs || bend || head) ? black : white;
    });
    paint(SignCell(SignKind::PedestrianCrossing, 0), [&](float u, float v) {
        if (std::abs(u) > 0.92f || std::abs(v) > 0.92f) return none;
        // Zero or less inside a triangle with its tip at v = 0.75 and its base at v = -0.6, where
        // it reaches u = 0.78 on each side.
        float d = std::max(-v - 0.6f, (v - 0.75f + 1.732f * std::abs(u)) * 0.5f);
        if (d > 0) return blue;
        bool head = (u * u + (v - 0.25f) * (v - 0.25f)) < 0.012f;
        bool body = std::abs(u) < 0.05f && v < 0.15f && v > -0.2f;
        // The distance of each leg from the middle grows with depth, from 0 at v = -0.2 to 0.125
        // at v = -0.45; the absolute value of u mirrors one leg into two.
        bool legs = v <= -0.2f && v > -0.45f && std::abs(std::abs(u) - (-0.2f - v) * 0.5f) < 0.05f;
        bool zebra = v < -0.47f && v > -0.56f && (int((u + 1) * 8) % 2 == 0);
        return (head || body || legs || zebra) ? black : white;
    });
    paint(SignCell(SignKind::Parking, 0), [&](float u, float v) {
        if (std::abs(u) > 0.92f || std::abs(v) > 0.92f) return none;
        return TextAt("P", u, v, 0, 0, 1.1f) ? white : blue;
    });
    // The string from to_string lives until the end of this whole statement, and paint finishes
    // within it, so the pointer held by ring stays valid. Storing the ring for later would break
    // that.
    for (int limit = 20; limit <= 80; limit += 10) paint(SignCell(SignKind::SpeedLimit, limit), ring(std::to_string(limit).c_str()));
    return c.Make("signs", km::TextureFilter::Bilinear, km::TextureWrap::Clamp);
}

std::shared_ptr<km::Texture> GlowTexture() {
    // One pixel per Glow value, in the order of the enum, which must not change without this list.
    static const uint32_t colours[int(Glow::Count)] = {0xFF2A1A, 0xFFB020, 0x30FF70, 0xFFF1C8, 0xFFD88A, 0x202326};
    Canvas c(int(Glow::Count), 1);
    for (int i = 0; i < int(Glow::Count); ++i) c.Set(i, 0, Hex(colours[i]));
    return c.Make("glow", km::TextureFilter::Point, km::TextureWrap::Clamp);
}

}  // namespace

// Cells 0 to 6 are fixed faces and 7 to 13 the speed limits; value matters only for the latter.
// The painter and the users of the sheet both depend on this numbering.
int SignCell(SignKind kind, int value) {
    switch (kind) {
        case SignKind::Stop: return 0;
        case SignKind::GiveWay: return 1;
        case SignKind::NoEntry: return 2;
        case SignKind::OneWay: return 3;
        case SignKind::NoUTurn: return 4;
        case SignKind::PedestrianCrossing: return 5;
        case SignKind::Parking: return 6;
        // Adding 5 rounds to the nearest ten: 34 gives 39 / 10 - 2 = 1, cell 8, the face for 30,
        // while 35 gives cell 9, the face for 40. Values outside 20 to 80 take the nearest end.
        case SignKind::SpeedLimit: return 7 + std::clamp((value + 5) / 10 - 2, 0, 6);
    }
    return 0;
}

const WorldMaterials& SharedWorldMaterials() {
    // Built once, on the first call; later calls return the same set. The set is const but the
    // materials it points to are not, so a change to one shows wherever it is used.
    static const WorldMaterials m = [] {
        WorldMaterials w;
        // A surface added to the enum needs an entry here, or its slot stays a null pointer.
        auto make = [&](Surface s, const char* shader, std::shared_ptr<km::Texture> tex, float gloss) {
            auto mat = km::Material::Create(shader);
            mat->SetMainTexture(std::move(tex));
            mat->SetFloat("_Glossiness", gloss);
            mat->SetFloat("_Metallic", 0.f);
            w.bySurface[size_t(s)] = mat;
            return mat;
        };
        make(Surface::Asphalt, "Standard", AsphaltTexture(), 0.12f);
        // Ground and Solid share one material object, so a change to either changes both.
        w.bySurface[size_t(Surface::Ground)] = make(Surface::Solid, "Standard", PaletteTexture(), 0.1f);
        make(Surface::Facade, "Standard", FacadeTexture(), 0.2f);
        auto signs = make(Surface::Signs, "Standard", SignTexture(), 0.3f);
        signs->blendMode = km::BlendMode::Cutout;
        // Alpha on the sheet is the share of a pixel's 16 samples inside the sign, so 0.5 puts the
        // cut where half the pixel is covered.
        signs->SetFloat("_Cutoff", 0.5f);
        make(Surface::Glow, "Unlit", GlowTexture(), 0.f);
        return w;
    }();
    return m;
}

// Wet asphalt is darker and smooth enough to mirror the sky along the street; the pavements and
// kerbs darken a little too.
void SetWetRoads(bool wet) {
    auto& m = SharedWorldMaterials();
    // The dry gloss repeats the value given when the material is made; change both together, or
    // the road will look different after its first rain. Both properties are set outright, so
    // repeated calls do not add up.
    m[Surface::Asphalt]->SetFloat("_Glossiness", wet ? 0.82f : 0.12f);
    m[Surface::Asphalt]->SetColor(wet ? km::Color{0.62f, 0.63f, 0.66f, 1.f} : km::Color::White());
}

}  // namespace world
