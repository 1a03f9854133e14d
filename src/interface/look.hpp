#pragma once
// The game's look for the screens built in code (docs/look.md): the palette, type scale, spacing,
// corner radii and button states of assets/ui/look.json (made into look_values.hpp when the build
// is configured), and the shared pictures drawn by tools/look/look.py.
#include "engine/core/value.hpp"
#include "interface/look_values.hpp"

namespace km {
struct ColorBlock;
}

namespace look {

// 0xRRGGBB as a colour.
km::Color Colour(unsigned rgb, float alpha = 1.f);

// The shared pictures, assets-relative.
namespace icon {
inline constexpr const char* coin = "ui/icons/coin.png";
inline constexpr const char* video = "ui/icons/video.png";
inline constexpr const char* lock = "ui/icons/lock.png";
inline constexpr const char* star = "ui/icons/star.png";
inline constexpr const char* starEmpty = "ui/icons/star_empty.png";
inline constexpr const char* prizeCoins = "ui/icons/prize_coins.png";
inline constexpr const char* wheel = "ui/icons/wheel.png";
inline constexpr const char* arrowKeys = "ui/icons/arrow_keys.png";
inline constexpr const char* chevronLeft = "ui/icons/chevron_left.png";
inline constexpr const char* chevronRight = "ui/icons/chevron_right.png";
inline constexpr const char* chevronDown = "ui/icons/chevron_down.png";
inline constexpr const char* close = "ui/icons/close.png";
inline constexpr const char* back = "ui/icons/back.png";
inline constexpr const char* check = "ui/icons/check.png";
inline constexpr const char* gear = "ui/icons/gear.png";
inline constexpr const char* garage = "ui/icons/garage.png";
inline constexpr const char* store = "ui/icons/store.png";
inline constexpr const char* play = "ui/icons/play.png";
inline constexpr const char* dot = "ui/icons/dot.png";
// Gift boxes in five wrappings, by box number 0..4.
const char* Gift(int box);
}  // namespace icon

// Rounded shapes: white pictures tinted by their image's colour, nine-sliced.
enum class Corner { Small, Medium, Large };
struct Shape {
    const char* sprite;
    float border;       // nine-slice border, picture pixels (every side)
    float pixelsPerUnit;  // picture pixels per canvas unit
};
Shape Rounded(Corner c);
Shape FocusRing();
Shape Shadow();
inline constexpr const char* sheen = "ui/shapes/sheen.png";

// What a button is for decides its colours: the one main action of a screen or pop-up is
// Primary; Go confirms a purchase or a start; Secondary is everything else; Danger leaves or
// removes; Info opens something.
enum class ButtonKind { Primary, Go, Secondary, Danger, Info };
struct ButtonStyle {
    unsigned fill;
    unsigned label;
};
ButtonStyle StyleOf(ButtonKind kind);
// The tints every button uses: resting a little dimmed, lit under the pointer and with the focus,
// darker while pressed.
km::ColorBlock ButtonTints();

}  // namespace look
