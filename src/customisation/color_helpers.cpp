/*
 * Polls the touch count each frame to paint the next colour of a list onto a material, and each
 * frame switches a referenced button object off again.
 */
#include "customisation/color_helpers.hpp"

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/input/input.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_assets.hpp"

void ColorChanger::Update() {
    const int touches = km::Input::touchCount();
    if (touches == 0) colorChanged = false;
    // One step per four-finger touch: the fingers must all lift before the next.
    if (touches < 4 || colorChanged) return;
    colorChanged = true;
    if (myColors.empty()) return;
    // curColor is a registered field, so it can arrive outside the list: with 3 colours, 5 or -1
    // restarts at 0.
    if (curColor < 0 || curColor >= static_cast<int>(myColors.size())) curColor = 0;
    if (myMaterial) myMaterial->SetColor(myColors[size_t(curColor)]);
    // Wraps round: after index 2 of 3 comes 0.
    curColor = (curColor + 1) % static_cast<int>(myColors.size());
}

KM_COMPONENT(ColorChanger) {
    t.Field("curColor", &ColorChanger::curColor);
    t.Field("myColors", &ColorChanger::myColors);
    t.Field("myMaterial", &ColorChanger::myMaterial);
}

void ColorPalletebehaviour::Update() {
    if (km::Object* b = _paintButton.get()) b->SetActive(false);
}

KM_COMPONENT(ColorPalletebehaviour) { t.Field("_paintButton", &ColorPalletebehaviour::_paintButton); }
