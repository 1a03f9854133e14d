#pragma once
// The city's own traffic: cars that follow the lanes of the road graph, keep their distance,
// stop at stop signs, give way, wait at red lights and for the player car (and for people on
// the road), and are taken away out of range and brought back ahead of the player. The
// signals of light-controlled junctions cycle here too.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "level/life/life_common.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/roster.hpp"

namespace km {
class Material;
class MeshRenderer;
class Object;
class Rigidbody;
class Transform;
}  // namespace km
namespace world {
class RoadGraph;
}

namespace life {

enum class Signal { Green, Amber, Red };
// The phase a junction's signals show to traffic travelling `heading` at game time `t`: north-
// south and east-west take turns (10 s green, 3 s amber, 2 s all red), each junction offset.
Signal SignalAt(int junction, float heading, double t);
constexpr float kSignalCycle = 30.f;   ///< s
// The graph of the first loaded scene that has roads (the base scene), or null.
const world::RoadGraph* LoadedRoadGraph();

}  // namespace life

// On a town: lights the lenses of its signals by their phase.
class TrafficLightCycle : public km::Component {
public:
    void Start() override;
    void Update() override;

private:
    struct Head {
        int junction;
        float heading;
        km::MeshRenderer* lens[3];   // red, amber, green
        life::Signal shown;
    };
    std::vector<Head> heads_;
    std::shared_ptr<km::Material> off_, lit_[3];
};

// On a red-signal zone (a `RestrictedArea` with `signalDodge`): the zone counts only while the
// signal of the nearest stop line shows red.
class SignalPhase : public km::Component {
public:
    int junction = -1;
    float heading = 0.f;
    void Start() override;
    void Update() override;

private:
    bool armed_ = false;   // switched on for this red
};

class TrafficSpawner;

// The autopilot looks for every traffic car each step: they keep a roster (engine/core/roster.hpp).
class TrafficCar : public km::Component, public km::Roster<TrafficCar> {
public:
    bool StopCar = false;
    float cruise = 0.7f;          // share of the lane's limit it drives at
    float speed = 0.f;            ///< m/s now
    int lane = -1;
    float along = 0.f;            ///< m along the lane
    // Why it is standing, for scripts and tests: "", "car", "player", "person", "signal", "stop", "junction".
    std::string waitingFor;

    void StopCarMovement();
    void MoveCar();
    // Puts the car on a lane at a distance along it.
    void Place(const world::RoadGraph* graph, int laneId, float distance);
    // One drive step of dt seconds (the physics step calls it).
    void Drive(float dt);
    void FixedUpdate() override;

    TrafficSpawner* spawner = nullptr;
    const world::RoadGraph* graph = nullptr;

    // The room ahead (m, 1e9 when none) within `look` m, to other traffic along the lanes, the
    // player car and people within `halfWidth` m (plus their own margins) of the car's line, and
    // what fills it ("car", "player", "person"). The search skips road users whose place rules
    // them out at a glance; the full scan tests every one and must give the same answer (the
    // "traffic gaps" script verb holds it to that).
    float GapAhead(float look, float halfWidth, std::string* what) const;
    float GapAheadByFullScan(float look, float halfWidth, std::string* what) const;
    // How far ahead the car looks at its speed, m.
    float LookAhead() const { return speed * 2.5f + 14.f; }
    static constexpr float kLookWidth = 1.5f;   ///< m: the half width it looks along
    // While set (the "traffic gaps" script verb), every search a driving car makes is held to the
    // full scan there and then: the first difference is kept.
    struct GapCheck {
        long searches = 0, found = 0;   // searches made, and those that found something ahead
        std::string difference;         // the first search that differed, described
    };
    static inline GapCheck* gapCheck = nullptr;

private:
    float TargetSpeed();
    // A lane's length, from the spawner's facts when they are of this car's graph.
    float LaneLength(int id) const;
    const TrafficSpawner* Facts() const;
    friend class TrafficSpawner;
    // The look ahead; `everyone`: test every road user (else only those the box lets in).
    float Gap(float look, float halfWidth, std::string* what, bool everyone) const;
    // The gap to a time trial's car standing ahead in the lane, and (into `sideWant_`) how far to
    // move over to pass one pulled in at the kerb.
    float PassStanding(float look, std::string* what);
    glm::vec3 PointAt(int laneId, float distance, glm::vec3* dir) const;
    // How far along a lane the point lies, and how far from it (`side`), m.
    float AlongLane(int laneId, const glm::vec3& p, float* side) const;
    // A car on a crossing or merging way holds the junction, or the player car is in it.
    bool JunctionTaken(int junction, int movement) const;
    // Places the car at its distance along its lane; the lane's heading there, degrees.
    float Pose();
    unsigned Random() const;
    int nextLane_ = -1;
    // The junction this car has claimed, and the node it comes in by: cars from other arms
    // keep out until it is through, so no two meet inside.
    int holding_ = -1, holdLane_ = -1;
    float holdWait_ = 0.f;        ///< s stood still short of the junction it claimed
    float stopWait_ = 0.f;        ///< s waited at the current stop line
    bool stopDone_ = false;
    float wheelAngle_ = 0.f;
    // What the wheels were last turned for: the scene tree's version, the lane, the distance
    // along it and the roll angle.
    bool inSight_ = true;   // within a camera's drawing distance, as of the spawner's last frame
    uint64_t wheelsTree_ = 0;
    int wheelsLane_ = -1;
    float wheelsAlong_ = 0.f, wheelsAngle_ = 0.f;
    float side_ = 0.f;            ///< m moved from the lane's centre toward the road's middle
    float sideWant_ = 0.f;        ///< m wanted, to pass a car standing at the kerb
    km::Rigidbody* body_ = nullptr;     // as of the scene tree's version `bodyVersion_`
    uint64_t bodyVersion_ = 0;
};

class TrafficSpawner : public km::Component {
public:
    int maxCars = 20;
    float maxSpawnDistance = 180.f;   ///< m
    float minSpawnDistance = 35.f;    ///< m
    float despawnDistance = 220.f;    ///< m
    std::string roads;                // the graph's scene; empty: this object's scene
    int seed = 7;
    std::vector<std::string> models;  // car models; empty: the built-in traffic set

    void Start() override;
    void Update() override;
    const std::vector<TrafficCar*>& cars() const { return cars_; }
    int activeCars() const;
    // Fills the graph with up to `count` cars around `centre` at once (tests and benchmarks).
    int SpawnAround(const glm::vec3& centre, int count);
    // A car on that lane at that distance along it (null when the pool is full).
    TrafficCar* PlaceCar(int lane, float along);
    const world::RoadGraph* graph() const { return graph_; }
    // Per lane of the graph, worked out once: its length (m, as `Lane::Length`) and the ground
    // box of its points (min x, min z, max x, max z).
    struct LaneFacts {
        std::vector<float> length;
        std::vector<glm::vec4> box;
    };
    const LaneFacts& laneFacts() const { return laneFacts_; }
    unsigned NextRandom();
    // The lane lies on a loaded town (both its ends do).
    bool LaneLive(int laneId);
    // A random lane to take after `laneId` that lies on a loaded town; -1 when none does.
    int NextLane(int laneId);
    // The pool's cars that are out, as the look-ahead reads them (each car's place is read again
    // only after its transform moved). Gathered again only when the scene tree changed or the
    // pool grew: a car is put out or taken in by switching it on or off.
    struct SeenCar {
        const TrafficCar* car;
        const km::Transform* t;
        life::SeenPosition seen;
    };
    std::vector<SeenCar>& SeenCars() const;

private:
    glm::vec3 Focus() const;
    TrafficCar* Take();
    bool LaneFree(int laneId, float distance) const;
    void RefreshLiveLanes();
    const world::RoadGraph* graph_ = nullptr;
    LaneFacts laneFacts_;
    std::vector<TrafficCar*> cars_;
    mutable std::vector<SeenCar> seenCars_;
    mutable uint64_t seenCarsTree_ = 0;
    mutable size_t seenCarsPool_ = 0;
    std::vector<int> spawnLanes_, liveSpawnLanes_;
    life::LoadedGround ground_;
    life::NearSolids solids_;
    std::vector<char> laneLive_;
    int groundGeneration_ = -1;
    unsigned rng_ = 1;
};
