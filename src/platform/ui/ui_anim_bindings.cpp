// Animation clips key these interface properties directly (without going through the scene-file
// form of the fields, which is slower).
#include "platform/anim/animation_clip.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/rect_transform.hpp"

namespace km {
namespace {

// Wraps typed accessors in the untyped form the registry takes. The cast is unchecked, so C must
// be the class that the type name stands for. With a null component, reads give 0 and writes do
// nothing.
template <class C, class Get, class Set>
void Bind(const char* type, const char* prop, Get get, Set set) {
    AnimBindings::Register(type, prop,
                           {[get](Object&, Component* c) { return c ? get(*static_cast<C*>(c)) : 0.f; },
                            [set](Object&, Component* c, float v) {
                                if (c) set(*static_cast<C*>(c), v);
                            }});
}

bool Register() {
    static const char* channels[] = {"color.r", "color.g", "color.b", "color.a"};
    // The channel is reached by stepping from r, so color must keep r, g, b and a as adjacent
    // floats in that order: i = 3 gives a. The lambdas capture i by value because they outlive the
    // loop.
    for (int i = 0; i < 4; ++i)
        Bind<Graphic>("Graphic", channels[i], [i](Graphic& g) { return (&g.color.r)[i]; },
                      [i](Graphic& g, float v) { (&g.color.r)[i] = v; });
    Bind<Image>("Image", "fillAmount", [](Image& g) { return g.fillAmount; }, [](Image& g, float v) { g.fillAmount = v; });
    Bind<CanvasGroup>("CanvasGroup", "alpha", [](CanvasGroup& g) { return g.alpha; },
                      [](CanvasGroup& g, float v) { g.alpha = v; });
    static const char* positions[] = {"anchoredPosition.x", "anchoredPosition.y"};
    static const char* sizes[] = {"sizeDelta.x", "sizeDelta.y"};
    // Index 0 is x and 1 is y, matching the order of the name arrays.
    for (int a = 0; a < 2; ++a) {
        Bind<RectTransform>("RectTransform", positions[a], [a](RectTransform& r) { return r.anchoredPosition[a]; },
                            [a](RectTransform& r, float v) { r.anchoredPosition[a] = v; });
        Bind<RectTransform>("RectTransform", sizes[a], [a](RectTransform& r) { return r.sizeDelta[a]; },
                            [a](RectTransform& r, float v) { r.sizeDelta[a] = v; });
    }
    return true;
}

// Initialising this constant is what runs Register, so no explicit call is needed; the result
// carries no information.
[[maybe_unused]] const bool registered = Register();

}  // namespace
}  // namespace km
