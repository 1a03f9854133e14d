/*
 * Answers the car's and cameras' questions through the bound ports, and turns to the car
 * remembered here or the active scene's name while a port is unbound. A scene-load handler keeps
 * the start of the level clock.
 */
#include "vehicle/vehicle_links.hpp"

#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "vehicle/vehicle_control.hpp"

namespace {
// The level's clock starts with each single scene load.
double levelLoadTime = 0;
[[maybe_unused]] const bool kClockHooked = [] {
    km::SceneManager::sceneLoaded.Add([](km::Scene*, km::LoadMode mode) {
        // An additive load leaves the clock running, so scenes added during a level do not restart
        // its time.
        if (mode == km::LoadMode::Single) levelLoadTime = km::Time::time();
    });
    return true;
}();
}  // namespace

VehicleControl* DrivenLevel::MyCar() const { return VehicleLinks::fallbackCar.get(); }

VehicleControl* VehicleLinks::MyCar() { return level ? level->MyCar() : fallbackCar.get(); }

void VehicleLinks::SetMyCar(VehicleControl* car, km::Rigidbody* body) {
    if (level) level->SetMyCar(car, body);
    // Written even with a level bound: DrivenLevel's own SetMyCar keeps nothing, and its MyCar
    // answers with this car.
    fallbackCar = car;
}

void VehicleLinks::LogEvent(const std::string& name, const std::vector<std::string>& pairs) {
    std::string line = "analytics: " + name;
    for (auto& p : pairs) line += " " + p;
    km::Log::Info(line);
}

void VehicleLinks::ScreenButtonTap(const std::string& button) {
    LogEvent("screen_button_tap", {"button_name", button, "source", "ingame_screen"});
}

bool VehicleLinks::GarageShown() {
    if (garage) return garage->Shown();
    auto* s = km::SceneManager::GetActiveScene();
    return s && s->name() == "Garage";
}

double VehicleLinks::TimeSinceLevelLoad() { return km::Time::time() - levelLoadTime; }

void VehicleLinks::Reset() {
    level.Reset();
    hud.Reset();
    garage.Reset();
    hudElementsShow.Clear();
    fallbackCar.reset();
    levelLoadTime = 0;
}
