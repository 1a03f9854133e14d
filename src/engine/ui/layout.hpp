#pragma once
// Automatic layout: horizontal, vertical and grid groups place (and optionally size) their child
// elements; a content-size fitter sizes its own element to its content; a layout element states
// an element's sizes for the groups. Runs in the layout pass, parents before children.
#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/render/text.hpp"
#include "engine/ui/ui_node.hpp"

namespace km {

class RectTransform;

// Sizes an element offers to layout groups; a negative value leaves that size to the element's
// content (its graphic or its own layout group).
class LayoutElement : public UiBehaviour {
public:
    bool ignoreLayout = false;
    float minWidth = -1, minHeight = -1;
    float preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;
};

class LayoutGroup : public UiBehaviour {
public:
    glm::vec4 padding{0.f};   // left, right, top, bottom
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    // The group's own sizes along axis (0 horizontal, 1 vertical), from its children.
    virtual void Calculate(int axis, float& min, float& preferred, float& flexible) const = 0;
    // Places the children along both axes.
    virtual void SetLayout() = 0;

protected:
    float StartOffset(int axis, float requiredWithoutPadding) const;
    float AlignmentOnAxis(int axis) const;
    float PaddingOn(int axis) const { return axis == 0 ? padding.x + padding.y : padding.z + padding.w; }
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = true;
    bool childControlWidth = false;
    bool childControlHeight = false;
    bool reverseArrangement = false;

    void Calculate(int axis, float& min, float& preferred, float& flexible) const override;
    void SetLayout() override;

protected:
    virtual bool isVertical() const = 0;
    void SetAlongAxis(int axis);
    void ChildSizes(RectTransform* child, int axis, bool control, bool expand, float& min, float& pref, float& flex) const;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
protected:
    bool isVertical() const override { return false; }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
protected:
    bool isVertical() const override { return true; }
};

class GridLayoutGroup : public LayoutGroup {
public:
    enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
    enum class StartAxis { Horizontal, Vertical };
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

    glm::vec2 cellSize{100.f, 100.f};
    glm::vec2 spacing{0.f};
    Corner startCorner = Corner::UpperLeft;
    StartAxis startAxis = StartAxis::Horizontal;
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    void Calculate(int axis, float& min, float& preferred, float& flexible) const override;
    void SetLayout() override;
    // Columns and rows for n children in the group's current rectangle.
    glm::ivec2 GridSize(int n) const;
};

class ContentSizeFitter : public UiBehaviour {
public:
    enum class FitMode { Unconstrained, MinSize, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;
    void SetLayout();
};

// Sizes of an element for layout: a layout element's values first, then its layout group's,
// then its graphic's.
namespace LayoutUtility {
float GetMinSize(const RectTransform* rt, int axis);
float GetPreferredSize(const RectTransform* rt, int axis);
float GetFlexibleSize(const RectTransform* rt, int axis);
}  // namespace LayoutUtility

// Children that take part in a group's layout: active, with a rectangle, not ignoring layout.
std::vector<RectTransform*> LayoutChildren(const Component& group);
// Places child at pos from the parent's left (axis 0) or top (axis 1) edge, with size when >= 0.
void SetChildAlongAxis(RectTransform* child, int axis, float pos, float size = -1);

}  // namespace km
