#pragma once
// Paints drawn surfaces and their colliders together, so what a car drives on is exactly what
// is drawn: the shared tool of the town, car-park and tunnel builders.
#include <vector>

#include <glm/vec3.hpp>

#include "world/roads/geometry.hpp"
#include "world/roads/town_kit.hpp"

namespace world {

struct KitPainter {
    GeometrySink vis;
    ColliderSink col;
    StaticKit kit;

    static constexpr float kAsphaltUv = 0.25f;   // the asphalt texture repeats every 4 m

    // Driven-on surfaces (the street collider): flat asphalt at y, flat paint at y.
    void Asphalt(float x0, float z0, float x1, float z1, float y = 0.f);
    void Slab(Paint p, float x0, float z0, float x1, float z1, float y);
    // A vertical face from y0 to y1 along a line, facing the point `towards` (kerbs).
    void Kerb(std::vector<glm::vec3> line, glm::vec3 towards, float y0, float y1, Paint p = Paint::Kerb);
    // A sloped driving surface from a (low end, y0) to b (high end, y1), width w across.
    void Ramp(glm::vec3 a, glm::vec3 b, float w);
    // A drawn box that stops cars ("wall") or counts as a crash when hit (a prop).
    void WallBox(Paint p, glm::vec3 centre, glm::vec3 size);
    void PropBox(Paint p, glm::vec3 centre, glm::vec3 size);

    // The kit with the gathered meshes and ground.
    StaticKit Finish();
};

}  // namespace world
