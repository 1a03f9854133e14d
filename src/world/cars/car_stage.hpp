#pragma once
// A plain stage for looking at car models outside the game's scenes: the picture tool, the
// frame benchmark and the model tests put cars on it. Call inside a loaded scene.
#include <string_view>

#include <glm/glm.hpp>

namespace km { class Object; class Camera; }

namespace world {

// A sun with hard shadows, and (when groundSize > 0) a matte ground of that many metres.
void BuildStage(float groundSize);
// The car as a new top-level object at pos, turned yaw degrees about the vertical. Null (logged)
// for a name without a model.
km::Object* PlaceCar(std::string_view name, const glm::vec3& pos = glm::vec3(0.f), float yaw = 0.f);
// A camera tagged "MainCamera" looking at `target` from `azimuth` degrees (0 straight ahead of
// the car, positive to its right), `elevation` degrees up, at `distance` metres.
km::Camera* StageCamera(const glm::vec3& target, float azimuth, float elevation, float distance, float fov = 30.f);

}  // namespace world
