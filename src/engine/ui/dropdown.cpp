/*
 * Runs the drop-down: it keeps the chosen index within the options, mirrors it in the caption and
 * builds the open list by cloning the template. Show records where the item, label and picture sit
 * in the template as name paths, clones the template, then clones its item once per option and
 * finds the same parts by path. A chosen item goes through OnItemChosen to Set and then Hide,
 * which destroys the list and its blocker. list_ being set is what marks the list as open.
 */
#include "engine/ui/dropdown.hpp"

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/canvas.hpp"

namespace km {

// Accepts a bare string as shorthand: "Low" becomes text "Low" with no image. In an object, absent
// keys become empty strings; other kinds of value are refused. Write uses the object form even for
// an option that was read from a string.
bool FieldCodec<DropdownOption>::Read(const Json& j, DropdownOption& out, LoadContext&) {
    if (j.is_string()) {
        out = {j.get<std::string>(), {}};
        return true;
    }
    if (!j.is_object()) return false;
    out.text = j.value("text", std::string());
    out.image = j.value("image", std::string());
    return true;
}

void FieldCodec<DropdownOption>::Write(const DropdownOption& v, Json& out) {
    out = Json::object();
    out["text"] = v.text;
    if (!v.image.empty()) out["image"] = v.image;
}

namespace {
// Where an object sits below root, as a path of names ("" for root itself).
std::string RelativePath(const Object* root, const Object* o) {
    std::string path;
    for (const Transform* t = &o->transform(); t && t->gameObject() != root; t = t->parent())
        path = path.empty() ? t->gameObject()->name : t->gameObject()->name + "/" + path;
    return path;
}
// The root's own name is not part of the path, so a path taken in the template still works in a
// renamed clone.
Object* FindRelative(Object* root, const std::string& path) {
    if (path.empty()) return root;
    Transform* t = root->transform().Find(path);
    return t ? t->gameObject() : nullptr;
}
}  // namespace

void Dropdown::Start() {
    if (templateRect) templateRect->gameObject()->SetActive(false);
    RefreshShownValue();
}

void Dropdown::OnDisable() {
    Hide();
    Selectable::OnDisable();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (auto& t : texts) options.push_back({t, {}});
    RefreshShownValue();
}

// Resets value directly rather than through Set, so onValueChanged is not raised.
void Dropdown::ClearOptions() {
    options.clear();
    value = 0;
    RefreshShownValue();
}

// Clamps the index to the options: with three of them, 7 becomes 2 and -1 becomes 0. An unchanged
// index still refreshes the caption, because the option's text may have changed, but raises no
// event.
void Dropdown::Set(int v, bool notify) {
    if (options.empty()) v = 0;
    else v = std::clamp(v, 0, static_cast<int>(options.size()) - 1);
    if (v == value) {
        RefreshShownValue();
        return;
    }
    // The value and caption are updated before the event, so listeners already see the new choice.
    value = v;
    RefreshShownValue();
    if (notify) onValueChanged.Invoke(value);
}

void Dropdown::RefreshShownValue() {
    // An index outside the options gives a null option, which blanks the caption text and switches
    // the caption image off.
    const DropdownOption* o = value >= 0 && value < static_cast<int>(options.size()) ? &options[value] : nullptr;
    if (captionText) captionText->text = o ? o->text : std::string();
    if (captionImage) {
        captionImage->SetSprite(o ? o->image : std::string());
        captionImage->SetEnabled(o && !o->image.empty());
    }
}

std::vector<Object*> Dropdown::items() const {
    std::vector<Object*> out;
    for (auto& r : items_)
        if (r) out.push_back(r.get());
    return out;
}

void Dropdown::Show() {
    if (!isActiveAndEnabled() || !IsInteractable() || list_) return;
    if (!templateRect || !itemText) {
        Log::Warning("dropdown " + gameObject()->path() + ": no template or item text to show a list with");
        return;
    }
    Object* tmpl = templateRect->gameObject();
    // The item is found from its label upwards: the nearest toggle is the item, and it must lie
    // inside the template for the relative paths below to mean anything.
    auto* itemToggle = itemText->gameObject()->GetComponentInParent<Toggle>();
    if (!itemToggle || !itemToggle->transform().IsChildOf(&tmpl->transform())) {
        Log::Warning("dropdown " + gameObject()->path() + ": the template's item needs a toggle above its text");
        return;
    }
    Object* item = itemToggle->gameObject();
    std::string itemPath = RelativePath(tmpl, item);
    std::string textPath = RelativePath(item, itemText->gameObject());
    std::string imagePath = itemImage ? RelativePath(item, itemImage->gameObject()) : std::string();

    // A blocker under everything of the list closes it when the player taps elsewhere.
    Canvas* root = gameObject()->GetComponentInParent<Canvas>();
    // The outermost canvas is used so that the blocker covers its whole area and not just that of
    // a nested canvas.
    if (root) root = root->rootCanvas();
    if (root) {
        Object* b = CreateObject("Blocker", root->gameObject());
        auto* brt = EnsureRect(b);
        // Anchors at opposite corners with no extra size stretch the blocker over its whole
        // parent.
        brt->anchorMin = {0.f, 0.f};
        brt->anchorMax = {1.f, 1.f};
        brt->sizeDelta = {0.f, 0.f};
        auto* bc = b->AddComponent<Canvas>();
        bc->overrideSorting = true;
        // One below the list's 30000, so taps on the list reach its items and taps elsewhere reach
        // the blocker.
        bc->sortingOrder = 29999;
        auto* bi = b->AddComponent<Image>();
        // Fully transparent: the image gives the button an area to hit without being seen.
        bi->color = Color::Clear();
        auto* bb = b->AddComponent<Button>();
        bb->transition = Selectable::Transition::None;
        bb->navigation = Selectable::NavigationMode::None;
        bb->onClick.AddListener(this, [this] { Hide(); });
        blocker_ = b;
    }

    // The template is switched on only while it is copied, so that the copy starts out active.
    tmpl->SetActive(true);
    Object* list = Instantiate(tmpl, &transform());
    tmpl->SetActive(false);
    if (!list) return;
    list->name = "Dropdown List";
    auto* lc = list->GetComponent<Canvas>();
    if (!lc) lc = list->AddComponent<Canvas>();
    lc->overrideSorting = true;
    lc->sortingOrder = 30000;
    list_ = list;

    // This is the item inside the new list, not the template's own. It serves as the pattern for
    // the clones below and is hidden once they are made.
    Object* proto = FindRelative(list, itemPath);
    if (!proto) return;
    auto* protoRt = proto->GetComponent<RectTransform>();
    float itemHeight = protoRt ? protoRt->size().y : 20.f;
    auto* content = protoRt ? protoRt->parentRect() : nullptr;
    items_.clear();
    for (int i = 0; i < static_cast<int>(options.size()); ++i) {
        Object* it = Instantiate(proto, proto->transform().parent());
        if (!it) continue;
        it->name = "Item " + std::to_string(i) + ": " + options[i].text;
        // Items stack downwards from the pattern's position: with a height of 20, item 2 sits 40
        // units lower.
        if (auto* rt = it->GetComponent<RectTransform>(); rt && protoRt)
            rt->anchoredPosition = protoRt->anchoredPosition - glm::vec2(0.f, itemHeight * static_cast<float>(i));
        if (Object* label = FindRelative(it, textPath))
            if (auto* tx = label->GetComponent<UiText>()) tx->text = options[i].text;
        if (!imagePath.empty())
            if (Object* pic = FindRelative(it, imagePath))
                if (auto* im = pic->GetComponent<Image>()) {
                    im->SetSprite(options[i].image);
                    im->SetEnabled(!options[i].image.empty());
                }
        if (auto* tg = it->GetComponent<Toggle>()) {
            // The mark is set without notifying and before the listener is added, so showing the
            // current choice does not count as choosing. Afterwards either change of the toggle,
            // on or off, chooses item i; picking the current item again therefore just closes the
            // list.
            tg->SetIsOnWithoutNotify(i == value);
            tg->onValueChanged.AddListener(this, [this, i](bool) { OnItemChosen(i); });
        }
        items_.emplace_back(it);
    }
    // The content only ever grows: ten items of height 20 raise a sizeDelta.y of 28 to 200, while
    // a larger one stays.
    if (content) content->sizeDelta.y = std::max(content->sizeDelta.y, itemHeight * static_cast<float>(options.size()));
    proto->SetActive(false);
    // Focus moves to the current choice, so key or gamepad navigation starts from there.
    if (auto* es = EventSystem::current(); es && !items_.empty() && value < static_cast<int>(items_.size()))
        es->SetSelectedGameObject(items_[value].get());
}

// Both references are cleared along with the objects, so Show can open a fresh list. Focus then
// returns to the dropdown if it can take it, but not while the event system is already changing
// the selection. With no list open, that focus step is all that happens.
void Dropdown::Hide() {
    if (list_) Destroy(list_.get());
    if (blocker_) Destroy(blocker_.get());
    list_.reset();
    blocker_.reset();
    items_.clear();
    if (auto* es = EventSystem::current(); es && isActiveAndEnabled() && IsInteractable() && !es->alreadySelecting())
        es->SetSelectedGameObject(gameObject());
}

// Set comes first, so onValueChanged listeners run while the list is still open.
void Dropdown::OnItemChosen(int index) {
    Set(index, true);
    Hide();
}

void Dropdown::OnPointerClick(PointerEventData&) { Show(); }
void Dropdown::OnSubmit(BaseEventData&) { Show(); }
void Dropdown::OnCancel(BaseEventData&) { Hide(); }

// The Set pair differs here: SetValue, which notifies, is registered by name, and
// SetValueWithoutNotify is reachable from C++ only.
KM_COMPONENT(Dropdown) {
    t.Base<Selectable>();
    t.Field("template", &Dropdown::templateRect);
    t.Field("captionText", &Dropdown::captionText);
    t.Field("captionImage", &Dropdown::captionImage);
    t.Field("itemText", &Dropdown::itemText);
    t.Field("itemImage", &Dropdown::itemImage);
    t.Field("options", &Dropdown::options);
    t.Field("value", &Dropdown::value);
    t.Field("onValueChanged", &Dropdown::onValueChanged);
    t.Method("Show", &Dropdown::Show);
    t.Method("Hide", &Dropdown::Hide);
    t.Method("SetValue", &Dropdown::SetValue);
}

}  // namespace km
