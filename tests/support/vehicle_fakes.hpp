#pragma once
// Stand-ins for what the car asks of the floors above it: a running level that a test steers and
// an in-level interface that records what the car told it.
#include <string>
#include <vector>

#include "vehicle/vehicle_control.hpp"
#include "vehicle/vehicle_links.hpp"

namespace vtest {

struct FakeLevel final : DrivenLevel {
    bool over = false;
    LevelFacts facts;
    bool GameOver() const override { return over; }
    LevelFacts Facts() const override { return facts; }
};

// Everything the car asks goes through as with no interface, apart from what it records.
struct FakeInterface final : DrivingInterface {
    int headlightNotices = 0;
    std::vector<int> sprites;
    bool controlsHidden = false;

    bool EngineStarted() const override { return true; }
    void HeadlightSprite(int beam) override { sprites.push_back(beam); }
    // The real interface's toggle switches the car's lights.
    void ToggleDipperLights() override {
        if (VehicleControl* car = VehicleLinks::MyCar()) car->ToggleUpperDipper();
    }
    void ChangeHeadlightNotification() override { ++headlightNotices; }
    void ShowOnScreenUIPanel() override {}
    void HideOnScreenUI() override { controlsHidden = true; }
    void CheckAndUpdateManualDriveGear() override {}
    void UpdateDrive() override {}
    void ShowSeatbeltNotification(const std::string&) override {}
    bool DesktopControl(Control, bool) override { return false; }
    bool DrivingControlsShown() const override { return true; }
};

}  // namespace vtest
