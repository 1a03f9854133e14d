#pragma once
// Building the player's car for a level: the car prefab by its catalogue path when the game has
// one, otherwise a plain drivable body with the car's model, so a level never runs without a car.
#include <string>

namespace km { class Object; class Transform; }

namespace level_cars {

// Builds car `carName` (prefab "CarsPrefab/..." path) at the pose of `slot` (or the origin),
// parented to `parent`. Null only when the name has no model at all (logged).
km::Object* SpawnCar(const std::string& carName, const std::string& prefabPath, km::Transform* slot, km::Transform* parent);

// A pack car's model can be built in this run (its pack file is in the data folder).
bool PackCarAvailable(const std::string& carName);

}  // namespace level_cars
