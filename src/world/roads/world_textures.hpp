#pragma once
// The few materials every base scene draws with, and the small textures behind them, painted by
// code at first use: asphalt grain, the colour palette, storey-high facade bands, the sign faces
// and the glow patches of lamps and signals. Shared by all scenes of a run.
#include <array>
#include <memory>

#include "engine/render/material.hpp"
#include "world/roads/geometry.hpp"
#include "world/roads/road_graph.hpp"

namespace world {

struct WorldMaterials {
    std::array<std::shared_ptr<km::Material>, size_t(Surface::Count)> bySurface;
    const std::shared_ptr<km::Material>& operator[](Surface s) const { return bySurface[size_t(s)]; }
};

const WorldMaterials& SharedWorldMaterials();

// Which face of the sign texture shows a sign (speed limits by value: 20 to 80 in tens).
int SignCell(SignKind kind, int value);

// Rain makes the roads shine; dry weather puts them back.
void SetWetRoads(bool wet);

}  // namespace world
