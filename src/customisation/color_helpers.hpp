#pragma once
// Two small helpers for the garage's paint area: a four-finger touch that steps a material
// through a list of colours, and a behaviour that keeps a paint button hidden.
#include <memory>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/value.hpp"

namespace km { class Material; class Object; }

class ColorChanger : public km::Component {
public:
    int curColor = 0;                      // the colour the next touch gives
    std::vector<km::Color> myColors;
    std::shared_ptr<km::Material> myMaterial;
    bool colorChanged = false;             // this touch has already stepped the colour

    void Update() override;
};

class ColorPalletebehaviour : public km::Component {
public:
    km::Ref<km::Object> _paintButton;

    void Update() override;
};
