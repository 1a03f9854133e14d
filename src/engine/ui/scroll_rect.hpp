#pragma once
// A scroll view: content larger than its viewport, dragged or scrolled, gliding on after a flick
// (inertia with a deceleration rate), springing back past its ends (elastic) or stopping there
// (clamped). Positions are normalised per axis: 0 shows the content's left / bottom end, 1 its
// right / top end; values outside 0..1 are allowed and show the content pulled past an end.
#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/ui_event.hpp"

namespace km {

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };

    Ref<RectTransform> content;
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;          // s to spring back
    bool inertia = true;
    float decelerationRate = 0.135f;  // share of the speed kept after one second
    float scrollSensitivity = 1;
    Ref<RectTransform> viewport;      // default: this element
    Ref<Scrollbar> horizontalScrollbar;
    Ref<Scrollbar> verticalScrollbar;
    UiEvent<glm::vec2> onValueChanged;

    glm::vec2 velocity() const { return velocity_; }   // canvas units per s
    void SetVelocity(glm::vec2 v) { velocity_ = v; }
    void StopMovement() { velocity_ = glm::vec2(0.f); }
    bool dragging() const { return dragging_; }

    glm::vec2 normalizedPosition();
    void SetNormalizedPosition(glm::vec2 p);
    float horizontalNormalizedPosition();
    float verticalNormalizedPosition();
    void SetHorizontalNormalizedPosition(float v) { SetNormalized(v, 0); }
    void SetVerticalNormalizedPosition(float v) { SetNormalized(v, 1); }

    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;
    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(PointerEventData& e) override;

private:
    struct Bounds {
        glm::vec2 min{0.f}, max{0.f};
        glm::vec2 size() const { return max - min; }
        glm::vec2 center() const { return (min + max) * 0.5f; }
        friend bool operator==(const Bounds&, const Bounds&) = default;
    };
    RectTransform* viewRect() const;
    void UpdateBounds();
    glm::vec2 CalculateOffset(glm::vec2 delta) const;
    void SetContentAnchoredPosition(glm::vec2 p);
    void SetNormalized(float v, int axis);
    float NormalizedOn(int axis);
    void UpdateScrollbars(glm::vec2 offset);
    void UpdatePrevData();

    glm::vec2 velocity_{0.f};
    bool dragging_ = false;
    bool scrolling_ = false;
    glm::vec2 pointerStartLocal_{0.f};
    glm::vec2 contentStart_{0.f};
    Bounds viewBounds_, contentBounds_, prevViewBounds_, prevContentBounds_;
    glm::vec2 prevPosition_{0.f};
    bool havePrev_ = false;
    int hToken_ = 0, vToken_ = 0;
};

}  // namespace km
