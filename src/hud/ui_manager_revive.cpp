// The revive pop-up of the interface controller: opening it when the last life goes, reviving
// by a rewarded video or by coins through the wallet, declining, and the seven-second time-out
// that runs from the opening until the pop-up closes in any way.
#include "store/vrel_ad_helper.hpp"
#include "hud/hud_analytics.hpp"
#include "hud/hud_common.hpp"
#include "hud/standalone_level.hpp"
#include "hud/driving_objects.hpp"
#include "vehicle/driving_controls.hpp"
#include "hud/level_end_events.hpp"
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

hud::EventPairs OfferPairs(const std::string& action, bool withEnd) {
    hud::EventPairs p{{"content_name", hud::Analytics::CurrentChapterWord()},
                      {"level", hud::LevelEndEvents::LevelText()},
                      {"action", action},
                      {"item_category", hud::CurrentCarPair("type")},
                      {"item_name", hud::CurrentCarPair("name")},
                      {"item_no", hud::CurrentCarPair("number")}};
    if (withEnd) p.emplace_back("end_reason", "lose_by_health");
    return p;
}

void ShownEvent(const std::string& action, bool withVideos, bool skip = false) {
    hud::EventPairs p{{"content_name", hud::Analytics::CurrentChapterWord()},
                      {"level", hud::LevelEndEvents::LevelText()},
                      {"action", action}};
    if (skip) p.emplace_back("end_reason", "lose_by_health");
    if (withVideos) p.emplace_back("video_count", std::to_string(VGC::NoOFAdsWatched.get()));
    hud::Analytics::Send("revive_popup_shown", std::move(p));
}

const char* DisplayEvent() { return InPreview() ? "display_revive_popup_preview" : "display_revive_popup"; }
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
        ShownEvent("shown", false);
        hud::Analytics::Send(DisplayEvent(), OfferPairs("shown", true));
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
    reviveCounted_ = 0;
    double last = km::Time::realtimeSinceStartup();
    while (reviveCounted_ < kReviveTimeout) {
        co_await km::NextFrame{};
        if (!RevivePanelOpen()) co_return;   // closed some other way: the time-out is over
        // A real step of 2 s or more is a return from an advert or from the background: not counted.
        const double now = km::Time::realtimeSinceStartup();
        const double step = now - last;
        last = now;
        const int before = static_cast<int>(kReviveTimeout - reviveCounted_);
        if (step < 2.0) reviveCounted_ += static_cast<float>(step);
        UpdateReviveTimer(1.f - reviveCounted_ / kReviveTimeout);
        // Each whole second that goes by ticks; the last three tick higher.
        const int left = static_cast<int>(kReviveTimeout - reviveCounted_);
        if (left < before && left >= 0)
            InterfaceSounds::Play(left < 3 ? InterfaceSounds::kTickLast : InterfaceSounds::kTick);
    }
    if (!isRevivePanelTimerOn) co_return;
    ShownEvent("time_over", true);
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
    ShownEvent("watch_a_video", true);
    // One "action" per event: the tap itself (an event with the name twice is ambiguous to every reader).
    hud::Analytics::Send(DisplayEvent(), OfferPairs("testdrive_video_tap", false));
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
    hud::Analytics::Send("spend_virtual_currency", {{"chapter_name", hud::Analytics::CurrentChapterWord()},
                                                    {"current_level_played", hud::LevelEndEvents::LevelText()},
                                                    {"item_name", "revive"},
                                                    {"virtual_currency_name", "coins"},
                                                    {"coins", std::to_string(price)},
                                                    {"coin_source", ScoreManager::IsCoinsBought(price)}});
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
        ShownEvent("skip", true, true);
        hud::Analytics::Send(DisplayEvent(), OfferPairs("skip_tap", true));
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
