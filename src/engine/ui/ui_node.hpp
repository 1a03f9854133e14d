#pragma once
// The interface components of one object, kept so the per-frame passes (layout, drawing, pointer
// hits) do not search the object's components again and again. Every interface component that
// wakes or is destroyed bumps the epoch; each cache refreshes on its next use after that.
#include <cstdint>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km {

class Object;
class Canvas;
class CanvasScaler;
class CanvasGroup;
class SafeAreaFitter;
class Graphic;
class Mask;
class RectMask2D;
class LayoutGroup;
class ContentSizeFitter;
class LayoutElement;
class RectTransform;

struct UiEpoch {
    static inline uint64_t value = 1;
    static void Bump() { ++value; }
};

// Base of the interface components that the caches know about.
class UiBehaviour : public Component {
public:
    void Awake() override { UiEpoch::Bump(); }
    void OnDestroy() override { UiEpoch::Bump(); }
};

struct UiNode {
    uint64_t epoch = 0;
    Ref<Canvas> canvas;
    Ref<CanvasScaler> scaler;
    std::vector<Ref<CanvasGroup>> groups;
    Ref<SafeAreaFitter> safeArea;
    std::vector<Ref<Graphic>> graphics;
    Ref<Mask> mask;
    Ref<RectMask2D> rectMask;
    Ref<LayoutGroup> layoutGroup;
    Ref<ContentSizeFitter> fitter;
    Ref<LayoutElement> element;
    void Refresh(const Object& o);
};

// The rectangle transform of o, matched by exact type (cheaper than a cast through class trees).
RectTransform* RectOf(const Object* o);
// The interface components of o: its rectangle transform's cache, or looked up now into scratch.
const UiNode& NodeOf(const Object* o, UiNode& scratch);

}  // namespace km
