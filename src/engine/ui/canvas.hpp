#pragma once
// Canvases (the roots of interface trees), their scalers, canvas groups and safe-area fitting.
//
// A root canvas covers the screen: its rectangle is the screen divided by its scale factor, so
// its children are laid out in canvas units. Canvases draw in order: camera-space canvases first,
// then screen overlays, each set by sorting order (ties: scene order). A canvas below another
// canvas draws with its parent unless it overrides the sorting, in which case it sorts on its own.
#include <glm/glm.hpp>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/screen.hpp"
#include "engine/ui/ui_node.hpp"

namespace km {

class Object;

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera };

class Canvas : public UiBehaviour {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    bool overrideSorting = false;   // nested canvases: sort on their own
    Ref<Object> worldCamera;        // camera space: the camera it is drawn with
    float planeDistance = 100;      // camera space: distance from the camera (units)

    float scaleFactor() const { return scaleFactor_; }
    // Set by the canvas scaler each layout pass; without a scaler it stays 1.
    void SetScaleFactor(float s) { scaleFactor_ = s > 0 ? s : 1.f; }
    bool isRootCanvas() const;
    Canvas* rootCanvas() const;
    // Sorts on its own: a root canvas or a nested one that overrides sorting.
    bool sortsOnItsOwn() const { return isRootCanvas() || overrideSorting; }
    // Screen placement of a root canvas: canvas units to screen pixels.
    glm::mat4 RootMatrix() const;
    // The order key used between canvases: camera space below overlays, then sortingOrder.
    int sortKey() const;

    // Lays out every canvas now (scalers, safe areas, fitters, layout groups, transforms).
    static void ForceUpdateCanvases();
    // Enabled canvases, in no particular order.
    static const std::vector<Canvas*>& all();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    float scaleFactor_ = 1.f;
};

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

// Scales a root canvas with the screen: with ScaleWithScreenSize the canvas keeps
// referenceResolution units across a reference-shaped screen; matchWidthOrHeight 0 keeps the
// width, 1 the height, between them a logarithmic blend.
class CanvasScaler : public UiBehaviour {
public:
    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1;                          // ConstantPixelSize
    glm::vec2 referenceResolution{800.f, 600.f};    // canvas units
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0;                   // 0 width .. 1 height
    float referencePixelsPerUnit = 100;

    // The scale factor for a screen of w x h pixels.
    float ScaleFor(float w, float h) const;
};

// Alpha, interactivity and pointer blocking for an element and everything below it.
class CanvasGroup : public UiBehaviour {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    struct State {
        float alpha = 1;
        bool interactable = true;
        bool blocksRaycasts = true;
    };
    // What the groups at and above o allow.
    static State Effective(const Object* o);
};

// Keeps its element's anchors on the screen's safe area (in fractions of the screen; the element
// should sit directly under a root canvas), so notches and rounded corners never cover it. Its
// offsets stay as set, so insets on top of the safe area still apply.
class SafeAreaFitter : public UiBehaviour {
public:
    Rect lastSafeArea;   // the area applied last
    void Apply();
};

}  // namespace km
