#pragma once
// The interface's draw commands for one frame, in drawing order, in the overlay's coordinates
// (pixels of the target, origin top-left, y down). Built from the canvases without any GPU, so
// tests can inspect what would be drawn; Submit hands them to the overlay renderer.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/overlay.hpp"
#include "engine/render/text.hpp"

namespace km {

class Object;

struct UiDrawCommand {
    enum class Kind { Image, Text, PushClip, PopClip, PushMask, PopMask };
    Kind kind = Kind::Image;
    // Image, text and mask: the element's rectangle. Without a transform it is in overlay pixels;
    // with one (rotated or mirrored elements) it is in the element's own units, y down, and the
    // transform maps those to overlay pixels.
    Rect rect;
    bool transformed = false;
    glm::mat3 transform{1.f};
    ImageDraw image;
    std::shared_ptr<Sprite> sprite;   // keeps image.sprite alive
    std::string text;
    TextStyle style;
    bool showMaskGraphic = true;
    const Object* source = nullptr;
};

class UiDrawList {
public:
    std::vector<UiDrawCommand> commands;
    void Clear() { commands.clear(); }
    // Draws every command between ov.Begin and ov.End (the caller brackets them).
    void Submit(OverlayRenderer& ov) const;
    // Commands of one object (tests).
    std::vector<const UiDrawCommand*> Of(const Object* o) const;
};

}  // namespace km
