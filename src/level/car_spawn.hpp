#pragma once
// Building the player's car for a level: the car rig by its catalogue path, at the car holder's
// first slot.
#include <string>

#include "content/packs/pack_links.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace km { class Object; class Transform; }

namespace level_cars {

// The catalogue's Health of a car; `fallback` when the catalogue or the car is missing.
int HealthOf(const std::string& carName, int fallback);

// A car of the catalogue's garage-order list, as the spawn needs it.
struct GarageCar {
    int index = -1;      // its place in the list; -1 when the car is not in it
    bool pack = false;   // a downloadable car
    int health = 0;
};
GarageCar FindInGarage(const std::string& carName);
// The garage-order list's size, and the name at a place in it ("" outside it).
int GarageCarCount();
std::string GarageCarName(int index);

// Builds the car of a prefab path ("CarsPrefab/<name>", "CarsPrefab/Extra55/<name>") at the pose
// of `slot` (or the origin), parented to `parent`. Null when the name has no model (logged).
km::Object* SpawnCar(const std::string& prefabPath, km::Transform* slot, km::Transform* parent);

// A pack car's model can be built in this run (its pack file is in the data folder).
bool PackCarAvailable(const std::string& carName);

// Puts a loaded pack's model on a car built by the world kit (a rig or a shown model): the pack's
// meshes and materials, then the player's stored look. The car keeps its lamps, wheels, cockpit
// and camera points. False, with one log line and the car unchanged, when the pack does not fit.
bool DressPackModel(km::Object* root, const PackAssetRequest& pack);
// A car's shown model under root: the world kit's build, dressed with `pack` when it is that
// car's loaded pack. False (root unchanged) when the name has no model.
bool BuildCarModel(const std::string& carName, const PackRequest& pack, km::Object* root);

// The level's receiver of the driven pack car: asks the pack manager for the car's downloaded
// model (waiting a little for the manifest) and dresses `car` with it when it arrives. Without a
// loadable pack the car drives as the world kit builds it (one log line). Run by the level.
km::Routine LoadPackModel(std::string carName, km::Ref<km::Object> car);

}  // namespace level_cars
