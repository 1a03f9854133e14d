#pragma once
// Sounds a car model carries besides its engine: the driver's door, which the walk-in and
// walk-out call by name when a figure opens or shuts it ("DoorOpen", "DoorClose", from a binding
// or an animation's event); a police car's siren; and in a rainy level the rain on the car and
// the wind round it.
#include "engine/audio/audio_source.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

class Cars;

class CarDoorSound : public km::Component {
public:
    km::Ref<km::AudioSource> source;   // on the same object unless the scene names another

    void Awake() override;
    void DoorOpen();
    void DoorClose();
};

namespace vehicle {
// Adds the door's sound object beside the driver's door (car-local position, m) and, on a police
// car, the siren the level starts; both sound through the in-game effects.
void BuildCarSounds(km::Object* root, const glm::vec3& driverDoor, Cars* model, bool police);
// The rain drumming on the car and the wind, for as long as the car is in a rainy level.
void AddRainSounds(km::Object* car);
// The driver's door of the car model at carRoot opening or shutting (nothing without one).
void PlayDoor(km::Object* carRoot, bool open);
}  // namespace vehicle
