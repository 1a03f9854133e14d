#include "level/life/life_common.hpp"

#include <glm/geometric.hpp>

#include "level/game_manager.hpp"
#include "platform/core/object.hpp"
#include "platform/core/scene.hpp"
#include "platform/physics/collider.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/vehicle_control.hpp"

namespace life {

bool IsPlayerCar(const km::Collider& c) { return c.gameObject() && c.gameObject()->CompareTag("Car"); }

std::string Mode() { return VrelGameConstants::GameMode.get(); }

int LevelNumber() { return GameManager::gameManager ? GameManager::gameManager.thisLevelNumber() : 0; }

km::Object* PlayerCar() {
    if (!GameManager::gameManager) return nullptr;
    if (auto* car = GameManager::gameManager->myCar.get()) return car->gameObject();
    return GameManager::gameManager->temp.get();   // the spawned car, before its controls are known
}

bool LevelRains() { return GameManager::gameManager && GameManager::gameManager->isRainOn; }

bool Developer() { return GameManager::DeveloperPaths(); }

bool SceneLoaded(const std::string& name) {
    for (km::Scene* s : km::SceneManager::LoadedScenes())
        if (s && s->name() == name) return true;
    return false;
}

float GroundDistance(const glm::vec3& a, const glm::vec3& b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

}  // namespace life
