#pragma once
// Chapter level descriptions (assets/world/levels/<Chapter>.json): each level's base scene,
// spawn pose, route, spots and rule zones, in a few lines per level. Level scenes are composed
// from them when they load, placed on the base scene's road graph, so no level scene is written
// by hand. Format: docs/levels.md, "Level descriptions".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <nlohmann/json.hpp>

namespace km {
class Scene;
}

namespace world {

class RoadGraph;

enum class SpotKind { Forward, Reverse, End };

struct LevelSpot {
    glm::vec2 position{0.f};   ///< m, x and z on the ground
    float heading = 0.f;       ///< degrees, the way a car parked nose-in faces
    SpotKind kind = SpotKind::Forward;
};

// A trigger volume along the route carrying one rule.
struct LevelZone {
    std::string kind;          // "speedLimit" (more kinds join as the levels need them)
    glm::vec2 position{0.f};   ///< m
    glm::vec2 size{8.f, 20.f}; ///< m, across and along
    float heading = 0.f;       ///< degrees, along the road
    int value = 0;             // km/h for a speed limit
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
};

struct ChapterDescription {
    std::string chapter;   // "License", ...
    std::string file;      // for log lines
    std::vector<LevelDescription> levels;
    const LevelDescription* Find(int level) const;
};

// Reads a chapter document. On a problem, false with `error` one line naming the file and the
// level; the document is refused whole, as a half-read chapter would play wrong levels.
bool ParseChapter(std::string_view text, const std::string& file, ChapterDescription& out, std::string& error);

// Checks one level against its base scene: the base has roads, the spawn exists, every spot and
// route point lies on them. False with `error` naming file and level.
bool ValidateLevel(const ChapterDescription& chapter, const LevelDescription& level, std::string& error);

// The level scene document (docs/scene-format.md) of a valid level: "Game Manager", the car
// holder, the spots with their corner triggers, the route, the zones.
nlohmann::json ComposeLevelScene(const ChapterDescription& chapter, const LevelDescription& level);

// The chapter's document from assets/world/levels, read once and kept; null (logged) when it is
// missing or broken.
const ChapterDescription* ChapterFor(std::string_view chapter);

// Builds the level scene into `scene`; false (one log line) when the level cannot be played.
bool BuildLevelScene(std::string_view chapter, int level, km::Scene& scene);

}  // namespace world
