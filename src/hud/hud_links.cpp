// The interface's hooks into the level below it and into the advertising facade: installed when
// an interface starts, they act on the live interface (`UIManager.ui`) and do nothing once it is
// gone; the last interface to end clears them, so the levels' and the facade's own fallbacks
// apply again.
#include <set>

#include "hud/hud_common.hpp"
#include "hud/hud_manager.hpp"
#include "hud/standalone_level.hpp"
#include "hud/driving_objects.hpp"
#include "vehicle/driving_controls.hpp"
#include "hud/in_game_hud.hpp"
#include "hud/pause.hpp"
#include "hud/revive_screen_update.hpp"
#include "hud/ui_manager.hpp"
#include "level/level_links.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/selectable.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/store_links.hpp"
#include "vehicle/vehicle_links.hpp"

namespace hud {
namespace {
// Runs `fn` on the live interface, if there is one.
template <class Fn>
auto OnUi(Fn fn) {
    // The interface is looked up when the hook is called, not when it is installed, so no hook
    // holds a pointer that could go stale. The wrapper returns nothing, which is why hooks with a
    // result are written out by hand below. While an interface lives, updateSpeed(42) ends in its
    // UpdateSpeed(42).
    return [fn](auto&&... args) {
        if (auto* ui = UIManager::ui.get()) fn(*ui, args...);
    };
}

// The hooks capture no particular interface, so running this again for a second one merely
// replaces them with equal ones. Every hook set here needs its counterpart in Clear, or it would
// stay set after the last interface has gone.
void Install() {
    using L = LevelLinks;
    L::interfacePresent = [] { return static_cast<bool>(UIManager::ui); };
    L::introPresent = [] { return static_cast<bool>(InGameHUD::instance); };
    // Searches for the manager at each press, so it works on whichever one is loaded then.
    L::pressFrontDialog = [] {
        if (auto* hud = km::FindObjectOfType<HUDManager>()) hud->PressFrontDialog();
    };
    L::showNotificationPanel = OnUi([](UIManager& u, const std::string& m, bool important) { u.ShowNotificationPanel(m, important); });
    L::displayNotificationEvent = OnUi([](UIManager& u, const std::string& m, bool loc) { u.displayNotificationEvent(m, loc); });
    L::updateInstructorCharacter = OnUi([](UIManager& u, bool happy, bool note) { u.UpdateInstructorCharacter(happy, note); });
    L::updateDamage = OnUi([](UIManager& u) { u.UpdateDamage(); });
    L::updateSpeed = OnUi([](UIManager& u, int v) { u.UpdateSpeed(v); });
    L::updateStars = OnUi([](UIManager& u, int n) { u.UpdateStars(n); });
    L::updateRevivePopup = OnUi([](UIManager& u, const std::string& t) { u.UpdateRevivePopup(t); });
    L::updateRevivePanel = [](bool video) {
        if (auto* u = UIManager::ui.get()) u->UpdateRevivePanel(video);
    };
    L::hideNotificationPanel = OnUi([](UIManager& u) { u.HideNotificationPanel(); });
    // Switches the panel object off directly, where the hook above goes through the interface's
    // own method.
    L::hideNotificationBox = OnUi([](UIManager& u) {
        if (u.notificationPanel) u.notificationPanel->SetActive(false);
    });
    L::hideOnScreenUI = OnUi([](UIManager& u) { u.HideOnScreenUI(); });
    L::showGoodText = OnUi([](UIManager& u) { u.ShowGoodText(); });
    L::hideGoodText = OnUi([](UIManager& u) { u.HideGoodText(); });
    L::accelerator = OnUi([](UIManager& u, float v) { u.Accelerator(v); });
    L::brake = OnUi([](UIManager& u, float v) { u.Brake(v); });
    L::pause = OnUi([](UIManager& u) { u._Pause(); });
    L::isEscapePause = [] { return UIManager::IsEscapePause; };
    L::updateDrive = OnUi([](UIManager& u) { u.UpdateDrive(); });
    L::updateWiperNotificationPosition = OnUi([](UIManager& u) { u.updateWiperNotificationPosition(); });
    L::showRewardPenaltyNotification = OnUi([](UIManager& u, int r, const std::string& why) { u.ShowRewardPenaltyNotification(r, why); });
    L::showBlinkersNotification = OnUi([](UIManager& u) { u.ShowBlinkersNotification(); });
    L::blinkRearCamBtn = OnUi([](UIManager& u) { u.BlinkRearCamBtn(); });
    L::setTimerText = OnUi([](UIManager& u, const std::string& t) {
        if (u.timer) u.timer->SetText(t);
    });
    L::hideMap = OnUi([](UIManager& u) {
        if (u.map) u.map->SetActive(false);
    });
    L::disableNextButton = OnUi([](UIManager& u) {
        if (u.nextButton)
            if (auto* b = u.nextButton->GetComponent<km::Button>()) b->SetInteractable(false);
    });
    // Rain exchanges buttons: the two camera buttons go and the wiper button comes, and dry
    // weather reverses it. Each is tested on its own, since a scene may lack some of them.
    L::setWeatherButtons = OnUi([](UIManager& u, bool rainy) {
        if (u.camButton) u.camButton->gameObject()->SetActive(!rainy);
        if (u.camButton2) u.camButton2->gameObject()->SetActive(!rainy);
        if (u.wiperBtn) u.wiperBtn->gameObject()->SetActive(rainy);
        // The friends introduce themselves in the weather chapter's rain, once (the card sees to that).
        if (u.weatherCharIntro) u.weatherCharIntro->SetActive(rainy && VrelGameConstants::GameMode.get() == "Weather");
    });
    L::feedbackPanelShowing = [] {
        auto* u = UIManager::ui.get();
        // Asks for the state in the hierarchy, so a panel under a hidden parent does not count as
        // showing. Without an interface the answer is false.
        return u && u->feedBackPanel && u->feedBackPanel->activeInHierarchy();
    };
    L::setGameWon = OnUi([](UIManager& u, bool won) { u.bGameWon = won; });
    L::showBrakeButton = OnUi([](UIManager& u) {
        if (u.brakes) u.brakes->gameObject()->SetActive(true);
    });
    L::fadeIntroBackground = [] {
        if (auto* intro = InGameHUD::instance.get()) intro->FadeIntroBG();
    };

    // The empty result keeps "no usable wheel" apart from a centred wheel, whose angle is a real
    // value. A wheel that exists but is disabled or inactive also counts as none, so its last
    // angle is not passed on.
    L::steeringAngle = []() -> std::optional<float> {
        auto* wheel = LiveWheel();
        if (!wheel || !wheel->isActiveAndEnabled()) return std::nullopt;
        return wheel->GetAngle();
    };

    using S = StoreLinks;
    S::reviveCar = [] {
        if (auto* u = UIManager::ui.get()) u->ReviveByVideoReward();
    };
    // Writes the interface's flag directly; the call itself neither starts nor resets a countdown.
    S::setRevivePanelTimer = [](bool on) {
        if (auto* u = UIManager::ui.get()) u->isRevivePanelTimerOn = on;
    };
    // Goes to the pause screen's own instance, so it does nothing when there is none, even with a
    // live interface.
    S::resumePause = [] {
        if (auto* p = Pause::pause.get()) p->Resume();
    };
    S::reviveScreenUnlockTestDriveByAds = [] {
        if (auto* r = ReviveScreenUpdate::instance.get()) r->UnlockTestDriveByAds();
    };
    S::freeDriveBreakHeld = [] {
        auto* u = UIManager::ui.get();
        // An open revive panel holds the break in any mode. Without one, both other conditions
        // must be met: the mode is FreeDrive and the level preview is in its Preview state. In
        // FreeDrive outside that state, with the panel closed, the result is false.
        return (u && u->RevivePanelOpen()) ||
               (VrelGameConstants::GameMode.get() == "FreeDrive" &&
                VrelGameConstants::LevelPreviewInfo.state == VrelGameConstants::LevelPreviewState::Preview);
    };
}

// Empties each hook that Install sets, for the level and the store alike. An empty hook is how the
// other side can tell that no interface is there, so a hook added to Install has to be added here
// too.
void Clear() {
    using L = LevelLinks;
    // The braced list needs a single pointer type, so it holds only hooks of one signature, those
    // without arguments or result. The others are cleared by name below.
    for (auto* f : {&L::hideNotificationPanel, &L::hideNotificationBox, &L::hideOnScreenUI, &L::showGoodText,
                    &L::hideGoodText, &L::pause, &L::updateDrive, &L::updateWiperNotificationPosition,
                    &L::showBlinkersNotification, &L::blinkRearCamBtn, &L::hideMap, &L::disableNextButton,
                    &L::showBrakeButton, &L::fadeIntroBackground, &L::updateDamage})
        *f = nullptr;
    L::interfacePresent = nullptr;
    L::introPresent = nullptr;
    L::pressFrontDialog = nullptr;
    L::showNotificationPanel = nullptr;
    L::displayNotificationEvent = nullptr;
    L::updateInstructorCharacter = nullptr;
    L::updateSpeed = nullptr;
    L::updateStars = nullptr;
    L::updateRevivePopup = nullptr;
    L::updateRevivePanel = nullptr;
    L::accelerator = nullptr;
    L::brake = nullptr;
    L::isEscapePause = nullptr;
    L::showRewardPenaltyNotification = nullptr;
    L::setTimerText = nullptr;
    L::setWeatherButtons = nullptr;
    L::feedbackPanelShowing = nullptr;
    L::setGameWon = nullptr;
    L::steeringAngle = nullptr;
    StoreLinks::reviveCar = nullptr;
    StoreLinks::setRevivePanelTimer = nullptr;
    StoreLinks::resumePause = nullptr;
    StoreLinks::reviveScreenUnlockTestDriveByAds = nullptr;
    StoreLinks::freeDriveBreakHeld = nullptr;
}

// The camera rig's announcement reaches the interface's own show event.
[[maybe_unused]] const bool kForwardShowEvent = [] {
    // Connected once during static initialisation and independent of the install count: Clear does
    // not remove it, so it keeps forwarding between interfaces.
    VehicleLinks::hudElementsShow.Add([] { HUDManager::hudElementsShowEvent.Raise(); });
    return true;
}();

// The pointers serve as identities only and are not dereferenced through this set. Being a set, it
// counts an interface that registers twice once. The local static is built on first use.
std::set<const UIManager*>& Live() {
    static std::set<const UIManager*> live;
    return live;
}
}  // namespace

// Registers the interface before setting the hooks, so that another one ending later finds the set
// non-empty and leaves them in place.
void InstallLevelHooks(UIManager* ui) {
    Live().insert(ui);
    Install();
}

void UninstallLevelHooks(UIManager* ui) {
    // erase returns 0 for an interface that never registered or has already left, so a repeated
    // call clears nothing. When a new interface B starts before the old A ends, the set goes from
    // A and B to B alone and the hooks stay; they are cleared when B leaves.
    if (Live().erase(ui) && Live().empty()) Clear();
}

}  // namespace hud
