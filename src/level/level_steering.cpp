/*
 * Turns the chosen input into the car's steering amount once per call and rolls the cockpit wheel
 * to match. Steer takes a factor from Sensitivity, scales the buttons, tilt or on-screen wheel by
 * it, and writes the result to the car. The wheel's roll comes from the car's own steer value, not
 * from the amount just written.
 */
#include "level/level_steering.hpp"

#include <algorithm>
#include <cmath>

#include "level/game_manager.hpp"
#include "level/level_links.hpp"
#include "engine/core/object.hpp"
#include "engine/input/input.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/cars.hpp"
#include "vehicle/vehicle_control.hpp"

namespace level_steering {

using VGC = VrelGameConstants;

namespace {
bool InCity() {
    for (const char* n : {"City1_Day", "City1_Night", "City2_Day", "City2_Night"})
        if (GameManager::GetLoadedSceneByName(n)) return true;
    return false;
}

// Only the roll changes; the other two angles are read back and kept. A missing model or wheel is
// skipped.
void RollWheel(Cars* car, float roll) {
    if (!car || !car->steeringWheel) return;
    km::Transform& w = car->steeringWheel->transform();
    glm::vec3 e = w.localEulerAngles();
    w.SetLocalEulerAngles({e.x, e.y, roll});
}
}  // namespace

float Sensitivity() {
    int i = VGC::tiltSensitivity;
    // In the city a setting of 4 reads entry 1, and settings below 3 read entry 0.
    if (InCity()) i = VGC::tiltSensitivity >= 3 ? VGC::tiltSensitivity - 3 : 0;
    i = std::clamp(i, 0, static_cast<int>(VGC::sensitivity.size()) - 1);
    return VGC::sensitivity[static_cast<size_t>(i)];
}

void Steer(VehicleControl& car, Cars* model, allDrivesLocal input, float buttonSensitivity, float dt) {
    const float s = Sensitivity();
    switch (input) {
        case allDrivesLocal::BUTTONS: {
            // At 60 frames a second t is about 0.033, so a full button value of 1 gives about 0.35
            // before the factor. Frames of half a second or longer cap t at 1.
            const float t = std::clamp(2.f * dt, 0.f, 1.f);
            car.steerAmount = (buttonSensitivity * 10.5f * t) * s;
            float roll = car.steer * -200.f;
            if (car.steer * 200.f > 180.f) roll = 200.f;
            if (car.steer * 200.f < -180.f) roll = -200.f;
            RollWheel(model, roll);
            break;
        }
        case allDrivesLocal::ACCELEROMETER: {
            const float a = km::Input::acceleration().x;
            // Multiplying by the absolute value squares the tilt but keeps its sign, which softens
            // small tilts: 0.1 gives 0.02 and 0.5 gives 0.5, before the factor.
            car.steerAmount = a * std::abs(a) * s * 2.f;
            RollWheel(model, car.steer * -200.f);
            break;
        }
        default:
            // Without a HUD or an angle from it, the steering amount stays as it was.
            if (auto angle = LevelLinks::hud ? LevelLinks::hud->SteeringAngle() : std::nullopt) car.steerAmount = *angle * s;
            break;
    }
}

}  // namespace level_steering
