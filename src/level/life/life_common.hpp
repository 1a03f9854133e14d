#pragma once
// Small helpers the world's life shares: the player-car test of a collider, the running chapter
// and level, the player car, and the developer switch.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace km {
class Collider;
class Object;
class Transform;
}  // namespace km
namespace world {
class RoadGraph;
}

namespace life {

// Where a transform stands in the world, read again only after it (or a parent) moved: the
// traffic's look-ahead asks for every road user's place many times a step.
struct SeenPosition {
    uint64_t version = 0;   // of the transform when read; transforms start at 1
    glm::vec3 at{0.f};
};

// The collider is one of the player car's (tagged "Car").
bool IsPlayerCar(const km::Collider& c);
// The running chapter ("GameMode") and the level controller's level number (0 without one).
std::string Mode();
int LevelNumber();
// The level controller's player car root, or null (no controller or no car yet).
km::Object* PlayerCar();
// A time trial's other cars where they stand in the street (the ones still waiting for their
// turn, and the last one driven until it vanishes): not the player car.
std::vector<km::Object*> StandingTrialCars();
// The level says it rains (its `isRainOn`); false without a level controller.
bool LevelRains();
// Debug keys and gestures act only in a developer run.
bool Developer();
// A scene of that exact name is loaded.
bool SceneLoaded(const std::string& name);
// Traffic cars and people are drawn on their own layer, which the main camera draws only
// within `kLifeDrawDistance` (unless the level's camera sets a distance of its own).
constexpr int kLifeLayer = 9;
constexpr float kLifeDrawDistance = 110.f;   ///< m
void PutOnLifeLayer(km::Object* root);
void LimitLifeDrawDistance();
// Traffic cars' and people's solid colliders are only in the physics world near the player
// car (only the player car and scripted cars ever touch them; traffic keeps its distances by
// itself): on within kSolidOn, off beyond kSolidOff. The colliders are found once, by name.
constexpr float kSolidOn = 45.f, kSolidOff = 55.f;   ///< m
class NearSolids {
public:
    // `names` are the children (paths) under each root whose colliders switch.
    void Update(km::Object* root, const std::vector<const char*>& names, float distance);

private:
    struct Entry {
        km::Object* root;
        std::vector<km::Collider*> colliders;
        bool on;
    };
    std::vector<Entry> entries_;
};

// Distance on the ground (height ignored).
float GroundDistance(const glm::vec3& a, const glm::vec3& b);

// A turn of `degrees` about the up axis (Yaw) or the right axis (Pitch) alone, bit for bit the
// rotation km::EulerToQuat gives for it, without working out the two turns of nothing.
glm::quat Yaw(float degrees);
glm::quat Pitch(float degrees);

// A whole number in 0 .. n-1, from the game's one source of chance.
int Pick(int n);

// The ground a road graph covers, on the map: min x, min z, max x, max z (its lanes and
// pavements and 2 m).
glm::vec4 GroundOf(const world::RoadGraph& g);
bool OnGround(const glm::vec4& ground, const glm::vec3& p);

// The ground the loaded road scenes cover. Traffic and people run on one graph of several
// towns (the free-drive cities and the tunnel); they keep to the towns that are loaded, so a
// city streamed out takes its cars and people with it. A scene made of several towns counts
// only where none of its towns is loaded; with no road scene loaded, everywhere counts.
class LoadedGround {
public:
    bool Contains(const glm::vec3& p);
    // Changes whenever the loaded ground does (checked once a frame).
    int generation();

private:
    void Refresh();
    std::vector<std::string> scenes_;
    std::vector<glm::vec4> rects_;   // min x, min z, max x, max z
    int generation_ = 0;
    int64_t frame_ = -1;
};

}  // namespace life
