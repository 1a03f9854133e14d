/*
 * Turns pictures and text on interface elements into draw commands. Populate asks Place for the
 * position, adds the sprite or text style and the final colour, and appends the command to the
 * context's list; elements with no area or no opacity add nothing. The colour drawn is the
 * element's own colour multiplied by a tint, which the cross-fade methods set and StepFade
 * advances, and by the group's alpha. Sprites are loaded on first use through a cache shared by
 * the whole process. The end of the file registers the components' fields and loads pictures ahead
 * of use.
 */
#include "engine/ui/graphic.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/render/render_assets.hpp"
#include "engine/render/render_system.hpp"
#include "engine/core/registry.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_system.hpp"

namespace km {

// Graphic ---------------------------------------------------------------------------------------

RectTransform* Graphic::rectTransform() const { return RectOf(gameObject()); }

void Graphic::Awake() {
    UiBehaviour::Awake();
    EnsureRect(gameObject());
    UiSystem::Ensure();
}

// Fades the tint and leaves color untouched. A new fade starts from the present tint, so
// interrupting one causes no jump. Without useAlpha the alpha is held at its present value, which
// also stops an alpha fade still running. A duration of zero or less applies the target at once
// and keeps StepFade from dividing by zero.
void Graphic::CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha) {
    if (!useAlpha) target.a = tint_.a;
    if (duration <= 0) {
        tint_ = target;
        fade_.active = false;
        return;
    }
    fade_ = {tint_, target, 0, duration, ignoreTimeScale, true};
    UiSystem::Fading(this);
}

// Uses the present tint as the colour target, so a colour fade still running stops where it is.
void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
    Color c = tint_;
    c.a = alpha;
    CrossFadeColor(c, duration, ignoreTimeScale, true);
}

void Graphic::StepFade(float scaledDt, float unscaledDt) {
    if (!fade_.active) return;
    fade_.elapsed += fade_.unscaled ? unscaledDt : scaledDt;
    float k = std::clamp(fade_.elapsed / fade_.duration, 0.f, 1.f);
    const Color &a = fade_.from, &b = fade_.to;
    tint_ = {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k};
    if (k >= 1) fade_.active = false;
}

// Tests the rectangle alone, so transparent parts of a picture count as hit.
bool Graphic::Raycast(glm::vec2 screen) const {
    RectTransform* rt = rectTransform();
    return rt && rt->ContainsScreenPoint(screen);
}

// The factors multiply: an opaque colour with a tint alpha of 0.5 in a group at 0.5 is drawn at
// 0.25.
Color Graphic::drawnColor(float groupAlpha) const {
    return {color.r * tint_.r, color.g * tint_.g, color.b * tint_.b, color.a * tint_.a * groupAlpha};
}

// Fills in the command's position in one of two forms. An upright element gets a rectangle in
// target pixels; a rotated, skewed or flipped one gets its local rectangle and a matrix that takes
// it to pixels. unitsToPixels receives the scale that the caller must apply itself. False means
// there is nothing to draw.
bool Graphic::Place(const UiDrawContext& ctx, UiDrawCommand& cmd, float* unitsToPixels) const {
    RectTransform* rt = rectTransform();
    if (!rt) return false;
    Rect r = rt->rect();
    glm::mat4 m = rt->RectToWorld();
    if (rt->mirrored() && !mirrorPictureForRightToLeft) {
        // Mirrored layout, not mirrored pictures: draw the flipped rectangle the right way round.
        m = m * glm::scale(glm::mat4(1.f), glm::vec3(-1.f, 1.f, 1.f));
        // Flipping the matrix alone would move the picture, so the rectangle is flipped too and
        // covers the same area. One that spans -30 to 70 becomes -70 to 30, which the flipped
        // matrix maps back to the same place.
        r.x = -(r.x + r.width);
    }
    const float ps = ctx.pixelScale;
    cmd.source = gameObject();
    const float eps = 1e-5f;
    // Upright means no rotation or skew and positive scale on both axes, so a rectangle is enough
    // to describe the result.
    bool upright = std::abs(m[0][1]) < eps && std::abs(m[1][0]) < eps && m[0][0] > eps && m[1][1] > eps;
    if (upright) {
        glm::vec4 lo = m * glm::vec4(r.x, r.y, 0, 1), hi = m * glm::vec4(r.x + r.width, r.y + r.height, 0, 1);
        // The layout's y grows upwards and the target's grows downwards, so the top edge is
        // measured from the target's height. With a height of 1080, a pixel scale of 2 and a top
        // edge at 500, y is (540 - 500) * 2 = 80.
        cmd.rect = {lo.x * ps, (ctx.targetHeight / ps - hi.y) * ps, (hi.x - lo.x) * ps, (hi.y - lo.y) * ps};
        cmd.transformed = false;
        if (unitsToPixels) *unitsToPixels = m[1][1] * ps;
        return cmd.rect.width > 0 && cmd.rect.height > 0;
    }
    // Drops the z axis to leave a 2D transform; glm takes the columns in turn: x axis, y axis,
    // translation.
    glm::mat3 m2(glm::vec3(m[0][0], m[0][1], 0), glm::vec3(m[1][0], m[1][1], 0), glm::vec3(m[3][0], m[3][1], 1));
    if (std::abs(glm::determinant(m2)) < 1e-8f) return false;   // scaled to nothing or edge on
    glm::mat3 flip(glm::vec3(ps, 0, 0), glm::vec3(0, -ps, 0), glm::vec3(0, ctx.targetHeight, 1));
    glm::mat3 ydown(glm::vec3(1, 0, 0), glm::vec3(0, -1, 0), glm::vec3(0, 0, 1));
    // Read from right to left: the y-down local point is turned y-up, placed in the layout, then
    // scaled to pixels and flipped to the target's y-down axis.
    cmd.transform = flip * m2 * ydown;
    cmd.transformed = true;
    // The local rectangle in y-down terms. One that spans -20 to 30 upwards starts at y = -30 with
    // height 50. The matrix already holds the scale, so unitsToPixels is 1.
    cmd.rect = {r.x, -(r.y + r.height), r.width, r.height};
    if (unitsToPixels) *unitsToPixels = 1;
    return r.width > 0 && r.height > 0;
}

// Sprites -----------------------------------------------------------------------------------------

std::shared_ptr<Sprite> LoadSprite(const std::string& path, glm::vec4 border) {
    // The border belongs to the key because it is built into the sprite: one picture used with two
    // borders gives two sprites.
    struct Key {
        std::string path;
        glm::vec4 border;
        bool operator<(const Key& o) const {
            if (path != o.path) return path < o.path;
            // Orders by the first border component that differs, so (4, 4, 4, 4) comes before (4,
            // 8, 4, 4). Equal keys must give false both ways for the map to find them.
            for (int i = 0; i < 4; ++i)
                if (border[i] != o.border[i]) return border[i] < o.border[i];
            return false;
        }
    };
    static std::map<Key, std::shared_ptr<Sprite>> cache;
    // Failures are kept by path alone, since the border has no part in finding the file. A missing
    // picture is warned about once and not looked for again while the program runs.
    static std::set<std::string> failed;
    Key key{path, border};
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    if (failed.count(path)) return nullptr;
    auto tex = RenderAssets::LoadTexture(path);
    if (!tex) {
        Log::Warning("image: no picture '" + path + "'; drawing a plain rectangle");
        failed.insert(path);
        return nullptr;
    }
    auto s = Sprite::Create(tex, {}, border);
    // The name lets Image::SetSprite fill in its path when it is handed this sprite as an object.
    s->name = path;
    cache[key] = s;
    return s;
}

// Image --------------------------------------------------------------------------------------------

void Image::SetSprite(const std::string& path) {
    // Loading waits until activeSprite is next called. The sprite set from code has to go, since
    // activeSprite prefers it to the path.
    sprite = path;
    code_.reset();
}

void Image::SetSprite(std::shared_ptr<Sprite> s) {
    // Takes precedence over the path until a path is set. Null clears both, leaving the image
    // without a picture.
    code_ = std::move(s);
    sprite = code_ ? code_->name : std::string();
}

// Returns the sprite set from code, else the one for the path, looked up again when the path or
// border differs from the last lookup. Comparing here means that writing to the fields directly
// also takes effect. After a failed load the lookup repeats on later calls, and LoadSprite's list
// of failures answers it.
std::shared_ptr<Sprite> Image::activeSprite() const {
    if (code_) return code_;
    if (sprite.empty()) return nullptr;
    if (!loaded_ || loadedPath_ != sprite || loadedBorder_ != spriteBorder) {
        loaded_ = LoadSprite(sprite, spriteBorder);
        loadedPath_ = sprite;
        loadedBorder_ = spriteBorder;
    }
    return loaded_;
}

// The sprite's own rectangle gives the size if it has one, else the whole texture does. Zero means
// there is no picture, and callers test for that.
glm::vec2 Image::preferredSize() const {
    auto s = activeSprite();
    if (!s || !s->texture) return {0.f, 0.f};
    if (s->rect.width > 0) return {s->rect.width, s->rect.height};
    return {static_cast<float>(s->texture->width()), static_cast<float>(s->texture->height())};
}

void Image::SetNativeSize() {
    RectTransform* rt = EnsureRect(gameObject());
    glm::vec2 s = preferredSize();
    if (s.x <= 0 || !rt) return;
    // The anchors are brought together first so that sizeDelta is the whole size and not an
    // addition to a stretched span.
    rt->anchorMax = rt->anchorMin;
    rt->sizeDelta = s;
}

ImageDraw Image::MakeDraw(float groupAlpha, float unitsToPixels) const {
    ImageDraw d;
    auto s = activeSprite();
    // A plain pointer that keeps nothing alive; Populate stores the shared pointer in the same
    // command.
    d.sprite = s.get();
    d.color = drawnColor(groupAlpha);
    d.type = type;
    d.fillCenter = fillCenter;
    // Borders grow with the element's scale and shrink as the multiplier rises: a scale of 2 with
    // a multiplier of 4 gives 0.5. The lower limit avoids a division by zero.
    d.borderScale = unitsToPixels / std::max(pixelsPerUnitMultiplier, 1e-3f);
    d.fillMethod = fillMethod;
    d.fillAmount = std::clamp(fillAmount, 0.f, 1.f);
    d.fillClockwise = fillClockwise;
    d.fillOrigin = fillOrigin;
    return d;
}

void Image::Populate(const UiDrawContext& ctx) const {
    UiDrawCommand cmd;
    float k = 1;
    if (!Place(ctx, cmd, &k)) return;
    cmd.kind = UiDrawCommand::Kind::Image;
    cmd.sprite = activeSprite();
    cmd.image = MakeDraw(ctx.alpha, k);
    if (cmd.image.color.a <= 0) return;
    // A bar that fills from the left fills from the right in a mirrored layout.
    if (fillMethod == FillMethod::Horizontal && type == ImageType::Filled && rectTransform()->mirrored())
        cmd.image.fillOrigin = 1 - std::clamp(fillOrigin, 0, 1);
    if (preserveAspect && type == ImageType::Simple) {
        glm::vec2 ns = preferredSize();
        if (ns.x > 0 && ns.y > 0) {
            // Shrinks the side that is too long and centres the result. A 200 by 100 picture wants
            // a ratio of 2: in a 300 by 100 rectangle the width becomes 200 and x moves by 50,
            // while in 100 by 100 the height becomes 50 and y moves by 25. Place has already ruled
            // out a height of zero.
            float want = ns.x / ns.y, have = cmd.rect.width / cmd.rect.height;
            if (have > want) {
                float w = cmd.rect.height * want;
                cmd.rect.x += (cmd.rect.width - w) / 2;
                cmd.rect.width = w;
            } else {
                float h = cmd.rect.width / want;
                cmd.rect.y += (cmd.rect.height - h) / 2;
                cmd.rect.height = h;
            }
        }
    }
    ctx.list->commands.push_back(std::move(cmd));
}

// Text ----------------------------------------------------------------------------------------------

std::shared_ptr<Font> UiText::ResolveFont() const {
    // Gives null for an empty name or a path with no asset. A null is not kept as an answer, so
    // the next call looks again.
    if (font.empty()) return nullptr;
    if (font_ && fontPath_ == font) return font_;
    fontPath_ = font;
    auto file = Paths::Asset(font);
    font_ = file.empty() ? nullptr : Font::Load(file, fontStyle);
    return font_;
}

// Removes markup without applying it. "<color=red>Hi</color> <3" comes out as "Hi <3": the name is
// cut at the equals sign, the slash of a closing tag is skipped, and the last '<' stays because no
// '>' follows it.
std::string UiText::displayText() const {
    if (!supportRichText || text.find('<') == std::string::npos) return text;
    // Known markup tags are dropped; any other '<' is shown as written.
    static const char* tags[] = {"b", "i", "color", "size", "material", "quad"};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') {
            size_t close = text.find('>', i);
            if (close != std::string::npos) {
                std::string_view inner(text.data() + i + 1, close - i - 1);
                if (!inner.empty() && inner[0] == '/') inner.remove_prefix(1);
                std::string_view name = inner.substr(0, inner.find_first_of("= "));
                bool known = false;
                for (auto* t : tags)
                    if (name == t) known = true;
                if (known) {
                    // Lands on the closing bracket, and the loop's own increment steps past it.
                    i = close;
                    continue;
                }
            }
        }
        out += text[i];
    }
    return out;
}

// Shared by measuring and drawing so that both lay the text out alike. Measuring passes a size in
// layout units, drawing one scaled to pixels. The colour is left for Populate to set.
TextStyle UiText::MakeStyle(float size) const {
    TextStyle s;
    s.font = ResolveFont();
    s.fontSize = size;
    s.fontStyle = fontStyle;
    s.alignment = alignment;
    if (RectTransform* rt = rectTransform(); rt && rt->mirrored()) s.alignment = MirroredAnchor(alignment);
    // Our text engine orders right-to-left lines itself; a negative spacing (used elsewhere to
    // flip line order for such languages) means its size here.
    s.lineSpacing = std::abs(lineSpacing);
    s.horizontalOverflow = horizontalOverflow;
    s.verticalOverflow = verticalOverflow;
    return s;
}

// With best fit on, finds the largest whole size between the two limits at which the text fits its
// box, by halving the range.
int UiText::effectiveFontSize() const {
    if (!resizeTextForBestFit) return fontSize;
    RectTransform* rt = rectTransform();
    if (!rt) return fontSize;
    glm::vec2 box = rt->size();
    std::string shown = displayText();
    // Measuring is costly, so the last answer is kept under a key made of the inputs. A new
    // property that affects the measured size has to join the key, or an outdated size would be
    // returned.
    std::string key = shown + '\x1f' + std::to_string(box.x) + 'x' + std::to_string(box.y) + '\x1f' +
                      std::to_string(resizeTextMinSize) + '-' + std::to_string(resizeTextMaxSize) + font +
                      std::to_string(lineSpacing) + std::to_string(static_cast<int>(horizontalOverflow)) +
                      std::to_string(static_cast<int>(fontStyle));
    if (key == fitKey_) return fitSize_;
    int lo = std::min(resizeTextMinSize, resizeTextMaxSize), hi = std::max(resizeTextMinSize, resizeTextMaxSize);
    auto fits = [&](int size) {
        TextStyle st = MakeStyle(static_cast<float>(size));
        glm::vec2 m = Text::Measure(shown, st, horizontalOverflow == HorizontalWrapMode::Wrap ? box.x : 0.f);
        return m.x <= box.x + 0.5f && m.y <= box.y + 0.5f;
    };
    // Starts at the smaller limit, which is the answer even if no size fits. For limits 10 and 40
    // and text that fits up to 22, the sizes tried are 25, 17, 21, 23 and 22. This relies on a
    // smaller size fitting whenever a larger one does.
    int best = lo;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (fits(mid)) {
            best = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    fitKey_ = key;
    fitSize_ = best;
    return best;
}

// Width is that of the unwrapped text, while height is measured with wrapping at the present width
// if there is one. Uses fontSize itself, not the best-fit size.
glm::vec2 UiText::preferredSize() const {
    TextStyle st = MakeStyle(static_cast<float>(fontSize));
    glm::vec2 wide = Text::Measure(displayText(), st, 0);
    RectTransform* rt = rectTransform();
    if (horizontalOverflow == HorizontalWrapMode::Wrap && rt && rt->size().x > 0)
        wide.y = Text::Measure(displayText(), st, rt->size().x).y;
    return wide;
}

void UiText::Populate(const UiDrawContext& ctx) const {
    std::string shown = displayText();
    if (shown.empty()) return;
    UiDrawCommand cmd;
    float k = 1;
    if (!Place(ctx, cmd, &k)) return;
    cmd.kind = UiDrawCommand::Kind::Text;
    // The fit is worked out in layout units and scaled afterwards: size 20 at a scale of 1.5 is
    // drawn at 30. For a rotated element k is 1 and the matrix does the scaling.
    cmd.style = MakeStyle(static_cast<float>(effectiveFontSize()) * k);
    cmd.style.color = drawnColor(ctx.alpha);
    if (cmd.style.color.a <= 0) return;
    cmd.text = std::move(shown);
    ctx.list->commands.push_back(std::move(cmd));
}

// Registration -------------------------------------------------------------------------------------

const std::vector<std::pair<std::string, TextAnchor>>& TextAnchorNames() {
    static const std::vector<std::pair<std::string, TextAnchor>> names = {
        {"UpperLeft", TextAnchor::UpperLeft},       {"UpperCenter", TextAnchor::UpperCenter},
        {"UpperRight", TextAnchor::UpperRight},     {"MiddleLeft", TextAnchor::MiddleLeft},
        {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
        {"LowerLeft", TextAnchor::LowerLeft},       {"LowerCenter", TextAnchor::LowerCenter},
        {"LowerRight", TextAnchor::LowerRight}};
    return names;
}

// Swaps left and right within a row and keeps the centre. This needs the enum to run row by row
// from zero, three to a row: MiddleRight is 5, in column 2, and becomes 5 - 2 + 0 = 3, MiddleLeft.
TextAnchor MirroredAnchor(TextAnchor a) {
    int i = static_cast<int>(a), column = i % 3;
    return static_cast<TextAnchor>(i - column + (2 - column));
}

namespace {
// A level's pictures are read and sent to the GPU with the scenes that hold them, those of hidden
// panels and notices too, so that none is read from its file while the level is driven.
const bool g_warmImages = [] {
    // Added during static initialisation; the bool exists just to make that happen. When the
    // callback runs, activeSprite reads the picture's file and EnsureUploaded sends it to the GPU.
    RenderSystem::warming.Add([] {
        ForEachObject([](Object& o) {
            if (auto* image = o.GetComponent<Image>())
                if (std::shared_ptr<Sprite> s = image->activeSprite(); s && s->texture) s->texture->EnsureUploaded();
        });
    });
    return true;
}();

const std::vector<std::pair<std::string, ImageType>> kImageTypes = {
    {"Simple", ImageType::Simple}, {"Sliced", ImageType::Sliced}, {"Filled", ImageType::Filled}};
const std::vector<std::pair<std::string, FillMethod>> kFillMethods = {
    {"Horizontal", FillMethod::Horizontal}, {"Vertical", FillMethod::Vertical}, {"Radial90", FillMethod::Radial90},
    {"Radial180", FillMethod::Radial180}, {"Radial360", FillMethod::Radial360}};
}  // namespace

KM_COMPONENT(Graphic) {
    t.Field("color", &Graphic::color);
    t.Field("raycastTarget", &Graphic::raycastTarget);
    t.Field("mirrorPictureForRightToLeft", &Graphic::mirrorPictureForRightToLeft);
}

KM_COMPONENT(Image) {
    // Brings in the fields registered for Graphic, so they are not repeated here.
    t.Base<Graphic>();
    t.Field("sprite", &Image::sprite);
    t.Field("spriteBorder", &Image::spriteBorder);
    t.Enum("imageType", &Image::type, kImageTypes);   // "type" names the component in scene files
    t.Field("fillCenter", &Image::fillCenter);
    t.Enum("fillMethod", &Image::fillMethod, kFillMethods);
    t.Field("fillOrigin", &Image::fillOrigin);
    t.Field("fillAmount", &Image::fillAmount);
    t.Field("fillClockwise", &Image::fillClockwise);
    t.Field("preserveAspect", &Image::preserveAspect);
    t.Field("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier);
    t.Method("SetNativeSize", &Image::SetNativeSize);
}

// Registered as Text although the class is UiText, since Text in the code is the type that
// measures strings.
KM_COMPONENT_AS(UiText, Text) {
    t.Base<Graphic>();
    t.Field("text", &UiText::text);
    t.Field("font", &UiText::font);
    t.Field("fontSize", &UiText::fontSize);
    t.Enum("fontStyle", &UiText::fontStyle, {{"Normal", FontStyle::Normal}, {"Bold", FontStyle::Bold}});
    t.Enum("alignment", &UiText::alignment, TextAnchorNames());
    t.Field("resizeTextForBestFit", &UiText::resizeTextForBestFit);
    t.Field("resizeTextMinSize", &UiText::resizeTextMinSize);
    t.Field("resizeTextMaxSize", &UiText::resizeTextMaxSize);
    t.Field("lineSpacing", &UiText::lineSpacing);
    t.Enum("horizontalOverflow", &UiText::horizontalOverflow,
           {{"Wrap", HorizontalWrapMode::Wrap}, {"Overflow", HorizontalWrapMode::Overflow}});
    t.Enum("verticalOverflow", &UiText::verticalOverflow,
           {{"Truncate", VerticalWrapMode::Truncate}, {"Overflow", VerticalWrapMode::Overflow}});
    t.Field("supportRichText", &UiText::supportRichText);
    t.Method("SetText", &UiText::SetText);
}

KM_COMPONENT(Mask) { t.Field("showMaskGraphic", &Mask::showMaskGraphic); }
KM_COMPONENT(RectMask2D) {}

}  // namespace km
