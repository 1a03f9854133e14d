#pragma once
// Rectangle transforms: an interface element's rectangle placed inside its parent's rectangle by
// anchors (fractions of the parent), a pivot (fraction of its own size), an anchored position
// (pivot from the anchor reference point) and a size delta (size beyond the anchors' span).
// Units are canvas units, y up; a screen canvas maps them to pixels by its scale factor.
//
// The element's object transform follows: the layout pass writes the pivot's local position
// into it, and a move made through the transform (a tween, SetPosition) is read back into the
// anchored position.
#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/screen.hpp"
#include "engine/ui/ui_node.hpp"

namespace km {

class Canvas;

// "offsetMin" / "offsetMax" of a scene file: applied once the whole component is read (so the
// pivot and anchors of the same entry count, whatever their order); dumps carry the anchored
// position and size delta instead.
struct PendingOffset {
    glm::vec2 value{0.f};
    bool set = false;
};
template <> struct FieldCodec<PendingOffset> {
    static bool Read(const Json& j, PendingOffset& out, LoadContext& ctx);
    static void Write(const PendingOffset& v, Json& out);
};

class RectTransform : public UiBehaviour {
public:
    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 anchoredPosition{0.f};
    glm::vec2 sizeDelta{100.f};
    glm::vec2 pivot{0.5f};
    // In a right-to-left language the layout is mirrored: anchors, pivots, horizontal positions
    // and layout groups flip left for right. Off for an element whose place means a side of the
    // screen or of the player's hands (a steering wheel, pedals); it keeps its whole subtree as
    // laid out.
    bool mirrorForRightToLeft = true;

    // The interface lays out right to left (the localisation sets it with the language).
    static void SetRightToLeft(bool on) { rightToLeft_ = on; }
    static bool rightToLeft() { return rightToLeft_; }
    // This element is drawn mirrored: the language is right to left, it is not a root canvas and
    // neither it nor an element above it opted out. Its fields stay as set (code and scenes speak
    // left-to-right terms); only where it is drawn and where a pointer lands on it change.
    bool mirrored() const;

    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Edge { Left, Right, Top, Bottom };

    // Insets from the anchors: lower-left corner and upper-right corner.
    glm::vec2 offsetMin() const {
        Settle();
        return anchoredPosition - sizeDelta * pivot;
    }
    glm::vec2 offsetMax() const {
        Settle();
        return anchoredPosition + sizeDelta * (glm::vec2(1.f) - pivot);
    }
    void SetOffsetMin(glm::vec2 v);
    void SetOffsetMax(glm::vec2 v);
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Anchors at one parent edge, the element inset from it by inset with the given size.
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

    // The rectangle in its own space, relative to the pivot (x, y: lower-left corner).
    Rect rect() const;
    glm::vec2 size() const;
    // The pivot's position in the parent element's space.
    glm::vec2 localPivotPosition() const;
    // Local-to-world from the rectangle fields (always current, even before the next layout pass).
    glm::mat4 RectToWorld() const;
    // Corners in world space (screen pixels for a screen canvas): lower-left, upper-left,
    // upper-right, lower-right.
    void GetWorldCorners(glm::vec3 corners[4]) const;
    // Bounding box of the world corners.
    Rect worldRect() const;
    // A screen point in this rectangle's space (on its plane). False when the element is seen edge on.
    bool ScreenPointToLocal(glm::vec2 screen, glm::vec2& local) const;
    bool ContainsScreenPoint(glm::vec2 screen) const;

    RectTransform* parentRect() const;
    Canvas* canvas() const;   // the nearest canvas at or above

    // Left and right insets of a stretched element (offsetMin.x = left, offsetMax.x = -right).
    static void SetLeft(RectTransform& rt, float left);
    static void SetRight(RectTransform& rt, float right);

    // Layout pass: writes the pivot position to the object transform, after taking in a move
    // that was made through the transform since the last pass.
    void SyncTransform();
    // The same for a pass that works down the tree and already knows the parent element (null
    // where the parent object has none) and its size. Returns this element's size, for its
    // children: each size is worked out once a pass rather than once for every element below.
    glm::vec2 SyncTransform(const RectTransform* parent, glm::vec2 parentSize);

    void Awake() override {
        UiBehaviour::Awake();
        Settle();
    }
    // The interface components on this element's object (cached).
    const UiNode& ui() const {
        if (node_.epoch != UiEpoch::value) node_.Refresh(*gameObject());
        return node_;
    }

    // Scene-file offsets, applied on first use.
    PendingOffset offsetMinField, offsetMaxField;

private:
    friend class Canvas;
    void Settle() const;
    glm::mat4 ComputeRectToWorld() const;
    bool OptedOut() const;
    // The pivot's place in the parent's object transform: the laid-out place, mirrored when this
    // element or its parent is.
    glm::vec2 TransformLocalPosition(const RectTransform* parent, glm::vec2 parentSize) const;
    glm::vec2 PivotPositionIn(const RectTransform* parent, glm::vec2 parentSize) const;
    static inline bool rightToLeft_ = false;
    glm::vec3 lastWritten_{0.f};
    bool written_ = false;
    mutable UiNode node_;
    mutable const Transform* parentSeen_ = nullptr;
    mutable uint64_t parentEpoch_ = 0;
    mutable Ref<RectTransform> parentRect_;
    mutable uint64_t sizeStamp_ = 0, worldStamp_ = 0;
    mutable glm::vec2 sizeMemo_{0.f};
    mutable glm::mat4 worldMemo_{1.f};
};

// While one lives, rectangles are taken as fixed: sizes and world matrices are worked out once per
// element (the drawing and pointer passes, which only read them, open one).
class RectReadScope {
public:
    RectReadScope() {
        if (depth_++ == 0) ++stamp_;
    }
    ~RectReadScope() { --depth_; }
    RectReadScope(const RectReadScope&) = delete;
    RectReadScope& operator=(const RectReadScope&) = delete;
    static bool active() { return depth_ > 0; }
    static uint64_t stamp() { return stamp_; }

private:
    static inline int depth_ = 0;
    static inline uint64_t stamp_ = 0;
};

// The element's rectangle transform, added when missing (every interface element has one).
RectTransform* EnsureRect(Object* o);

}  // namespace km
