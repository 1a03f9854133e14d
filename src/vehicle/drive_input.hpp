#pragma once
// The desktop's controls for the player's car, read through the input actions
// (assets/input/actions.json): the keyboard's arrows and WASD as the arrow buttons and pedals,
// the gamepad's stick as the steering wheel and its triggers as the pedals, and keys or buttons
// for the handbrake, horn, headlights, indicators, camera, wipers and gears. Each control takes
// the interface's own path when the interface offers it (`DrivingInterface::DesktopControl`), and
// otherwise works the car directly, as the on-screen controls would.
#include "engine/core/component.hpp"
#include "engine/core/routine.hpp"

class VehicleControl;

struct PedalAmounts {
    // The chapter's pedal values: 0.04 / 0.15 / 0.2 forward, -0.04 / -0.05 braking.
    static float Accelerator();
    static float Brake();
};

class DriveInput : public km::Component {
public:
    void Update() override;
    void LateUpdate() override;

    // The same paths for any caller (the indicator keys auto-cancel after 8 s).
    static void PressAccelerator(VehicleControl& car, bool down);
    static void PressBrake(VehicleControl& car, bool down);
    static void ToggleIndicator(VehicleControl& car, bool left);

private:
    VehicleControl* Car() const;
    bool steering_ = false;   // the keys or the stick steered in the last frame
    bool accelHeld_ = false, brakeHeld_ = false, handbrakeHeld_ = false;
};
