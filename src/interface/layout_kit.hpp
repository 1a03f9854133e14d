#pragma once
// The layout kit for the screens made in code (the store's screens, the house adverts, car
// customisation): rounded panels, cards, icons, labels with localisation keys, buttons with hover,
// press and focus, screen frames and pop-ups, all in canvas units of a 1280 x 720 reference screen
// and in the game's look (docs/look.md, interface/look.hpp). They make the same objects as the
// scene generators' blocks (tools/look/kit.py): a button's label is "Label", its ring "Focus".
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/ref.hpp"
#include "engine/core/value.hpp"
#include "interface/look.hpp"

namespace km {
class Object;
class Button;
class UiText;
class Image;
}  // namespace km

namespace layout {

// Rectangle by anchors (fractions of the parent) and insets in canvas units.
struct Rect {
    glm::vec2 anchorMin{0.f}, anchorMax{1.f};
    glm::vec2 offsetMin{0.f}, offsetMax{0.f};
};
// A fixed-size rectangle at an anchor point.
Rect At(glm::vec2 anchor, glm::vec2 size, glm::vec2 offset = {0, 0});
inline Rect Fill() { return {}; }

km::Color Hex(unsigned rgb, float alpha = 1.f);

// A root canvas (screen overlay) scaled from 1280 x 720, with its own event system when asked.
km::Object* Canvas(const std::string& name, int sortingOrder, km::Object* parent = nullptr);
// Makes an existing object a root canvas like Canvas() (a scene may bring the bare object). Wide
// screens (over 1.8:1) match the height, 4:3 screens the width, as the game's other canvases do.
void MakeCanvas(km::Object* o, int sortingOrder);
// A plain rectangle (bars, fills, invisible containers).
km::Object* Panel(km::Object* parent, const std::string& name, const Rect& r, km::Color color);
// A rounded panel of the look (nine-sliced), tinted.
km::Object* Rounded(km::Object* parent, const std::string& name, const Rect& r, km::Color color,
                    look::Corner corner = look::Corner::Medium);
// The soft shadow under a floating panel (place it just before the panel, a little larger).
km::Object* Shadow(km::Object* parent, const Rect& r);
// A card of the look: rounded, its upper part in `tone` with a sheen, the rest in the card colour
// (`split`: where the tone ends, as a fraction of the height from the bottom).
km::Object* Card(km::Object* parent, const std::string& name, const Rect& r, km::Color tone, float split);
// A picture that keeps its shape and lets the pointer through (look::icon::..., a car picture).
km::Image* Icon(km::Object* parent, const std::string& name, const Rect& r, const std::string& sprite,
                km::Color tint = km::Color::White());
// A label that fits its box: long words or numbers shrink (down to the look's minimum) instead of
// being cut.
km::UiText* Label(km::Object* parent, const std::string& name, const Rect& r, const std::string& key, int size,
                  km::Color color = km::Color::White(), bool bold = false);
// A rounded button with a label; `key` is a localisation key (empty: no label). The label is dark
// on light colours and white on dark ones; the focus ring shows while it has the focus.
km::Button* Button(km::Object* parent, const std::string& name, const Rect& r, const std::string& key,
                   km::Color color, std::function<void()> onClick, const km::Tracked* owner = nullptr);
km::Button* Button(km::Object* parent, const std::string& name, const Rect& r, const std::string& key,
                   look::ButtonKind kind, std::function<void()> onClick, const km::Tracked* owner = nullptr);
// Puts an icon at the start of a button's label (the label moves over to make room).
void AddIcon(km::Button* b, const std::string& sprite, km::Color tint = km::Color::White());
// Gives the keyboard and controller focus to the first button at or below o (nothing when none).
void FocusFirstButton(km::Object* o);
// A full screen on a root canvas: the ground, a bar across the top with the title in it and a
// line of the screen's accent colour under it. Returns the header ("Header", a container
// inset like the screen's controls; its bar is "HeaderBar").
km::Object* ScreenFrame(km::Object* root, const std::string& titleKey, unsigned accent, int sortingOrder);
// On screens wider than 1.8:1 keeps the screen's controls 50 units from the sides, as the
// safe-area panels of the game's other screens are: every child of root moves in, except the
// ones named in `fullWidth` (grounds and bars that run to the edges).
void FitScreenShape(km::Object* root, const std::vector<std::string>& fullWidth = {"Background", "Glow", "HeaderBar", "BottomBar", "Dim"});
// A pop-up: a dim backdrop that takes the pointer over the whole screen and a rounded window
// centred on it, with its title. Returns the window.
km::Object* Popup(km::Object* parent, const std::string& name, glm::vec2 size, const std::string& titleKey);
// A sorting order that puts a pop-up's canvas above every other screen now shown (the full-screen
// adverts, at 900 and above, stay on top of it).
int SortAboveEverything(const km::Object* popup, int atLeast);
// The coin balance box (the coin and the number) at a place; returns the number's label.
km::UiText* CoinBox(km::Object* parent, const Rect& r);
// Sets a label's text now (for numbers and formatted texts).
void SetText(km::Object* root, const std::string& path, const std::string& text);

}  // namespace layout
