#pragma once
// Small helpers the world's life shares: the player-car test of a collider, the running chapter
// and level, the player car, and the developer switch.
#include <string>

#include <glm/vec3.hpp>

namespace km {
class Collider;
class Object;
class Transform;
}  // namespace km

namespace life {

// The collider is one of the player car's (tagged "Car").
bool IsPlayerCar(const km::Collider& c);
// The running chapter ("GameMode") and the level controller's level number (0 without one).
std::string Mode();
int LevelNumber();
// The level controller's player car root, or null (no controller or no car yet).
km::Object* PlayerCar();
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
// Distance on the ground (height ignored).
float GroundDistance(const glm::vec3& a, const glm::vec3& b);

}  // namespace life
