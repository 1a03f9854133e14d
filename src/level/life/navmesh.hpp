#pragma once
// Walking surfaces for people: a Recast navigation mesh built from a road graph's pavements and
// zebra crossings, with Detour path queries on it. One mesh per graph, built on first use.
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

namespace world {
class RoadGraph;
}

namespace life {

class WalkMesh {
public:
    ~WalkMesh();
    // The mesh of a graph (built once and kept); null when the graph has nothing to walk on.
    static WalkMesh* For(const world::RoadGraph* graph);
    // Builds from walkable quads' triangles (tests build their own); null when Recast fails.
    static std::unique_ptr<WalkMesh> Build(const std::vector<glm::vec3>& triangles);

    // Corner points from `from` to `to` along the mesh (empty when either is off it).
    std::vector<glm::vec3> Path(const glm::vec3& from, const glm::vec3& to) const;
    // A random point on the mesh within `radius` of `centre` (or anywhere when nothing is
    // near); false when the mesh has none. `r01` gives uniform numbers in [0, 1).
    bool RandomPoint(const glm::vec3& centre, float radius, float (*r01)(), glm::vec3& out) const;
    // The nearest point on the mesh within a few metres, or false.
    bool Nearest(const glm::vec3& p, glm::vec3& out) const;
    int polygons() const;

private:
    WalkMesh() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The walkable quads of a graph, two triangles each: the pavements and, a little longer than
// kerb to kerb, the crossings.
std::vector<glm::vec3> WalkTriangles(const world::RoadGraph& graph);

}  // namespace life
