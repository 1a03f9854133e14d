/*
 * Moves a content rectangle behind a view and keeps two scrollbars in step with it. The drag and
 * wheel handlers place the content, and LateUpdate does the frame's remaining work: glide or
 * spring, speed estimate during a drag, scrollbar update and change event. Decisions rest on
 * viewBounds_ and contentBounds_, both in the view's space, so UpdateBounds has to run before
 * CalculateOffset or before a size is read. Changes are found by comparing with what
 * UpdatePrevData stored, which is why the setters raise no event themselves.
 */
#include "engine/ui/scroll_rect.hpp"

#include <cmath>
#include <limits>

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/canvas.hpp"

namespace km {

namespace {

// A critically damped spring toward target (the classic smooth-damp step).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // The floor keeps omega finite when elasticity is 0.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2 / smoothTime;
    float x = omega * dt;
    // Approximates exp(-x): with smoothTime 0.1 and dt 0.02, x is 0.4 and e comes to about 0.67.
    float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTo = target;
    target = current - change;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // A step that would pass the target ends exactly on it with no speed left, so the spring does
    // not swing.
    if ((originalTo - current > 0) == (out > originalTo)) {
        out = originalTo;
        velocity = dt > 0 ? (out - originalTo) / dt : 0;
    }
    return out;
}

// How far content pulled past an end shows: less and less as it is pulled further.
float RubberDelta(float over, float viewSize) {
    if (viewSize <= 0) return 0;
    // Nears viewSize without reaching it: in a view of 100, a pull of 100 shows about 35 and a
    // pull of 1000 about 85.
    return (1 - 1 / ((std::abs(over) * 0.55f / viewSize) + 1)) * viewSize * (over < 0 ? -1.f : 1.f);
}

}  // namespace

RectTransform* ScrollRect::viewRect() const {
    if (viewport) return viewport.get();
    return gameObject()->GetComponent<RectTransform>();
}

void ScrollRect::OnEnable() {
    // A bar's change moves the content, and LateUpdate later writes the result back through
    // SetValueWithoutNotify, so the two do not call each other in a loop.
    if (horizontalScrollbar)
        hToken_ = horizontalScrollbar->onValueChanged.AddListener(this, [this](float v) { SetNormalized(v, 0); });
    if (verticalScrollbar)
        vToken_ = verticalScrollbar->onValueChanged.AddListener(this, [this](float v) { SetNormalized(v, 1); });
}

void ScrollRect::OnDisable() {
    if (horizontalScrollbar) horizontalScrollbar->onValueChanged.RemoveListener(hToken_);
    if (verticalScrollbar) verticalScrollbar->onValueChanged.RemoveListener(vToken_);
    // With dragging_ cleared, OnDrag ignores the rest of a drag that was under way.
    dragging_ = scrolling_ = false;
    velocity_ = glm::vec2(0.f);
}

void ScrollRect::UpdateBounds() {
    RectTransform* view = viewRect();
    if (!view) return;
    Rect vr = view->rect();
    viewBounds_ = {{vr.x, vr.y}, {vr.x + vr.width, vr.y + vr.height}};
    if (!content) {
        contentBounds_ = {};
        return;
    }
    // The content's corners in the viewport's space.
    glm::vec3 corners[4];
    content->GetWorldCorners(corners);
    glm::mat4 toView = glm::inverse(view->RectToWorld());
    // Starting inside out lets the first corner set both ends. The result is an axis-aligned box,
    // also for rotated content.
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (auto& c : corners) {
        glm::vec2 p(toView * glm::vec4(c, 1.f));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    Bounds b{lo, hi};
    // Content smaller than the view counts as the view's size, placed by its pivot.
    glm::vec2 size = b.size(), center = b.center();
    // Example: in a view from 0 to 100, content from 60 to 100 with pivot 1 has an excess of 60.
    // Its centre moves from 80 to 50 and its size becomes 100, so it fills the view and counts as
    // having nothing to scroll.
    glm::vec2 excess = viewBounds_.size() - size;
    for (int a = 0; a < 2; ++a)
        if (excess[a] > 0) {
            center[a] -= excess[a] * (content->pivot[a] - 0.5f);
            size[a] = viewBounds_.size()[a];
        }
    contentBounds_ = {center - size * 0.5f, center + size * 0.5f};
}

// Returns the shift that, added after delta, closes a gap between the content's end and the
// view's. With a view of 0 to 100, content at 20 to 220 gives -20 and content at -150 to 50 gives
// 50. Gaps up to 0.001 are ignored as rounding noise, and an axis that is switched off gives 0.
// The bounds must be current.
glm::vec2 ScrollRect::CalculateOffset(glm::vec2 delta) const {
    glm::vec2 offset(0.f);
    if (movementType == MovementType::Unrestricted) return offset;
    glm::vec2 lo = contentBounds_.min, hi = contentBounds_.max;
    if (horizontal) {
        lo.x += delta.x;
        hi.x += delta.x;
        float maxOffset = viewBounds_.max.x - hi.x, minOffset = viewBounds_.min.x - lo.x;
        if (minOffset < -0.001f) offset.x = minOffset;
        else if (maxOffset > 0.001f) offset.x = maxOffset;
    }
    if (vertical) {
        lo.y += delta.y;
        hi.y += delta.y;
        float maxOffset = viewBounds_.max.y - hi.y, minOffset = viewBounds_.min.y - lo.y;
        if (maxOffset > 0.001f) offset.y = maxOffset;
        else if (minOffset < -0.001f) offset.y = minOffset;
    }
    return offset;
}

void ScrollRect::SetContentAnchoredPosition(glm::vec2 p) {
    if (!content) return;
    // A locked axis keeps its present value, so callers may pass a position computed for both
    // axes.
    if (!horizontal) p.x = content->anchoredPosition.x;
    if (!vertical) p.y = content->anchoredPosition.y;
    if (p != content->anchoredPosition) {
        content->anchoredPosition = p;
        UpdateBounds();
    }
}

void ScrollRect::LateUpdate() {
    if (!content) return;
    UpdateBounds();
    // Scroll views keep moving while the game is paused, like the rest of the interface.
    float dt = Time::unscaledDeltaTime();
    glm::vec2 offset = CalculateOffset(glm::vec2(0.f));
    // During a drag OnDrag alone places the content; gliding here as well would pull it from under
    // the pointer.
    if (dt > 0 && !dragging_ && (offset != glm::vec2(0.f) || velocity_ != glm::vec2(0.f))) {
        glm::vec2 pos = content->anchoredPosition;
        for (int a = 0; a < 2; ++a) {
            if (movementType == MovementType::Elastic && offset[a] != 0) {
                float speed = velocity_[a];
                // After a wheel step the spring takes three times as long, so it fights further
                // steps less.
                float smooth = scrolling_ ? elasticity * 3 : elasticity;
                pos[a] = SmoothDamp(content->anchoredPosition[a], content->anchoredPosition[a] + offset[a], speed, smooth, dt);
                if (std::abs(speed) < 1) speed = 0;
                velocity_[a] = speed;
            } else if (inertia) {
                // Raising the rate to dt makes the slowdown independent of frame rate: at 0.135, a
                // speed of 1000 falls to about 367 in half a second, however many frames that
                // takes.
                velocity_[a] *= std::pow(decelerationRate, dt);
                // The decay alone would never reach zero, so speeds below 1 are cut off and the
                // glide can end.
                if (std::abs(velocity_[a]) < 1) velocity_[a] = 0;
                pos[a] += velocity_[a] * dt;
            } else {
                velocity_[a] = 0;
            }
        }
        if (movementType == MovementType::Clamped) {
            // Tests the planned position before it is applied, so clamped content does not show
            // past its end even for one frame.
            glm::vec2 off = CalculateOffset(pos - content->anchoredPosition);
            pos += off;
        }
        SetContentAnchoredPosition(pos);
    }
    if (dragging_ && inertia && dt > 0) {
        // Measures the drag's speed for the glide after release. The blend evens out jerky input:
        // a frame of 0.02 s takes 20% of the new reading, and one of 0.1 s or longer takes all of
        // it.
        glm::vec2 now = (content->anchoredPosition - prevPosition_) / dt;
        velocity_ = velocity_ + (now - velocity_) * std::min(dt * 10, 1.f);
    }
    // Compares bounds as well as position, so a resized view or content also updates the bars and
    // raises the event. The first pass only fills the bars and stores the values.
    if (!havePrev_ || viewBounds_ != prevViewBounds_ || contentBounds_ != prevContentBounds_ ||
        content->anchoredPosition != prevPosition_) {
        UpdateScrollbars(offset);
        if (havePrev_) onValueChanged.Invoke(normalizedPosition());
        UpdatePrevData();
    }
    // OnScroll's mark lasts until the end of one LateUpdate.
    scrolling_ = false;
}

void ScrollRect::UpdatePrevData() {
    prevPosition_ = content ? content->anchoredPosition : glm::vec2(0.f);
    prevViewBounds_ = viewBounds_;
    prevContentBounds_ = contentBounds_;
    havePrev_ = true;
}

void ScrollRect::UpdateScrollbars(glm::vec2 offset) {
    auto update = [&](Scrollbar* bar, int a) {
        if (!bar) return;
        float cs = contentBounds_.size()[a];
        // Pulling past an end shrinks the handle: a view of 100 over content of 400 gives 0.25,
        // and with a pull of 20 it gives 0.2.
        bar->size = cs > 0 ? std::clamp((viewBounds_.size()[a] - std::abs(offset[a])) / cs, 0.f, 1.f) : 1.f;
        bar->SetValueWithoutNotify(NormalizedOn(a));
    };
    update(horizontalScrollbar.get(), 0);
    update(verticalScrollbar.get(), 1);
}

float ScrollRect::NormalizedOn(int a) {
    UpdateBounds();
    float cs = contentBounds_.size()[a], vs = viewBounds_.size()[a];
    // Nothing to scroll, so the division below would be by zero or nearly so; the answer is one
    // end or the other.
    if (cs <= vs || std::abs(cs - vs) < 1e-4f) return viewBounds_.min[a] > contentBounds_.min[a] ? 1.f : 0.f;
    // Example: a view starting at 0 with size 100 and content starting at -75 with size 300 give
    // 75 / 200 = 0.375.
    return (viewBounds_.min[a] - contentBounds_.min[a]) / (cs - vs);
}

float ScrollRect::horizontalNormalizedPosition() { return NormalizedOn(0); }
float ScrollRect::verticalNormalizedPosition() { return NormalizedOn(1); }
glm::vec2 ScrollRect::normalizedPosition() { return {NormalizedOn(0), NormalizedOn(1)}; }

void ScrollRect::SetNormalizedPosition(glm::vec2 p) {
    SetNormalized(p.x, 0);
    SetNormalized(p.y, 1);
}

void ScrollRect::SetNormalized(float v, int a) {
    if (!content) return;
    // Pending layout could still change the content's size, so it is settled before measuring.
    Canvas::ForceUpdateCanvases();
    UpdateBounds();
    float hidden = contentBounds_.size()[a] - viewBounds_.size()[a];
    // The inverse of NormalizedOn: 0.375 with 200 hidden puts the content's start at -75. The
    // value is not clamped.
    float wantMin = viewBounds_.min[a] - v * hidden;
    float delta = wantMin - contentBounds_.min[a];
    if (std::abs(delta) > 0.01f) {
        content->anchoredPosition[a] += delta;
        // Otherwise an earlier flick would carry the content away from the requested position.
        velocity_[a] = 0;
        UpdateBounds();
    }
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) { velocity_ = glm::vec2(0.f); }

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    if (!isActiveAndEnabled()) return;
    RectTransform* view = viewRect();
    if (!view) return;
    UpdateBounds();
    pointerStartLocal_ = glm::vec2(0.f);
    view->ScreenPointToLocal(e.position, pointerStartLocal_);
    // OnDrag adds the pointer's whole travel to this start, so rounding does not build up over the
    // drag.
    contentStart_ = content ? content->anchoredPosition : glm::vec2(0.f);
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    if (!dragging_ || !isActiveAndEnabled() || !content) return;
    RectTransform* view = viewRect();
    glm::vec2 local;
    if (!view || !view->ScreenPointToLocal(e.position, local)) return;
    UpdateBounds();
    glm::vec2 pos = contentStart_ + (local - pointerStartLocal_);
    // Adding offset gives the nearest position within the ends. Elastic then gives back a damped
    // part of the pull, on the side it came from.
    glm::vec2 offset = CalculateOffset(pos - content->anchoredPosition);
    pos += offset;
    if (movementType == MovementType::Elastic) {
        if (offset.x != 0) pos.x -= RubberDelta(offset.x, viewBounds_.size().x);
        if (offset.y != 0) pos.y -= RubberDelta(offset.y, viewBounds_.size().y);
    }
    SetContentAnchoredPosition(pos);
}

// The velocity_ gathered in LateUpdate stays, and becomes the glide.
void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::OnScroll(PointerEventData& e) {
    if (!isActiveAndEnabled() || !content) return;
    UpdateBounds();
    glm::vec2 d = e.scrollDelta;
    d.y *= -1;   // wheel down moves the content up
    // A view with one axis follows whichever wheel axis moved more, so a sideways wheel also
    // scrolls a vertical list.
    if (vertical && !horizontal) {
        if (std::abs(d.x) > std::abs(d.y)) d.y = d.x;
        d.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::abs(d.y) > std::abs(d.x)) d.x = d.y;
        d.y = 0;
    }
    glm::vec2 pos = content->anchoredPosition + d * scrollSensitivity;
    // Elastic content may pass its end here; LateUpdate springs it back.
    if (movementType == MovementType::Clamped) pos += CalculateOffset(pos - content->anchoredPosition);
    SetContentAnchoredPosition(pos);
    scrolling_ = true;
}

// The strings are the names the registry knows these members by; renaming a C++ member does not
// change them.
KM_COMPONENT(ScrollRect) {
    t.Field("content", &ScrollRect::content);
    t.Field("horizontal", &ScrollRect::horizontal);
    t.Field("vertical", &ScrollRect::vertical);
    t.Enum("movementType", &ScrollRect::movementType,
           {{"Unrestricted", ScrollRect::MovementType::Unrestricted}, {"Elastic", ScrollRect::MovementType::Elastic},
            {"Clamped", ScrollRect::MovementType::Clamped}});
    t.Field("elasticity", &ScrollRect::elasticity);
    t.Field("inertia", &ScrollRect::inertia);
    t.Field("decelerationRate", &ScrollRect::decelerationRate);
    t.Field("scrollSensitivity", &ScrollRect::scrollSensitivity);
    t.Field("viewport", &ScrollRect::viewport);
    t.Field("horizontalScrollbar", &ScrollRect::horizontalScrollbar);
    t.Field("verticalScrollbar", &ScrollRect::verticalScrollbar);
    t.Field("onValueChanged", &ScrollRect::onValueChanged);
    t.Method("StopMovement", &ScrollRect::StopMovement);
    t.Method("SetHorizontalNormalizedPosition", &ScrollRect::SetHorizontalNormalizedPosition);
    t.Method("SetVerticalNormalizedPosition", &ScrollRect::SetVerticalNormalizedPosition);
}

}  // namespace km
