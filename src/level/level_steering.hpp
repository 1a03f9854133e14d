#pragma once
// The player's steering, once a frame, from the input the player chose: the on-screen wheel,
// the buttons or the tilt, scaled by the steering table and the city.
class Cars;
class VehicleControl;
enum class allDrivesLocal;

namespace level_steering {

// The steering table's factor: the tilt setting, three lower in the city.
float Sensitivity();

// Sets the car's steering input for this frame and turns the cockpit wheel of its model (for
// the buttons and the tilt; the on-screen wheel turns its own).
void Steer(VehicleControl& car, Cars* model, allDrivesLocal input, float buttonSensitivity, float dt);

}  // namespace level_steering
