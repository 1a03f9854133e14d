#pragma once
// The car's rig: what a catalogue car becomes when it is spawned. The root carries the body
// (Rigidbody), the drivable car (MyCarControl), the car model component (Cars), the driver-walk
// settings and the desktop controls; under it sit the world kit's visual model, the body
// collider tagged "Car" (two levels below the root, where rule zones look), the lights, the
// engine sources, the sound set, the cockpit and the camera mount points. The wheel colliders
// are made by the car itself from the model's wheels when it wakes.
#include <string>
#include <string_view>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace km { class Object; class Transform; }

namespace vehicle {

// A car name from the catalogue or a document: letters, digits, '_', '-', '.', ' ' and no "..".
bool IsValidCarName(std::string_view name);

// Spawns a car by catalogue name, or by the level's prefab path "CarsPrefab/<name>" or
// "Extra55/<name>", at a world pose; the root is named "<name>(Clone)". Null (one log line) for a
// bad or unknown name. The car starts its lifecycle at once, in the active scene (or under
// parent).
km::Object* SpawnCar(std::string_view nameOrPrefabPath, const glm::vec3& position, const glm::quat& rotation,
                     km::Transform* parent = nullptr);

// The catalogue name of a prefab path ("CarsPrefab/Mini_Cooper" -> "Mini_Cooper"); the text as
// it is when it has neither prefix.
std::string CarNameOfPrefab(std::string_view nameOrPrefabPath);

}  // namespace vehicle
