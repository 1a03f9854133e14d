#pragma once
// A town made ready to place in a scene: its road graph, its merged meshes, the triangle mesh
// of its ground and the boxes of its solid things. Built once per town and shared by every load
// of every scene that shows it (day, night and weather forms share one kit).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/physics/physics_types.hpp"
#include "world/roads/geometry.hpp"
#include "world/roads/road_graph.hpp"
#include "world/roads/town.hpp"

namespace km { class Object; }

namespace world {

struct SolidBox {
    glm::vec3 centre{0.f};   ///< m
    glm::vec3 size{1.f};     ///< m, axis-aligned
};

struct ExitBarrier {
    std::string name;
    glm::vec3 centre{0.f};
    glm::vec3 size{1.f};
    std::shared_ptr<km::Mesh> mesh;   // striped, centred on the barrier
};

// Static geometry and colliders, whatever made them (a town, the car park, the tunnel).
struct StaticKit {
    std::vector<GeometrySink::Built> meshes;
    std::shared_ptr<km::MeshData> ground;   // driven on: roads, pavements, kerbs, ramps (tag "Street")
    std::vector<SolidBox> walls;            // buildings and fences (tag "wall")
    std::vector<SolidBox> occluders;        // inside the buildings' walls and roofs: hide what is behind
    std::vector<SolidBox> boundary;         // the town's edge (tag "wall"; a level may untag it)
    std::vector<SolidBox> props;            // posts, trunks, pillars (crashing into them counts)
    std::vector<SolidBox> obstacles;        // trigger volumes under low roofs (tag "Obstacle")
    std::vector<glm::vec3> lamps;           ///< m, street-light heads: point lights at night
};

struct TownKit {
    const Town* town = nullptr;
    RoadGraph graph;
    StaticKit kit;
    std::vector<ExitBarrier> exits;         // closed until a neighbouring scene opens them
};

// Builds the kit of a town's geometry (no GL needed: meshes upload on first draw).
std::unique_ptr<TownKit> BuildTownKit(const Town& town);
// The kit of assets/world/towns/<name>.json, built on first use; null when it cannot be read.
const TownKit* TownKitFor(std::string_view townName);

// Places a kit's objects under a new root object of the current scene: "Ground" (drawn chunks
// and the street collider), "Walls", "Props", "Obstacles", "Occluders", "StreetLights" (lights
// only when `lampsLit`). Returns the root.
km::Object* PlaceStaticKit(const StaticKit& kit, const std::string& rootName, bool lampsLit);
km::Object* PlaceTown(const TownKit& kit, const std::string& rootName, bool lampsLit);
// "SpawnPoints" under parent: one object per spawn point of the graph, placed and turned as it.
km::Object* PlaceSpawnPoints(const RoadGraph& graph, km::Object* parent);

}  // namespace world
