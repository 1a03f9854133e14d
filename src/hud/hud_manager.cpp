/*
 * Turns the driving interface on when the show event arrives, and runs the first-level how-to-play
 * card over it. A request that comes before the driver is ready is remembered in revealHeld_ and
 * tried again from Update. The clock is shared by the reveal, its delayed restart, the card and
 * Update, under one rule: while the card is on the screen the time scale is 0. The card also holds
 * back the start notice, so each way out of it has to release that hold.
 */
#include "hud/hud_manager.hpp"

#include <charconv>

#include "store/vrel_ad_helper.hpp"
#include "hud/hud_analytics.hpp"
#include "hud/hud_common.hpp"
#include "hud/in_game_hud.hpp"
#include "hud/standalone_level.hpp"
#include "hud/driving_objects.hpp"
#include "vehicle/driving_controls.hpp"
#include "hud/ui_manager.hpp"
#include "engine/app/app.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "vehicle/driver_walk.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(HUDManager) {
    t.Field("hudCanvas", &HUDManager::hudCanvas);
    t.Field("introScreen", &HUDManager::introScreen);
    t.Field("howToPlay", &HUDManager::howToPlay);
    t.Field("camReady", &HUDManager::camReady);
    t.Field("brakes", &HUDManager::brakes);
    t.Field("nightDriveNotification", &HUDManager::nightDriveNotification);
    t.Field("weatherNotification", &HUDManager::weatherNotification);
    t.Field("debugNextCarButton", &HUDManager::debugNextCarButton);
    t.Field("debugEnableToggle", &HUDManager::debugEnableToggle);
    t.Field("revivePopup", &HUDManager::revivePopup);
    // These two names differ only in the case of the first letter: maxSteerAngle is the input
    // UpdateCarSteerAngle reads, MaxSteerAngle a text GetMaxSteerAngle writes.
    t.Field("maxSteerAngle", &HUDManager::maxSteerAngle);
    t.Field("MaxSteerAngle", &HUDManager::MaxSteerAngle);
    t.Field("CurrentMaxSteerAngle", &HUDManager::CurrentMaxSteerAngle);
    t.Field("threeCounter", &HUDManager::threeCounter);
    t.Method("EnableHUDCanvas", &HUDManager::EnableHUDCanvas);
    t.Method("debuggerToggler", &HUDManager::debuggerToggler);
    t.Method("UpdateCarSteerAngle", &HUDManager::UpdateCarSteerAngle);
    t.Method("GetMaxSteerAngle", &HUDManager::GetMaxSteerAngle);
    t.Method("HowToPlayOk", &HUDManager::HowToPlayOk);
}

namespace {
constexpr const char* kIntroName = "HUD  Prefab In Game";

// The intro is still on its last pages: the camera's announcement waits for the next one.
bool IntroOnLastPages() {
    // A missing or childless intro counts as finished, so the reveal can go on without one.
    auto* intro = km::FindObject(kIntroName);
    if (!intro || intro->transform().childCount() == 0) return false;
    auto* first = intro->transform().GetChild(0);
    for (const char* page : {"Page 4", "Page 3"})
        if (auto* p = first->Find(page); p && p->gameObject()->activeInHierarchy()) return true;
    return false;
}
}  // namespace

void HUDManager::Awake() {
    token_ = hudElementsShowEvent.Add(this, [this] { EnableHUDCanvas(); });
}

// The event is static and outlives this component, while the handler captures this, so it has to
// be taken off here.
void HUDManager::OnDestroy() {
    hudElementsShowEvent.Remove(token_);
    token_ = 0;
}

void HUDManager::OnEnable() {
    introScreen = km::FindObject(kIntroName);
    if (debugNextCarButton) debugNextCarButton->SetActive(false);
    if (debugEnableToggle) debugEnableToggle->SetActive(false);
}

void HUDManager::OnDisable() {}

// A pause hides the canvas in whatever phase the level is; a lost focus does so only in the InGame
// phase.
void HUDManager::OnApplicationPause(bool paused) {
    if (paused && hudCanvas) hudCanvas->SetActive(false);
}

void HUDManager::OnApplicationFocus(bool focused) {
    // The pause menu brings the interface back through the show event when it resumes.
    if (!focused && hudCanvas && hud::Level().phase() == LevelPhase::InGame) hudCanvas->SetActive(false);
}

// A request made on the intro's last pages is dropped unless one is already held, so another show
// event must follow. Past both checks, the canvas comes on and the clock starts together.
void HUDManager::EnableHUDCanvas() {
    if (IntroOnLastPages()) return;
    // The controls show once the driver is in the seat and the car answers the accelerator.
    if (!DriverWalkIn::ReadyToDrive()) {
        // Update calls again once the driver is ready. The flag falls only when the reveal goes
        // through, so a retry stopped by the intro check is repeated on the next frame.
        revealHeld_ = true;
        return;
    }
    revealHeld_ = false;
    camReady = true;
    if (hudCanvas) hudCanvas->SetActive(true);
    auto* ui = UIManager::ui.get();
    if (ui && ui->onScreenUIPanel) ui->onScreenUIPanel->SetActive(true);
    // This tests HowToPlayUp, not HowToPlayOpen: a card still waiting for the background leaves
    // the clock running.
    km::Time::timeScale = HowToPlayUp() ? 0.f : 1.f;
    // Switching the wheel off and on again centres it.
    if (auto* wheel = hud::LiveWheel()) {
        wheel->SetEnabled(false);
        wheel->SetEnabled(true);
    }
    if (nightDriveNotification) nightDriveNotification->SetActive(true);
    if (weatherNotification) weatherNotification->SetActive(true);
    StartRoutine(TimeScaleAgain());
    // The flag is set before the card appears, so a second reveal during the wait can't start a
    // second ShowHowToPlay.
    if (VGC::GameMode.get() == "License" && hud::Level().thisLevelNumber() == 1 && !HowToPlayShown.get()) {
        HowToPlayShown = true;
        if (howToPlay) {
            // The start notice waits for the card.
            if (ui) ui->HoldFullNotice(true);
            StartRoutine(ShowHowToPlay());
        }
        hud::Analytics::Send("screen_seen", {{"screen_type", "first_time_tutorial_screen"}});
        if (brakes) brakes->anchoredPosition = {-190, 79.5f};
    }
    if (ui) ui->updatebrakeButton();
}

km::Routine HUDManager::TimeScaleAgain() {
    co_await km::WaitSeconds{2};
    // The card may have come during the two seconds. If it opened after 1.5, the scale stays 0
    // here and HowToPlayOk restarts it.
    if (!HowToPlayUp()) km::Time::timeScale = 1;
}

// The card comes once the intro's dark background has gone, so it is never shown dimmed.
km::Routine HUDManager::ShowHowToPlay() {
    // Pending covers the wait, so HowToPlayOpen is already true and Space doesn't reach the start
    // notice behind.
    howToPlayPending_ = true;
    while (true) {
        // The instance is fetched again on each pass because the intro can be destroyed between
        // frames; a missing one ends the wait.
        auto* intro = InGameHUD::instance.get();
        if (!intro || !intro->BackgroundShowing()) break;
        co_await km::NextFrame{};
    }
    howToPlayPending_ = false;
    // A level that ended meanwhile (won or lost before the card came) needs no lesson.
    if (!howToPlay || hud::Level().phase() != LevelPhase::InGame) {
        // HowToPlayOk won't run for a card that was not shown, so the hold on the start notice is
        // released here.
        if (auto* ui = UIManager::ui.get()) ui->HoldFullNotice(false);
        co_return;
    }
    howToPlay->SetActive(true);
    // A card over the road: the level holds still behind it.
    km::Time::timeScale = 0;
    VrelAdHelper::ToggleBanner(false, "Tutorial");
    if (auto* ok = howToPlay->transform().Find("Window/OK")) hud::Select(ok->gameObject());
}

bool HUDManager::HowToPlayOpen() const { return howToPlayPending_ || (howToPlay && howToPlay->activeInHierarchy()); }

bool HUDManager::HowToPlayUp() const { return howToPlay && howToPlay->activeInHierarchy(); }

void HUDManager::HowToPlayOk() {
    // An OK that arrives while the card is still pending does nothing, so it can't restart the
    // clock or free the start notice early.
    if (!HowToPlayUp()) return;
    howToPlay->SetActive(false);
    km::Time::timeScale = 1;
    if (auto* ui = UIManager::ui.get()) ui->HoldFullNotice(false);
}

void HUDManager::Update() {
    if (revealHeld_ && DriverWalkIn::ReadyToDrive()) EnableHUDCanvas();
    // Space closes the interface's dialog in front as Enter and the controller's A do.
    if (hud::KeyDown("Space")) PressFrontDialog();
    // The banner is switched off again on frames 3, 6, 9 and so on while the card is up, in case
    // something else has turned it on since.
    ++threeCounter;
    if (threeCounter % 3 == 0 && howToPlay && howToPlay->activeInHierarchy())
        VrelAdHelper::ToggleBanner(false, "Tutorial");
    // Whatever else restarts the clock (the camera's second announcement), the card holds the level.
    if (HowToPlayUp() && km::Time::timeScale > 0) km::Time::timeScale = 0;
    // A level that ends under the card closes it as the OK button would, which restarts the clock
    // and releases the start notice.
    if (HowToPlayUp() && hud::Level().phase() != LevelPhase::InGame)
        HowToPlayOk();
}

// The tests run from front to back and the first match wins, so one key press answers one dialog.
void HUDManager::PressFrontDialog() {
    km::Object* ok = nullptr;
    auto* ui = UIManager::ui.get();
    if (auto* intro = InGameHUD::instance.get(); intro && intro->ShownPageButton()) {
        ok = intro->ShownPageButton();
    } else if (HowToPlayOpen()) {
        if (auto* t = howToPlay->transform().Find("Window/OK")) ok = t->gameObject();
    } else if (ui && ui->notificationPanelFull && ui->notificationPanelFull->activeInHierarchy()) {
        if (auto* t = ui->notificationPanelFull->transform().Find("Window/OK")) ok = t->gameObject();
    }
    if (!ok) return;
    if (auto* b = ok->GetComponent<km::Button>()) b->Press();
}

// ---- developer panel (acts only in a developer run) -------------------------------------------

void HUDManager::debuggerToggler() {
    if (!km::App::options().developer) return;
    const int v = debugToggle.get() == 1 ? 0 : 1;
    debugToggle = v;
    // The tick is moved without notifying, so the toggle's own change handlers don't run and can't
    // flip the value back.
    if (debugEnableToggle)
        if (auto* t = debugEnableToggle->GetComponent<km::Toggle>()) t->SetIsOnWithoutNotify(v == 1);
    km::Log::enabled = v == 1;
}

void HUDManager::UpdateCarSteerAngle() {
    if (!km::App::options().developer || !hud::Car().Present() || !maxSteerAngle) return;
    const std::string& text = maxSteerAngle->text;
    float m = 0;
    // The whole text has to parse: "1.5" is taken, while "1.5x", " 1.5" and an empty field leave
    // the multiplier as it was. The decimal sign is a point whatever the locale.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), m);
    if (ec != std::errc() || end != text.data() + text.size()) return;   // not a number: nothing changes
    VGC::maxSteerMultiplier = m;
    hud::Car().ApplySteerMultiplier(m);
}

// Shows the stored multiplier beside the angle the car reports now, so the effect of
// UpdateCarSteerAngle can be read back.
void HUDManager::GetMaxSteerAngle() {
    if (!km::App::options().developer || !hud::Car().Present()) return;
    if (MaxSteerAngle) MaxSteerAngle->SetText(hud::NumberText(VGC::maxSteerMultiplier.get()));
    if (CurrentMaxSteerAngle) CurrentMaxSteerAngle->SetText(hud::NumberText(hud::Car().maxSteerAngle()));
}
