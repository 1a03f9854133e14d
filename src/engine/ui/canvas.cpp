/*
 * Keeps the list of enabled canvases and works out what layout and drawing need from them: the
 * root canvas, its pixel matrix, sort keys, scale factors, group state and safe-area anchors.
 * Canvases join the list in OnEnable and leave it in OnDisable. Roots and group state are found by
 * walking up the parents on each call and are not stored here, so a changed hierarchy shows in the
 * next call.
 */
#include "engine/ui/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_system.hpp"

namespace km {

namespace {
// The list does not own its canvases, so OnDisable must take a canvas out before it is destroyed.
std::vector<Canvas*>& Canvases() {
    static std::vector<Canvas*> v;
    return v;
}
}  // namespace

const std::vector<Canvas*>& Canvas::all() { return Canvases(); }

void Canvas::Awake() {
    UiBehaviour::Awake();
    EnsureRect(gameObject());
    UiSystem::Ensure();
}

void Canvas::OnEnable() {
    auto& v = Canvases();
    if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
}

void Canvas::OnDisable() { std::erase(Canvases(), this); }

namespace {
// A disabled canvas counts as no canvas, so one nested below it can become a root.
Canvas* CanvasOn(const Object* o) {
    UiNode scratch;
    Canvas* c = NodeOf(o, scratch).canvas.get();
    return c && c->enabled() ? c : nullptr;
}
}  // namespace

bool Canvas::isRootCanvas() const {
    for (Transform* p = transform().parent(); p; p = p->parent())
        if (CanvasOn(p->gameObject())) return false;
    return true;
}

// The walk does not stop at the first canvas found: the last one seen, nearest the top, wins. With
// none above, the canvas is its own root.
Canvas* Canvas::rootCanvas() const {
    const Canvas* root = this;
    for (Transform* p = transform().parent(); p; p = p->parent())
        if (Canvas* c = CanvasOn(p->gameObject())) root = c;
    return const_cast<Canvas*>(root);
}

glm::mat4 Canvas::RootMatrix() const {
    glm::vec2 screen(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
    // Scaling applies first and the move second, which puts the canvas origin at the screen
    // centre. On a 1920 x 1080 screen with factor 2, point (100, 50) lands at pixel (1160, 640).
    return glm::scale(glm::translate(glm::mat4(1.f), glm::vec3(screen * 0.5f, 0.f)), glm::vec3(scaleFactor_));
}

int Canvas::sortKey() const {
    const Canvas* root = rootCanvas();
    int mode = root->renderMode == RenderMode::ScreenSpaceOverlay ? 1 : 0;
    // The mode comes from the root but the order from this canvas. The mode step of 2^24 exceeds
    // the whole clamped range of orders, so the lowest overlay key, 2^24 - 2^20, is still above
    // the highest camera-space key, 2^20.
    return mode * (1 << 24) + std::clamp(sortingOrder, -(1 << 20), 1 << 20);
}

void Canvas::ForceUpdateCanvases() { UiSystem::Layout(); }

float CanvasScaler::ScaleFor(float w, float h) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1.f;
    // Keeps zero and negative sizes away from the divisions and logarithms below.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || w <= 0 || h <= 0) return 1.f;
    float sx = w / referenceResolution.x, sy = h / referenceResolution.y;
    switch (screenMatchMode) {
        case ScreenMatchMode::Expand: return std::min(sx, sy);
        case ScreenMatchMode::Shrink: return std::max(sx, sy);
        case ScreenMatchMode::MatchWidthOrHeight: break;
    }
    // A logarithmic blend, so halfway between a doubled width and a halved height is 1.
    float m = std::clamp(matchWidthOrHeight, 0.f, 1.f);
    // For reference 800 x 600 and screen 1600 x 600 the logarithms are 1 and 0; a match of 0.5
    // gives 2^0.5, about 1.41.
    float lw = std::log2(sx), lh = std::log2(sy);
    return std::pow(2.f, lw + (lh - lw) * m);
}

// Walks from o to the top, multiplying alphas and combining the flags with "and", so a parent can
// restrict but never re-enable: 0.5 inside 0.5 gives 0.25. A null object gets the defaults.
CanvasGroup::State CanvasGroup::Effective(const Object* o) {
    State s;
    UiNode scratch;
    for (const Transform* t = o ? &o->transform() : nullptr; t; t = t->parent()) {
        for (auto& ref : NodeOf(t->gameObject(), scratch).groups) {
            CanvasGroup* g = ref.get();
            if (!g || !g->enabled()) continue;
            s.alpha *= g->alpha;
            s.interactable = s.interactable && g->interactable;
            s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
            // The group that ignores its parents has already been counted itself; only what comes
            // after it in the walk is left out.
            if (g->ignoreParentGroups) return s;
        }
    }
    return s;
}

void SafeAreaFitter::Apply() {
    auto* rt = EnsureRect(gameObject());
    Rect sa = Screen::safeArea();
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    if (w <= 0 || h <= 0) return;
    // Pixels become fractions of the screen: a safe area from x = 120, 2160 wide, on a 2400-pixel
    // screen gives anchors 0.05 and 0.95.
    rt->anchorMin = {sa.x / w, sa.y / h};
    rt->anchorMax = {(sa.x + sa.width) / w, (sa.y + sa.height) / h};
    lastSafeArea = sa;
}

// The computed scaleFactor_ is not a registered field; it starts at 1 until SetScaleFactor is
// called.
KM_COMPONENT(Canvas) {
    t.Enum("renderMode", &Canvas::renderMode,
           {{"ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay}, {"ScreenSpaceCamera", RenderMode::ScreenSpaceCamera}});
    t.Field("sortingOrder", &Canvas::sortingOrder);
    t.Field("overrideSorting", &Canvas::overrideSorting);
    t.Field("worldCamera", &Canvas::worldCamera);
    t.Field("planeDistance", &Canvas::planeDistance);
}

KM_COMPONENT(CanvasScaler) {
    t.Enum("uiScaleMode", &CanvasScaler::uiScaleMode,
           {{"ConstantPixelSize", ScaleMode::ConstantPixelSize}, {"ScaleWithScreenSize", ScaleMode::ScaleWithScreenSize}});
    t.Field("scaleFactor", &CanvasScaler::scaleFactor);
    t.Field("referenceResolution", &CanvasScaler::referenceResolution);
    t.Enum("screenMatchMode", &CanvasScaler::screenMatchMode,
           {{"MatchWidthOrHeight", ScreenMatchMode::MatchWidthOrHeight}, {"Expand", ScreenMatchMode::Expand},
            {"Shrink", ScreenMatchMode::Shrink}});
    t.Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
    t.Field("referencePixelsPerUnit", &CanvasScaler::referencePixelsPerUnit);
}

KM_COMPONENT(CanvasGroup) {
    t.Field("alpha", &CanvasGroup::alpha);
    t.Field("interactable", &CanvasGroup::interactable);
    t.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
    t.Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

KM_COMPONENT(SafeAreaFitter) {}

}  // namespace km
