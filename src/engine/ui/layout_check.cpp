/*
 * Walks one frame's interface draw list and turns what it finds into a list of readable layout
 * complaints. Run lays out the interface, converts the draw commands into boxes and clips in
 * overlay pixels, checks the texts, then the controls, and finally compares the surviving texts
 * and controls in pairs. The position of a command in the list serves as depth: a higher index is
 * drawn over a lower one. Elements that the text and control passes judge hidden are dropped
 * there, so they take no part in the overlap rules. RenderWithoutText supplies the pixels for the
 * contrast rule by switching the shared flag UiSystem::drawTexts off for one frame.
 */
#include "engine/ui/layout_check.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <stb_image.h>

#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/screen.hpp"
#include "engine/render/render_device.hpp"
#include "engine/render/render_system.hpp"
#include "engine/render/text.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/ui_draw.hpp"
#include "engine/ui/ui_system.hpp"

namespace km {

// Joins the parts that are filled in, so an overlap between a text and a control reads: overlap:
// "Play" (A/B) and A/C: a text half over a control.
std::string LayoutIssue::Describe() const {
    std::string s = rule + ": ";
    auto name = [](const std::string& path, const std::string& text) {
        return text.empty() ? path : "\"" + text + "\" (" + path + ")";
    };
    s += name(path, text);
    if (!other.empty()) s += " and " + name(other, otherText);
    if (!detail.empty()) s += ": " + detail;
    return s;
}

namespace {

// Overlay pixels, origin top-left, y down.
struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float w() const { return x1 - x0; }
    float h() const { return y1 - y0; }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool Contains(glm::vec2 p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
    // The result is not clamped: boxes that do not meet give x1 < x0 or y1 < y0. empty() and
    // Contains() cope with such an inverted box, and intersecting it further keeps it inverted.
    Box Intersect(const Box& o) const { return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)}; }
    // Whether o lies within this box, allowing a pixel or two of rounding.
    bool Holds(const Box& o, float slack = 2.f) const {
        return o.x0 >= x0 - slack && o.y0 >= y0 - slack && o.x1 <= x1 + slack && o.y1 <= y1 + slack;
    }
};
// Stands for "no clip": intersecting with it leaves any box of realistic size unchanged.
constexpr Box kEverywhere{-1e9f, -1e9f, 1e9f, 1e9f};

// Two boxes overlap when their common part is more than a rounding sliver both ways.
bool Overlap(const Box& a, const Box& b, float sliver = 3.f) {
    // Boxes spanning 0..100 and 98..200 share 2 pixels, which is below the sliver of 3, so they do
    // not overlap. Boxes that are apart give a negative size and fail the same test.
    Box i = a.Intersect(b);
    return i.w() > sliver && i.h() > sliver;
}

std::string Num(float v) {
    std::ostringstream o;
    o << std::lround(v);
    return o.str();
}

// The third component 1 lets the matrix apply its translation. There is no perspective divide, so
// the transform is taken to be affine.
glm::vec2 ToOverlay(const UiDrawCommand& c, glm::vec2 local) {
    if (!c.transformed) return local;
    glm::vec3 p = c.transform * glm::vec3(local, 1.f);
    return {p.x, p.y};
}

// Inverse of ToOverlay; the command's matrix has to be invertible.
glm::vec2 ToLocal(const UiDrawCommand& c, glm::vec2 overlay) {
    if (!c.transformed) return overlay;
    glm::vec3 p = glm::inverse(c.transform) * glm::vec3(overlay, 1.f);
    return {p.x, p.y};
}

// The overlay box of a rectangle given in the command's own space.
Box BoxOf(const UiDrawCommand& c, const Rect& r) {
    // All four corners are mapped, since under rotation or mirroring any of them can be the
    // outermost. A 100 x 100 square turned by 45 degrees gives a box about 141 wide, so the box
    // can be larger than the shape drawn.
    glm::vec2 pts[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}};
    Box b{1e9f, 1e9f, -1e9f, -1e9f};
    for (auto& p : pts) {
        glm::vec2 q = ToOverlay(c, p);
        b.x0 = std::min(b.x0, q.x);
        b.y0 = std::min(b.y0, q.y);
        b.x1 = std::max(b.x1, q.x);
        b.y1 = std::max(b.y1, q.y);
    }
    return b;
}

// Alpha of sprite pictures, read once from their files (render textures have none: opaque).
struct AlphaMap {
    int w = 0, h = 0;
    std::vector<uint8_t> a;
};
// The cache is keyed by sprite name and is not cleared, so returned pointers stay valid. Null
// means the alpha is unknown, and ImageAlphaAt then uses the image's colour alpha alone.
const AlphaMap* AlphaOf(const Sprite* s) {
    static std::map<std::string, std::unique_ptr<AlphaMap>> cache;
    if (!s || s->name.empty()) return nullptr;
    auto it = cache.find(s->name);
    if (it != cache.end()) return it->second.get();
    std::unique_ptr<AlphaMap> m;
    auto path = Paths::Asset(s->name);
    int w = 0, h = 0, n = 0;
    if (!path.empty())
        if (unsigned char* px = stbi_load(path.string().c_str(), &w, &h, &n, 4)) {
            m = std::make_unique<AlphaMap>();
            m->w = w;
            m->h = h;
            m->a.resize(size_t(w) * h);
            // Four channels were requested from the loader, so every pixel is RGBA and its alpha
            // is the fourth byte, whatever the file holds.
            for (size_t i = 0; i < m->a.size(); ++i) m->a[i] = px[i * 4 + 3];
            stbi_image_free(px);
        }
    // A null entry is stored as well when the file is missing or unreadable, so the load is not
    // tried again for each point tested.
    return (cache[s->name] = std::move(m)).get();
}

// How opaque an image draws at an overlay point (0 outside it).
float ImageAlphaAt(const UiDrawCommand& c, glm::vec2 p) {
    // The point goes back into the command's own space, so a rotated image is tested against its
    // real rectangle and not against the larger box around it.
    glm::vec2 l = ToLocal(c, p);
    const Rect& r = c.rect;
    if (l.x < r.x || l.y < r.y || l.x > r.x + r.width || l.y > r.y + r.height) return 0.f;
    const ImageDraw& d = c.image;
    float a = d.color.a;
    // The lower bound on the size avoids dividing by zero for a flat rectangle.
    float u = (l.x - r.x) / std::max(r.width, 1e-3f), v = (l.y - r.y) / std::max(r.height, 1e-3f);   // v from the top
    if (d.type == ImageType::Filled && d.fillAmount < 1.f) {
        if (d.fillMethod == FillMethod::Horizontal) {
            // Origin 1 fills from the right. With fillAmount 0.3, a point at u = 0.8 lies 0.2 from
            // that side and is drawn, while u = 0.5 is not.
            if ((d.fillOrigin == 1 ? 1 - u : u) > d.fillAmount) return 0.f;
        } else if (d.fillMethod == FillMethod::Vertical) {
            // v runs downwards, so 1 - v is the distance from the bottom, where filling starts
            // unless the origin is 1.
            if ((d.fillOrigin == 1 ? v : 1 - v) > d.fillAmount) return 0.f;
        } else if (d.fillAmount < 0.5f) {
            // Other fill methods are not traced point by point: below half filled the image counts
            // as absent, from half on as wholly drawn.
            return 0.f;
        }
    }
    const AlphaMap* m = AlphaOf(c.sprite.get());
    if (!m || m->w == 0) return a;
    float tx = u * m->w, ty = v * m->h;
    if (d.type == ImageType::Sliced && c.sprite) {
        // Nine slices: the borders keep their size (borderScale pixels per texel), the middle stretches.
        const glm::vec4& b = c.sprite->border;   // left, bottom, right, top
        // k is the size of one border texel in the rectangle's units. Transformed commands use 1,
        // as their rectangle is in their own space.
        float k = c.transformed ? 1.f : std::max(d.borderScale, 1e-3f);
        float px = l.x - r.x, py = l.y - r.y;
        // Maps a position along one side to a texel. With size 200, borders 10 and 10, a texture
        // of 40 and k = 2: position 10 lies in the first border and gives 5, position 190 lies in
        // the last and gives 35, and position 100 gives 10 + 80 / 160 * 20 = 20.
        auto slice = [&](float at, float size, float lo, float hi, int tex) {
            if (at < lo * k) return at / k;
            if (at > size - hi * k) return tex - (size - at) / k;
            float mid = size - (lo + hi) * k;
            return lo + (at - lo * k) / std::max(mid, 1e-3f) * (tex - lo - hi);
        };
        // py runs from the top, so the top border (b.w) bounds the near side and the bottom border
        // (b.y) the far one. Without a filled centre, this area is a hole.
        bool centre = px >= b.x * k && px <= r.width - b.z * k && py >= b.w * k && py <= r.height - b.y * k;
        if (centre && !d.fillCenter) return 0.f;
        tx = slice(px, r.width, b.x, b.z, m->w);
        ty = slice(py, r.height, b.w, b.y, m->h);
    }
    // A point exactly on the right or bottom edge gives a texel index one past the end, hence the
    // clamp.
    int ix = std::clamp(int(tx), 0, m->w - 1), iy = std::clamp(int(ty), 0, m->h - 1);
    return a * m->a[size_t(iy) * m->w + ix] / 255.f;
}

// Components are expected in 0..1 and are made linear before weighting. The weights add up to 1,
// so black gives 0 and white gives 1.
float Luminance(float r, float g, float b) {
    auto lin = [](float c) { return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * lin(r) + 0.7152f * lin(g) + 0.0722f * lin(b);
}
// The order of the arguments does not matter. The result runs from 1 for equal luminance to 1.05 /
// 0.05 = 21 for black against white.
float Contrast(float la, float lb) { return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f); }

// Null on either side gives false, so an image without a source object counts as foreign to every
// element.
bool InSubtree(const Object* o, const Object* root) {
    return o && root && o->transform().IsChildOf(&root->transform());
}

// cmd points into the draw list that Run holds, so that list must stay alive and unchanged while
// these are used. The clip is kept apart from the box, and a point has to lie in both to be drawn.
struct Drawn {
    const UiDrawCommand* cmd = nullptr;
    size_t index = 0;
    Box box;
    Box clip = kEverywhere;
};

// ink is the bounds of the visible glyphs after clipping, which can be much smaller than the
// text's rectangle.
struct VisibleText {
    const Object* source;
    std::string text;
    Box ink;
};

// box is the part left after clipping, in overlay pixels.
struct VisibleControl {
    const Selectable* sel;
    Box box;
};

// How much of a box lies under images drawn after command `after` that are not below `own`:
// the fraction of a 5 x 5 grid of points where they are at least half opaque.
float CoveredFraction(const std::vector<Drawn>& images, const Box& box, size_t after, const Object* own) {
    int covered = 0;
    for (int iy = 0; iy < 5; ++iy)
        for (int ix = 0; ix < 5; ++ix) {
            // The samples sit at 10, 30, 50, 70 and 90 percent of each side, clear of the edges
            // where rounding would matter.
            glm::vec2 p{box.x0 + box.w() * (0.1f + 0.2f * ix), box.y0 + box.h() * (0.1f + 0.2f * iy)};
            float clear = 1.f;
            for (const Drawn& im : images) {
                if (im.index <= after || !im.box.Contains(p) || !im.clip.Contains(p)) continue;
                if (InSubtree(im.cmd->source, own)) continue;
                // Layers multiply: two images of alpha 0.4 leave 0.6 * 0.6 = 0.36 clear, so
                // together they cover the point although neither does alone.
                clear *= 1.f - ImageAlphaAt(*im.cmd, p);
            }
            if (clear <= 0.5f) ++covered;
        }
    return covered / 25.f;
}

// The panel an element sits on: its nearest ancestor drawn as an image whose box holds it.
const Drawn* PanelOf(const std::vector<Drawn>& images, const std::map<const Object*, size_t>& imageAt, const Object* o,
                     const Box& box) {
    // The walk starts at the parent, so an element's own image is not taken for its panel.
    // Ancestors that draw no image or are too small are passed over, and null means none fits.
    for (const Transform* t = o->transform().parent(); t; t = t->parent()) {
        auto it = imageAt.find(t->gameObject());
        if (it == imageAt.end()) continue;
        const Drawn& d = images[it->second];
        if (d.box.Holds(box, 4.f) && d.box.w() < 1e8f) return &d;
    }
    return nullptr;
}

// Keeps a message on one line and within 60 bytes: longer texts are cut to 57 bytes plus three
// dots.
std::string Shown(const std::string& s) {
    std::string out;
    for (char ch : s) out += (ch == '\n' ? ' ' : ch);
    return out.size() > 60 ? out.substr(0, 57) + "..." : out;
}

}  // namespace

std::vector<LayoutIssue> LayoutCheck::Run(const LayoutCheckOptions& opt) {
    std::vector<LayoutIssue> issues;
    const int W = opt.width > 0 ? opt.width : Screen::width(), H = opt.height > 0 ? opt.height : Screen::height();
    // Layout comes first so that the draw list is built from up-to-date rectangles.
    UiSystem::Layout();
    UiDrawList list;
    UiSystem::BuildDrawList(list, W, H);
    const Box screen{0, 0, float(W), float(H)};

    // Every drawn element with its box and the clip it is drawn under.
    std::vector<Drawn> images, texts;
    // Each entry is already intersected with the ones below it, so the back alone is the clip in
    // force.
    std::vector<Box> clips{kEverywhere};
    std::map<const Object*, size_t> drawnAt;   // an object's last drawn command
    for (size_t i = 0; i < list.commands.size(); ++i) {
        const UiDrawCommand& c = list.commands[i];
        switch (c.kind) {
            case UiDrawCommand::Kind::PushClip:
                clips.push_back(clips.back().Intersect(BoxOf(c, c.rect)));
                break;
            case UiDrawCommand::Kind::PushMask:
                clips.push_back(clips.back().Intersect(BoxOf(c, c.rect)));
                // The mask's own picture is not cut by the mask, so it takes the clip just below
                // the one pushed above.
                if (c.showMaskGraphic) images.push_back({&c, i, BoxOf(c, c.rect), clips[clips.size() - 2]});
                // Recorded even when the mask's picture is not shown, so a control whose face is a
                // mask still counts as drawn.
                if (c.source) drawnAt[c.source] = i;
                break;
            case UiDrawCommand::Kind::PopClip:
            case UiDrawCommand::Kind::PopMask:
                // The bottom entry is kept, so clips.back() stays valid even with more pops than
                // pushes.
                if (clips.size() > 1) clips.pop_back();
                break;
            case UiDrawCommand::Kind::Image:
                images.push_back({&c, i, BoxOf(c, c.rect), clips.back()});
                if (c.source) drawnAt[c.source] = i;
                break;
            case UiDrawCommand::Kind::Text:
                texts.push_back({&c, i, BoxOf(c, c.rect), clips.back()});
                if (c.source) drawnAt[c.source] = i;
                break;
        }
    }
    // For an object with several images the last one wins. The value indexes `images`, unlike
    // drawnAt, whose value is a position in the command list.
    std::map<const Object*, size_t> imageAt;   // an object's drawn image, by its place in `images`
    for (size_t i = 0; i < images.size(); ++i)
        if (images[i].cmd->source) imageAt[images[i].cmd->source] = i;
    std::map<size_t, Box> clipOfCommand;
    for (auto& d : images) clipOfCommand[d.index] = d.clip;
    for (auto& d : texts) clipOfCommand[d.index] = d.clip;

    std::vector<uint8_t> background;
    // A missing callback, a failed render or a buffer too small for W x H pixels turns the
    // contrast rule off. The size test keeps the pixel reads below within the buffer.
    bool haveBackground = opt.backgroundWithoutText && opt.backgroundWithoutText(background) &&
                          background.size() >= size_t(W) * H * 4;

    // Texts.
    std::vector<VisibleText> shownTexts;
    for (const Drawn& t : texts) {
        const UiDrawCommand& c = *t.cmd;
        if (c.text.find_first_not_of(" \t\r\n") == std::string::npos || c.style.color.a < 0.1f) continue;
        const std::string path = PathOf(c.source);
        const glm::vec2 size{c.rect.width, c.rect.height};
        TextLayout lay = Text::Layout(c.text, c.style, size);
        // Glyph centres, in overlay pixels: where the player reads the text.
        std::vector<glm::vec2> points;
        Box ink{1e9f, 1e9f, -1e9f, -1e9f};
        for (const GlyphQuad& q : lay.quads) {
            // Outline quads repeat the letters and would count them again and widen the ink. Quads
            // without width show nothing.
            if (q.outline || q.rect.width <= 0) continue;
            Rect g{c.rect.x + q.rect.x, c.rect.y + q.rect.y, q.rect.width, q.rect.height};
            Box b = BoxOf(c, g);
            ink = {std::min(ink.x0, b.x0), std::min(ink.y0, b.y0), std::max(ink.x1, b.x1), std::max(ink.y1, b.y1)};
            points.push_back({(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2});
        }
        if (points.empty()) continue;
        // Out of its scroll view or mask: not shown.
        std::vector<glm::vec2> inside;
        for (auto& p : points)
            if (t.clip.Contains(p)) inside.push_back(p);
        if (inside.empty()) continue;

        // Drawn over by later images (not its own children)?
        auto clearAt = [&](glm::vec2 p, const Object** top) {
            float clear = 1.f;
            for (const Drawn& im : images) {
                if (im.index <= t.index || !im.box.Contains(p) || !im.clip.Contains(p)) continue;
                if (InSubtree(im.cmd->source, c.source)) continue;
                float a = ImageAlphaAt(*im.cmd, p);
                if (a <= 0.f) continue;
                clear *= 1.f - a;
                if (top) *top = im.cmd->source;
            }
            return clear;
        };
        size_t covered = 0;
        std::map<const Object*, int> coverers;
        std::vector<glm::vec2> open;
        for (auto& p : inside) {
            const Object* top = nullptr;
            if (clearAt(p, &top) <= 0.5f) {
                ++covered;
                ++coverers[top];
            } else {
                open.push_back(p);
            }
        }
        // Wholly under something (a pop-up's backdrop, another screen): not shown. Its letters and
        // the corners of their box must all be under it; a picture on the middle of a word is not.
        bool hidden = covered == inside.size();
        if (hidden) {
            // The corners are taken 2 pixels inside the visible ink, so an edge off by a rounding
            // error does not make a hidden text look uncovered.
            Box in = ink.Intersect(t.clip);
            const glm::vec2 corners[4] = {{in.x0 + 2, in.y0 + 2}, {in.x1 - 2, in.y0 + 2}, {in.x0 + 2, in.y1 - 2}, {in.x1 - 2, in.y1 - 2}};
            for (auto& p : corners)
                if (clearAt(p, nullptr) > 0.5f) hidden = false;
        }
        if (hidden) {
            // Under another screen or a pop-up's backdrop along with the panel it sits on: not
            // shown. Under something while its own panel still shows: a pop-up drawn below
            // another screen's panel, a badge over a window.
            const Drawn* panel = PanelOf(images, imageAt, c.source, ink);
            // At 25 sample points, 0.9 means at least 23 covered. With the panel gone too, or no
            // panel to judge by, the text is skipped without an issue.
            if (!panel || CoveredFraction(images, panel->box, panel->index, panel->cmd->source) >= 0.9f) continue;
            auto most = std::max_element(coverers.begin(), coverers.end(),
                                         [](auto& a, auto& b) { return a.second < b.second; });
            issues.push_back({"covered", path, Shown(c.text), PathOf(most->first), "",
                              "all its letters lie under it while its panel " + PathOf(panel->cmd->source) + " shows"});
            continue;
        }
        const std::string shown = Shown(c.text);
        // Reports from 15 percent on: of 20 letters, 3 covered is enough (300 >= 300) and 2 is
        // not. inside is not empty here, so passing the test means covered > 0 and coverers has an
        // entry to name.
        if (covered * 100 >= inside.size() * 15) {
            auto most = std::max_element(coverers.begin(), coverers.end(),
                                         [](auto& a, auto& b) { return a.second < b.second; });
            issues.push_back({"covered", path, shown, PathOf(most->first), "",
                              Num(100.f * covered / inside.size()) + "% of its letters lie under it"});
        }

        // Cut by its own box: lines dropped, or a word wider than a wrapping box.
        TextStyle all = c.style;
        // Laying the text out again with only the vertical overflow lifted gives the full line
        // count, so the difference is what its box dropped.
        all.verticalOverflow = VerticalWrapMode::Overflow;
        TextLayout full = Text::Layout(c.text, all, size);
        if (full.lines.size() > lay.lines.size()) {
            issues.push_back({"clipped", path, shown, "", "", "shows " + std::to_string(lay.lines.size()) + " of " +
                                                                  std::to_string(full.lines.size()) + " lines"});
        } else if (c.style.horizontalOverflow == HorizontalWrapMode::Wrap && lay.size.x > size.x + 1.5f) {
            // Both widths are in the text's own units, not overlay pixels, so scaling does not
            // affect the comparison.
            issues.push_back({"clipped", path, shown, "", "", "needs " + Num(lay.size.x) + " of " + Num(size.x) + " units across"});
        }
        // Cut by the screen.
        Box seen = ink.Intersect(t.clip);
        if (seen.x0 < screen.x0 - 1 || seen.y0 < screen.y0 - 1 || seen.x1 > screen.x1 + 1 || seen.y1 > screen.y1 + 1)
            issues.push_back({"offscreen", path, shown, "", "", "its letters reach " + Num(seen.x0) + "," + Num(seen.y0) + " .. " +
                                                                    Num(seen.x1) + "," + Num(seen.y1)});

        // Faint on what lies under it.
        if (haveBackground && !open.empty()) {
            const Color& fg = c.style.color;
            // An outline that stands out enough from the letters keeps them readable on any
            // background, so the pixels are not consulted.
            bool outlined = c.style.outline &&
                            Contrast(Luminance(fg.r, fg.g, fg.b), Luminance(c.style.outlineColor.r, c.style.outlineColor.g,
                                                                            c.style.outlineColor.b)) >= opt.minContrast;
            if (!outlined) {
                std::vector<float> ratios;
                for (auto& p : open) {
                    // Only uncovered letters are sampled, as the background frame also holds the
                    // images drawn over the text. Centres beyond the screen use the nearest edge
                    // pixel.
                    int x = std::clamp(int(p.x), 0, W - 1), y = std::clamp(int(p.y), 0, H - 1);
                    const uint8_t* px = &background[(size_t(y) * W + x) * 4];
                    float br = px[0] / 255.f, bg = px[1] / 255.f, bb = px[2] / 255.f;
                    float a = fg.a;
                    // The colour is blended over the background first, so transparency lowers the
                    // contrast: white at alpha 0.5 on black gives about 5.3 and not 21.
                    float lr = fg.r * a + br * (1 - a), lg = fg.g * a + bg * (1 - a), lb = fg.b * a + bb * (1 - a);
                    ratios.push_back(Contrast(Luminance(lr, lg, lb), Luminance(br, bg, bb)));
                }
                // The median keeps a few letters over a bright or dark spot from deciding the
                // result. For an even count it is the upper of the two middle values.
                std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
                float median = ratios[ratios.size() / 2];
                if (median < opt.minContrast) {
                    std::ostringstream o;
                    o.precision(2);
                    o << std::fixed << "contrast " << median << ":1, below " << opt.minContrast << ":1";
                    issues.push_back({"contrast", path, shown, "", "", o.str()});
                }
            }
        }
        // Texts with issues are kept too, so one text can also appear in the overlap rules.
        shownTexts.push_back({c.source, shown, seen});
    }

    // Controls: shown when something of them is drawn and the pointer reaches them.
    std::vector<VisibleControl> controls;
    const float aspect = float(W) / float(std::max(H, 1));
    for (const Selectable* s : Selectable::all()) {
        const Object* o = s->gameObject();
        if (!o->activeInHierarchy() || !s->isActiveAndEnabled()) continue;
        // A control counts as drawn through its target graphic, which may sit on another object;
        // without one, its own object must be drawn.
        const Object* face = s->targetGraphic ? s->targetGraphic->gameObject() : o;
        auto at = drawnAt.find(face);
        if (at == drawnAt.end()) continue;   // nothing of it is drawn
        auto* rt = o->GetComponent<RectTransform>();
        if (!rt) continue;
        Rect wr = rt->worldRect();
        // World rectangles are in screen pixels with y up, boxes in pixels of the W x H frame with
        // y down. With W = 960, H = 540 and a screen 1920 wide, ps is 0.5, and a rectangle at y =
        // 100 of height 50 spans 540 - 75 = 465 to 540 - 50 = 490.
        const float ps = float(W) / float(std::max(Screen::width(), 1));
        Box box{wr.x * ps, H - (wr.y + wr.height) * ps, (wr.x + wr.width) * ps, H - wr.y * ps};
        // Masks whose picture is not shown have no entry here and count as unclipped.
        Box clip = clipOfCommand.count(at->second) ? clipOfCommand[at->second] : kEverywhere;
        Box seen = box.Intersect(clip);
        if (seen.empty()) continue;
        // Where the pointer lands on it: a grid of points over what is seen.
        int inside = 0, covered = 0;
        const Object* coverer = nullptr;
        bool centreCovered = false;
        for (int iy = 0; iy < 3; ++iy)
            for (int ix = 0; ix < 5; ++ix) {
                glm::vec2 p{seen.x0 + seen.w() * (0.1f + 0.2f * ix), seen.y0 + seen.h() * (0.2f + 0.3f * iy)};
                ++inside;
                // The raycast wants screen coordinates with y up, so the scaling and flip of the
                // box are undone.
                glm::vec2 sp{p.x / ps, (H - p.y) / ps};
                auto hits = UiSystem::RaycastAll(sp);
                // Only the first hit matters, as the one that takes the pointer. A point that hits
                // nothing is not counted as covered.
                if (hits.empty() || InSubtree(hits.front().gameObject, o)) continue;
                ++covered;
                // Holds the object found at the last covered point, which is the one named in the
                // issue.
                coverer = hits.front().gameObject;
                if (ix == 2 && iy == 1) centreCovered = true;
            }
        if (covered == inside) {
            // Under another screen or a pop-up's backdrop with its panel: not shown. Under
            // something that takes its pointer while its panel still shows: unreachable.
            const Drawn* panel = PanelOf(images, imageAt, o, seen);
            // The same rule as for texts: a control that vanishes together with its panel is
            // skipped.
            if (!panel || CoveredFraction(images, panel->box, panel->index, panel->cmd->source) >= 0.9f) continue;
            issues.push_back({"covered", PathOf(o), "", PathOf(coverer), "",
                              "it lies wholly under it while its panel " + PathOf(panel->cmd->source) + " shows"});
            continue;
        }
        // There are 15 points, so 3 covered ones are enough, or the centre alone. One or two at
        // the rim are tolerated.
        if (centreCovered || covered * 5 >= inside)
            issues.push_back({"covered", PathOf(o), "", PathOf(coverer), "",
                              std::to_string(covered) + " of " + std::to_string(inside) + " points take another's pointer"});
        // Inside the safe area (inset further on wide screens, as the safe-area panels are).
        Rect sa = Screen::safeArea();
        Box safe{sa.x * ps, H - (sa.y + sa.height) * ps, (sa.x + sa.width) * ps, H - sa.y * ps};
        // With the default limit of 1.8, a 1920 x 1080 frame (1.78) gets no extra inset and a 2400
        // x 1080 one (2.22) does.
        if (aspect > opt.wideAspect) {
            const Canvas* canvas = o->GetComponentInParent<Canvas>();
            const Canvas* root = canvas ? canvas->rootCanvas() : nullptr;
            // Canvas units become screen pixels through the scale factor, then frame pixels
            // through ps: 50 * 1.5 * 0.5 = 37.5. The inset is not added to the safe area; the
            // stricter of the two applies on each side.
            float inset = opt.wideInset * (root ? root->scaleFactor() : 1.f) * ps;
            safe.x0 = std::max(safe.x0, inset);
            safe.x1 = std::min(safe.x1, W - inset);
        }
        if (!safe.Holds(seen, 1.f))
            issues.push_back({"unsafe", PathOf(o), "", "", "", "spans " + Num(seen.x0) + "," + Num(seen.y0) + " .. " + Num(seen.x1) +
                                                                   "," + Num(seen.y1) + " outside the safe area " + Num(safe.x0) +
                                                                   "," + Num(safe.y0) + " .. " + Num(safe.x1) + "," + Num(safe.y1)});
        // Partly covered controls are kept for the overlap rules; wholly covered ones have already
        // left the loop.
        controls.push_back({s, seen});
    }

    // Overlaps: text on text, text half on a control, control on control. A text wholly on a
    // control has it for a backdrop; a control wholly inside another has it for one.
    for (size_t i = 0; i < shownTexts.size(); ++i)
        for (size_t j = i + 1; j < shownTexts.size(); ++j) {
            const auto &a = shownTexts[i], &b = shownTexts[j];
            if (Overlap(a.ink, b.ink))
                issues.push_back({"overlap", PathOf(a.source), a.text, PathOf(b.source), b.text, "texts drawn over each other"});
        }
    for (const auto& t : shownTexts)
        for (const auto& c : controls) {
            const Object* co = c.sel->gameObject();
            // A control's own label is exempt wherever it lies, and so is a foreign text that the
            // control holds within 2 pixels.
            if (InSubtree(t.source, co) || !Overlap(t.ink, c.box) || c.box.Holds(t.ink)) continue;
            issues.push_back({"overlap", PathOf(t.source), t.text, PathOf(co), "", "a text half over a control"});
        }
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const auto &a = controls[i], &b = controls[j];
            const Object *ao = a.sel->gameObject(), *bo = b.sel->gameObject();
            // Parent and child controls may overlap freely; unrelated ones only when one holds the
            // other.
            if (InSubtree(ao, bo) || InSubtree(bo, ao) || !Overlap(a.box, b.box)) continue;
            if (a.box.Holds(b.box) || b.box.Holds(a.box)) continue;
            issues.push_back({"overlap", PathOf(ao), "", PathOf(bo), "", "controls drawn over each other"});
        }
    return issues;
}

// Draws at the screen's size, so Run must work with that same width and height for its pixel
// lookups to match. On failure rgba is left untouched and false is returned.
bool LayoutCheck::RenderWithoutText(std::vector<uint8_t>& rgba) {
    RenderDevice* dev = RenderSystem::Get().EnsureDevice(Screen::width(), Screen::height());
    if (!dev) return false;
    // Only an offscreen device is resized here, so that the pixels read back match the screen's
    // size.
    if (dev->offscreen() && (dev->width() != Screen::width() || dev->height() != Screen::height()))
        dev->Resize(Screen::width(), Screen::height());
    UiSystem::drawTexts = false;
    bool ok = RenderSystem::Get().RenderFrame();
    // Texts are switched back on before the result is tested, so a failed frame does not leave
    // later frames without them.
    UiSystem::drawTexts = true;
    if (!ok) return false;
    rgba = dev->ReadPixels();
    return true;
}

}  // namespace km
