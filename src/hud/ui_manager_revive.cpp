// The revive pop-up of the interface controller: opening it when the last life goes, reviving
// by a rewarded video or by coins through the wallet, declining, and the seven-second time-out
// that runs from the opening until the pop-up closes in any way.
#include "store/vrel_ad_helper.hpp"
#include "hud/hud_common.hpp"
#include "hud/standalone_level.hpp"
#include "hud/driving_objects.hpp"
#include "vehicle/driving_controls.hpp"
#include "hud/level_end_events.hpp"
#include "hud/revive_events.hpp"
#include "hud/ui_manager.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/selectable.hpp"
#include "sound/interface_sounds.hpp"
#include "state/game_session.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

namespace {
bool InPreview() { return VGC::LevelPreviewInfo.state == VGC::LevelPreviewState::Preview; }
}  // namespace

int UIManager::NextRevivePrice() { return hud::RevivePrice(); }

bool UIManager::RevivePanelOpen() const { return revivePanel && revivePanel->activeSelf(); }

void UIManager::UpdateRevivePanel(bool isAdAvailable) {
    if (skippedRevive) return;
    if (isAdAvailable) ShowRevivePanel(true);
    else NoThanksOnRevive(false);
}

void UIManager::UpdateRevivePopup(std::string text) {
    if (reviveText) reviveText->SetText(hud::TextOrKey(text));
}

void UIManager::UpdateReviveTimer(float amt) {
    if (reviveTimer) reviveTimer->fillAmount = std::clamp(amt, 0.f, 1.f);
}

void UIManager::ShowRevivePanel(bool show) {
    if (!revivePanel) return;
    if (!show) {
        NoThanksOnRevive(false);
        return;
    }
    if (!revivePanel->activeSelf()) {
        reviveevents::Shown("shown", false);
        reviveevents::Offer("shown", true);
    }
    if (auto* wheel = hud::LiveWheel()) wheel->ReleaseTheWheel();
    km::Time::timeScale = 0;
    // One dialog at a time: the start notice has had its time once the revive is asked for.
    if (FullNoticeOpen()) OKOnFullNotification();
    ShowPanel(onScreenUIPanel.get(), false);
    revivePanel->SetActive(true);
    ToggleVehicleLight(false);
    if (spotLightNightMode) spotLightNightMode->SetActive(true);
    isRevivePanelTimerOn = true;
    hud::Car().SetEngineSounds(false);
    RefreshReviveCoinButton();
    // The time-out counts from this opening; a second opening in the level starts afresh.
    EndReviveTimeout();
    UpdateReviveTimer(1);
    reviveTimeout_ = StartRoutine(CloseRevivePanel());
    // Keys and the controller reach the pop-up at once.
    if (reviveVideoButton) hud::Select(reviveVideoButton->gameObject());
}

void UIManager::RefreshReviveCoinButton() {
    // Coins can pay only while the balance covers this revive's price.
    const int price = NextRevivePrice();
    const bool affordable = ScoreManager::GetCoinBalance() >= price;
    if (reviveCoinsButton) reviveCoinsButton->SetInteractable(affordable);
    if (reviveCoinsPriceText) reviveCoinsPriceText->SetText(std::to_string(price));
}

km::Routine UIManager::CloseRevivePanel() {
    reviveClock_.Start(km::Time::realtimeSinceStartup());
    while (!reviveClock_.Over()) {
        co_await km::NextFrame{};
        if (!RevivePanelOpen()) co_return;   // closed some other way: the time-out is over
        const auto tick = reviveClock_.Advance(km::Time::realtimeSinceStartup());
        UpdateReviveTimer(reviveClock_.FractionLeft());
        if (tick != revivecountdown::Tick::None)
            InterfaceSounds::Play(tick == revivecountdown::Tick::LastSeconds ? InterfaceSounds::kTickLast
                                                                              : InterfaceSounds::kTick);
    }
    if (!isRevivePanelTimerOn) co_return;
    reviveevents::Shown("time_over", true);
    NoThanksOnRevive(false);
}

void UIManager::EndReviveTimeout() {
    if (reviveTimeout_) StopRoutine(reviveTimeout_);
    reviveTimeout_ = {};
}

void UIManager::WatchAd() {
    VrelAdHelper::ClearRewardedVideoSubscribers();
    GameSession::Current().WatchFor(WatchVideoFor::ReviveVideo);
    VrelAdHelper::ShowRewardedVideo("revive_video");   // the facade holds the time-out while it plays
    UpdateDamage();
    // The level stays in its revive state while the video plays: a crash under the pop-up must
    // not end a level whose revive is being paid for. The reward puts it back in play.
    VGC::NoOFAdsWatched = VGC::NoOFAdsWatched.get() + 1;
    ++VGC::reviveVideosWatchedInLevel;
    reviveevents::Shown("watch_a_video", true);
    // One "action" per event: the tap itself (an event with the name twice is ambiguous to every reader).
    reviveevents::Offer("testdrive_video_tap", false);
}

void UIManager::ReviveUsingCoins() {
    const int price = NextRevivePrice();
    const int balance = ScoreManager::GetCoinBalance();
    if (balance < price) {
        // The button is off while the balance is short; a stray press changes nothing.
        km::Log::Info("interface: revive costs " + std::to_string(price) + " coins, the balance is " +
                      std::to_string(balance));
        RefreshReviveCoinButton();
        return;
    }
    if (rewardPenaltyObj) rewardPenaltyObj->SetActive(false);
    reviveevents::CoinsSpent(price);
    // The level charges the price through the wallet, counts the revive, gives the lives back
    // and, in a time trial, the time limit again.
    if (!hud::Level().ReviveByCoins()) {
        RefreshReviveCoinButton();
        return;
    }
    EndReviveTimeout();
    ShowPanel(onScreenUIPanel.get(), true);
    hud::Car().SetEngineSounds(true);
    revivePanel->SetActive(false);
    ToggleVehicleLight(true);
    VrelAdHelper::GA_ReviveUsed = true;
    hud::Level().StopCarForRevive();
    UpdateDamage();
    hud::Level().SetPhase(LevelPhase::InGame);
    km::Time::timeScale = 1;
    UpdateCoins();
    VGC::gameOverByPedestrian = false;
}

void UIManager::ReviveByVideoReward() {
    EndReviveTimeout();
    hud::Level().StopCarForRevive();
    hud::Level().ReviveByVideo();
    ShowPanel(onScreenUIPanel.get(), true);
    if (revivePanel) revivePanel->SetActive(false);
    ToggleVehicleLight(true);
    UpdateDamage();
    VGC::gameOverByPedestrian = false;
    hud::Car().SetEngineSounds(true);
    hud::Level().SetPhase(LevelPhase::InGame);
    km::Time::timeScale = 1;
}

void UIManager::NoThanksOnRevive(bool fromEditor) {
    EndReviveTimeout();
    if (revivePanel) {
        km::Time::timeScale = 1;
        ShowPanel(onScreenUIPanel.get(), true);
        hud::Car().SetEngineSounds(true);
    }
    if (fromEditor) {
        reviveevents::Shown("skip", true, true);
        reviveevents::Offer("skip_tap", true);
    }
    VGC::levelEndTime = DateTime::Now();
    hud::LevelEndEvents::Send("lose_by_health", InPreview());
    VGC::IsLevelWon = false;
    skippedRevive = true;
    hud::Level().EndAsLost();
    km::SceneManager::LoadScene("GameOver");
}

void UIManager::ToggleVehicleLight(bool on) {
    if (CarLight) CarLight->SetActive(on);
}

void UIManager::checkForCarCameraLight() {
    if (spotLightNightMode) spotLightNightMode->SetActive(VGC::GameMode.get() == "Night");
}

void UIManager::disableCarCameraLight() {
    if (spotLightNightMode) spotLightNightMode->SetActive(false);
}
