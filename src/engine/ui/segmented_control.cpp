/*
 * Turns a list of buttons into a choice of one. Clicks and the public setters both end in Set,
 * which stores the index, recolours every segment and then tells the listeners. Click listeners
 * live from OnEnable to OnDisable, so segments added in between get no listener.
 */
#include "engine/ui/segmented_control.hpp"

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"

namespace km {

void SegmentedControl::Awake() {
    // A list given beforehand wins over the child buttons.
    if (!segments.empty()) return;
    for (Transform* ch : transform().children())
        if (auto* b = ch->gameObject()->GetComponent<Button>()) segments.emplace_back(b);
}

void SegmentedControl::OnEnable() {
    for (int i = 0; i < static_cast<int>(segments.size()); ++i) {
        Button* b = segments[i].get();
        if (!b) continue;
        // The listener captures the index, so reordering segments while enabled would make clicks
        // choose the wrong one.
        int token = b->onClick.AddListener(this, [this, i] { Set(i, true); });
        tokens_.emplace_back(b, token);
    }
    ShowSelection();
}

void SegmentedControl::OnDisable() {
    for (auto& [b, token] : tokens_)
        if (b) b->onClick.RemoveListener(token);
    tokens_.clear();
}

void SegmentedControl::Set(int i, bool notify) {
    // An index out of range is ignored, while -1 clears the choice.
    if (i < -1 || i >= static_cast<int>(segments.size())) return;
    bool changed = i != selectedSegmentIndex;
    selectedSegmentIndex = i;
    ShowSelection();
    // Choosing the current segment again recolours but raises no event.
    if (notify && changed) onValueChanged.Invoke(i);
}

void SegmentedControl::ShowSelection() {
    for (int i = 0; i < static_cast<int>(segments.size()); ++i) {
        Button* b = segments[i].get();
        if (!b) continue;
        // Without a target graphic, the button's own graphic is coloured.
        Graphic* g = b->targetGraphic ? b->targetGraphic.get() : b->gameObject()->GetComponent<Graphic>();
        if (g) g->color = i == selectedSegmentIndex ? selectedSegmentColor : segmentColor;
    }
}

KM_COMPONENT(SegmentedControl) {
    t.Field("segments", &SegmentedControl::segments);
    t.Field("selectedSegmentIndex", &SegmentedControl::selectedSegmentIndex);
    t.Field("segmentColor", &SegmentedControl::segmentColor);
    t.Field("selectedSegmentColor", &SegmentedControl::selectedSegmentColor);
    t.Field("onValueChanged", &SegmentedControl::onValueChanged);
    t.Method("SetSelectedSegmentIndex", &SegmentedControl::SetSelectedSegmentIndex);
}

}  // namespace km
