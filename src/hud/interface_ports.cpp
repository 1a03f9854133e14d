#include "hud/interface_ports.hpp"

#include "hud/hud_common.hpp"
#include "hud/night_drive_notification.hpp"
#include "hud/ui_manager.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/graphic.hpp"
#include "vehicle/driving_controls.hpp"

namespace hud {

void InterfacePorts::Bind() { VehicleLinks::hud.Bind(*this); }

void InterfacePorts::Unbind() { VehicleLinks::hud.Unbind(*this); }

UIManager* InterfacePorts::Live() const { return UIManager::ui.get() == &owner_ ? &owner_ : nullptr; }

bool InterfacePorts::EngineStarted() const {
    auto* u = Live();
    return !u || u->engineStarted;
}

void InterfacePorts::HeadlightSprite(int beam) {
    auto* u = Live();
    if (!u || !u->headlightToggle || beam < 0 || beam >= static_cast<int>(u->headlightToggleSprites.size())) return;
    if (auto* img = u->headlightToggle->GetComponent<km::Image>()) img->SetSprite(u->headlightToggleSprites[beam]);
}

void InterfacePorts::ToggleDipperLights() {
    if (auto* u = Live()) u->ToggleDipperLights(false);
}

void InterfacePorts::ChangeHeadlightNotification() { NightDriveNotification::changeHeadlightNotification.Raise(); }

void InterfacePorts::ShowOnScreenUIPanel() {
    if (auto* u = Live(); u && u->onScreenUIPanel) u->onScreenUIPanel->SetActive(true);
}

void InterfacePorts::HideOnScreenUI() {
    if (auto* u = Live()) u->HideOnScreenUI();
}

void InterfacePorts::CheckAndUpdateManualDriveGear() {
    if (auto* u = Live()) u->checkAndUpdateManualDriveGear();
}

void InterfacePorts::UpdateDrive() {
    if (auto* u = Live()) u->UpdateDrive();
}

void InterfacePorts::ShowSeatbeltNotification(const std::string& message) {
    if (auto* u = Live()) u->ShowSeatbeltNotification(message);
}

// Keys and the controller drive through the interface's own pedal and button paths, so the
// engine, the rewards and the throttle of the chapter are the same as with a finger.
bool InterfacePorts::DesktopControl(Control c, bool down) {
    auto* u = Live();
    if (!u || UIManager::IsEscapePause) return false;
    switch (c) {
    case Control::Accelerator: u->Accelerator(down ? 1.f : 0.f); return true;
    case Control::Brake: u->Brake(down ? -1.f : 0.f); return true;
    case Control::Horn:
        if (down) u->Honk();
        return true;
    case Control::Headlights:
        if (down) u->ToggleDipperLights(true);
        return true;
    case Control::CameraSwitch:
        if (down) u->NormalCam();
        return true;
    case Control::ReverseView:
        if (down) u->BackCam();
        return true;
    case Control::Wipers:
        if (down) u->ToggleWiper();
        return true;
    case Control::IndicatorLeft:
    case Control::IndicatorRight: {
        // The key taps the interface's own indicator button: its light, its tick, its time-out.
        const auto side = c == Control::IndicatorLeft ? Blinkers::BlinkerType::Left : Blinkers::BlinkerType::Right;
        for (Blinkers* b : km::FindObjectsOfType<Blinkers>())
            if (b->myType == side) {
                if (down) b->StartBlinker();
                return true;
            }
        return false;
    }
    default: return false;
    }
}

bool InterfacePorts::DrivingControlsShown() const {
    auto* u = Live();
    return !u || !u->onScreenUIPanel || u->onScreenUIPanel->activeInHierarchy();
}

}  // namespace hud
