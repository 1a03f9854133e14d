#pragma once
// The in-level interface's answers to the floors below it: what the car asks of the driving
// interface. Owned by its `UIManager`, bound from its start to its destruction; it acts only
// while its owner is the live interface (`UIManager.ui`).
#include <string>

#include "vehicle/vehicle_links.hpp"

class UIManager;

namespace hud {

class InterfacePorts final : public DrivingInterface {
public:
    explicit InterfacePorts(UIManager& owner) : owner_(owner) {}
    ~InterfacePorts() override { Unbind(); }
    InterfacePorts(const InterfacePorts&) = delete;
    InterfacePorts& operator=(const InterfacePorts&) = delete;

    void Bind();
    void Unbind();

    bool EngineStarted() const override;
    void HeadlightSprite(int beam) override;
    void ToggleDipperLights() override;
    void ChangeHeadlightNotification() override;
    void ShowOnScreenUIPanel() override;
    void HideOnScreenUI() override;
    void CheckAndUpdateManualDriveGear() override;
    void UpdateDrive() override;
    void ShowSeatbeltNotification(const std::string& message) override;
    bool DesktopControl(Control control, bool down) override;
    bool DrivingControlsShown() const override;

private:
    // The owner while it is the live interface, else none.
    UIManager* Live() const;

    UIManager& owner_;
};

}  // namespace hud
