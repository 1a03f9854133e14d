#pragma once
// A town as data: a grid of square cells, each a road piece or a block (buildings, houses, park,
// parking lot), read from a JSON description (assets/world/towns/<name>.json, docs/levels.md).
// Road pieces take their shape from their road neighbours: one neighbour makes a dead end, two
// in line a straight, two at an angle a bend, three a T junction, four a cross junction; "O"
// makes a roundabout. Everything the scene needs (geometry, colliders, the road graph) is
// derived from this one description.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "world/roads/road_graph.hpp"

namespace world {

enum class CellKind { Empty, Road, Roundabout, ParkingLot, Buildings, Houses, Park, Grass };

// Sides of a cell, also directions of travel: N = +Z, E = +X, S = -Z, W = -X.
enum Side { N = 0, E = 1, S = 2, W = 3 };
inline int Opposite(int side) { return (side + 2) % 4; }
glm::vec3 SideDir(int side);
// The direction to the right of travel along d, on the ground.
inline glm::vec3 RightOf(const glm::vec3& d) { return {d.z, 0.f, -d.x}; }

struct Cell {
    CellKind kind = CellKind::Empty;
    int oneWay = -1;                 // direction of travel on a one-way road, -1 for two-way
    unsigned connections = 0;        // bit per side: a road continues that way
    JunctionControl control = JunctionControl::None;
    bool doubleLine = false;         // solid double centre line (no overtaking, no crossing)
    bool zebra = false;              // zebra crossing across the middle of a straight
    bool noUTurn = false;
    float speedLimit = 0;            ///< km/h; 0 = the town's limit
    bool speedSign = false;          // a limit set on this cell is signed here
    bool IsRoad() const { return kind == CellKind::Road || kind == CellKind::Roundabout || kind == CellKind::ParkingLot; }
    int ConnectionCount() const;
    bool Connected(int side) const { return (connections >> side) & 1u; }
};

struct TownSpawn {
    std::string name;
    glm::ivec2 cell{0};
    int facing = N;                  // the travel direction of the lane it stands on
};

struct TownExit {
    std::string name;                // e.g. "TunnelMouth": a barrier closes it until a neighbour opens it
    glm::ivec2 cell{0};
    int side = E;
};

struct Town {
    std::string name;
    float tile = 20.f;               ///< m, cell size
    glm::vec3 origin{0.f};           ///< m, centre of the grid
    float speedLimit = 50.f;         ///< km/h
    glm::vec2 buildingHeight{6, 14}; ///< m, lowest and highest building
    unsigned seed = 1;               // varies heights, facades and trees
    bool streetLights = true;
    int cols = 0, rows = 0;
    std::vector<Cell> cells;         // row-major, row 0 is the north edge
    std::vector<TownSpawn> spawns;
    std::vector<TownExit> exits;

    const Cell* At(int c, int r) const;
    Cell* At(int c, int r);
    glm::vec3 CellCentre(int c, int r) const;
    glm::vec3 Size() const { return {cols * tile, 0, rows * tile}; }
};

// Road widths every piece is built to.
struct RoadProfile {
    static constexpr float halfRoad = 4.f;       ///< m, kerb to centre line: two 3.5 m lanes and gutters
    static constexpr float laneOffset = 1.75f;   ///< m, lane centre from the centre line
    static constexpr float pavement = 2.5f;      ///< m, pavement width beside the kerb
    static constexpr float kerbHeight = 0.15f;   ///< m, pavements and blocks stand this high
    static constexpr float roundaboutIsland = 3.5f;   ///< m, radius of the central island
    static constexpr float roundaboutOuter = 9.f;     ///< m, radius of the circulating road's kerb
};

// Reads a description. Errors (bad JSON, unknown grid letters, ragged rows, cells off the grid)
// are logged with the town's name; a description that cannot be read gives nullopt.
std::optional<Town> ParseTown(std::string_view json, std::string_view sourceName);
// assets/world/towns/<name>.json, cached: every load of a base scene reuses the parsed town.
const Town* LoadTown(std::string_view name);

// Lanes, junctions, crossings, walkways, bays, signs and spawn points of a town.
RoadGraph BuildRoadGraph(const Town& town);

}  // namespace world
