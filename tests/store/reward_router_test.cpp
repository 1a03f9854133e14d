// The reward router: each reward pays the request that showed its video, once; a request that
// showed nothing or closed without reward leaves nothing behind for a later video.
#include <memory>

#include "state/game_session.hpp"
#include "support/store_fixture.hpp"

using namespace storetest;
using VGC = VrelGameConstants;

namespace {

// Callback is told the result through its own function, Event listens on the router, and Flag
// leaves a mark in the session that a bound row answers.
enum class Way { Callback, Event, Flag };
// NoFill and Offline are states of the surroundings rather than queued results, so the test has to
// undo them before the second request.
enum class Outcome { Reward, ClosedWithoutReward, ShowFailed, NoFill, Offline, RewardAfterClose };

// A requesting screen: its own receiver for each way, and how often it was paid.
struct Screen {
    Way way;
    bool first;   // the earlier screen serves a flag that comes first in the router's order
    int paid = 0;
    // Set only by the Event way, where the subscription is tied to this object.
    km::Object* owner = nullptr;

    void Ask() {
        switch (way) {
            case Way::Callback:
                // Adding the bool counts 1 for true and 0 for false, so a call that reports
                // failure does not look like a payment.
                VrelAdHelper::ShowRewardedVideo([this](bool ok) { paid += ok; }, first ? "car_video_levelend" : "preview_chapter_video_home");
                break;
            case Way::Event:
                // Drops the earlier screen's listener. Without this, the second screen's video
                // would also reach the first one's listener and raise its count.
                VrelAdHelper::ClearRewardedVideoSubscribers();
                owner = km::CreateObject(first ? "GarageA" : "GarageB");
                VrelAdHelper::SubscribeRewardedVideoWatched(owner, [this] { ++paid; });
                // The function passed here does nothing, so in this way only the listener above
                // can raise paid.
                VrelAdHelper::ShowRewardedVideo(std::function<void()>([] {}), first ? "rv_colors" : "rv_rims");
                break;
            case Way::Flag:
                // Nothing here raises paid: the flag way is counted by the rows the test binds,
                // upsell.give for the first screen and levelEnd.tempDisableAds for the second.
                GameSession::Current().WatchFor(first ? WatchVideoFor::DoubleCoinGameOver : WatchVideoFor::TempAdsDisableEndscreen);
                VrelAdHelper::ShowRewardedVideo(first ? "" : "");
                break;
        }
    }
};

// One row of the table; paid is 1 for Reward and RewardAfterClose and 0 for the other outcomes,
// whichever way is used.
struct Case {
    Way way;
    Outcome outcome;
    int paid;   // what the first request receives
};

class RouterTable : public StoreTest, public ::testing::WithParamInterface<Case> {};

// Screen a asks under the outcome being tested, then screen b asks with a plain reward. Reading
// a.paid after both runs shows a late or double payment as well as a missing one.
TEST_P(RouterTable, EachRewardPaysItsOwnRequestOnceAndAStaleOneNever) {
    const Case c = GetParam();
    Screen a{c.way, true}, b{c.way, false};
    // The flag way's rows: the first screen's row comes before the second's.
    UpsellOf upsell;
    // Bound for all three ways, so a callback or event request that also reached this row would
    // make a.paid 2 instead of 1.
    upsell.give = [&] { ++a.paid; };
    LevelEndOf levelEnd;
    levelEnd.tempDisableAds = [&] { ++b.paid; };
    int revived = 0;
    LevelOf level;
    level.revive = [&] { ++revived; };
    // The bindings are declared after the objects they are given, so they are destroyed first and
    // do not outlive them.
    km::Bound<UpsellReward> b1(StoreLinks::upsell, upsell);
    km::Bound<RewardedLevelEnd> b2(StoreLinks::levelEnd, levelEnd);
    km::Bound<RewardedLevel> b3(StoreLinks::level, level);

    // Four outcomes queue a result for the next video; NoFill and Offline queue nothing and change
    // a setting that lasts until it is put back below.
    switch (c.outcome) {
        case Outcome::Reward: ads->QueueRewarded(RewardedOutcome::Reward); break;
        case Outcome::ClosedWithoutReward: ads->QueueRewarded(RewardedOutcome::NoReward); break;
        case Outcome::ShowFailed: ads->QueueRewarded(RewardedOutcome::ShowFailed); break;
        case Outcome::NoFill: ads->settings.rewardedFill = false; break;
        case Outcome::Offline: Offline(true); break;
        case Outcome::RewardAfterClose: ads->QueueRewarded(RewardedOutcome::RewardAfterClose); break;
    }
    a.Ask();
    Run(2);
    // Read only after the run, so that a reward arriving after the close has had time to count.
    EXPECT_EQ(a.paid, c.paid);
    // Nothing of the first request stays armed: no flag, no pending request (unless paid late).
    EXPECT_FALSE(GameSession::Current().WatchingFor(WatchVideoFor::DoubleCoinGameOver));

    // Puts back what NoFill or Offline changed; for the other rows these two lines change nothing.
    // Without them the second request would fail for the first one's reason.
    Offline(false);
    ads->settings.rewardedFill = true;
    ads->QueueRewarded(RewardedOutcome::Reward);
    b.Ask();
    Run(2);
    EXPECT_EQ(b.paid, 1) << "the second request is paid by its own video";
    EXPECT_EQ(a.paid, c.paid) << "the first request is never paid by a later video";
    EXPECT_EQ(revived, 0) << "a screen's video never revives the car";
    EXPECT_FALSE(VrelAdHelper::PendingRequest().has_value());
}

// All 18 pairs of three ways and six outcomes. A new way or outcome needs its own rows here, as
// the list is written out by hand.
INSTANTIATE_TEST_SUITE_P(
    WaysAndOutcomes, RouterTable,
    ::testing::Values(Case{Way::Callback, Outcome::Reward, 1}, Case{Way::Callback, Outcome::ClosedWithoutReward, 0},
                      Case{Way::Callback, Outcome::ShowFailed, 0}, Case{Way::Callback, Outcome::NoFill, 0},
                      Case{Way::Callback, Outcome::Offline, 0}, Case{Way::Callback, Outcome::RewardAfterClose, 1},
                      Case{Way::Event, Outcome::Reward, 1}, Case{Way::Event, Outcome::ClosedWithoutReward, 0},
                      Case{Way::Event, Outcome::ShowFailed, 0}, Case{Way::Event, Outcome::NoFill, 0},
                      Case{Way::Event, Outcome::Offline, 0}, Case{Way::Event, Outcome::RewardAfterClose, 1},
                      Case{Way::Flag, Outcome::Reward, 1}, Case{Way::Flag, Outcome::ClosedWithoutReward, 0},
                      Case{Way::Flag, Outcome::ShowFailed, 0}, Case{Way::Flag, Outcome::NoFill, 0},
                      Case{Way::Flag, Outcome::Offline, 0}, Case{Way::Flag, Outcome::RewardAfterClose, 1}));

using RouterTest = StoreTest;

TEST_F(RouterTest, AReplacedRequestIsNotPaidByTheVideoThatReplacedIt) {
    int first = 0, second = 0;
    ads->QueueRewarded(RewardedOutcome::Reward, 5.f);
    VrelAdHelper::ShowRewardedVideo([&](bool) { ++first; }, "car_video_levelend");
    Run(0.5);
    // The player leaves while the first video plays; a reward of that old showing arrives after
    // a new request was made and must go nowhere.
    auto old = VrelAdHelper::PendingRequest();
    // Taken before the second request replaces the pending one, so it still holds the first
    // showing. The assertion ends the test before an empty value could be read.
    ASSERT_TRUE(old.has_value());
    VrelAdHelper::ShowRewardedVideo([&](bool) { ++second; }, "preview_chapter_video_home");
    // Delivers a reward by hand with the first showing's id while the second request is pending.
    // Both counts are read at once, with no run in between, so neither video's own ending can
    // affect them.
    VrelAdHelper::Instance().Handle({AdEventKind::Rewarded, old->show, "car_video_levelend"});
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
}

TEST_F(RouterTest, AnEventListenerEndsWithItsScreen) {
    int heard = 0;
    km::Object* screen = km::CreateObject("Customisation");
    VrelAdHelper::SubscribeRewardedVideoWatched(screen, [&] { ++heard; });
    // Destroyed at once and before the video is requested, so the listener's owner is already gone
    // when the reward comes.
    km::DestroyImmediate(screen);
    VrelAdHelper::ShowRewardedVideo(std::function<void()>([] {}), "rv_colors");
    Run(2);
    EXPECT_EQ(heard, 0);
    // Shows that the video did pay, so the zero above means the listener was dropped and not that
    // no reward came.
    EXPECT_EQ(GameSession::Current().rewardsPaid, 1);
}

TEST_F(RouterTest, ACallbackWhoseScreenIsGoneIsNotCalled) {
    int called = 0;
    km::Object* screen = km::CreateObject("Home");
    // The last argument ties the callback to the screen. Here the screen goes after the request is
    // made but before the video ends, and even a call with false would be counted.
    VrelAdHelper::ShowRewardedVideo([&](bool) { ++called; }, "preview_chapter_video_home", screen);
    km::DestroyImmediate(screen);
    Run(2);
    EXPECT_EQ(called, 0);
}

TEST_F(RouterTest, TheGarageClearsItsFlagInItsHandlerAndIsServedOnce) {
    int byHandler = 0, byRow = 0;
    GarageOf rows;
    rows.unlock = [&] { ++byRow; };
    km::Bound<RewardedGarage> bound(StoreLinks::garage, rows);
    km::Object* garage = km::CreateObject("Garage");
    VrelAdHelper::ClearRewardedVideoSubscribers();
    VrelAdHelper::SubscribeRewardedVideoWatched(garage, [&] {
        // Clearing the flag here is what keeps byRow at 0, which holds only if listeners run
        // before the router looks at the flags.
        GameSession::Current().StopWatchingFor(WatchVideoFor::CarUnlock);
        ++byHandler;
    });
    GameSession::Current().WatchFor(WatchVideoFor::CarUnlock);
    VrelAdHelper::ShowRewardedVideo(std::function<void()>([] {}), "car_video_catalogue");
    Run(2);
    EXPECT_EQ(byHandler, 1);
    EXPECT_EQ(byRow, 0);
}

TEST_F(RouterTest, FlagsAreServedInTheFixedOrderAndTheReviveOnlyWithoutAFlag) {
    std::vector<std::string> served;
    LevelEndOf levelEnd;
    levelEnd.unlockTestDrive = [&] { served.push_back("levelend test drive"); };
    UpsellOf upsell;
    upsell.give = [&] { served.push_back("double coins"); };
    LevelOf level;
    level.revive = [&] { served.push_back("revive"); };
    km::Bound<RewardedLevelEnd> b1(StoreLinks::levelEnd, levelEnd);
    km::Bound<UpsellReward> b2(StoreLinks::upsell, upsell);
    km::Bound<RewardedLevel> b3(StoreLinks::level, level);
    // Two flags set for one request: the earlier row is served and both are cleared.
    GameSession::Current().WatchFor(WatchVideoFor::DoubleCoinGameOver);
    // Set second but served first, so the router's own order decides and not the order in which
    // flags were set.
    GameSession::Current().WatchFor(WatchVideoFor::TestDriveUnlockFromGameOver);
    VrelAdHelper::ShowRewardedVideo("test_drive_video_levelend");
    Run(2);
    // The revive request sets no routing flag.
    GameSession::Current().WatchFor(WatchVideoFor::ReviveVideo);
    VrelAdHelper::ShowRewardedVideo("revive_video");
    Run(2);
    // "double coins" is missing because its flag was cleared along with the served one; had it
    // stayed set, the revive video could have paid it.
    EXPECT_EQ(served, (std::vector<std::string>{"levelend test drive", "revive"}));
    EXPECT_FALSE(GameSession::Current().WatchingFor(WatchVideoFor::DoubleCoinGameOver));
    EXPECT_FALSE(GameSession::Current().WatchingFor(WatchVideoFor::ReviveVideo));
    // Two videos paid in this test, yet the event is expected once.
    EXPECT_EQ(StoreAnalytics::Count("watch_rewarded_video"), 1);
}

TEST_F(RouterTest, TheStoreVideoPaysThroughTheWalletAndStartsItsCooldown) {
    int events = 0;
    ScoreManager::OnCoinBalanceUpdate.Add([&] { ++events; });
    // The wallet is expected to start at 0, so one video brings it to 350, and a second payment
    // during the cooldown would show as 700.
    VGC::RewardVideo_Store_Coins = 350;
    VGC::StoreRewardedVideoTimer = 300;
    GameSession::Current().WatchFor(WatchVideoFor::RewardFromStore);
    VrelAdHelper::ShowRewardedVideo("free_coins_store_video");
    Run(2);
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 350);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(VGC::Free_Coins_Store_Video_Count.get(), 1);
    EXPECT_EQ(DateTime(VrelAdHelper::nextVideoTapTime), DateTimeManager::currentTime.AddSeconds(300));
    // During the cooldown the store's own request shows nothing and leaves no flag behind.
    GameSession::Current().WatchFor(WatchVideoFor::RewardFromStore);
    VrelAdHelper::ShowRewardedVideo("free_coins_store_video");
    Run(2);
    EXPECT_FALSE(GameSession::Current().WatchingFor(WatchVideoFor::RewardFromStore));
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 350);
    // The listener refers to a local counter, so it must go before the test returns. The checks
    // above are all EXPECTs, so a failed one still reaches this line.
    ScoreManager::OnCoinBalanceUpdate.Clear();
}

TEST_F(RouterTest, AScreenAskingAgainAfterAnUnrewardedVideoIsPaidByTheNextOne) {
    int paid = 0;
    UpsellOf upsell;
    upsell.give = [&] { ++paid; };
    km::Bound<UpsellReward> bound(StoreLinks::upsell, upsell);
    // Only the first video's result is queued; the second request relies on the ads rewarding when
    // nothing is queued.
    ads->QueueRewarded(RewardedOutcome::NoReward);
    GameSession::Current().WatchFor(WatchVideoFor::DoubleCoinGameOver);
    VrelAdHelper::ShowRewardedVideo("");
    Run(2);
    EXPECT_EQ(paid, 0);
    GameSession::Current().WatchFor(WatchVideoFor::DoubleCoinGameOver);
    VrelAdHelper::ShowRewardedVideo("");
    Run(2);
    // Exactly 1: the unrewarded request neither blocks the second nor adds a payment of its own to
    // it.
    EXPECT_EQ(paid, 1);
}

TEST_F(RouterTest, MilestonesOfWatchedVideos) {
    std::vector<std::string> sent;
    for (int c = 1; c <= 110; ++c) {
        StoreAnalytics::recent.clear();
        // Starts one below c so that this video is the c-th: c = 5 starts from 4 and sends rv_5,
        // while c = 15 sends no milestone.
        VGC::RewardedVideoCount = c - 1;
        VrelAdHelper::ShowRewardedVideo("Collect_Now");
        Run(1.2);
        for (auto& e : StoreAnalytics::recent)
            if (e.name.rfind("rv_", 0) == 0 && e.name != "rv_impression") sent.push_back(e.name);
    }
    // The whole list is compared, so a repeated or extra name fails too; running on to 110 shows
    // that the tens stop at 100.
    EXPECT_EQ(sent, (std::vector<std::string>{"rv_5", "rv_10", "rv_20", "rv_30", "rv_40", "rv_50", "rv_60", "rv_70",
                                              "rv_80", "rv_90", "rv_100"}));
}

}  // namespace
