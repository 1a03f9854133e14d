#include "store/reward_router.hpp"

#include <array>
#include <memory>
#include <vector>

#include "engine/core/log.hpp"
#include "state/date_master.hpp"
#include "state/game_session.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/free_drive_ad_break.hpp"
#include "store/store_analytics.hpp"
#include "store/store_links.hpp"
#include "store/store_rewards.hpp"

using VGC = VrelGameConstants;

namespace {

using Way = VrelAdHelper::RequestWay;

// What serving each reason does, in the order they are served (the revive video is paid through
// the revive answer instead, below).
using Why = WatchVideoFor;
using Reasons = GameSession::Reasons;
struct Row {
    Why why;
    void (*serve)();
};
const std::array<Row, 12> kRows{{
    {Why::TestDriveUnlockFromGameOver, [] { StoreLinks::Tell(StoreLinks::levelEnd, &RewardedLevelEnd::UnlockTestDriveByAds); }},
    {Why::TestDriveFromReviveScreen, [] { StoreLinks::Tell(StoreLinks::hud, &RewardedInterface::ReviveScreenUnlockTestDriveByAds); }},
    {Why::TestDriveUnlock, [] { StoreLinks::Tell(StoreLinks::garage, &RewardedGarage::TestDriveCarbyAds); }},
    {Why::CarUnlock, [] { StoreLinks::Tell(StoreLinks::garage, &RewardedGarage::UnlockCarbyAds); }},
    {Why::RewardFromStore, [] { StoreRewards::GiveStoreCoins(); }},
    {Why::DoubleCoinGameOver, [] { StoreLinks::Tell(StoreLinks::upsell, &UpsellReward::GiveReward); }},
    {Why::DoubleCoinInterimScreen, [] { StoreLinks::Tell(StoreLinks::upsell, &UpsellReward::GiveReward); }},
    {Why::RewardScreen, [] { StoreRewards::ResetFreeGiftTimer(); }},
    {Why::TempAdsDisableInterim, [] { StoreLinks::Tell(StoreLinks::interim, &RewardedInterim::RewardTempDisableAds); }},
    {Why::TempAdsDisableEndscreen, [] { StoreLinks::Tell(StoreLinks::levelEnd, &RewardedLevelEnd::RewardTempDisableAds); }},
    {Why::RewardDoubleCoin, [] { StoreRewards::GiveFreeGiftDoubleCoins(); }},
    {Why::CarCustomisation, [] {}},
}};

GameSession& Session() { return GameSession::Current(); }

// The routed reasons marked now (the revive video is not one of them).
Reasons SetRows() { return Session().Watching() & ~GameSession::Only(Why::ReviveVideo); }
void ClearRows(Reasons reasons) { Session().StopWatchingFor(reasons); }

struct Request {
    Way way = Way::Flag;
    std::string placement;
    std::function<void(bool)> callback;
    std::shared_ptr<km::Liveness> owner;   // the callback's screen, when one was given
    Reasons rows;                          // the reasons marked when the request was made
    Reasons clearedAtClose;                // reasons this request's unrewarded close cleared
    uint64_t show = 0;                     // 0 until its video was asked for
    bool closed = false;
};

std::optional<Request> gPending;
uint64_t gNextShow = 0;

// Drops the pending request and the flags it set: a request that showed nothing, or that a new
// one replaces, must not leave a flag for a later video to pay.
void Drop() {
    if (gPending) ClearRows(gPending->rows & SetRows());
    gPending.reset();
}

void RaiseFailure(Way way, km::Event<>& event) {
    if (way == Way::Event) event.Raise();
}

// The shared tail of every way: offline and no-video answers, then the showing.
void Show(Request r, bool storeCooldownApplies) {
    // The flags set now are the new request's own (a screen sets its flag just before it asks,
    // and a closed request already gave its flags up), so a flag-way request keeps them.
    if (r.way == Way::Flag) gPending.reset();
    else Drop();
    if (!VGC::IsInternetAvailable()) {
        VGC::ShowNoInternetPopup();
        if (r.way == Way::Flag && r.placement == "revive_video")
            StoreAnalytics::LogEvent("display_nointernet", {{"content_name", StoreAnalytics::ChapterWord()},
                                                            {"level", StoreAnalytics::LevelText()},
                                                            {"palcement", "revive_video"},
                                                            {"popup", "no_internet"}});
        ClearRows(r.rows);
        RaiseFailure(r.way, VrelAdHelper::OnRewardedVideo_NoInternet);
        return;
    }
    if (storeCooldownApplies && Session().WatchingFor(Why::RewardFromStore) && !VrelAdHelper::IsStoreVideoTimeElpased()) {
        VGC::ShowNoVideoPopup();
        if (r.placement == "revive_video")
            StoreAnalytics::LogEvent("display_noads", {{"content_name", StoreAnalytics::ChapterWord()},
                                                       {"level", StoreAnalytics::LevelText()},
                                                       {"palcement", "revive_video"},
                                                       {"popup", "no_ads"}});
        ClearRows(r.rows);
        return;
    }
    if (!VrelAdHelper::IsRewardedVideoAvailable()) {
        VGC::ShowNoVideoPopup();
        ClearRows(r.rows);
        RaiseFailure(r.way, VrelAdHelper::OnRewardedVideo_NoAds);
        return;
    }
    if (r.way == Way::Flag) StoreLinks::Tell(StoreLinks::hud, &RewardedInterface::SetRevivePanelTimer, false);
    StoreLinks::Tell(StoreLinks::interstitialHold, &InterstitialHold::MarkRewardedVideoButtonTapped);
    r.show = ++gNextShow;
    std::string placement = r.placement;
    uint64_t show = r.show;
    gPending = std::move(r);
    VrelAdHelper::Provider().ShowRewardedVideo(show, placement);
}

void Revive() {
    if (!StoreLinks::hud && !StoreLinks::level) return;   // no level running
    StoreLinks::Tell(StoreLinks::hud, &RewardedInterface::ResumePause);
    StoreLinks::ReviveCar();
    VGC::gameOverByPedestrian = false;
    VrelAdHelper::GA_ReviveUsed = true;
}

void CountRewardedVideo() {
    int c = VGC::RewardedVideoCount.get() + 1;
    VGC::RewardedVideoCount = c;
    if ((c <= 10 && c % 5 == 0) || (c > 10 && c <= 100 && c % 10 == 0))
        StoreAnalytics::LogEvent("rv_" + std::to_string(c), {{"action", "video"}});
}

}  // namespace

namespace {
// The callback and event ways; both send "tap_video_button".
void AskOnScreen(Way way, std::function<void(bool)> cb, const std::string& placement, const km::Tracked* owner) {
    Request r;
    r.way = way;
    r.placement = placement;
    r.callback = std::move(cb);
    if (owner) r.owner = owner->liveness();
    // The garage sets its flag beside its subscription: the flags set now are this request's.
    if (way == Way::Event) r.rows = SetRows();
    StoreAnalytics::LogEvent("tap_video_button", {{"button_name", placement}});
    Show(std::move(r), false);
}
}  // namespace

void RewardRouter::AskByCallback(std::function<void(bool)> cb, const std::string& placement, const km::Tracked* owner) {
    AskOnScreen(Way::Callback, std::move(cb), placement, owner);
}

void RewardRouter::AskByEvent(const std::string& placement) { AskOnScreen(Way::Event, {}, placement, nullptr); }

void RewardRouter::AskByFlag(const std::string& placement) {
    Request r;
    r.way = Way::Flag;
    r.placement = placement;
    r.rows = SetRows();
    Show(std::move(r), true);
}

bool RewardRouter::OnRewarded(uint64_t show) {
    if (!gPending || show == 0 || gPending->show != show) {
        km::Log::Info("A reward for a video no request is waiting for; nothing is paid");
        return false;
    }
    Request r = std::move(*gPending);
    gPending.reset();
    // A close that came first cleared the request's flags; they are its receiver, so they come back.
    Session().WatchFor(r.clearedAtClose);

    StoreAnalytics::LogEvent("videos_watched");
    StoreAnalytics::LogEvent("video_level_wise", {{"level", StoreAnalytics::LevelText()}});
    ++Session().rewardsPaid;

    if (r.way == Way::Callback) {
        if (r.callback && (!r.owner || r.owner->alive)) r.callback(true);
        return true;
    }
    if (r.way == Way::Event) VrelAdHelper::OnRewardedVideoWatched.Raise();
    // The first of this request's flags still set (a subscriber may have served its own, and the
    // customisation screen sets its flag when the video completed an unlock).
    Reasons mine = (r.rows | GameSession::Only(Why::CarCustomisation)) & SetRows();
    bool served = false;
    for (const Row& row : kRows) {
        if (mine.test(static_cast<size_t>(row.why))) {
            Session().StopWatchingFor(row.why);
            row.serve();
            served = true;
            break;
        }
    }
    ClearRows(r.rows & SetRows());
    if (!served && r.way == Way::Flag && r.rows.none()) Revive();
    if (Session().WatchingFor(Why::ReviveVideo)) {
        StoreAnalytics::LogEvent("watch_rewarded_video", {{"content_name", StoreAnalytics::ChapterWord()},
                                                          {"level", VGC::lastPlayedLevel.get()},
                                                          {"type", "revive_video"}});
        Session().StopWatchingFor(Why::ReviveVideo);
    }
    CountRewardedVideo();
    return true;
}

void RewardRouter::OnClosed(uint64_t show, bool rewarded) {
    StoreLinks::Tell(StoreLinks::hud, &RewardedInterface::ResumePause);
    const Reasons ownTimers = GameSession::Only(Why::RewardFromStore) | GameSession::Only(Why::DoubleCoinGameOver) |
                              GameSession::Only(Why::DoubleCoinInterimScreen) | GameSession::Only(Why::RewardScreen) |
                              GameSession::Only(Why::TempAdsDisableInterim) |
                              GameSession::Only(Why::TempAdsDisableEndscreen);
    if (!rewarded && (Session().Watching() & ownTimers).none())
        StoreLinks::Tell(StoreLinks::hud, &RewardedInterface::SetRevivePanelTimer, true);
    if (!gPending || gPending->show != show) return;
    if (rewarded) return;   // already paid and cleared
    // Closed without reward so far: the flags go, but the request waits for a late reward of
    // this same showing until a new request replaces it.
    gPending->closed = true;
    gPending->clearedAtClose = gPending->rows & SetRows();
    ClearRows(gPending->clearedAtClose);
}

void RewardRouter::OnShowFailed(uint64_t show) {
    if (!gPending || gPending->show != show) return;
    Way way = gPending->way;
    Drop();
    RaiseFailure(way, VrelAdHelper::OnRewardedVideo_NoAds);
}

std::optional<VrelAdHelper::RequestInfo> RewardRouter::Pending() {
    if (!gPending) return std::nullopt;
    return VrelAdHelper::RequestInfo{gPending->way, gPending->placement, gPending->show, gPending->closed};
}

void RewardRouter::Reset() {
    gPending.reset();
}

bool RewardRouter::FreeDriveBreakClosed() {
    if (!Session().freeDriveInterstitialMarked || VGC::NoAdsRight.get()) return false;
    Session().freeDriveInterstitialMarked = false;
    if (auto* adBreak = FreeDriveGameplayIntervalManager::instance.get()) adBreak->StartTimer();
    StoreLinks::Tell(StoreLinks::hud, &RewardedInterface::ResumePause);
    return true;
}
