#pragma once
// Which lamps reach which part of what is drawn. The lit shader runs its light loops over every
// pixel of a draw, for each light the draw was given, so a lamp handed to a draw it cannot reach
// costs as much as one that lights it. Lamps are tested against the box round what is drawn
// (their sphere of reach, and a spot light's cone), and a large mesh is drawn in pieces, each
// given only the lamps that reach it.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/mesh.hpp"
#include "engine/render/render_types.hpp"

namespace km {

// The light loops the lit shader is compiled with for this many lights of a kind: 0, 2, 4 or 8
// (few variants to build; the unused ones are handed lights that reach nothing).
constexpr int LightLoops(int lights) { return lights <= 0 ? 0 : lights <= 2 ? 2 : lights <= 4 ? 4 : 8; }

// How far (m) a point light can add half a step of an 8-bit colour or more to a surface: to
// a white one facing it, under the shader's falloff. Beyond it the light's share rounds away.
float PointReach(const LightData& light);

// Whether a point or spot light can add anything to a surface inside the world box (centre,
// half size): a point light's reach (PointReach) meets the box; a spot light's sphere of reach
// meets it and its cone (half of `spotAngle` either side of its axis, beyond which the beam is
// nothing) meets the sphere round the box or round one of its eighths.
bool LightReaches(const LightData& light, const glm::vec3& center, const glm::vec3& extents);

// A run of consecutive triangles of one sub-mesh that lie together, with its own bounds (in the
// mesh's space).
struct LitPiece {
    uint32_t indexStart = 0;
    uint32_t indexCount = 0;
    Bounds bounds;
};

// A sub-mesh cut, in its own triangle order, into runs whose box stays within `size` metres on
// every axis (a run that one larger triangle starts takes what fits in its box). Triangles keep
// their order, so the pieces drawn one after another give the same picture as the whole. Runs
// stay few: when a sub-mesh would take more than `maxPieces`, the size doubles until it takes
// no more.
std::vector<LitPiece> CutIntoPieces(const Mesh& mesh, int subMesh, float size, int maxPieces);

// Every sub-mesh's pieces, cut once per mesh and kept on it (dropped when its data changes).
struct LitPieces {
    float size = 0.f;
    std::vector<std::vector<LitPiece>> subMeshes;
};
const LitPieces& PiecesOf(Mesh& mesh, float size, int maxPieces);

// One lit draw as the renderer handed it over (kept only while asked for: the driver's check).
struct LitDraw {
    const Mesh* mesh = nullptr;
    uint32_t indexStart = 0, indexCount = 0;
    glm::mat4 localToWorld{1.f};
    std::vector<LightData> points, spots;   // the lights it was given
    int pointLoops = 0, spotLoops = 0;      // the light counts its shader was compiled with
};
// What is wrong with a lit draw, or nothing: a light it was given whose sphere of reach misses
// the box round the triangles it draws, or light loops other than the fewest that hold its
// lights.
std::string CheckLitDraw(const LitDraw& draw);

}  // namespace km
