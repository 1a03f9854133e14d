/*
 * Runs the timed advert break of free drive: it counts down, warns the player, pays coins and then
 * asks for an interstitial. Update owns the clock and the payout, while FixedUpdate shows the
 * countdown panel and reaches the touch controls and the brakes through StoreLinks. When the time
 * is up, the timer is switched off and BreakRoutine takes over; if no advert is shown, it calls
 * StartTimer for another round.
 */
#include "store/free_drive_ad_break.hpp"

#include <cmath>
#include <cstdlib>

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "services/remote_config_helper.hpp"
#include "state/game_session.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/reward_router.hpp"
#include "store/reward_system.hpp"
#include "store/store_analytics.hpp"
#include "store/store_links.hpp"
#include "interface/layout_kit.hpp"
#include "store/vrel_ad_helper.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(FreeDriveGameplayIntervalManager) {
    t.Field("IsTimerActive", &FreeDriveGameplayIntervalManager::IsTimerActive);
    t.Field("countDownTimer", &FreeDriveGameplayIntervalManager::countDownTimer);
    t.Method("StartTimer", &FreeDriveGameplayIntervalManager::StartTimer);
    t.Method("StartInterstitial", &FreeDriveGameplayIntervalManager::StartInterstitial);
}

namespace {
bool InFreeDrive() { return VGC::GameMode.get() == "FreeDrive"; }
bool InPreview() { return VGC::LevelPreviewInfo.state == VGC::LevelPreviewState::Preview; }
bool ReviveDialogShown() { return StoreLinks::FreeDriveBreakHeld(); }

// A remote value only when the service has one; the stored setting stays otherwise.
void CopyRemote() {
    auto* rc = RemoteConfigHelper::instance.get();
    if (!rc) return;
    std::string t = rc->FetchStringValue("open_world_interstitial_time");
    std::string r = rc->FetchStringValue("open_world_interstitial_reward");
    char* end = nullptr;
    if (!t.empty()) {
        float v = std::strtof(t.c_str(), &end);
        // The whole text must be a number: "90" is taken, "90s" stops at the s and is refused.
        // strtof also accepts "inf" and "nan", which the finite test keeps out.
        if (end && *end == '\0' && std::isfinite(v) && v >= 0) FreeDriveGameplayIntervalManager::OpenWorldInterstitialTimer = v;
    }
    if (!r.empty()) {
        long v = std::strtol(r.c_str(), &end, 10);
        // strtol returns its largest value on overflow, which the upper limit refuses as well, so
        // the cast to int cannot lose anything.
        if (end && *end == '\0' && v >= 0 && v <= 1'000'000) FreeDriveGameplayIntervalManager::OpenWorldInterstitialRewardAmount = int(v);
    }
}
}  // namespace

void FreeDriveGameplayIntervalManager::Awake() {
    instance = this;
    // Comes before the countdown is filled, so a new interval already counts for the first round.
    CopyRemote();
    countDownTimer = OpenWorldInterstitialTimer.get();
    Build();
}

void FreeDriveGameplayIntervalManager::Build() {
    using namespace layout;
    km::Object* root = Canvas("AdBreakCanvas", 150, gameObject());
    km::Object* cd = Panel(root, "CountDownTimer", At({0.5f, 0.6f}, {420, 200}), Hex(0x000000, 0.6f));
    Label(cd, "Caption", At({0.5f, 0.8f}, {400, 40}), "AdBreak.Title", 26, Hex(0xE5E7EB));
    timerText = Label(cd, "Seconds", At({0.5f, 0.4f}, {400, 110}), "", 90, km::Color::White(), true);
    // Both panels start hidden: FixedUpdate brings up this one, and the end of the countdown the
    // reward.
    cd->SetActive(false);
    CountDownTimerObject = cd;
    km::Object* rp = Panel(root, "RewardPanel", At({0.5f, 0.6f}, {520, 160}), Hex(0x065F46, 0.95f));
    RewardText = Label(rp, "RewardText", Fill(), "", 40, Hex(0xFDE68A), true);
    rp->SetActive(false);
    RewardPanel = rp;
}

void FreeDriveGameplayIntervalManager::Start() {
    if (auto* t = RewardText.get())
        t->SetText(km::Localization::GetFormat("AdBreak.Reward", {OpenWorldInterstitialRewardAmount.get()}));
    if (!InFreeDrive()) return;
    if (!VGC::IsInternetAvailable()) {
        VGC::ShowNoInternetPopup();
        // Tells Update that the dialog for this offline spell is already up, so it does not open a
        // second one.
        offlineShown_ = true;
    } else if (!VrelAdHelper::IsInterstitialReady()) {
        VGC::isInterstitialLoaded = false;
        VGC::isInterstitialRequested = true;
        VrelAdHelper::Instance().CheckForAllowedInterstitial();
    }
}

void FreeDriveGameplayIntervalManager::OnDestroy() {
    // Only the registered instance clears the shared state, so an older one that is destroyed late
    // cannot undo that of its successor.
    if (instance.get() == this) {
        instance.reset();
        GameSession::Current().freeDriveInterstitialMarked = false;
    }
    if (auto* clock = RewardSystem::instance.get()) clock->StopUpdateTimer();
}

void FreeDriveGameplayIntervalManager::StartTimer() {
    if (!VGC::NoAdsRight.get()) IsTimerActive = true;
}

// Shared by Update and FixedUpdate, so the clock and its panel stop under the same conditions.
bool FreeDriveGameplayIntervalManager::Counting() const {
    return !VGC::NoAdsRight.get() && IsTimerActive && InFreeDrive() && !InPreview();
}

void FreeDriveGameplayIntervalManager::Update() {
    if (InFreeDrive() && !VGC::IsInternetAvailable()) {
        // Once per offline spell, not every frame: the dialog stays until the player closes it.
        if (!offlineShown_) VGC::ShowNoInternetPopup();
        offlineShown_ = true;
        return;
    }
    offlineShown_ = false;
    // The remaining time is kept while the break is held and goes on from there afterwards.
    if (ReviveDialogShown() || !Counting()) return;
    countDownTimer -= km::Time::deltaTime();
    // Rounded up for display: 2.4 s left shows 3 and 0.4 s shows 1.
    if (auto* t = timerText.get()) t->SetText(std::to_string(int(std::trunc(countDownTimer)) + 1));
    if (countDownTimer <= 0) {
        // Refilled before the timer stops, so the next StartTimer begins a full interval.
        countDownTimer = OpenWorldInterstitialTimer.get();
        IsTimerActive = false;
        if (auto* o = CountDownTimerObject.get()) o->SetActive(false);
        GameSession::Current().freeDriveInterstitialMarked = true;
        // Paid when the countdown ends, about four seconds before BreakRoutine asks for the
        // advert, so the payment does not depend on one being shown.
        ScoreManager::UpdateCoinBalance(OpenWorldInterstitialRewardAmount.get());
        if (auto* p = RewardPanel.get()) p->SetActive(true);
        StartInterstitial();
    }
}

void FreeDriveGameplayIntervalManager::FixedUpdate() {
    if (!Counting()) return;
    // The panel stays hidden down to 3.0 s and appears below that: 2.9 truncates to 2, and the
    // text then reads 3. Touch is given back in this branch, which also undoes the lock of the
    // previous round.
    if (int(std::trunc(countDownTimer)) > 2) {
        if (auto* o = CountDownTimerObject.get()) o->SetActive(false);
        StoreLinks::Tell(StoreLinks::hud, &RewardedInterface::SetHudTouch, true);
        return;
    }
    if (auto* o = CountDownTimerObject.get()) o->SetActive(true);
    StoreLinks::Tell(StoreLinks::hud, &RewardedInterface::AutoBrakeOnFreeDrive);
    StoreLinks::Tell(StoreLinks::hud, &RewardedInterface::SetHudTouch, false);
    // Raised during the last seconds already, before the countdown reaches zero.
    GameSession::Current().freeDriveInterstitialMarked = true;
}

void FreeDriveGameplayIntervalManager::StartInterstitial() { StartRoutine(BreakRoutine()); }

km::Routine FreeDriveGameplayIntervalManager::BreakRoutine() {
    // The car is started after three seconds, and the reward panel stays for one second more.
    co_await km::WaitSeconds{3.f};
    StoreLinks::Tell(StoreLinks::level, &RewardedLevel::StartCar);
    co_await km::WaitSeconds{1.f};
    if (auto* p = RewardPanel.get()) p->SetActive(false);
    // Counted as a break with an advert only when one is really shown: otherwise no close comes.
    if (VrelAdHelper::Instance().CheckForAllowedInterstitial()) {
        ++InterstitialAdsCount;
        StoreAnalytics::LogEvent("display_ads_break_popup",
                                 {{"content_name", StoreAnalytics::ChapterWord()},
                                  {"level", VGC::lastPlayedLevel.get()},
                                  {"count_ads", std::to_string(InterstitialAdsCount)},
                                  {"count_coins", std::to_string(OpenWorldInterstitialRewardAmount.get())},
                                  {"action", "shown"}});
        co_return;
    }
    // Nothing was shown (none ready, the pacing, a right or the ad pause): count again now.
    GameSession::Current().freeDriveInterstitialMarked = false;
    // The timer was refilled when it ran out, so this starts a full interval; if the player now
    // holds NoAdsRight, it stays off.
    StartTimer();
}
