#pragma once
// Parts that customisation swaps: rim designs and spoiler designs, each built as an object that
// can serve as a template (instantiate it under a wheel's rim holder or the spoiler anchor).
#include <memory>

#include "engine/render/mesh.hpp"

namespace km { class Object; class Material; }

namespace world {

inline constexpr int kRimDesigns = 6;      // 0 five-spoke, 1 ten-spoke, 2 six-spoke dish, 3 hubcap, 4 steel, 5 beadlock
inline constexpr int kSpoilerDesigns = 4;  // 0 lip, 1 duck tail, 2 pedestal wing, 3 swan-neck wing

// A rim of radius 1 about the x axis, its face towards +x; sub-meshes: metal, then dark parts.
// Shared by every car (the wheel's rim holder scales it to the wheel).
std::shared_ptr<km::Mesh> RimMesh(int design);
// An object named "Rim_<design>" under parent with the rim's mesh and materials.
km::Object* BuildRim(int design, km::Object* parent);

// A spoiler of a body `halfWidth` (m) wide, built about the anchor (x right, y up, z forward);
// sub-meshes: paint (the given spoiler material), then dark stands.
std::shared_ptr<km::Mesh> SpoilerMesh(int design, float halfWidth);
km::Object* BuildSpoiler(int design, float halfWidth, const std::shared_ptr<km::Material>& paint, km::Object* parent);

// Triangles of a rim design and of a spoiler design (for the model's triangle count).
int RimTriangles(int design);

}  // namespace world
