#include "vehicle/drive_input.hpp"

#include <cmath>

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "engine/input/input_actions.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/car_cameras.hpp"
#include "vehicle/driver_walk.hpp"
#include "vehicle/vehicle_control.hpp"
#include "vehicle/vehicle_links.hpp"

using Control = VehicleLinks::Control;

float PedalAmounts::Accelerator() {
    const std::string m = VrelGameConstants::GameMode.get();
    if (m == "License" || m == "ParkingGarage" || m == "CarControl") return 0.04f;
    return m == "RoadSigns" ? 0.15f : 0.2f;
}

float PedalAmounts::Brake() {
    const std::string m = VrelGameConstants::GameMode.get();
    return (m == "License" || m == "ParkingGarage" || m == "CarControl") ? -0.04f : -0.05f;
}

VehicleControl* DriveInput::Car() const {
    auto* mine = GetComponent<VehicleControl>();
    if (!mine || !mine->isActiveAndEnabled()) return nullptr;
    // Only the car the player drives answers the controls.
    VehicleControl* player = VehicleLinks::MyCar();
    return (player == nullptr || player == mine) ? mine : nullptr;
}

void DriveInput::PressAccelerator(VehicleControl& car, bool down) {
    car.CarAccelForward(down ? PedalAmounts::Accelerator() : 0.f);
}

void DriveInput::PressBrake(VehicleControl& car, bool down) {
    car.isBrakeButtonPressed = down;
    if (car.manualGearDrive && car.reverseGearActive) {
        if (down) car.brake = true;   // the manual drive's brake holds the car
        return;
    }
    if (down) car.CarAccelBackWithDelay(PedalAmounts::Brake());
    else car.CarAccelBack(0.f);
}

namespace {
// Indicators worked from the keys when no interface is there: one side switches the other off,
// and each switches itself off after 8 s.
struct IndicatorTimer {
    static inline double offAt[2] = {0, 0};
};
}  // namespace

void DriveInput::ToggleIndicator(VehicleControl& car, bool left) {
    const bool on = left ? car.isLeftBlinkerOn : car.isRightBlinkerOn;
    if (on) {
        left ? car.StartLeftBlinker(false) : car.StartRightBlinker(false);
        return;
    }
    left ? car.StartRightBlinker(false) : car.StartLeftBlinker(false);
    left ? car.StartLeftBlinker(true) : car.StartRightBlinker(true);
    IndicatorTimer::offAt[left ? 0 : 1] = km::Time::time() + 8.0;
}

void DriveInput::Update() {
    VehicleControl* car = Car();
    if (!car) return;
    using A = km::InputActions;
    using Action = km::InputAction;
    static const Action kAccelerate{"Accelerate"}, kBrake{"Brake"}, kHandbrake{"Handbrake"}, kHeadlights{"Headlights"},
        kHighBeam{"HighBeam"}, kIndicatorLeft{"IndicatorLeft"}, kIndicatorRight{"IndicatorRight"}, kHorn{"Horn"},
        kCameraSwitch{"CameraSwitch"}, kWipers{"Wipers"}, kGearUp{"GearUp"}, kGearDown{"GearDown"};
    auto edge = [&](const Action& action, Control c, auto&& fallback) {
        const bool down = A::GetActionDown(action), up = A::GetActionUp(action);
        if (!down && !up) return;
        if (VehicleLinks::hud && VehicleLinks::hud->DesktopControl(c, down)) return;
        fallback(down);
    };
    // The pedals follow whether their action is held, so a trigger let go and another pressed
    // in one frame are both seen.
    // A pedal held before the controls show counts from the moment they do: the walk-in and the
    // opening release the pedals, and the press must not be lost with them.
    const bool controlsShown = VehicleLinks::DrivingControlsShown() && DriverWalkIn::DriverAtWheel();
    auto held = [&](const Action& action, bool& was, Control c, auto&& fallback) {
        const bool now = A::GetAction(action) && controlsShown;
        if (now == was) return;
        was = now;
        if (VehicleLinks::hud && VehicleLinks::hud->DesktopControl(c, now)) return;
        fallback(now);
    };
    held(kAccelerate, accelHeld_, Control::Accelerator, [&](bool d) { PressAccelerator(*car, d); });
    held(kBrake, brakeHeld_, Control::Brake, [&](bool d) { PressBrake(*car, d); });
    held(kHandbrake, handbrakeHeld_, Control::Handbrake, [&](bool d) { car->CarHandBrake(d); });
    auto press = [&](const Action& action, Control c, auto&& fallback) {
        edge(action, c, [&](bool d) {
            if (d) fallback();
        });
    };
    press(kHeadlights, Control::Headlights, [&] { car->ToggleUpperDipper(); });
    press(kHighBeam, Control::Headlights, [&] { car->ToggleUpperDipper(); });
    press(kIndicatorLeft, Control::IndicatorLeft, [&] { ToggleIndicator(*car, true); });
    press(kIndicatorRight, Control::IndicatorRight, [&] { ToggleIndicator(*car, false); });
    press(kHorn, Control::Horn, [&] { car->gameObject()->SendMessage("Honk"); });
    press(kCameraSwitch, Control::CameraSwitch, [&] {
        if (CarCameras::instance) CarCameras::instance->IncrementCamCounter();
    });
    press(kWipers, Control::Wipers, [] {});
    // Gears: the manual gearbox walks its positions; the player's manual drive selects reverse
    // and forward; the automatic gearbox needs nothing.
    press(kGearUp, Control::GearUp, [&] {
        if (!car->carSetting.automaticGear) car->ShiftUp();
        else if (car->manualGearDrive) car->ReverGearOn(false);
    });
    press(kGearDown, Control::GearDown, [&] {
        if (!car->carSetting.automaticGear) car->ShiftDown();
        else if (car->manualGearDrive) car->ReverGearOn(true);
    });
    for (int side = 0; side < 2; ++side) {
        double& at = IndicatorTimer::offAt[side];
        if (at > 0 && km::Time::time() >= at) {
            at = 0;
            side == 0 ? car->StartLeftBlinker(false) : car->StartRightBlinker(false);
        }
    }
}

void DriveInput::LateUpdate() {
    VehicleControl* car = Car();
    if (!car) return;
    // After the level controller has written the on-screen wheel's value: the keys steer fully,
    // the stick by how far it is pushed.
    static const km::InputAction kSteer{"Steer"};
    const float v = km::InputActions::GetAxis(kSteer);
    if (std::fabs(v) > 0.f) {
        car->steerAmount = std::clamp(v, -1.f, 1.f);
        steering_ = true;
    } else if (steering_) {
        car->steerAmount = 0.f;
        steering_ = false;
    }
}

KM_COMPONENT(DriveInput) {}
