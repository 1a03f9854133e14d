/*
 * Takes calls from the level, the car and the rewards and passes them to the in-level interface.
 * Bind puts one object behind three links, and Unbind takes it off them again. Calls on the owner
 * go through Live, so they do nothing, or return a fixed answer, while another interface or none
 * is held in UIManager::ui. Some calls reach other objects directly, such as the front dialog, the
 * intro, the pause screen and the revive screen. DesktopControl turns key and controller input
 * into calls on the owner.
 */
#include "hud/interface_ports.hpp"

#include "hud/hud_common.hpp"
#include "hud/hud_manager.hpp"
#include "hud/in_game_hud.hpp"
#include "hud/driving_objects.hpp"
#include "hud/night_drive_notification.hpp"
#include "hud/pause.hpp"
#include "hud/revive_screen_update.hpp"
#include "hud/ui_manager.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/selectable.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/driving_controls.hpp"

namespace hud {

void InterfacePorts::Bind() {
    LevelLinks::hud.Bind(*this);
    VehicleLinks::hud.Bind(*this);
    StoreLinks::hud.Bind(*this);
}

// The destructor calls this too, so it can run a second time after an explicit call, or with no
// Bind before it.
void InterfacePorts::Unbind() {
    LevelLinks::hud.Unbind(*this);
    VehicleLinks::hud.Unbind(*this);
    StoreLinks::hud.Unbind(*this);
}

// Compares addresses instead of just testing for null. Once another UIManager sits in
// UIManager::ui, late calls through this object no longer change anything on its old owner. The
// result can be null, so each caller tests it first.
UIManager* InterfacePorts::Live() const { return UIManager::ui.get() == &owner_ ? &owner_ : nullptr; }

// ---- the level ---------------------------------------------------------------------------------

bool InterfacePorts::Present() const { return Live() != nullptr; }

// Does not ask Live: an existing intro counts even when the owner is not the live interface.
bool InterfacePorts::IntroPresent() const { return static_cast<bool>(InGameHUD::instance); }

// Looks the HUDManager up anew at each call and does not depend on the owner being live.
void InterfacePorts::PressFrontDialog() {
    if (auto* hud = km::FindObjectOfType<HUDManager>()) hud->PressFrontDialog();
}

void InterfacePorts::ShowNotificationPanel(const std::string& message, bool isImportant) {
    if (auto* u = Live()) u->ShowNotificationPanel(message, isImportant);
}

void InterfacePorts::DisplayNotificationEvent(const std::string& message, bool isLocalised) {
    if (auto* u = Live()) u->displayNotificationEvent(message, isLocalised);
}

void InterfacePorts::UpdateInstructorCharacter(bool isHappy, bool isNotification) {
    if (auto* u = Live()) u->UpdateInstructorCharacter(isHappy, isNotification);
}

void InterfacePorts::UpdateDamage() {
    if (auto* u = Live()) u->UpdateDamage();
}

void InterfacePorts::UpdateSpeed(int value) {
    if (auto* u = Live()) u->UpdateSpeed(value);
}

void InterfacePorts::UpdateStars(int stars) {
    if (auto* u = Live()) u->UpdateStars(stars);
}

void InterfacePorts::UpdateRevivePopup(const std::string& text) {
    if (auto* u = Live()) u->UpdateRevivePopup(text);
}

void InterfacePorts::UpdateRevivePanel(bool isAdAvailable) {
    if (auto* u = Live()) u->UpdateRevivePanel(isAdAvailable);
}

void InterfacePorts::HideNotificationPanel() {
    if (auto* u = Live()) u->HideNotificationPanel();
}

// Switches the panel object off directly, while HideNotificationPanel leaves the hiding to the
// interface's own method.
void InterfacePorts::HideNotificationBox() {
    if (auto* u = Live(); u && u->notificationPanel) u->notificationPanel->SetActive(false);
}

void InterfacePorts::ShowGoodText() {
    if (auto* u = Live()) u->ShowGoodText();
}

void InterfacePorts::HideGoodText() {
    if (auto* u = Live()) u->HideGoodText();
}

void InterfacePorts::Accelerator(float value) {
    if (auto* u = Live()) u->Accelerator(value);
}

void InterfacePorts::Brake(float value) {
    if (auto* u = Live()) u->Brake(value);
}

void InterfacePorts::Pause() {
    if (auto* u = Live()) u->_Pause();
}

// Reads a static flag, so it answers even without a live owner.
bool InterfacePorts::IsEscapePause() const { return UIManager::IsEscapePause; }

void InterfacePorts::UpdateWiperNotificationPosition() {
    if (auto* u = Live()) u->updateWiperNotificationPosition();
}

void InterfacePorts::ShowRewardPenaltyNotification(int reward, const std::string& reason) {
    if (auto* u = Live()) u->ShowRewardPenaltyNotification(reward, reason);
}

void InterfacePorts::ShowBlinkersNotification() {
    if (auto* u = Live()) u->ShowBlinkersNotification();
}

void InterfacePorts::BlinkRearCamBtn() {
    if (auto* u = Live()) u->BlinkRearCamBtn();
}

std::optional<float> InterfacePorts::SteeringAngle() const {
    auto* wheel = LiveWheel();
    // An empty result lets the caller tell a missing or disabled wheel from one that stands at
    // angle 0.
    if (!wheel || !wheel->isActiveAndEnabled()) return std::nullopt;
    return wheel->GetAngle();
}

void InterfacePorts::SetTimerText(const std::string& text) {
    if (auto* u = Live(); u && u->timer) u->timer->SetText(text);
}

void InterfacePorts::HideMap() {
    if (auto* u = Live(); u && u->map) u->map->SetActive(false);
}

// The button stays on screen but no longer reacts; its object is not switched off.
void InterfacePorts::DisableNextButton() {
    if (auto* u = Live(); u && u->nextButton)
        if (auto* b = u->nextButton->GetComponent<km::Button>()) b->SetInteractable(false);
}

// Rain swaps the buttons: true hides both camera buttons and shows the wiper button, false does
// the reverse. Each button may be missing and is tested on its own.
void InterfacePorts::SetWeatherButtons(bool rainy) {
    auto* u = Live();
    if (!u) return;
    if (u->camButton) u->camButton->gameObject()->SetActive(!rainy);
    if (u->camButton2) u->camButton2->gameObject()->SetActive(!rainy);
    if (u->wiperBtn) u->wiperBtn->gameObject()->SetActive(rainy);
    // The friends introduce themselves in the weather chapter's rain, once (the card sees to that).
    if (u->weatherCharIntro) u->weatherCharIntro->SetActive(rainy && VrelGameConstants::GameMode.get() == "Weather");
}

// Asks for activeInHierarchy, so a panel that is switched on under a hidden parent counts as not
// showing.
bool InterfacePorts::FeedbackPanelShowing() const {
    auto* u = Live();
    return u && u->feedBackPanel && u->feedBackPanel->activeInHierarchy();
}

void InterfacePorts::SetGameWon(bool won) {
    if (auto* u = Live()) u->bGameWon = won;
}

void InterfacePorts::ShowBrakeButton() {
    if (auto* u = Live(); u && u->brakes) u->brakes->gameObject()->SetActive(true);
}

void InterfacePorts::FadeIntroBackground() {
    if (auto* intro = InGameHUD::instance.get()) intro->FadeIntroBG();
}

// ---- the level and the car ---------------------------------------------------------------------

void InterfacePorts::HideOnScreenUI() {
    if (auto* u = Live()) u->HideOnScreenUI();
}

void InterfacePorts::UpdateDrive() {
    if (auto* u = Live()) u->UpdateDrive();
}

// ---- the car -----------------------------------------------------------------------------------

bool InterfacePorts::EngineStarted() const {
    auto* u = Live();
    // With no live interface there is no engine state to ask, and the engine counts as started.
    return !u || u->engineStarted;
}

void InterfacePorts::HeadlightSprite(int beam) {
    auto* u = Live();
    // The beam is an index into the sprites. With three sprites 0 to 2 are valid, and -1 or 3
    // leaves the picture as it is. The size is cast to int so that the comparison stays signed.
    if (!u || !u->headlightToggle || beam < 0 || beam >= static_cast<int>(u->headlightToggleSprites.size())) return;
    if (auto* img = u->headlightToggle->GetComponent<km::Image>()) img->SetSprite(u->headlightToggleSprites[beam]);
}

void InterfacePorts::ToggleDipperLights() {
    // Passes false, where the Headlights control in DesktopControl passes true, so the interface
    // can tell the two callers apart.
    if (auto* u = Live()) u->ToggleDipperLights(false);
}

void InterfacePorts::ChangeHeadlightNotification() { NightDriveNotification::changeHeadlightNotification.Raise(); }

void InterfacePorts::ShowOnScreenUIPanel() {
    if (auto* u = Live(); u && u->onScreenUIPanel) u->onScreenUIPanel->SetActive(true);
}

void InterfacePorts::CheckAndUpdateManualDriveGear() {
    if (auto* u = Live()) u->checkAndUpdateManualDriveGear();
}

void InterfacePorts::ShowSeatbeltNotification(const std::string& message) {
    if (auto* u = Live()) u->ShowSeatbeltNotification(message);
}

// Keys and the controller drive through the interface's own pedal and button paths, so the
// engine, the rewards and the throttle of the chapter are the same as with a finger.
bool InterfacePorts::DesktopControl(Control c, bool down) {
    auto* u = Live();
    // The result says whether the input was taken. It is false here, for a control the switch does
    // not list, and for an indicator without a matching button.
    if (!u || UIManager::IsEscapePause) return false;
    switch (c) {
    // The pedals need both edges, since the release sends 0. The brake takes a negative value, -1
    // when pressed, while the accelerator takes 1.
    case Control::Accelerator: u->Accelerator(down ? 1.f : 0.f); return true;
    case Control::Brake: u->Brake(down ? -1.f : 0.f); return true;
    case Control::Horn:
        // Buttons act on the press alone. The release does nothing but still returns true, because
        // the control was handled.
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
                // The first button found for that side takes the press and ends the search, so one
                // key press starts one blinker.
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
    // Controls count as shown when there is no live interface or no panel to ask. Otherwise a
    // hidden parent is enough to make this false.
    return !u || !u->onScreenUIPanel || u->onScreenUIPanel->activeInHierarchy();
}

// ---- the rewards -------------------------------------------------------------------------------

void InterfacePorts::ReviveCar() {
    if (auto* u = Live()) u->ReviveByVideoReward();
}

void InterfacePorts::SetRevivePanelTimer(bool on) {
    if (auto* u = Live()) u->isRevivePanelTimerOn = on;
}

void InterfacePorts::ResumePause() {
    // Goes to the pause screen's own instance, whichever interface is live.
    if (auto* p = Pause::pause.get()) p->Resume();
}

void InterfacePorts::ReviveScreenUnlockTestDriveByAds() {
    if (auto* r = ReviveScreenUpdate::instance.get()) r->UnlockTestDriveByAds();
}

bool InterfacePorts::FreeDriveBreakHeld() const {
    auto* u = Live();
    // Two separate cases give true: an open revive panel in whatever mode, or the preview state in
    // "FreeDrive". In "Weather" with the revive panel closed the preview state makes no difference
    // and the result is false.
    return (u && u->RevivePanelOpen()) ||
           (VrelGameConstants::GameMode.get() == "FreeDrive" &&
            VrelGameConstants::LevelPreviewInfo.state == VrelGameConstants::LevelPreviewState::Preview);
}

namespace {
// The camera rig's announcement reaches the interface's own show event.
[[maybe_unused]] const bool kForwardShowEvent = [] {
    // Runs once, while the program's static objects are set up, and the constant exists just to
    // make that happen. The handler belongs to no InterfacePorts object, so the event is forwarded
    // whether or not one is bound.
    VehicleLinks::hudElementsShow.Add([] { HUDManager::hudElementsShowEvent.Raise(); });
    return true;
}();
}  // namespace

}  // namespace hud
