#include "level/life/life_common.hpp"

#include <glm/geometric.hpp>

#include "level/game_manager.hpp"
#include "platform/core/object.hpp"
#include "platform/core/scene.hpp"
#include "platform/physics/collider.hpp"
#include "platform/render/render_components.hpp"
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

void PutOnLifeLayer(km::Object* root) {
    root->layer = kLifeLayer;
    for (km::Transform* c : root->transform().children()) PutOnLifeLayer(c->gameObject());
}

void LimitLifeDrawDistance() {
    km::Camera* cam = km::Camera::main();
    if (!cam) return;
    if (cam->layerCullDistances.size() <= static_cast<size_t>(kLifeLayer)) cam->layerCullDistances.resize(32, 0.f);
    if (cam->layerCullDistances[kLifeLayer] <= 0.f) cam->layerCullDistances[kLifeLayer] = kLifeDrawDistance;
}

float GroundDistance(const glm::vec3& a, const glm::vec3& b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

}  // namespace life
