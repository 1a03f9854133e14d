// Animation clips key these interface and material properties directly (without going through
// the scene-file form of the fields, which is slower).
#include <string>

#include "engine/anim/animation_clip.hpp"
#include "engine/render/render_components.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"

namespace km {
namespace {

// Registers a getter and setter pair under a type and property name. The component is cast to C
// without a check, so the type name must belong to C or a class derived from it. A null component
// reads as 0 and ignores writes.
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
    // Treats r, g, b and a as four floats in a row, so index 3 is alpha; the order of the names
    // must match the order of the members. Each lambda captures its own copy of i.
    for (int i = 0; i < 4; ++i)
        Bind<Graphic>("Graphic", channels[i], [i](Graphic& g) { return (&g.color.r)[i]; },
                      [i](Graphic& g, float v) { (&g.color.r)[i] = v; });
    Bind<Image>("Image", "fillAmount", [](Image& g) { return g.fillAmount; }, [](Image& g, float v) { g.fillAmount = v; });
    Bind<CanvasGroup>("CanvasGroup", "alpha", [](CanvasGroup& g) { return g.alpha; },
                      [](CanvasGroup& g, float v) { g.alpha = v; });
    static const char* positions[] = {"anchoredPosition.x", "anchoredPosition.y"};
    static const char* sizes[] = {"sizeDelta.x", "sizeDelta.y"};
    for (int a = 0; a < 2; ++a) {
        Bind<RectTransform>("RectTransform", positions[a], [a](RectTransform& r) { return r.anchoredPosition[a]; },
                            [a](RectTransform& r, float v) { r.anchoredPosition[a] = v; });
        Bind<RectTransform>("RectTransform", sizes[a], [a](RectTransform& r) { return r.sizeDelta[a]; },
                            [a](RectTransform& r, float v) { r.sizeDelta[a] = v; });
    }
    // "material.<name>" (a float) or "material.<name>.r|g|b|a" (a colour channel) of the
    // renderer's own copy of its first material.
    AnimBindings::RegisterResolver("MeshRenderer", [](std::string_view prop, AnimProperty& out) {
        // Returning false tells the caller that this resolver does not handle the name; out is
        // filled in only on success.
        if (prop.substr(0, 9) != "material.") return false;
        std::string name(prop.substr(9));
        int channel = -1;
        // A dot in the second-last place marks a colour channel: "material._Tint.g" leaves
        // "_Tint.g", which becomes name "_Tint" and channel 1. Another single letter after the dot
        // is refused, and a name without such an ending keeps channel -1 and is treated as a
        // float.
        if (name.size() > 2 && name[name.size() - 2] == '.') {
            std::string_view rgba = "rgba";
            auto at = rgba.find(name.back());
            if (at == std::string_view::npos) return false;
            channel = static_cast<int>(at);
            name.resize(name.size() - 2);
        }
        if (name.empty()) return false;
        // Reads go through sharedMaterial() and only writes through material(), so sampling a
        // value does not ask for the renderer's own copy.
        out.get = [name, channel](Object&, Component* c) {
            Material* m = c ? static_cast<MeshRenderer*>(c)->sharedMaterial() : nullptr;
            if (!m) return 0.f;
            if (channel < 0) return m->GetFloat(name);
            Color col = m->GetColor(name);
            return (&col.r)[channel];
        };
        out.set = [name, channel](Object&, Component* c, float v) {
            Material* m = c ? static_cast<MeshRenderer*>(c)->material() : nullptr;
            if (!m) return;
            if (channel < 0) {
                m->SetFloat(name, v);
                return;
            }
            // The colour is read back, changed in one channel and stored whole, so separate curves
            // for r, g, b and a can each write without undoing the others.
            Color col = m->GetColor(name);
            (&col.r)[channel] = v;
            m->SetColor(name, col);
        };
        return true;
    });
    return true;
}

// Initialising this constant runs Register during static initialisation, so AnimBindings has to
// accept registrations that early.
[[maybe_unused]] const bool registered = Register();

}  // namespace
}  // namespace km
