// The daily rewards: one claim per calendar day on the game's clock, prizes through the wallet,
// thirty days in all, a clock set back never reopening a day, and the claim event.
#include "engine/core/object.hpp"
#include "store/daily_rewards.hpp"
#include "support/store_fixture.hpp"

using namespace storetest;
using VGC = VrelGameConstants;

namespace {

struct DailyRewardsTest : StoreTest {
    DailyRewardsInterface* screen = nullptr;
    void SetUp() override {
        StoreTest::SetUp();
        DateTimeManager::currentTime = DateTime::FromParts(2026, 3, 1, 9, 30, 0);
        km::Object* o = km::CreateObject("DailyReward");
        screen = o->AddComponent<DailyRewardsInterface>();
        Run(0.05);
    }
    void At(int month, int day, int hour = 12) { DateTimeManager::currentTime = DateTime::FromParts(2026, month, day, hour, 0, 0); }
};

TEST_F(DailyRewardsTest, OneClaimADayPaysTheDaysPrizeAndRaisesTheClaimEvent) {
    int claims = 0;
    auto token = DailyRewardsInterface::interimScreenCameraEvent.Add([&] { ++claims; });
    const int before = ScoreManager::GetCoinBalance();
    ASSERT_TRUE(VGC::isRewardAvailable);
    screen->Claim();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), before + DailyRewardsInterface::PrizeFor(1));
    EXPECT_EQ(DailyRewardsInterface::currentDay.get(), 1);
    EXPECT_EQ(DailyRewardsInterface::lastClaimDay.get(), "2026-03-01");
    EXPECT_EQ(claims, 1);
    // Later the same day: nothing more.
    At(3, 1, 23);
    screen->Claim();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), before + DailyRewardsInterface::PrizeFor(1));
    EXPECT_EQ(claims, 1);
    Run(0.05);
    EXPECT_FALSE(VGC::isRewardAvailable);
    // Just after midnight the next prize waits.
    At(3, 2, 0);
    Run(0.05);
    EXPECT_TRUE(VGC::isRewardAvailable);
    screen->Claim();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), before + DailyRewardsInterface::PrizeFor(1) + DailyRewardsInterface::PrizeFor(2));
    EXPECT_EQ(claims, 2);
    DailyRewardsInterface::interimScreenCameraEvent.Remove(token);
}

TEST_F(DailyRewardsTest, AvailabilityByDayClockAndCount) {
    struct Case {
        const char* last;
        int claimed;
        int month, day;
        bool available;
    };
    const Case cases[] = {
        {"", 0, 3, 1, true},               // never claimed
        {"2026-03-01", 1, 3, 1, false},    // claimed today
        {"2026-02-28", 1, 3, 1, true},     // yesterday
        {"2026-03-05", 4, 3, 1, false},    // a clock set back before the last claim
        {"2026-02-01", 30, 3, 1, false},   // every day claimed
        {"2026-02-01", 29, 3, 1, true},    // the last day still waits
    };
    for (const Case& c : cases) {
        if (*c.last) DailyRewardsInterface::lastClaimDay = std::string(c.last);
        else km::Prefs::DeleteKey(DailyRewardsInterface::lastClaimDay.key);
        DailyRewardsInterface::currentDay = c.claimed;
        EXPECT_EQ(DailyRewardsInterface::Available(DateTime::FromParts(2026, c.month, c.day, 8)), c.available)
            << c.last << " with " << c.claimed << " claimed";
    }
    EXPECT_EQ(DailyRewardsInterface::PrizeFor(0), 0);
    EXPECT_EQ(DailyRewardsInterface::PrizeFor(31), 0);
    EXPECT_GT(DailyRewardsInterface::PrizeFor(7), DailyRewardsInterface::PrizeFor(6));
}

TEST_F(DailyRewardsTest, OpenersShowTheScreenAndItTellsTheGameStateWhetherItIsShown) {
    screen->Close();
    Run(0.05);
    EXPECT_FALSE(VGC::DailyRewardOpen);
    VGC::ShowingDailyRewardsFromFreeGift = true;
    Run(0.05);
    EXPECT_TRUE(screen->canvas->activeSelf());
    EXPECT_TRUE(VGC::DailyRewardOpen);
    EXPECT_FALSE(VGC::ShowingDailyRewardsFromFreeGift);
}

}  // namespace
