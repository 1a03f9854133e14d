/*
 * Finds the objects afresh on each call and keeps no pointer, so a result follows a change of
 * scene or interface. Each step of a lookup is tested, and a missing link gives null.
 */
#include "hud/driving_objects.hpp"

#include "engine/core/object.hpp"
#include "engine/render/render_components.hpp"
#include "hud/ui_manager.hpp"
#include "level/life/weather.hpp"
#include "vehicle/car_cameras.hpp"
#include "vehicle/driving_controls.hpp"

namespace hud {

CarCameras* ChaseCamera() {
    auto* cam = km::Camera::main();
    return cam ? cam->gameObject()->GetComponent<CarCameras>() : nullptr;
}

Steering* LiveWheel() {
    auto* ui = UIManager::ui.get();
    return ui && ui->steering ? ui->steering->GetComponentInChildren<Steering>(true) : nullptr;
}

km::Event<>* WiperEvent() { return CleanUpController::toggleWiperEvent.get(); }

}  // namespace hud
