#pragma once
// Building the player's car for a level: the car rig by its catalogue path, at the car holder's
// first slot.
#include <string>

namespace km { class Object; class Transform; }

namespace level_cars {

// Builds the car of a prefab path ("CarsPrefab/<name>", "CarsPrefab/Extra55/<name>") at the pose
// of `slot` (or the origin), parented to `parent`. Null when the name has no model (logged).
km::Object* SpawnCar(const std::string& prefabPath, km::Transform* slot, km::Transform* parent);

// A pack car's model can be built in this run (its pack file is in the data folder).
bool PackCarAvailable(const std::string& carName);

}  // namespace level_cars
