#pragma once
// What a car model carries besides its named children: the materials and presets the car and
// customisation code set on the model (the paint colours, decals, neon and spoiler paint, and
// how many rim and spoiler designs it offers). BuildCarModel puts one on the model's root.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/render/material.hpp"

namespace world {

class CarModelParts : public km::Component {
public:
    std::string carName;
    // Paint per colour number: 0 to 3 the palette, 4 the spectrum colour (its colour is set).
    std::vector<std::shared_ptr<km::Material>> paintMaterials;
    // The model's own materials in the body list: they mark the paint and the decal slots.
    std::shared_ptr<km::Material> defaultPaint, defaultDecal;
    // Decal per decal number, and its picture for the buttons.
    std::vector<std::shared_ptr<km::Material>> decalMaterials;
    std::vector<std::shared_ptr<km::Texture>> decalIcons;
    std::shared_ptr<km::Material> neonMaterial, spoilerMaterial;
    int rimDesigns = 0, spoilerDesigns = 0;   // presets 0 .. n-1 (car_parts.hpp)
};

// Decal designs every car offers: 0 racing stripes, 1 flames, 2 side stripe, 3 chequers.
inline constexpr int kDecalDesigns = 4;
// A decal's material: a cut-out texture laid over the body sides (uv along the car and up).
std::shared_ptr<km::Material> DecalMaterial(int design);

}  // namespace world
