// The free gift's clock: availability by the interval on the network clock (the device clock
// until it has a reading), a clock set back, the stored time's form, and the video flag.
#include <chrono>

#include "state/game_session.hpp"
#include "state/prefs_broker.hpp"
#include "store/reward_interface.hpp"
#include "store/reward_system.hpp"
#include "store/store_screen.hpp"
#include "support/store_fixture.hpp"

using namespace storetest;
using VGC = VrelGameConstants;

namespace {

// Puts the device clock under the test's control and leaves the network clock empty, so time moves
// only when a test moves it.
struct FreeGiftTest : StoreTest {
    std::chrono::system_clock::time_point device;
    void SetUp() override {
        StoreTest::SetUp();
        device = std::chrono::sys_days{std::chrono::year{2026} / 6 / 1} + std::chrono::hours{10};
        DeviceClock::source = [this] { return device; };
        DateTimeManager::currentTime = {};   // no network reading yet
        // The interval is in hours: 0.25 is the 900 s that the tests count with.
        VGC::RewardInterval = 0.25f;
    }
    void TearDown() override {
        // The clock source holds a pointer to this fixture and must be cleared before the fixture
        // is destroyed.
        DeviceClock::source = nullptr;
        StoreTest::TearDown();
    }
    // Converts fractional seconds to the clock's own unit. A negative value sets the clock back.
    void Advance(double seconds) {
        device += std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds));
    }
};

TEST_F(FreeGiftTest, AvailabilityFollowsTheIntervalAndNeverAClockSetBack) {
    RewardSystem& clock = RewardSystem::Ensure();
    EXPECT_TRUE(clock.isInitialized) << "the device clock serves while the network clock has nothing";
    clock.CheckifRewardsAvailable();
    EXPECT_TRUE(clock.isRewardAvailable()) << "never collected";
    // A gift never collected is open although the remaining time still reads the whole interval,
    // so availability cannot be judged from the time alone.
    EXPECT_DOUBLE_EQ(clock.GetRemainingTime(), 900.0);
    clock.ResetTimer();
    struct Step {
        double move;   // s the device clock moves before the check
        bool available;
        double remaining;
    };
    // Moves add up from the collection. After 899 s, 1 s is left; at exactly 900 s the gift opens.
    // Going back 901 s puts the clock 1 s before the collection, leaving 901 s, and another hour
    // back leaves 4,501 s. The last move lands 1,799 s after it, which is 899 s overdue.
    for (Step s : {Step{899, false, 1}, Step{1, true, 0}, Step{-901, false, 901}, Step{-3600, false, 4501},
                   Step{4500 + 900, true, -899}}) {
        Advance(s.move);
        clock.CheckifRewardsAvailable();
        EXPECT_EQ(clock.isRewardAvailable(), s.available) << "after moving " << s.move << " s";
        EXPECT_NEAR(clock.GetRemainingTime(), s.remaining, 1e-3) << "after moving " << s.move << " s";
    }
}

TEST_F(FreeGiftTest, TheNetworkClockIsUsedOnceItHasAReading) {
    RewardSystem& clock = RewardSystem::Ensure();
    clock.ResetTimer();
    // The device clock runs an hour ahead; the network clock says only a minute has passed.
    DateTimeManager::currentTime = DateTime::Now().AddSeconds(60);
    Advance(3600);
    clock.CheckifRewardsAvailable();
    EXPECT_FALSE(clock.isRewardAvailable());
    // 900 s less the network's 60 s. By the device clock the hour would long have opened the gift.
    EXPECT_NEAR(clock.GetRemainingTime(), 840, 1e-3);
}

TEST_F(FreeGiftTest, TheStoredTimeRoundTripsAndABadOneCountsAsAvailable) {
    // Seven decimals reach the last digit that the stored form keeps, so a rounding error would
    // show.
    DateTime t = DateTime::FromParts(2026, 6, 1, 10, 15, 30).AddSeconds(0.1234567);
    std::string text = RewardSystem::ToRoundTrip(t);
    // 27 characters of date, time and fraction, followed by a six-character offset such as +00:00.
    EXPECT_EQ(text.size(), 33u);
    EXPECT_EQ(text.substr(0, 27), "2026-06-01T10:15:30.1234567");
    ASSERT_TRUE(RewardSystem::FromRoundTrip(text).has_value());
    EXPECT_EQ(RewardSystem::FromRoundTrip(text)->ticks, t.ticks);
    // In turn: nothing, no date at all, a time without fraction and offset, and a well-formed text
    // with a thirteenth month.
    for (const char* bad : {"", "yesterday", "2026-06-01T10:15:30", "2026-13-01T10:15:30.0000000+00:00"})
        EXPECT_FALSE(RewardSystem::FromRoundTrip(bad).has_value()) << bad;
    // Written before the reward system is asked for, so it meets the unreadable time as it would
    // at start-up; it must count as never collected and not lock the gift for good.
    PrefsPassThrough::setString(RewardSystem::LAST_REWARD_TIME, "garbage");
    RewardSystem& clock = RewardSystem::Ensure();
    clock.CheckifRewardsAvailable();
    EXPECT_TRUE(clock.isRewardAvailable());
}

TEST_F(FreeGiftTest, TheResetVideoOpensTheGiftUntilItIsCollected) {
    RewardSystem& clock = RewardSystem::Ensure();
    // Collecting first locks the gift, so that only the video can open it below.
    clock.ResetTimer();
    clock.CheckifRewardsAvailable();
    ASSERT_FALSE(clock.isRewardAvailable());
    // The purpose is set before the video starts, since it tells the reward handling what the
    // video was watched for.
    GameSession::Current().WatchFor(WatchVideoFor::RewardScreen);
    VrelAdHelper::ShowRewardedVideo("freegift_resettimer_video");
    Run(2);
    EXPECT_TRUE(RewardSystem::isRewardAvailablebyVideo());
    EXPECT_TRUE(clock.isRewardAvailable());
    EXPECT_FALSE(RewardInterface::isRewardsUnlockablebyVideo());
    // Collecting clears the video's flag as well as restarting the interval; if the flag stayed
    // set, the gift would remain open.
    clock.ResetTimer();
    EXPECT_FALSE(clock.isRewardAvailable());
}

TEST_F(FreeGiftTest, CountdownDropsDaysNeverReadsZeroWhileLockedAndTheCountUpStepIsAtLeastOne) {
    // 26 hours are one day and two hours, and the day is dropped. Fractions round up: 59.9 s reads
    // as a full minute and 0.3 s as one second.
    EXPECT_EQ(RewardInterface::Countdown(26 * 3600.0), "02:00:00");
    EXPECT_EQ(RewardInterface::Countdown(59.9), "00:01:00");
    EXPECT_EQ(RewardInterface::Countdown(0.3), "00:00:01");   // the last moments of a locked gift
    EXPECT_EQ(RewardInterface::Countdown(-5), "00:00:00");   // open
    // The store's free-coins caption, shown only while its video is locked, likewise.
    auto ends = [](const std::string& s, const std::string& tail) { return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail; };
    EXPECT_TRUE(ends(Store::CountdownCaption(0.2), " 00:01")) << Store::CountdownCaption(0.2);
    EXPECT_TRUE(ends(Store::CountdownCaption(299.2), " 05:00")) << Store::CountdownCaption(299.2);
    // 3,900 s are one hour and five minutes, of which only the minutes and seconds remain.
    EXPECT_TRUE(ends(Store::CountdownCaption(3900), " 05:00")) << "hours are not shown";
    RewardInterface screen;
    // A step of 0 would keep a count-up from ever reaching its total; the repeated calls check
    // this for more than one result.
    for (int i = 0; i < 20; ++i) EXPECT_GE(screen.CoinIncrementStep(), 1);
}

}  // namespace
