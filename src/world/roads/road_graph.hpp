#pragma once
// The road graph of a base scene: the lanes cars drive (with their direction of travel), the
// junctions and how they are controlled, zebra crossings, walkways for pedestrians, parking bays,
// the signs and spawn points. It is built from the same town description as the geometry, so the
// autopilot, AI traffic and pedestrians follow exactly the roads that are drawn.
//
// Units: metres, degrees, km/h for speed limits. Axes as everywhere: +Y up, +Z north (forward),
// +X east (right). Headings are degrees about +Y from +Z towards +X (0 north, 90 east).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

namespace world {

enum class JunctionKind { DeadEnd, Bend, Straight, T, Cross, Roundabout };
enum class JunctionControl { None, GiveWay, Stop, TrafficLights };

enum class SignKind {
    Stop,
    GiveWay,
    NoEntry,
    OneWay,
    NoUTurn,
    SpeedLimit,
    PedestrianCrossing,
    Parking,
};

struct RoadNode {
    glm::vec3 position{0.f};        ///< m, on the road surface
    std::vector<int> outgoing;      // lane ids leaving this node
    std::vector<int> incoming;      // lane ids arriving here
};

struct Lane {
    int id = -1;
    int from = -1, to = -1;             // node ids: travel goes from `from` to `to`
    std::vector<glm::vec3> points;      ///< m, centre line in travel order (first = from, last = to)
    float width = 3.5f;                 ///< m
    float speedLimit = 50.f;            ///< km/h
    bool oneWay = false;                // part of a one-way street
    int junction = -1;                  // the junction this lane crosses, -1 on open road
    int cell = -1;                      // index of the town cell it lies in (row * cols + col)
    float Length() const;
    glm::vec3 DirectionAtEnd() const;   // unit, travel direction where it arrives
};

struct Junction {
    int id = -1;
    JunctionKind kind = JunctionKind::Cross;
    JunctionControl control = JunctionControl::None;
    glm::vec3 centre{0.f};              ///< m
    float radius = 10.f;                ///< m, half the cell
    std::vector<int> lanes;             // lanes through it
    // Where an approaching car stops: one per incoming arm, on the road's right half.
    struct StopLine {
        glm::vec3 position{0.f};        ///< m, middle of the line
        float heading = 0.f;            ///< degrees, travel direction of the approaching traffic
    };
    std::vector<StopLine> stopLines;
};

struct Crossing {
    glm::vec3 centre{0.f};              ///< m
    float heading = 0.f;                ///< degrees, the direction pedestrians walk across
    float length = 8.f;                 ///< m, kerb to kerb
    float width = 3.f;                  ///< m, along the road
};

// A pavement stretch pedestrians walk along (both ways).
struct Walkway {
    glm::vec3 from{0.f}, to{0.f};       ///< m, on the pavement surface
};

struct ParkingBay {
    glm::vec3 centre{0.f};              ///< m
    float heading = 0.f;                ///< degrees, the direction a car faces parked nose-in
    float width = 2.5f, length = 5.f;   ///< m
};

struct RoadSign {
    SignKind kind = SignKind::Stop;
    int value = 0;                      // km/h for SpeedLimit, otherwise 0
    glm::vec3 position{0.f};            ///< m, foot of the post
    float heading = 0.f;                ///< degrees, the direction the face looks (towards the drivers it is for)
};

struct SpawnPoint {
    std::string name;
    glm::vec3 position{0.f};            ///< m, on the lane
    float heading = 0.f;                ///< degrees, along the lane
    int lane = -1;
};

class RoadGraph {
public:
    std::string name;                   // the town it was built from
    std::vector<RoadNode> nodes;
    std::vector<Lane> lanes;
    std::vector<Junction> junctions;
    std::vector<Crossing> crossings;
    std::vector<Walkway> walkways;
    std::vector<ParkingBay> bays;
    std::vector<RoadSign> signs;
    std::vector<SpawnPoint> spawnPoints;

    // The node at this place (within 1 cm), made if new.
    int NodeAt(const glm::vec3& p);
    // Adds a lane through the given points and links it to its end nodes; returns its id.
    int AddLane(std::vector<glm::vec3> points, float speedLimit, bool oneWay, int junction, int cell);

    // The lane whose centre line passes nearest to p (ignoring height); -1 when there are none.
    int NearestLane(const glm::vec3& p, float* distance = nullptr) const;
    // Lanes a car may take after finishing `lane`.
    const std::vector<int>& Next(int lane) const;
    const SpawnPoint* FindSpawn(std::string_view spawnName) const;

    // Appends another graph (a second town loaded beside this one); ids are shifted. Lanes
    // that end where the other graph's begin are joined at one node.
    void Append(const RoadGraph& other);
};

// Graphs by base-scene name. Each base scene registers how to get its graph (built from its
// town description on first use and kept); a scene made of several towns ("ITS_FreeDrive")
// gives their union.
void RegisterRoadGraph(std::string sceneName, std::function<const RoadGraph*()> provider);
// The graph of a base scene, whether or not the scene is loaded; null for a scene with no roads.
const RoadGraph* RoadGraphFor(std::string_view sceneName);

// Heading in degrees of a direction on the ground.
float HeadingOf(const glm::vec3& dir);
glm::vec3 DirectionOf(float headingDegrees);

}  // namespace world
