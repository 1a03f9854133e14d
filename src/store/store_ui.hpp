#pragma once
// Small builders for the store's screens and the house adverts: panels, labels with
// localisation keys and buttons with hover, press and focus colours, all in canvas units of a
// 1280 x 720 reference screen.
#include <functional>
#include <string>

#include <glm/glm.hpp>

#include "platform/core/ref.hpp"
#include "platform/core/value.hpp"

namespace km {
class Object;
class Button;
class UiText;
class Image;
}  // namespace km

namespace store_ui {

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
// Makes an existing object a root canvas like Canvas() (a scene may bring the bare object).
void MakeCanvas(km::Object* o, int sortingOrder);
km::Object* Panel(km::Object* parent, const std::string& name, const Rect& r, km::Color color);
km::UiText* Label(km::Object* parent, const std::string& name, const Rect& r, const std::string& key, int size,
                  km::Color color = km::Color::White(), bool bold = false);
// A button with a label; `key` is a localisation key (empty: no label).
km::Button* Button(km::Object* parent, const std::string& name, const Rect& r, const std::string& key,
                   km::Color color, std::function<void()> onClick, const km::Tracked* owner = nullptr);
// A full screen on a root canvas: background and a header bar with its title; returns the header.
// Gives the keyboard and controller focus to the first button at or below o (nothing when none).
void FocusFirstButton(km::Object* o);
km::Object* ScreenFrame(km::Object* root, const std::string& titleKey, unsigned background, unsigned header, int sortingOrder);
// The coin balance box (a coin sign and the number) at a place; returns the number's label.
km::UiText* CoinBox(km::Object* parent, const Rect& r);
// Sets a label's text now (for numbers and formatted texts).
void SetText(km::Object* root, const std::string& path, const std::string& text);

}  // namespace store_ui
