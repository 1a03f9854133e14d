#pragma once
// The in-level interface's answers to the floors below it: what the level, the car and the
// rewards ask of it. Owned by its `UIManager`, bound from its start to its destruction; it acts on its owner only
// while that is the live interface (`UIManager.ui`).
#include <optional>
#include <string>

#include "level/level_links.hpp"
#include "store/store_links.hpp"
#include "vehicle/vehicle_links.hpp"

class UIManager;

namespace hud {

class InterfacePorts final : public LevelInterface, public DrivingInterface, public RewardedInterface {
public:
    explicit InterfacePorts(UIManager& owner) : owner_(owner) {}
    ~InterfacePorts() override { Unbind(); }
    InterfacePorts(const InterfacePorts&) = delete;
    InterfacePorts& operator=(const InterfacePorts&) = delete;

    void Bind();
    void Unbind();

    // ---- the level ----
    bool Present() const override;
    bool IntroPresent() const override;
    void PressFrontDialog() override;
    void ShowNotificationPanel(const std::string& message, bool isImportant) override;
    void DisplayNotificationEvent(const std::string& message, bool isLocalised) override;
    void UpdateInstructorCharacter(bool isHappy, bool isNotification) override;
    void UpdateDamage() override;
    void UpdateSpeed(int value) override;
    void UpdateStars(int stars) override;
    void UpdateRevivePopup(const std::string& text) override;
    void UpdateRevivePanel(bool isAdAvailable) override;
    void HideNotificationPanel() override;
    void HideNotificationBox() override;
    void ShowGoodText() override;
    void HideGoodText() override;
    void Accelerator(float value) override;
    void Brake(float value) override;
    void Pause() override;
    bool IsEscapePause() const override;
    void UpdateWiperNotificationPosition() override;
    void ShowRewardPenaltyNotification(int reward, const std::string& reason) override;
    void ShowBlinkersNotification() override;
    void BlinkRearCamBtn() override;
    std::optional<float> SteeringAngle() const override;
    void SetTimerText(const std::string& text) override;
    void HideMap() override;
    void DisableNextButton() override;
    void SetWeatherButtons(bool rainy) override;
    bool FeedbackPanelShowing() const override;
    void SetGameWon(bool won) override;
    void ShowBrakeButton() override;
    void FadeIntroBackground() override;

    // ---- the level and the car ----
    void HideOnScreenUI() override;
    void UpdateDrive() override;

    // ---- the car ----
    bool EngineStarted() const override;
    void HeadlightSprite(int beam) override;
    void ToggleDipperLights() override;
    void ChangeHeadlightNotification() override;
    void ShowOnScreenUIPanel() override;
    void CheckAndUpdateManualDriveGear() override;
    void ShowSeatbeltNotification(const std::string& message) override;
    bool DesktopControl(Control control, bool down) override;
    bool DrivingControlsShown() const override;

    // ---- the rewards ----
    void ReviveCar() override;
    void SetRevivePanelTimer(bool on) override;
    void ResumePause() override;
    void ReviveScreenUnlockTestDriveByAds() override;
    bool FreeDriveBreakHeld() const override;

private:
    // The owner while it is the live interface, else none.
    UIManager* Live() const;

    UIManager& owner_;
};

}  // namespace hud
