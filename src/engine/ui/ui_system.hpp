#pragma once
// The interface's frame work: cross-fades, the layout pass, the graphics in drawing order (for
// drawing and for pointer hits) and the draw list. Runs after animation, every frame; draws in
// the renderer's overlay pass (RenderSystem::overlayPass), above the scene's cameras.
#include <vector>

#include <glm/glm.hpp>

#include "engine/ui/canvas.hpp"
#include "engine/ui/ui_draw.hpp"

namespace km {

class Graphic;
class RectTransform;
class Object;

struct RaycastResult {
    Object* gameObject = nullptr;
    Graphic* graphic = nullptr;
    Canvas* canvas = nullptr;   // the canvas it sorts with
    int depth = 0;              // drawing order; higher is nearer
};

class UiSystem {
public:
    static void Ensure();
    static void Layout();
    // Canvases that sort on their own, bottom first.
    static std::vector<Canvas*> SortedCanvases();
    // Graphics under screen point that accept the pointer (raycast targets, not blocked by a
    // canvas group, inside their masks), top-most first.
    static std::vector<RaycastResult> RaycastAll(glm::vec2 screen);
    // Every graphic to draw this frame, in order, as overlay commands for a target of the given
    // size in pixels (normally the screen's).
    static void BuildDrawList(UiDrawList& out, int targetWidth, int targetHeight);
    // Registers a graphic whose cross-fade must be stepped.
    static void Fading(Graphic* g);
    // Off: the overlay pass leaves the texts out (the layout check reads what lies under them).
    static inline bool drawTexts = true;
};

}  // namespace km
