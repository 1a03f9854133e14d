/*
 * Sizes and places child rectangles from the sizes they ask for. Requests are gathered upwards:
 * LayoutUtility asks an element's layout settings, then its own group, then its graphics, and a
 * row or column group answers by asking the same of its children. Placement runs downwards:
 * SetLayout reads the group's current rectangle and writes its direct children only, so an outer
 * group has to run before the groups inside it. Results are not cached here; each call measures
 * the children anew.
 */
#include "engine/ui/layout.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"

namespace km {

// Helpers -----------------------------------------------------------------------------------------

std::vector<RectTransform*> LayoutChildren(const Component& group) {
    // Measuring and placing both take their children from here, so they agree on which ones count.
    // Inactive children and those without a rectangle are left out; ignoreLayout has effect only
    // while its layout element is enabled.
    std::vector<RectTransform*> out;
    for (Transform* ch : group.transform().children()) {
        Object* o = ch->gameObject();
        if (!o->activeInHierarchy()) continue;
        auto* rt = RectOf(o);
        if (!rt) continue;
        if (auto* le = rt->ui().element.get(); le && le->enabled() && le->ignoreLayout) continue;
        out.push_back(rt);
    }
    return out;
}

void SetChildAlongAxis(RectTransform* rt, int axis, float pos, float size) {
    if (!rt) return;
    // Anchored to the parent's upper-left corner, as groups count from there.
    rt->anchorMin[axis] = rt->anchorMax[axis] = axis == 0 ? 0.f : 1.f;
    // A negative size leaves the child's own size alone and only moves it.
    if (size >= 0) rt->sizeDelta[axis] = size;
    float s = rt->sizeDelta[axis];
    // pos runs from the parent's left or top edge to the child's near edge, while the anchored
    // position refers to the pivot and grows upwards. With pos 10, size 40 and pivot 0.5 this
    // gives 30 across and -30 down.
    rt->anchoredPosition[axis] = axis == 0 ? pos + s * rt->pivot[axis] : -pos - s * (1 - rt->pivot[axis]);
}

namespace LayoutUtility {

namespace {
enum class Which { Min, Preferred, Flexible };
float Get(const RectTransform* rt, int axis, Which which) {
    if (!rt) return 0;
    const UiNode& n = rt->ui();
    // Negative means "not given", so the search goes on; a layout element that says 0 has answered
    // and ends it.
    float v = -1;
    if (auto* le = n.element.get(); le && le->enabled()) {
        switch (which) {
            case Which::Min: v = axis == 0 ? le->minWidth : le->minHeight; break;
            case Which::Preferred: v = axis == 0 ? le->preferredWidth : le->preferredHeight; break;
            case Which::Flexible: v = axis == 0 ? le->flexibleWidth : le->flexibleHeight; break;
        }
    }
    if (v >= 0) return v;
    // An enabled group's answer is final, so a background picture on the same element does not
    // widen it.
    if (auto* g = n.layoutGroup.get(); g && g->enabled()) {
        float mn, pf, fx;
        g->Calculate(axis, mn, pf, fx);
        return which == Which::Min ? mn : which == Which::Preferred ? pf : fx;
    }
    // Graphics only have a preferred size; the largest one counts when an element carries several.
    if (which != Which::Preferred) return 0;
    float best = 0;
    for (auto& ref : n.graphics)
        if (Graphic* gr = ref.get(); gr && gr->enabled()) best = std::max(best, gr->preferredSize()[axis]);
    return best;
}
}  // namespace

float GetMinSize(const RectTransform* rt, int axis) { return Get(rt, axis, Which::Min); }
float GetPreferredSize(const RectTransform* rt, int axis) {
    // Keeps preferred from falling below the minimum: minimum 50 and preferred 30 report 50. The
    // interpolation in SetAlongAxis relies on this order.
    return std::max(Get(rt, axis, Which::Min), Get(rt, axis, Which::Preferred));
}
float GetFlexibleSize(const RectTransform* rt, int axis) { return Get(rt, axis, Which::Flexible); }

}  // namespace LayoutUtility

// Layout groups -------------------------------------------------------------------------------------

float LayoutGroup::AlignmentOnAxis(int axis) const {
    // Relies on the anchors being numbered row by row from the upper left: value 5 gives 2 * 0.5 =
    // 1 across (right) and 1 * 0.5 = 0.5 down (middle).
    int a = static_cast<int>(childAlignment);
    return axis == 0 ? (a % 3) * 0.5f : (a / 3) * 0.5f;   // vertical counts down from the top
}

float LayoutGroup::StartOffset(int axis, float requiredWithoutPadding) const {
    auto* rt = RectOf(gameObject());
    float available = rt ? rt->size()[axis] : 0.f;
    float required = requiredWithoutPadding + PaddingOn(axis);
    float surplus = available - required;
    // For width 200, padding 10 on both sides and content 80, the surplus is 100, so centred
    // content starts at 10 + 50 = 60. Content that is too large makes the surplus negative and
    // sticks out according to the alignment.
    return (axis == 0 ? padding.x : padding.z) + surplus * AlignmentOnAxis(axis);
}

void HorizontalOrVerticalLayoutGroup::ChildSizes(RectTransform* child, int axis, bool control, bool expand,
                                                  float& min, float& pref, float& flex) const {
    if (!control) {
        // A size the group does not control is fixed: minimum and preferred are both the child's
        // present size, and its layout settings are not asked.
        min = pref = child->sizeDelta[axis];
        flex = 0;
    } else {
        min = LayoutUtility::GetMinSize(child, axis);
        pref = LayoutUtility::GetPreferredSize(child, axis);
        flex = LayoutUtility::GetFlexibleSize(child, axis);
    }
    // Forced expansion gives a child without a flexible size a share of 1; a larger share of its
    // own is kept.
    if (expand) flex = std::max(flex, 1.f);
}

void HorizontalOrVerticalLayoutGroup::Calculate(int axis, float& totalMin, float& totalPref, float& totalFlex) const {
    float pad = PaddingOn(axis);
    bool control = axis == 0 ? childControlWidth : childControlHeight;
    bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    // True for the axis the children do not stack along: width in a vertical group, height in a
    // horizontal one. Across, the largest child decides; along, the children add up.
    bool across = isVertical() != (axis == 1);
    totalMin = totalPref = pad;
    totalFlex = 0;
    auto children = LayoutChildren(*this);
    for (auto* c : children) {
        float mn, pf, fx;
        ChildSizes(c, axis, control, expand, mn, pf, fx);
        if (across) {
            totalMin = std::max(mn + pad, totalMin);
            totalPref = std::max(pf + pad, totalPref);
            totalFlex = std::max(fx, totalFlex);
        } else {
            totalMin += mn + spacing;
            totalPref += pf + spacing;
            totalFlex += fx;
        }
    }
    // The loop added a gap after each child, but three children have only two gaps. An empty group
    // has none to take back and reports its padding alone.
    if (!across && !children.empty()) {
        totalMin -= spacing;
        totalPref -= spacing;
    }
    totalPref = std::max(totalMin, totalPref);
}

void HorizontalOrVerticalLayoutGroup::SetAlongAxis(int axis) {
    auto* self = RectOf(gameObject());
    if (!self) return;
    float size = self->size()[axis];
    bool control = axis == 0 ? childControlWidth : childControlHeight;
    bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    float align = AlignmentOnAxis(axis);
    bool across = isVertical() != (axis == 1);
    float inner = size - PaddingOn(axis);
    auto children = LayoutChildren(*this);
    if (reverseArrangement) std::reverse(children.begin(), children.end());
    if (across) {
        for (auto* c : children) {
            float mn, pf, fx;
            ChildSizes(c, axis, control, expand, mn, pf, fx);
            // With inner 180, minimum 20 and preferred 50, a child without flexible size gets 50
            // and one with it gets 180.
            float required = std::clamp(inner, mn, fx > 0 ? size : pf);
            float start = StartOffset(axis, required);
            // A child whose size is not controlled keeps it and is aligned inside the slot instead
            // of filling it.
            if (control) SetChildAlongAxis(c, axis, start, required);
            else SetChildAlongAxis(c, axis, start + (required - c->sizeDelta[axis]) * align);
        }
        return;
    }
    float totalMin, totalPref, totalFlex;
    Calculate(axis, totalMin, totalPref, totalFlex);
    float pos = axis == 0 ? padding.x : padding.z;
    float perFlex = 0;
    // Both numbers include the padding. Size 300 and preferred 240 with a flexible total of 2
    // leave 30 for each flexible unit.
    float surplus = size - totalPref;
    if (surplus > 0) {
        // With no child to absorb the surplus, the whole block moves by the alignment. StartOffset
        // adds the padding itself, hence the subtraction.
        if (totalFlex == 0) pos = StartOffset(axis, totalPref - PaddingOn(axis));
        else perFlex = surplus / totalFlex;
    }
    float lerp = 0;
    // Size 150 between minimum 100 and preferred 200 gives 0.5, so each child stands halfway
    // between its own two sizes. Equal totals would divide by zero; 0 is then right, as each
    // child's two sizes are equal as well.
    if (totalMin != totalPref) lerp = std::clamp((size - totalMin) / (totalPref - totalMin), 0.f, 1.f);
    for (auto* c : children) {
        float mn, pf, fx;
        ChildSizes(c, axis, control, expand, mn, pf, fx);
        float childSize = mn + (pf - mn) * lerp + fx * perFlex;
        if (control) SetChildAlongAxis(c, axis, pos, childSize);
        else SetChildAlongAxis(c, axis, pos + (childSize - c->sizeDelta[axis]) * align);
        // Advances by the slot, not by the child's own size, so uncontrolled children still spread
        // out when expanded.
        pos += childSize + spacing;
    }
}

void HorizontalOrVerticalLayoutGroup::SetLayout() {
    // Widths go first because a height can depend on them: a nested flexible grid counts its rows
    // from the width set here.
    SetAlongAxis(0);
    SetAlongAxis(1);
}

// Grid ----------------------------------------------------------------------------------------------

glm::ivec2 GridLayoutGroup::GridSize(int n) const {
    if (n <= 0) return {0, 0};
    int cols = 1, rows = 1;
    auto* rt = RectOf(gameObject());
    glm::vec2 size = rt ? rt->size() : glm::vec2(0.f);
    if (constraint == Constraint::FixedColumnCount) {
        cols = std::max(constraintCount, 1);
        // Division rounded up: 7 cells in 3 columns need 3 rows.
        rows = (n + cols - 1) / cols;
    } else if (constraint == Constraint::FixedRowCount) {
        rows = std::max(constraintCount, 1);
        cols = (n + rows - 1) / rows;
    } else if (startAxis == StartAxis::Horizontal) {
        float w = size.x - PaddingOn(0);
        // One gap is added to the width because the last column has none after it: width 320, cell
        // 100 and gap 10 give 330 / 110 = 3. The small extra keeps rounding from losing a column
        // that fits exactly, and one column remains however narrow the group is.
        cols = std::max(1, static_cast<int>(std::floor((w + spacing.x + 0.001f) / (cellSize.x + spacing.x))));
        // Columns beyond the number of cells would count as content and pull a short row away from
        // its alignment.
        cols = std::min(cols, n);
        rows = (n + cols - 1) / cols;
    } else {
        float h = size.y - PaddingOn(1);
        rows = std::max(1, static_cast<int>(std::floor((h + spacing.y + 0.001f) / (cellSize.y + spacing.y))));
        rows = std::min(rows, n);
        cols = (n + rows - 1) / rows;
    }
    return {cols, rows};
}

void GridLayoutGroup::Calculate(int axis, float& min, float& preferred, float& flexible) const {
    int n = static_cast<int>(LayoutChildren(*this).size());
    glm::ivec2 g = GridSize(n);
    int count = axis == 0 ? g.x : g.y;
    float cell = cellSize[axis], gap = spacing[axis];
    preferred = PaddingOn(axis) + count * cell + std::max(count - 1, 0) * gap;
    // A flexible grid can wrap down to a single column, so its least width is one cell; its least
    // height is that of the rows at the current width.
    min = axis == 0 && constraint == Constraint::Flexible ? PaddingOn(0) + cell : preferred;
    flexible = 0;
}

void GridLayoutGroup::SetLayout() {
    auto children = LayoutChildren(*this);
    int n = static_cast<int>(children.size());
    if (n == 0) return;
    glm::ivec2 g = GridSize(n);
    // Cells placed along the start axis before the next row or column begins.
    int perMain = startAxis == StartAxis::Horizontal ? g.x : g.y;
    // Reads the corner's number as two flags: odd means right, 2 and above means lower.
    int cornerX = static_cast<int>(startCorner) % 2, cornerY = static_cast<int>(startCorner) / 2;
    glm::vec2 required(g.x * cellSize.x + (g.x - 1) * spacing.x, g.y * cellSize.y + (g.y - 1) * spacing.y);
    glm::vec2 start(StartOffset(0, required.x), StartOffset(1, required.y));
    for (int i = 0; i < n; ++i) {
        int x, y;
        if (startAxis == StartAxis::Horizontal) {
            // With 3 per row, cell 4 lands at column 1, row 1.
            x = i % perMain;
            y = i / perMain;
        } else {
            x = i / perMain;
            y = i % perMain;
        }
        // Mirrored within the full grid, so an incomplete last line also fills from the start
        // corner: of 3 columns, column 0 becomes 2.
        if (cornerX == 1) x = g.x - 1 - x;
        if (cornerY == 1) y = g.y - 1 - y;
        // Each cell gets the grid's cell size; what the child itself asks for is not read.
        SetChildAlongAxis(children[i], 0, start.x + (cellSize.x + spacing.x) * x, cellSize.x);
        SetChildAlongAxis(children[i], 1, start.y + (cellSize.y + spacing.y) * y, cellSize.y);
    }
}

// Content-size fitter ---------------------------------------------------------------------------------

void ContentSizeFitter::SetLayout() {
    auto* rt = RectOf(gameObject());
    if (!rt) return;
    // Resizes the group's own rectangle, not its children. Width comes first so that a height
    // depending on it is measured at the new width.
    for (int axis = 0; axis < 2; ++axis) {
        FitMode m = axis == 0 ? horizontalFit : verticalFit;
        if (m == FitMode::Unconstrained) continue;
        float s = m == FitMode::MinSize ? LayoutUtility::GetMinSize(rt, axis) : LayoutUtility::GetPreferredSize(rt, axis);
        rt->SetSizeWithCurrentAnchors(static_cast<RectTransform::Axis>(axis), s);
    }
}

// Registration ------------------------------------------------------------------------------------------

namespace {
// Shared by both axes, so they accept the same names.
const std::vector<std::pair<std::string, ContentSizeFitter::FitMode>> kFit = {
    {"Unconstrained", ContentSizeFitter::FitMode::Unconstrained},
    {"MinSize", ContentSizeFitter::FitMode::MinSize},
    {"PreferredSize", ContentSizeFitter::FitMode::PreferredSize}};
}  // namespace

KM_COMPONENT(LayoutElement) {
    t.Field("ignoreLayout", &LayoutElement::ignoreLayout);
    t.Field("minWidth", &LayoutElement::minWidth);
    t.Field("minHeight", &LayoutElement::minHeight);
    t.Field("preferredWidth", &LayoutElement::preferredWidth);
    t.Field("preferredHeight", &LayoutElement::preferredHeight);
    t.Field("flexibleWidth", &LayoutElement::flexibleWidth);
    t.Field("flexibleHeight", &LayoutElement::flexibleHeight);
}

KM_COMPONENT(LayoutGroup) {
    // x is the left padding and z the top one, as StartOffset reads them.
    t.Field("padding", &LayoutGroup::padding);
    t.Enum("childAlignment", &LayoutGroup::childAlignment, TextAnchorNames());
}

KM_COMPONENT(HorizontalOrVerticalLayoutGroup) {
    t.Base<LayoutGroup>();
    t.Field("spacing", &HorizontalOrVerticalLayoutGroup::spacing);
    t.Field("childForceExpandWidth", &HorizontalOrVerticalLayoutGroup::childForceExpandWidth);
    t.Field("childForceExpandHeight", &HorizontalOrVerticalLayoutGroup::childForceExpandHeight);
    t.Field("childControlWidth", &HorizontalOrVerticalLayoutGroup::childControlWidth);
    t.Field("childControlHeight", &HorizontalOrVerticalLayoutGroup::childControlHeight);
    t.Field("reverseArrangement", &HorizontalOrVerticalLayoutGroup::reverseArrangement);
}

// The row and column kinds add no fields of their own.
KM_COMPONENT(HorizontalLayoutGroup) { t.Base<HorizontalOrVerticalLayoutGroup>(); }
KM_COMPONENT(VerticalLayoutGroup) { t.Base<HorizontalOrVerticalLayoutGroup>(); }

KM_COMPONENT(GridLayoutGroup) {
    t.Base<LayoutGroup>();
    t.Field("cellSize", &GridLayoutGroup::cellSize);
    // Separate gaps across and down, unlike the single spacing of rows and columns.
    t.Field("spacing", &GridLayoutGroup::spacing);
    t.Enum("startCorner", &GridLayoutGroup::startCorner,
           {{"UpperLeft", GridLayoutGroup::Corner::UpperLeft}, {"UpperRight", GridLayoutGroup::Corner::UpperRight},
            {"LowerLeft", GridLayoutGroup::Corner::LowerLeft}, {"LowerRight", GridLayoutGroup::Corner::LowerRight}});
    t.Enum("startAxis", &GridLayoutGroup::startAxis,
           {{"Horizontal", GridLayoutGroup::StartAxis::Horizontal}, {"Vertical", GridLayoutGroup::StartAxis::Vertical}});
    t.Enum("constraint", &GridLayoutGroup::constraint,
           {{"Flexible", GridLayoutGroup::Constraint::Flexible},
            {"FixedColumnCount", GridLayoutGroup::Constraint::FixedColumnCount},
            {"FixedRowCount", GridLayoutGroup::Constraint::FixedRowCount}});
    // Read only with a fixed column or row count, where values below 1 count as 1.
    t.Field("constraintCount", &GridLayoutGroup::constraintCount);
}

KM_COMPONENT(ContentSizeFitter) {
    t.Enum("horizontalFit", &ContentSizeFitter::horizontalFit, kFit);
    t.Enum("verticalFit", &ContentSizeFitter::verticalFit, kFit);
}

}  // namespace km
