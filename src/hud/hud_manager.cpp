#include "hud/hud_manager.hpp"

#include <charconv>

#include "hud/ads_bridge.hpp"
#include "hud/hud_analytics.hpp"
#include "hud/level_bridge.hpp"
#include "hud/ui_manager.hpp"
#include "platform/app/app.hpp"
#include "platform/core/log.hpp"
#include "platform/core/object.hpp"
#include "platform/core/registry.hpp"
#include "vehicle/driver_walk.hpp"
#include "platform/core/time.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/selectable.hpp"
#include "state/vrel_game_constants.hpp"

using hud::LevelBridge;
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

void HUDManager::OnApplicationPause(bool paused) {
    if (paused && hudCanvas) hudCanvas->SetActive(false);
}

void HUDManager::OnApplicationFocus(bool focused) {
    // The pause menu brings the interface back through the show event when it resumes.
    if (!focused && hudCanvas && LevelBridge::phase() == hud::LevelPhase::InGame) hudCanvas->SetActive(false);
}

void HUDManager::EnableHUDCanvas() {
    if (IntroOnLastPages()) return;
    // The controls show once the driver is in the seat and the car answers the accelerator.
    if (!DriverWalkIn::ReadyToDrive()) {
        revealHeld_ = true;
        return;
    }
    revealHeld_ = false;
    camReady = true;
    if (hudCanvas) hudCanvas->SetActive(true);
    auto* ui = UIManager::ui.get();
    if (ui && ui->onScreenUIPanel) ui->onScreenUIPanel->SetActive(true);
    km::Time::timeScale = 1;
    LevelBridge::ResetSteeringWheel();
    if (nightDriveNotification) nightDriveNotification->SetActive(true);
    if (weatherNotification) weatherNotification->SetActive(true);
    StartRoutine(TimeScaleAgain());
    if (VGC::GameMode.get() == "License" && LevelBridge::thisLevelNumber() == 1 && !HowToPlayShown.get()) {
        HowToPlayShown = true;
        if (howToPlay) howToPlay->SetActive(true);
        hud::Analytics::Send("screen_seen", {{"screen_type", "first_time_tutorial_screen"}});
        if (brakes) brakes->anchoredPosition = {-190, 79.5f};
    }
    if (ui) ui->updatebrakeButton();
}

km::Routine HUDManager::TimeScaleAgain() {
    co_await km::WaitSeconds{2};
    km::Time::timeScale = 1;
}

void HUDManager::HowToPlayOk() {
    if (howToPlay) howToPlay->SetActive(false);
}

void HUDManager::Update() {
    if (revealHeld_ && DriverWalkIn::ReadyToDrive()) EnableHUDCanvas();
    ++threeCounter;
    if (threeCounter % 3 == 0 && howToPlay && howToPlay->activeInHierarchy())
        hud::AdsBridge::ToggleBanner(false, "Tutorial");
}

// ---- developer panel (acts only in a developer run) -------------------------------------------

void HUDManager::debuggerToggler() {
    if (!km::App::options().developer) return;
    const int v = debugToggle.get() == 1 ? 0 : 1;
    debugToggle = v;
    if (debugEnableToggle)
        if (auto* t = debugEnableToggle->GetComponent<km::Toggle>()) t->SetIsOnWithoutNotify(v == 1);
    km::Log::enabled = v == 1;
}

void HUDManager::UpdateCarSteerAngle() {
    if (!km::App::options().developer || !LevelBridge::CarPresent() || !maxSteerAngle) return;
    const std::string& text = maxSteerAngle->text;
    float m = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), m);
    if (ec != std::errc() || end != text.data() + text.size()) return;   // not a number: nothing changes
    VGC::maxSteerMultiplier = m;
    LevelBridge::ApplySteerMultiplier(m);
}

void HUDManager::GetMaxSteerAngle() {
    if (!km::App::options().developer || !LevelBridge::CarPresent()) return;
    if (MaxSteerAngle) MaxSteerAngle->SetText(hud::NumberText(VGC::maxSteerMultiplier.get()));
    if (CurrentMaxSteerAngle) CurrentMaxSteerAngle->SetText(hud::NumberText(LevelBridge::maxSteerAngle()));
}
