/*
 * Builds screens, pop-ups and their controls as scene objects at run time. Most builders create an
 * object under a parent and let Place turn a Rect into its RectTransform; Shape then adds a
 * nine-sliced picture, and the larger pieces (Card, Button, Popup, ScreenFrame) are stacked from
 * the smaller ones. Children are created from back to front, and later calls find some of them by
 * name ("Label", "HeaderBar"), so both order and names matter. FitScreenShape and SetText work on
 * a finished tree, so they come after its children have been made.
 */
#include "interface/layout_kit.hpp"

#include <algorithm>

#include "engine/core/object.hpp"
#include "engine/core/screen.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localized_text.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"
#include "sound/interface_sounds.hpp"

namespace layout {

// Both anchors sit on one point, so the offsets alone give the size. With size {520, 70} and no
// offset they become {-260, -35} and {260, 35}, centred on the anchor; a nonzero offset shifts
// both corners equally.
Rect At(glm::vec2 anchor, glm::vec2 size, glm::vec2 offset) {
    Rect r;
    r.anchorMin = r.anchorMax = anchor;
    r.offsetMin = offset - size * 0.5f;
    r.offsetMax = offset + size * 0.5f;
    return r;
}

km::Color Hex(unsigned rgb, float alpha) { return look::Colour(rgb, alpha); }

namespace {
// Reuses a RectTransform the object already has. Anchors and pivot are written first, so the two
// offset setters work against the final anchors.
km::RectTransform* Place(km::Object* o, const Rect& r) {
    auto* rt = o->GetComponent<km::RectTransform>();
    if (!rt) rt = o->AddComponent<km::RectTransform>();
    rt->anchorMin = r.anchorMin;
    rt->anchorMax = r.anchorMax;
    rt->pivot = {0.5f, 0.5f};
    rt->SetOffsetMin(r.offsetMin);
    rt->SetOffsetMax(r.offsetMax);
    return rt;
}

void Shape(km::Image* img, const look::Shape& s) {
    img->sprite = s.sprite;
    // The single border width is spread to all four sides of the slice.
    img->spriteBorder = glm::vec4(s.border);
    img->type = km::ImageType::Sliced;
    img->pixelsPerUnitMultiplier = s.pixelsPerUnit;
}

// The height is held to at least 1, so a window with no height does not divide by zero.
float ScreenAspect() { return float(km::Screen::width()) / float(std::max(km::Screen::height(), 1)); }

// Light fills take the dark label, dark fills the white one (the look's two label colours).
km::Color LabelOn(km::Color fill) {
    // Weighs the channels by how bright they look; alpha plays no part. Pure green gives 0.7152
    // and takes the dark label, pure red gives 0.2126 and takes the light one.
    float l = 0.2126f * fill.r + 0.7152f * fill.g + 0.0722f * fill.b;
    return l > 0.5f ? look::Colour(look::palette::textDark) : look::Colour(look::palette::text);
}
}  // namespace

km::Object* Canvas(const std::string& name, int sortingOrder, km::Object* parent) {
    km::Object* o = km::CreateObject(name, parent);
    MakeCanvas(o, sortingOrder);
    // A canvas inside another one needs this to be sorted by its own number instead of with its
    // parent.
    if (parent) o->GetComponent<km::Canvas>()->overrideSorting = true;
    return o;
}

// Adds only what is lacking, so it can run on an object that is already a canvas. The sorting
// order is overwritten each time, but an existing scaler keeps its settings.
void MakeCanvas(km::Object* o, int sortingOrder) {
    if (!o->GetComponent<km::RectTransform>()) o->AddComponent<km::RectTransform>();
    auto* c = o->GetComponent<km::Canvas>();
    if (!c) c = o->AddComponent<km::Canvas>();
    c->sortingOrder = sortingOrder;
    if (!o->GetComponent<km::CanvasScaler>()) {
        auto* s = o->AddComponent<km::CanvasScaler>();
        s->uiScaleMode = km::ScaleMode::ScaleWithScreenSize;
        s->referenceResolution = {1280.f, 720.f};
        float r = ScreenAspect();
        // 1 follows the height, 0 the width, 0.5 weighs both. 21:9 (2.33) gives 1, 16:9 (1.78)
        // gives 0.5 and 4:3 (1.33) gives 0. The shape is read once, when the scaler is added, so a
        // later resize does not change the choice.
        s->matchWidthOrHeight = r > 1.8f ? 1.f : r <= 1.35f ? 0.f : 0.5f;
    }
}

// The image's raycastTarget is left as it comes; callers that only decorate switch it off
// themselves.
km::Object* Panel(km::Object* parent, const std::string& name, const Rect& r, km::Color color) {
    km::Object* o = km::CreateObject(name, parent);
    Place(o, r);
    auto* img = o->AddComponent<km::Image>();
    img->color = color;
    return o;
}

km::Object* Rounded(km::Object* parent, const std::string& name, const Rect& r, km::Color color, look::Corner corner) {
    km::Object* o = Panel(parent, name, r, color);
    Shape(o->GetComponent<km::Image>(), look::Rounded(corner));
    return o;
}

km::Object* Shadow(km::Object* parent, const Rect& r) {
    // White leaves the shadow picture's own colours untinted.
    km::Object* o = Panel(parent, "Shadow", r, km::Color::White());
    auto* img = o->GetComponent<km::Image>();
    Shape(img, look::Shadow());
    // The shadow reaches past its panel, and that margin must not catch the pointer.
    img->raycastTarget = false;
    return o;
}

km::Object* Card(km::Object* parent, const std::string& name, const Rect& r, km::Color tone, float split) {
    // The tone fills the whole card first; the foot is then laid over its lower part, so the tone
    // stays visible only above `split`.
    km::Object* c = Rounded(parent, name, r, tone, look::Corner::Large);
    // The lower part: rounded below, squared off where it meets the tone.
    auto part = [&](const char* n, Rect pr, bool rounded) {
        km::Object* o = rounded ? Rounded(c, n, pr, look::Colour(look::palette::card), look::Corner::Large)
                                : Panel(c, n, pr, look::Colour(look::palette::card));
        // The pieces let the pointer through to the card's own image, so the card reacts as one
        // surface.
        o->GetComponent<km::Image>()->raycastTarget = false;
    };
    part("Foot", {{0, 0}, {1, split}, {0, 0}, {0, 0}}, true);
    // The foot is rounded at all four corners, and the tone would show through at its upper two.
    // This square strip hangs from the split line, radius plus 2 units down, and covers them. Its
    // height is fixed, so a foot shorter than that would let it stick out below the card.
    part("FootTop", {{0, split}, {1, split}, {0, -look::radius::large - 2.f}, {0, 0}}, false);
    km::Object* sheen = Panel(c, "Sheen", {{0, split}, {1, 1}, {0, 0}, {0, 0}}, km::Color::White());
    sheen->GetComponent<km::Image>()->sprite = look::sheen;
    sheen->GetComponent<km::Image>()->raycastTarget = false;
    return c;
}

km::Image* Icon(km::Object* parent, const std::string& name, const Rect& r, const std::string& sprite, km::Color tint) {
    km::Object* o = km::CreateObject(name, parent);
    Place(o, r);
    auto* img = o->AddComponent<km::Image>();
    img->color = tint;
    img->sprite = sprite;
    img->preserveAspect = true;
    img->raycastTarget = false;
    return img;
}

km::UiText* Label(km::Object* parent, const std::string& name, const Rect& r, const std::string& key, int size,
                  km::Color color, bool bold) {
    km::Object* o = km::CreateObject(name, parent);
    Place(o, r);
    auto* t = o->AddComponent<km::UiText>();
    t->fontSize = size;
    t->color = color;
    t->alignment = km::TextAnchor::MiddleCenter;
    t->raycastTarget = false;
    t->resizeTextForBestFit = true;
    // Keeps the smallest size from exceeding the largest when a caller asks for less than the
    // look's minimum.
    t->resizeTextMinSize = std::min(look::type::minimum, size);
    t->resizeTextMaxSize = size;
    if (bold) t->fontStyle = km::FontStyle::Bold;
    // Without a key no LocalizedText is added, so text set by code has nothing competing with it,
    // as in CoinBox.
    if (!key.empty()) o->AddComponent<km::LocalizedText>()->SetKey(key);
    return t;
}

km::Button* Button(km::Object* parent, const std::string& name, const Rect& r, const std::string& key,
                   km::Color color, std::function<void()> onClick, const km::Tracked* owner) {
    // Takes the default medium corner, which is the radius look::FocusRing() is computed from;
    // another corner here would no longer match the ring.
    km::Object* o = Rounded(parent, name, r, color);
    auto* b = o->AddComponent<km::Button>();
    b->transition = km::Selectable::Transition::ColorTint;
    b->colors = look::ButtonTints();
    // The focus ring lies just outside the button, shown only while it has the focus.
    const float ring = look::button::focusRing;
    // Negative lower and positive upper offsets grow the ring by the same amount on each side of
    // the button.
    km::Object* focus = Panel(o, "Focus", {{0, 0}, {1, 1}, {-ring, -ring}, {ring, ring}}, look::Colour(look::palette::focus));
    auto* fi = focus->GetComponent<km::Image>();
    Shape(fi, look::FocusRing());
    fi->raycastTarget = false;
    fi->SetEnabled(false);
    b->focusGraphic = fi;
    // The button showed its state when it was added, before these colours: show the resting one.
    if (b->targetGraphic) b->targetGraphic->CrossFadeColor(b->colors.normalColor, 0.f, true, true);
    // An empty function is not added, since calling an empty std::function throws.
    if (onClick) {
        if (owner) b->onClick.AddListener(owner, std::move(onClick));
        else b->onClick.AddListener(std::move(onClick));
    }
    if (!key.empty())
        Label(o, "Label", {{0, 0}, {1, 1}, {look::space::m, 0}, {-look::space::m, 0}}, key, look::type::subheading - 2,
              LabelOn(color), true);
    return b;
}

km::Button* Button(km::Object* parent, const std::string& name, const Rect& r, const std::string& key,
                   look::ButtonKind kind, std::function<void()> onClick, const km::Tracked* owner) {
    look::ButtonStyle s = look::StyleOf(kind);
    // The empty key stops the other overload from making a label coloured by brightness; the label
    // below takes the colour set by the style instead.
    km::Button* b = Button(parent, name, r, "", look::Colour(s.fill), std::move(onClick), owner);
    if (!key.empty())
        Label(b->gameObject(), "Label", {{0, 0}, {1, 1}, {look::space::m, 0}, {-look::space::m, 0}}, key,
              look::type::subheading - 2, look::Colour(s.label), true);
    return b;
}

void AddIcon(km::Button* b, const std::string& sprite, km::Color tint) {
    if (!b) return;
    km::Object* o = b->gameObject();
    auto* rt = o->GetComponent<km::RectTransform>();
    float h = rt ? rt->rect().height : 60.f;
    // The icon leaves a margin of look::space::m above and below and stops growing at 44 units, so
    // the button has to be taller than two margins.
    float size = std::min(h - 2 * look::space::m, 44.f);
    // Anchored to the middle of the left edge and centred there by plus and minus half its size.
    // The label, found by its name, then has only its left edge moved to just past the icon; a
    // button without one simply gets the icon.
    Icon(o, "Icon", {{0, 0.5f}, {0, 0.5f}, {look::space::l, -size / 2}, {look::space::l + size, size / 2}}, sprite, tint);
    if (km::Transform* label = o->transform().Find("Label"))
        if (auto* lr = label->gameObject()->GetComponent<km::RectTransform>())
            lr->SetOffsetMin({look::space::l + size + look::space::s, lr->offsetMin().y});
}

void FocusFirstButton(km::Object* o) {
    auto* es = km::EventSystem::current();
    if (!o || !es) return;
    if (auto* b = o->GetComponentInChildren<km::Button>()) es->SetSelectedGameObject(b->gameObject());
}

km::Object* ScreenFrame(km::Object* root, const std::string& titleKey, unsigned accent, int sortingOrder) {
    MakeCanvas(root, sortingOrder);
    Panel(root, "Background", Fill(), look::Colour(look::palette::screen));
    // A glow from the top of the ground, in the screen's own colour.
    km::Object* glow = Panel(root, "Glow", {{0, 0.3f}, {1, 1}, {0, 0}, {0, 0}}, look::Colour(accent, 0.55f));
    auto* gi = glow->GetComponent<km::Image>();
    gi->sprite = look::sheen;
    gi->raycastTarget = false;
    // The bar and the "Header" container below share one rectangle but are separate objects:
    // FitScreenShape leaves "HeaderBar" running to the edges by default and moves "Header" in with
    // the controls.
    km::Object* bar = Panel(root, "HeaderBar", {{0, 1}, {1, 1}, {0, -96}, {0, 0}}, look::Colour(look::palette::panel));
    Panel(bar, "Line", {{0, 0}, {1, 0}, {0, 0}, {0, 4}}, look::Colour(accent));
    km::Object* h = km::CreateObject("Header", root);
    Place(h, {{0, 1}, {1, 1}, {0, -96}, {0, 0}});
    Label(h, "Title", At({0.5f, 0.5f}, {520, 70}), titleKey, look::type::title, look::Colour(look::palette::text), true);
    return h;
}

// Looks at direct children only; what lies deeper follows its parent. The inset is added to the
// present offsets, so a second call on the same root would move everything in again.
void FitScreenShape(km::Object* root, const std::vector<std::string>& fullWidth) {
    if (!root || ScreenAspect() <= 1.8f) return;
    const float inset = look::space::wideEdge;
    for (km::Transform* child : root->transform().children()) {
        km::Object* o = child->gameObject();
        if (std::find(fullWidth.begin(), fullWidth.end(), o->name) != fullWidth.end()) continue;
        auto* rt = o->GetComponent<km::RectTransform>();
        if (!rt) continue;
        // An element anchored to a side moves in from it; one that spans the screen narrows.
        glm::vec2 mn = rt->offsetMin(), mx = rt->offsetMax();
        // Equal anchors mean a fixed width, so both offsets shift together and the width is kept.
        // An element anchored at 0.5 meets neither test and stays where it is.
        if (rt->anchorMin.x == rt->anchorMax.x) {
            if (rt->anchorMin.x <= 0.f) mn.x += inset, mx.x += inset;
            else if (rt->anchorMax.x >= 1.f) mn.x -= inset, mx.x -= inset;
        } else {
            // Each side is handled alone: an element stretched from 0 to 1 loses the inset on both
            // sides, one stretched from 0 to 0.5 only on the left.
            if (rt->anchorMin.x <= 0.f) mn.x += inset;
            if (rt->anchorMax.x >= 1.f) mx.x -= inset;
        }
        rt->SetOffsetMin(mn);
        rt->SetOffsetMax(mx);
    }
}

km::Object* Popup(km::Object* parent, const std::string& name, glm::vec2 size, const std::string& titleKey) {
    // The backdrop reaches past wide screens' side insets so the whole screen is dimmed.
    const float wide = look::space::wideEdge;
    km::Object* dim = Panel(parent, name, {{0, 0}, {1, 1}, {-wide, 0}, {wide, 0}},
                            look::Colour(look::palette::dim, look::popup::dimAlpha));
    // Made before the window so that it lies beneath it. A 600 x 400 window gets a 640 x 440
    // shadow, 20 units more on each side, lowered by 8.
    Shadow(dim, At({0.5f, 0.5f}, size + glm::vec2(40.f, 40.f), {0, -8}));
    km::Object* w = Rounded(dim, "Window", At({0.5f, 0.5f}, size), look::Colour(look::palette::panel), look::Corner::Large);
    InterfaceSounds::MarkWindows(w);   // its open and close sounds
    if (!titleKey.empty())
        Label(w, "Title", {{0, 1}, {1, 1}, {look::popup::padding, -90}, {-look::popup::padding, -look::space::xl}}, titleKey,
              look::type::heading, look::Colour(look::palette::text), true);
    // The backdrop is the window's parent, so taking the whole pop-up away means acting on that
    // parent; removing the window alone would leave the screen dimmed.
    return w;
}

int SortAboveEverything(const km::Object* popup, int atLeast) {
    // Starting one below makes `atLeast` the lowest result. With atLeast 100 and canvases at 10,
    // 120 and 950, the last is skipped and the result is 121.
    int top = atLeast - 1;
    for (const km::Canvas* c : km::Canvas::all()) {
        if (!c->isActiveAndEnabled() || !c->sortsOnItsOwn() || c->sortingOrder >= 900) continue;
        // The pop-up's own canvases do not count, or each new call would push it higher than
        // itself.
        if (popup && c->gameObject()->transform().IsChildOf(&popup->transform())) continue;
        top = std::max(top, c->sortingOrder);
    }
    // The cap keeps the result below the 900 band, even if that means sharing 899 with another
    // canvas.
    return std::min(top + 1, 899);
}

km::UiText* CoinBox(km::Object* parent, const Rect& r) {
    km::Object* coins = Rounded(parent, "Coins", r, look::Colour(look::palette::sunken, 0.9f));
    Icon(coins, "Icon", {{0, 0.5f}, {0, 0.5f}, {look::space::m, -20}, {look::space::m + 40, 20}}, look::icon::coin);
    // The icon ends at m + 40 and the number starts at m + 48, which leaves a gap of 8 units.
    km::UiText* t = Label(coins, "TotalCoins", {{0, 0}, {1, 1}, {look::space::m + 48, 0}, {-look::space::l, 0}}, "",
                          look::type::heading - 4, look::Colour(look::palette::coin), true);
    t->alignment = km::TextAnchor::MiddleRight;
    return t;
}

void SetText(km::Object* root, const std::string& path, const std::string& text) {
    if (!root) return;
    // An empty path means the root itself; a path that leads nowhere ends the call without any
    // change.
    km::Object* o = path.empty() ? root : root->transform().Find(path) ? root->transform().Find(path)->gameObject() : nullptr;
    if (!o) return;
    auto* t = o->GetComponent<km::UiText>();
    if (!t) return;
    // The localised text is switched off before the write so that it does not put its key's text
    // back over the new one.
    if (auto* l = o->GetComponent<km::LocalizedText>()) l->SetEnabled(false);
    t->SetText(text);
}

}  // namespace layout
