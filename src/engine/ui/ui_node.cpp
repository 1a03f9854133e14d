/*
 * Collects an object's interface components into a UiNode in one pass over its component list.
 * NodeOf hands out the node kept by the object's rectangle transform, or fills the caller's
 * scratch node when there is no such transform.
 */
#include "engine/ui/ui_node.hpp"

#include <typeinfo>

#include "engine/core/object.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/rect_transform.hpp"

namespace km {

void UiNode::Refresh(const Object& o) {
    *this = UiNode{};
    // Records which epoch this node was built in; a later bump makes the two differ.
    epoch = UiEpoch::value;
    for (auto& up : o.components()) {
        Component* c = up.get();
        if (c->destroyRequested()) continue;
        // Single slots keep the first match in component order, while groups and graphics collect
        // each match.
        if (auto* x = dynamic_cast<Canvas*>(c); x && !canvas) canvas = x;
        else if (auto* x = dynamic_cast<CanvasScaler*>(c); x && !scaler) scaler = x;
        else if (auto* x = dynamic_cast<CanvasGroup*>(c)) groups.emplace_back(x);
        else if (auto* x = dynamic_cast<SafeAreaFitter*>(c); x && !safeArea) safeArea = x;
        else if (auto* x = dynamic_cast<Graphic*>(c)) graphics.emplace_back(x);
        else if (auto* x = dynamic_cast<Mask*>(c); x && !mask) mask = x;
        else if (auto* x = dynamic_cast<RectMask2D*>(c); x && !rectMask) rectMask = x;
        else if (auto* x = dynamic_cast<LayoutGroup*>(c); x && !layoutGroup) layoutGroup = x;
        else if (auto* x = dynamic_cast<ContentSizeFitter*>(c); x && !fitter) fitter = x;
        else if (auto* x = dynamic_cast<LayoutElement*>(c); x && !element) element = x;
    }
}

RectTransform* RectOf(const Object* o) {
    if (!o) return nullptr;
    for (auto& up : o->components())
        if (typeid(*up) == typeid(RectTransform) && !up->destroyRequested()) return static_cast<RectTransform*>(up.get());
    return nullptr;
}

// The result may be scratch itself, so scratch must live as long as it. Unlike RectOf, this needs
// a non-null o.
const UiNode& NodeOf(const Object* o, UiNode& scratch) {
    if (RectTransform* rt = RectOf(o)) return rt->ui();
    scratch.Refresh(*o);   // objects without a rectangle are rare in interface trees
    return scratch;
}

}  // namespace km
