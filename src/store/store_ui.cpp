#include "store/store_ui.hpp"

#include "platform/ui/event_system.hpp"

#include "platform/core/object.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/event_system.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/localized_text.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/selectable.hpp"

namespace store_ui {

Rect At(glm::vec2 anchor, glm::vec2 size, glm::vec2 offset) {
    Rect r;
    r.anchorMin = r.anchorMax = anchor;
    r.offsetMin = offset - size * 0.5f;
    r.offsetMax = offset + size * 0.5f;
    return r;
}

km::Color Hex(unsigned rgb, float alpha) {
    return {float((rgb >> 16) & 0xff) / 255.f, float((rgb >> 8) & 0xff) / 255.f, float(rgb & 0xff) / 255.f, alpha};
}

namespace {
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
}  // namespace

km::Object* Canvas(const std::string& name, int sortingOrder, km::Object* parent) {
    km::Object* o = km::CreateObject(name, parent);
    MakeCanvas(o, sortingOrder);
    if (parent) o->GetComponent<km::Canvas>()->overrideSorting = true;
    return o;
}

void MakeCanvas(km::Object* o, int sortingOrder) {
    if (!o->GetComponent<km::RectTransform>()) o->AddComponent<km::RectTransform>();
    auto* c = o->GetComponent<km::Canvas>();
    if (!c) c = o->AddComponent<km::Canvas>();
    c->sortingOrder = sortingOrder;
    if (!o->GetComponent<km::CanvasScaler>()) {
        auto* s = o->AddComponent<km::CanvasScaler>();
        s->uiScaleMode = km::ScaleMode::ScaleWithScreenSize;
        s->referenceResolution = {1280.f, 720.f};
        s->matchWidthOrHeight = 0.5f;
    }
}

km::Object* Panel(km::Object* parent, const std::string& name, const Rect& r, km::Color color) {
    km::Object* o = km::CreateObject(name, parent);
    Place(o, r);
    auto* img = o->AddComponent<km::Image>();
    img->color = color;
    return o;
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
    if (bold) t->fontStyle = km::FontStyle::Bold;
    if (!key.empty()) o->AddComponent<km::LocalizedText>()->SetKey(key);
    return t;
}

km::Button* Button(km::Object* parent, const std::string& name, const Rect& r, const std::string& key,
                   km::Color color, std::function<void()> onClick, const km::Tracked* owner) {
    km::Object* o = Panel(parent, name, r, color);
    auto* b = o->AddComponent<km::Button>();
    b->transition = km::Selectable::Transition::ColorTint;
    // The panels are strongly coloured, so a yellow tint hardly showed the keyboard and controller
    // focus: buttons rest a little dimmed and the focused one lights up to its full colour.
    b->colors.normalColor = {0.72f, 0.72f, 0.72f, 1.f};
    b->colors.highlightedColor = {0.86f, 0.86f, 0.86f, 1.f};
    b->colors.selectedColor = {1.f, 1.f, 1.f, 1.f};
    b->colors.pressedColor = {0.5f, 0.5f, 0.5f, 1.f};
    // The button showed its state when it was added, before these colours: show the resting one.
    if (b->targetGraphic) b->targetGraphic->CrossFadeColor(b->colors.normalColor, 0.f, true, true);
    if (onClick) {
        if (owner) b->onClick.AddListener(owner, std::move(onClick));
        else b->onClick.AddListener(std::move(onClick));
    }
    if (!key.empty()) Label(o, "Label", Fill(), key, 24, km::Color::White(), true);
    return b;
}

void FocusFirstButton(km::Object* o) {
    auto* es = km::EventSystem::current();
    if (!o || !es) return;
    if (auto* b = o->GetComponentInChildren<km::Button>()) es->SetSelectedGameObject(b->gameObject());
}

km::Object* ScreenFrame(km::Object* root, const std::string& titleKey, unsigned background, unsigned header, int sortingOrder) {
    MakeCanvas(root, sortingOrder);
    Panel(root, "Background", Fill(), Hex(background));
    km::Object* h = Panel(root, "Header", {{0, 1}, {1, 1}, {0, -96}, {0, 0}}, Hex(header));
    Label(h, "Title", At({0.5f, 0.5f}, {500, 70}), titleKey, 44, km::Color::White(), true);
    return h;
}

km::UiText* CoinBox(km::Object* parent, const Rect& r) {
    km::Object* coins = Panel(parent, "Coins", r, Hex(0x0B1220, 0.8f));
    Label(coins, "Icon", At({0.f, 0.5f}, {50, 50}, {35, 0}), "", 34, Hex(0xFBBF24), true)->SetText("$");
    return Label(coins, "TotalCoins", At({0.5f, 0.5f}, {180, 50}, {20, 0}), "", 32, Hex(0xFDE68A), true);
}

void SetText(km::Object* root, const std::string& path, const std::string& text) {
    if (!root) return;
    km::Object* o = path.empty() ? root : root->transform().Find(path) ? root->transform().Find(path)->gameObject() : nullptr;
    if (!o) return;
    auto* t = o->GetComponent<km::UiText>();
    if (!t) return;
    if (auto* l = o->GetComponent<km::LocalizedText>()) l->SetEnabled(false);
    t->SetText(text);
}

}  // namespace store_ui
