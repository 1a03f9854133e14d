#pragma once
// The parts of the car's rig beside its model: lamps, engine sources, cockpit and mount points,
// and the flashing of an indicator lamp.
#include <functional>
#include <string_view>

#include "engine/core/component.hpp"
#include "world/cars/car_model.hpp"

namespace km { class Object; }
class VehicleControl;

namespace vehicle {

void BuildLights(VehicleControl& car, km::Object* root, const world::CarModelSpec& s);
void BuildEngineSounds(VehicleControl& car, km::Object* root);
// The car model component and what it points at: cockpit, gauges, mount points, sound set.
void BuildCarParts(VehicleControl& car, km::Object* root, const world::CarModelSpec& s);
// The first descendant of that name, at any depth; null when there is none.
km::Object* FindChildDeep(km::Object* o, std::string_view name);
// The model's part of that name at any depth under `under`. A model without it gets one log line
// and an empty stand-in under `standInParent()`, so every path that uses the part stays valid.
km::Object* ModelPart(km::Object* under, std::string_view name, std::string_view carName,
                      const std::function<km::Object*()>& standInParent);

}  // namespace vehicle

