/*
 * Turns the look's numbers into values the interface code can use: colours, nine-slice shapes,
 * button styles and tints. It keeps no changing state, so its functions can be called in any
 * order.
 */
#include "interface/look.hpp"

#include <algorithm>

#include "engine/ui/selectable.hpp"

namespace look {

km::Color Colour(unsigned rgb, float alpha) {
    // Each byte is divided by 255, so 0xFF8000 becomes about (1, 0.502, 0). Bits above the lowest
    // 24 are ignored.
    return {float((rgb >> 16) & 0xff) / 255.f, float((rgb >> 8) & 0xff) / 255.f, float(rgb & 0xff) / 255.f, alpha};
}

const char* icon::Gift(int box) {
    static const char* const boxes[] = {"ui/icons/gift_red.png", "ui/icons/gift_orange.png", "ui/icons/gift_green.png",
                                        "ui/icons/gift_violet.png", "ui/icons/gift_blue.png"};
    // Numbers out of range take the nearest end: -1 gives the red box, 7 the blue one.
    return boxes[std::clamp(box, 0, 4)];
}

// The shapes are drawn at two picture pixels per canvas unit (tools/look/look.py), with their
// border just past the rounded corner.
namespace {
constexpr float kShapeScale = 2.f;
}

Shape Rounded(Corner c) {
    switch (c) {
        // The border is in picture pixels: a radius of 8 units would give 8 * 2 + 2 = 18.
        case Corner::Small: return {"ui/shapes/round_small.png", radius::small * kShapeScale + 2, kShapeScale};
        case Corner::Medium: return {"ui/shapes/round_medium.png", radius::medium * kShapeScale + 2, kShapeScale};
        case Corner::Large: break;
    }
    return {"ui/shapes/round_large.png", radius::large * kShapeScale + 2, kShapeScale};
}

Shape FocusRing() {
    // Adding the ring's width to the button's radius keeps both curves concentric.
    return {"ui/shapes/focus_ring.png", (radius::medium + button::focusRing) * kShapeScale + 2, kShapeScale};
}

Shape Shadow() { return {"ui/shapes/shadow.png", 24 * kShapeScale - 1, kShapeScale}; }

ButtonStyle StyleOf(ButtonKind kind) {
    switch (kind) {
        case ButtonKind::Primary: return {palette::accent, palette::textDark};
        case ButtonKind::Go: return {palette::go, palette::text};
        case ButtonKind::Danger: return {palette::danger, palette::text};
        case ButtonKind::Info: return {palette::info, palette::text};
        case ButtonKind::Secondary: break;
    }
    return {palette::cardRaised, palette::text};
}

km::ColorBlock ButtonTints() {
    km::ColorBlock b;
    // Equal channels change brightness without shifting the hue. The disabled tint differs from
    // the resting one only in alpha.
    auto grey = [](float k, float a = 1.f) { return km::Color{k, k, k, a}; };
    b.normalColor = grey(button::rest);
    b.highlightedColor = grey(button::hover);
    b.pressedColor = grey(button::pressed);
    b.selectedColor = grey(button::focused);
    b.disabledColor = grey(button::rest, button::disabled);
    b.colorMultiplier = 1.f;
    b.fadeDuration = button::fadeSeconds;
    return b;
}

}  // namespace look
