/*
 * Stacks the shown notices upward from `foot`, anew each frame. `Place` first raises the start
 * above whatever shown `under` notice reaches highest, then walks `notices` in order, skipping
 * hidden ones so that they leave no hole.
 */
#include "hud/notice_stack.hpp"

#include <algorithm>

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/ui/rect_transform.hpp"

KM_COMPONENT(NoticeStack) {
    t.Field("under", &NoticeStack::under);
    t.Field("notices", &NoticeStack::notices);
    t.Field("foot", &NoticeStack::foot);
    t.Field("gap", &NoticeStack::gap);
    t.Method("Place", &NoticeStack::Place);
}

void NoticeStack::Awake() { shown_ = this; }

void NoticeStack::LateUpdate() { Place(); }

void NoticeStack::PlaceShown() {
    if (auto* s = shown_.get()) s->Place();
}

void NoticeStack::Place() {
    float y = foot;
    for (const auto& o : under) {
        if (!o || !o->activeInHierarchy()) continue;
        if (auto* r = o->GetComponent<km::RectTransform>()) y = std::max(y, r->anchoredPosition.y + r->sizeDelta.y + gap);
    }
    for (const auto& o : notices) {
        if (!o || !o->activeInHierarchy()) continue;
        auto* r = o->GetComponent<km::RectTransform>();
        if (!r) continue;
        r->anchoredPosition.y = y;
        // With foot 124 and gap 12, a notice 60 high puts the next at 196.
        y += r->sizeDelta.y + gap;
    }
}
