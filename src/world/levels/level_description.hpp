#pragma once
// Chapter level descriptions (assets/world/levels/<Chapter>.json): each level's base scene,
// spawn pose, route, spots and rule zones, in a few lines per level. Level scenes are composed
// from them when they load, placed on the base scene's road graph, so no level scene is written
// by hand. Format: docs/levels.md, "Level descriptions".
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/port.hpp"

namespace km {
class Object;
class Scene;
class Transform;
}

namespace world {

class RoadGraph;

// `Checkpoint`: a box on the road the car drives through (the licence test's check), done as
// soon as the car is in it.
enum class SpotKind { Forward, Reverse, End, Checkpoint };

struct LevelSpot {
    glm::vec2 position{0.f};   ///< m, x and z on the ground
    float heading = 0.f;       ///< degrees, the way a car parked nose-in faces
    SpotKind kind = SpotKind::Forward;
};

// A trigger volume along the route carrying one rule. `Signal` is the red light of a junction
// with traffic lights, `MinSpeed` a road with a lowest speed, `DoubleLine` a solid centre line,
// `NoEntry` the far end of a one-way street (the turn into it is barred).
enum class ZoneKind { SpeedLimit, Stop, Yield, OneWay, WrongSide, NoUTurn, Restricted, Crossroads, Signal, MinSpeed, DoubleLine, NoEntry };

struct LevelZone {
    ZoneKind kind = ZoneKind::SpeedLimit;
    glm::vec2 position{0.f};   ///< m; a stop or yield zone's is its stop line, a crossroads' its centre
    glm::vec2 size{8.f, 20.f}; ///< m, across and along
    float heading = 0.f;       ///< degrees, the way the traffic it judges travels
    int value = 0;             // km/h for a speed limit
};

// A car of a time trial. The first stands at the spawn; each later one waits, frozen, where it
// stands until the car before it has parked, and then the player drives it to the next spot.
struct TrialCar {
    glm::vec2 position{0.f};   ///< m (the first car's is the spawn's)
    float heading = 0.f;       ///< degrees
    int time = 60;             ///< s added to the clock when this car takes over
};

// A scripted car of the level's own: it waits at the start of its route until the player car
// drives into its start trigger, then drives the route at `speed` (a car crossing a junction, a
// car pulling out from the kerb).
struct LevelAICar {
    std::vector<glm::vec2> route;   ///< m; the first point is where it waits
    glm::vec2 trigger{0.f};         ///< m, the centre of its start trigger
    float speed = 7.f;              ///< m/s
};

// A person crossing the road at a zebra: walks `path` there and back again, from the first point.
struct LevelPedestrian {
    std::vector<glm::vec2> path;    ///< m
};

// A person waiting at the kerb by a zebra: walks straight over to `to` (where a stop marker
// halts them) once the car drives into the trigger at `trigger`.
struct LevelCrosser {
    glm::vec2 from{0.f};            ///< m, where they wait
    glm::vec2 to{0.f};              ///< m, the far kerb
    glm::vec2 trigger{0.f};         ///< m, on the route
};

// A car gliding round a block the route keeps away from: it drives the closed `path` (on the
// lanes, the last point the first) a lap in `time` s at its quickest, slowing into the corners
// and steering its front wheels round them.
struct LevelSplineCar {
    std::vector<glm::vec2> path;    ///< m
    float time = 30.f;              ///< s a lap
};

// A person strolling along a pavement beside the route, to and fro between the ends of `path`
// on the walking surface; at the far end they step over to the bus stop at `stop`, wait there
// a while under its lamp, and walk on.
struct LevelStroller {
    std::vector<glm::vec2> path;    ///< m
    glm::vec2 stop{0.f};            ///< m
};

// A runner doing laps of a park: pushed along `path` (closed, the last point the first), one
// trigger at each point sending them on to the next.
struct LevelJogger {
    std::vector<glm::vec2> path;    ///< m
};

// A herd grazing in a field beside the road: the cows stand round `field` and walk off the
// way of `heading` when the car drives into the trigger on the road at `trigger`.
struct LevelHerd {
    glm::vec2 field{0.f};           ///< m
    glm::vec2 trigger{0.f};         ///< m
    float heading = 0.f;            ///< degrees
};

// A car standing in a bay beside the one to park in: the player parks between them.
struct ParkedCar {
    glm::vec2 position{0.f};        ///< m
    float heading = 0.f;            ///< degrees
};

// A barricade across the road: the first set stands open and closes once the licence test's
// checkpoint is passed, the second stands closed and opens then.
struct LevelBarricade {
    glm::vec2 position{0.f};        ///< m, the middle of the road
    float heading = 0.f;            ///< degrees, the way along the road
    int set = 1;                    // 1 or 2
};

// A point the route passes (after each junction, and each spot): the guide arrow over the car
// points at the next one not yet passed.
struct RoutePoint {
    glm::vec2 position{0.f};        ///< m
    float heading = 0.f;            ///< degrees, the way the route runs there
};

// One step of the instructor's opening line, in driving order; the line is written from them
// in the player's language.
struct GuideStep {
    enum Kind { Ahead, Aisle, TurnLeft, TurnRight, Roundabout, Stop, GiveWay, Lights, SpeedLimit, MinSpeed, Indicate, Park, ParkReverse, ParkBay, ParkBetween, ParkTwice, Clock, Headlights, Wipers } kind = Ahead;
    int value = 0;                  // which junction (1 first), a limit in km/h, aisle ends to drive round
};

// How the levels a chapter does not describe one by one are made from the road graph.
struct LevelGenerator {
    bool on = false;
    int first = 1;                    // the first generated level
    std::vector<ZoneKind> rules;      // placed where the route meets them
    bool bays = false;                // park in a parking bay rather than at the kerb
    bool reverse = false;             // later levels reverse into the bay
    bool timer = false;
    bool rain = false;
    bool timeTrial = false;           // levels that park twice run as a time trial, one car a spot
    bool aiCars = false;              // a scripted car crosses a junction of the route
    bool pedestrians = false;         // a person crosses at a zebra the route drives over
    bool traffic = false;             // the town's own traffic and people drive in later levels
    bool cattle = false;              // cows graze in a fenced field the route passes
    bool crossers = false;            // a person waiting at a zebra crosses as the car comes up
    bool splineCars = false;          // a car glides round a block away from the route
    bool strollers = false;           // a person strolls along a pavement of the route to a bus stop
    bool joggers = false;             // a runner does laps of a park beside the route
    int maxJunctions = 4;             // junctions crossed by the last level
    std::vector<int> barricades;      // levels with the licence test's checkpoint and its barricades
    bool lesson = false;              // one level's own: exactly maxJunctions, reversing always
};

struct LevelDescription {
    int level = 0;
    std::string base;                 // the base scene it is played on
    std::string spawnName;            // a spawn point of the base scene's roads, or
    std::optional<glm::vec2> spawnAt; // an explicit place (m)
    float spawnHeading = 0.f;         ///< degrees, with spawnAt
    std::string text;                 // the instructor's opening line
    std::vector<glm::vec2> route;     ///< m, the way to drive, in order, ending at the last spot
    std::vector<LevelSpot> spots;     // in the order they are parked in
    std::vector<LevelZone> zones;
    int timeLimit = 0;                ///< s, 0 for none
    std::optional<LevelGenerator> lesson;   // a level laid out by the generator with its own rules
    bool rain = false;
    std::vector<TrialCar> timeTrial;  // one car per spot when the level is a time trial
    std::vector<LevelAICar> aiCars;
    std::vector<LevelPedestrian> pedestrians;
    std::vector<LevelCrosser> crossers;
    std::vector<LevelSplineCar> splineCars;
    std::vector<LevelStroller> strollers;
    std::vector<LevelJogger> joggers;
    std::vector<ParkedCar> parkedCars;
    std::vector<LevelHerd> cattle;
    std::vector<LevelBarricade> barricades;
    std::vector<RoutePoint> checkpoints;   // the guide's way, ending at the last spot
    std::vector<GuideStep> guide;          // what the opening line says
    bool traffic = false;             // the base's own traffic and people are added to the level
    int junctions = 0, turns = 0;     // met on the way (a generated level's)
};

// A level's place by what a player sees at its start: base, spawn, spots and their kinds. No two
// levels of a chapter have the same.
std::string LayoutKey(const LevelDescription& d);

// The route's length, m (spawn to the last spot).
float RouteLength(const LevelDescription& d);

// Builds a time trial's drivable cars: by catalogue name at a pose, under `parent`; null when it
// cannot be built.
struct TrialCarBuilder {
    virtual ~TrialCarBuilder() = default;
    virtual km::Object* BuildCar(const std::string& car, glm::vec2 at, float heading, km::Transform* parent) = 0;
};

// What the level scenes need of the floors above them. The level module binds it when it starts.
struct LevelSceneLinks {
    // Unbound, a time trial has no cars to drive (logged).
    static inline km::Port<TrialCarBuilder> buildCar;
};

// The level number's place in its chapter, 0 at the first level and 1 at the last.
float Difficulty(int level, int count);

struct ChapterDescription {
    std::string chapter;   // "License", ...
    std::string file;      // for log lines
    std::string scene;     // level scene names are this + number ("Roadsign_")
    int count = 0;         // the chapter's levels (0 when the chapter is not one of LevelChapters())
    std::vector<LevelDescription> levels;
    LevelGenerator generator;
    // The described level, else the generated one; null when it has neither or it is outside the chapter.
    const LevelDescription* Find(int level) const;

private:
    // Every level of the chapter is made at once, in order, so each keeps clear of the layouts
    // before it; the result depends on the chapter alone.
    void GenerateAll() const;
    mutable bool generatedAll_ = false;
    mutable std::vector<std::unique_ptr<LevelDescription>> generated_;
};

// The base scene a chapter's level is played on, as the level tables compose it; empty when the
// tables do not have the level.
std::string BaseSceneFor(const std::string& chapter, int level);

// A level made from the road graph of `base`: deterministic in chapter and number. False (with
// `error`) when the graph offers no route.
// `taken` holds the layouts of the chapter's other levels: the generator keeps clear of them.
bool GenerateLevel(const std::string& chapter, int count, const LevelGenerator& gen, int level, const std::string& base,
                   LevelDescription& out, std::string& error, const std::set<std::string>* taken = nullptr);

// Reads a chapter document. On a problem, false with `error` one line naming the file and the
// level; the document is refused whole, as a half-read chapter would play wrong levels.
bool ParseChapter(std::string_view text, const std::string& file, ChapterDescription& out, std::string& error);

// Checks one level against its base scene: the base has roads, the spawn exists, every spot and
// route point lies on them. False with `error` naming file and level.
bool ValidateLevel(const ChapterDescription& chapter, const LevelDescription& level, std::string& error);

// The level scene document (docs/scene-format.md) of a valid level: "Game Manager", the car
// holder, the spots with their corner triggers, the route, the zones.
nlohmann::json ComposeLevelScene(const ChapterDescription& chapter, const LevelDescription& level);

// A chapter's level scenes: named scenePrefix + number, 1 to `levels`, each on the base scene
// the level tables give it ("License_" rows of the License table, "Roadsign_" the road-sign levels).
struct LevelChapter {
    std::string chapter;       // the description file's name
    std::string scenePrefix;
    int levels = 0;
};
const std::vector<LevelChapter>& LevelChapters();

// The chapter's document from assets/world/levels, read once and kept; null (logged) when it is
// missing or broken.
const ChapterDescription* ChapterFor(std::string_view chapter);

// The string-table key of a level's intro page in a game mode (the License chapter by its own
// numbering); empty for a mode without intro pages.
std::string LevelIntroKey(const std::string& mode, int level);

// Builds the level scene into `scene`; false (one log line) when the level cannot be played.
bool BuildLevelScene(std::string_view chapter, int level, km::Scene& scene);

}  // namespace world
