/*
 * Pins the stored keys, defaults and side effects of the game's settings and of its coin wallet.
 * Tests assign or read a setting object and look at the raw Prefs underneath, or write Prefs
 * directly to see how a getter shapes a stored value; the two routes differ, as assigning may
 * write further keys that a raw write does not. Prefs::saveCount tells a flush from a write that
 * stays in memory. Later checks in a test often build on values left by earlier lines, so the
 * order of statements matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "state/score_manager.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"
#include "support/state_fixture.hpp"
#include "support/state_fakes.hpp"

using statetest::StateTest;
using VGC = VrelGameConstants;
using km::Prefs;

using GameStateTest = StateTest;

TEST_F(GameStateTest, FreshInstallReadsTheBuiltInDefaults) {
    struct IntCase {
        const char* what;
        std::function<int()> read;
        int expected;
    };
    // The numbers hold only while the store is empty; a key left by another test would replace a
    // default. A failing row is named by its text.
    const IntCase ints[] = {
        {"coin balance", [] { return ScoreManager::GetCoinBalance(); }, 0},
        {"earned coins", [] { return ScoreManager::CoinsEarned.get(); }, 0},
        {"current car index", [] { return VGC::CurrentCarIndex.get(); }, 0},
        {"last unlocked License", [] { return VGC::LastUnlockedLevelLicense.get(); }, 1},
        {"last unlocked Parking Garage", [] { return VGC::LastUnlockedLevelParkingGarage.get(); }, 1},
        {"last unlocked Car Control", [] { return VGC::LastUnlockedLevelCarControl.get(); }, 1},
        {"last unlocked Road Signs", [] { return VGC::LastUnlockedLevelRoadSigns.get(); }, 1},
        {"last unlocked Night", [] { return VGC::LastUnlockedLevelNight.get(); }, 1},
        {"last unlocked Weather", [] { return VGC::LastUnlockedLevelWeather.get(); }, 1},
        {"Parking Garage price", [] { return VGC::UnlockParkingGarageReqCoins.get(); }, 20000},
        {"Car Control price", [] { return VGC::UnlockCarControlReqCoins.get(); }, 20000},
        {"Road Signs price", [] { return VGC::UnlockRoadSignsReqCoins.get(); }, 35000},
        {"Night price", [] { return VGC::UnlockNightReqCoins.get(); }, 40000},
        {"Weather price", [] { return VGC::UnlockWeatherReqCoins.get(); }, 25000},
        {"Free Drive price", [] { return VGC::UnlockFreeDriveReqCoins.get(); }, 50000},
        {"Parking Garage XP", [] { return VGC::UnlockParkingGarageXP.get(); }, 12},
        {"Car Control XP", [] { return VGC::UnlockCarControlXP.get(); }, 20},
        {"Road Signs XP", [] { return VGC::UnlockRoadSignsXP.get(); }, 28},
        {"Night XP", [] { return VGC::UnlockNightXP.get(); }, 42},
        {"Weather XP", [] { return VGC::UnlockWeatherXP.get(); }, 34},
        {"Free Drive XP", [] { return VGC::UnlockFreeDriveXP.get(); }, 50},
        {"older star rule, Parking Garage", [] { return VGC::UnlockParkingGarageLevel.get(); }, 40},
        {"older star rule, Night", [] { return VGC::UnlockNightLevel.get(); }, 30},
        {"interstitial gap s", [] { return VGC::InterstitialTimer.get(); }, 60},
        {"store video timer s", [] { return VGC::StoreRewardedVideoTimer.get(); }, 300},
        {"store video coins", [] { return VGC::RewardVideo_Store_Coins.get(); }, 350},
        {"coin flip timer s", [] { return VGC::InterimCoinFlipTimer.get(); }, 6},
        {"pause ads interim s", [] { return VGC::PauseAdsTimerInterimScreen.get(); }, 120},
        {"pause ads end s", [] { return VGC::PauseAdsTimerEndScreen.get(); }, 120},
        {"revive 1", [] { return VGC::Revive_Coins_1.get(); }, 200},
        {"revive 2", [] { return VGC::Revive_Coins_2.get(); }, 300},
        {"revive 3", [] { return VGC::Revive_Coins_3.get(); }, 400},
        {"grace plays", [] { return VGC::Grace_plays.get(); }, 1000},
        {"unlock on retry", [] { return VGC::UnlockOnRetryCount.get(); }, 1},
        {"XP level", [] { return VGC::totalXPCount.get(); }, 0},
        {"XP shown", [] { return VGC::CurrentXPValue.get(); }, 1},
        {"total stars", [] { return VGC::totalStarCount.get(); }, 0},
        {"starting-coin gift", [] { return VGC::DefaultCoinBalance_5_0.get(); }, 5000},
        {"pack batch", [] { return VGC::AssetBundleDownloadCarCount.get(); }, 5},
        {"test drive levels", [] { return VGC::TestDriveLevelsCount.get(); }, 1},
        {"free drive day spawn", [] { return VGC::FreeDriveDaySpawnNum.get(); }, 1},
        {"chapter unlocked", [] { return VGC::IsNightUnlocked.get(); }, 0},
    };
    for (const auto& c : ints) EXPECT_EQ(c.read(), c.expected) << c.what;

    struct FloatCase {
        const char* what;
        std::function<float()> read;
        float expected;
    };
    const FloatCase floats[] = {
        {"music", [] { return VGC::music.get(); }, 4.f},
        {"sfx", [] { return VGC::sfx.get(); }, 6.f},
        {"steer multiplier", [] { return VGC::maxSteerMultiplier.get(); }, 1.2f},
        {"XP bonus multiplier", [] { return VGC::XPBonusMultiplier.get(); }, 1.25f},
        {"gift interval h", [] { return VGC::RewardInterval.get(); }, 2.f},
        {"latest version", [] { return VGC::LatestAppVersion.get(); }, 5.5f},
        {"app version seen", [] { return VGC::GAAppVersion.get(); }, 2.5f},
        {"XP per star", [] { return VGC::XPMultiplier; }, 0.1f},
    };
    for (const auto& c : floats) EXPECT_FLOAT_EQ(c.read(), c.expected) << c.what;

    EXPECT_EQ(VGC::GameMode.get(), "License");
    EXPECT_EQ(VGC::CurrentCar.get(), "Mini_Cooper");
    EXPECT_EQ(VGC::CurrentCarCategory.get(), "POPULAR");
    EXPECT_EQ(VGC::CurrentCarCategoryEnum(), VehicleCategory::POPULAR);
    EXPECT_EQ(VGC::LastUnlockedLevel(), "1");
    EXPECT_EQ(VGC::CurrentlyChosenCharacter.get(), "Amelia");
    EXPECT_EQ(VGC::VideoLevelwiseLastMode.get(), "None");
    EXPECT_TRUE(VGC::ABSOn.get());
    EXPECT_TRUE(VGC::IsPlayingFreeDriveDay.get());
    EXPECT_FALSE(VGC::AllChaptersRight.get());
    // One flag for each of 37 entries; with nothing stored the list comes back at full length and
    // all false, not empty.
    EXPECT_EQ(VGC::isCarUnlockPopUpShown.get(), std::vector<bool>(37, false));
    EXPECT_TRUE(ScoreManager::IsLevelUnlocked(1));
    // Stays last, so it covers the reads above it: a getter that stored its own default would
    // leave a key here.
    EXPECT_EQ(Prefs::All().size(), 0u) << "reading defaults writes nothing";
}

TEST_F(GameStateTest, ChapterUnlockWritesLevelOneAndTheAllChaptersRightGatesReads) {
    // Assigning 1 writes two keys, the chapter's own flag and the record of its first level; Free
    // Drive below has no such record.
    VGC::IsWeatherUnlocked = 1;
    EXPECT_EQ(Prefs::GetInt("IsWeatherUnlocked"), 1);
    EXPECT_EQ(Prefs::GetInt("islevelunlocked_Weather_1_1"), 1);
    VGC::IsFreeDriveUnlocked = 1;
    EXPECT_EQ(Prefs::GetInt("IsFreeDriveUnlocked"), 1);
    EXPECT_FALSE(Prefs::HasKey("islevelunlocked_FreeDrive_1_1"));
    VGC::IsNightUnlocked = 0;
    EXPECT_FALSE(Prefs::HasKey("islevelunlocked_Night_1_1")) << "writing 0 leaves the records";

    // Held right: every chapter reads unlocked without its key; gone again: the stored values.
    Prefs::SetInt("AllChaptersRight", 1);
    for (auto* s : {&VGC::IsParkingGarageUnlocked, &VGC::IsCarControlUnlocked, &VGC::IsRoadSignsUnlocked,
                    &VGC::IsNightUnlocked, &VGC::IsWeatherUnlocked, &VGC::IsFreeDriveUnlocked})
        EXPECT_EQ(s->get(), 1) << s->key;
    Prefs::SetInt("AllChaptersRight", 0);
    EXPECT_EQ(VGC::IsNightUnlocked.get(), 0);
    EXPECT_EQ(VGC::IsParkingGarageUnlocked.get(), 0);

    // Granting the right stores every chapter and its first level for good.
    int64_t saves = Prefs::saveCount();
    VGC::AllChaptersRight = true;
    EXPECT_GT(Prefs::saveCount(), saves);
    for (const char* c : {"ParkingGarage", "CarControl", "RoadSigns", "Night", "Weather"})
        EXPECT_EQ(Prefs::GetInt(std::string("islevelunlocked_") + c + "_1_1"), 1) << c;
    EXPECT_EQ(Prefs::GetInt("IsRoadSignsUnlocked"), 1);
}

TEST_F(GameStateTest, StartingCoinsOnlyRiseAndAreGrantedOnce) {
    VGC::ApplyDefaultCoinBalance(500);
    EXPECT_EQ(VGC::DefaultCoinBalance.get(), 500);
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 500);
    EXPECT_EQ(ScoreManager::CoinsEarned.get(), 500);

    int raised = 0;
    auto token = VGC::coinBalanceUpdateEvent.Add([&] { ++raised; });
    VGC::ApplyDefaultCoinBalance(100);
    EXPECT_EQ(VGC::DefaultCoinBalance.get(), 500) << "a lower remote value never lowers it";
    // The setting follows the higher value, 500 to 900, but the balance stays at 500: the
    // difference is not paid out later.
    VGC::ApplyDefaultCoinBalance(900);
    EXPECT_EQ(VGC::DefaultCoinBalance.get(), 900);
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 500) << "granted once per install";
    EXPECT_EQ(raised, 0) << "the grant writes the balance directly";
    // The event is static and the handler refers to the local raised, so it has to be removed
    // before the test returns.
    VGC::coinBalanceUpdateEvent.Remove(token);
}

TEST_F(GameStateTest, ComputedAndShapedSettings) {
    Prefs::SetString("GameMode", "   ");
    EXPECT_EQ(VGC::GameMode.get(), "License");

    // In Free Drive the last unlocked level is read from License, so 7 comes back although the
    // mode is another.
    VGC::GameMode = "FreeDrive";
    VGC::LastUnlockedLevelLicense = 7;
    EXPECT_EQ(VGC::LastUnlockedLevel(), "7");
    VGC::freeDriveMode = "Night";
    EXPECT_EQ(VGC::ChapterName(), "Free Drive Night");
    EXPECT_EQ(VGC::FormattedCurrentLevel(), "Chapter Free Drive Night:Night");
    VGC::freeDriveMode = "Day";
    EXPECT_TRUE(VGC::ShouldApplyNearCamera());

    // The instructor follows from the mode and, in Free Drive, from the counter: Night gives Emma,
    // and so does Free Drive with the counter at 6.
    VGC::GameMode = "Night";
    EXPECT_EQ(VGC::GAGameMode(), "Night Drive");
    EXPECT_EQ(VGC::ChapterName(), "Night");
    EXPECT_EQ(VGC::CurrentlyChosenCharacter.get(), "Emma");
    VGC::GameMode = "FreeDrive";
    VGC::OpenWorldInstructorCounter = 6;
    EXPECT_EQ(VGC::CurrentlyChosenCharacter.get(), "Emma");
    VGC::OpenWorldInstructorCounter = 0;
    VGC::GameMode = "Elsewhere";
    EXPECT_EQ(VGC::GAGameMode(), "License Test");

    Prefs::SetInt("CurrentXPValue", 9);
    EXPECT_EQ(VGC::CurrentXPValue.get(), 1) << "the key is lower-case currentXPValue";
    Prefs::SetInt("FTUE_5_0_Garage", 1);
    EXPECT_FALSE(VGC::FTUE_5_0_Garage.get()) << "the key is spelled FTUE_5_0_Garge";

    // The raw write skips the setter, so the limits are seen to apply on reading: 9 comes back as
    // 6 and 0 as 0.0001.
    Prefs::SetFloat("sfx", 9);
    EXPECT_FLOAT_EQ(VGC::sfx.get(), 6);
    Prefs::SetFloat("sfx", 0);
    EXPECT_FLOAT_EQ(VGC::sfx.get(), 0.0001f);

    // The value read is one above the one assigned: 2 gives 3 and 0 gives 1.
    VGC::UnlockOnRetryCount = 2;
    EXPECT_EQ(VGC::UnlockOnRetryCount.get(), 3);
    VGC::UnlockOnRetryCount = 0;
    EXPECT_EQ(VGC::UnlockOnRetryCount.get(), 1);

    // No-flush settings stay in memory until another write flushes.
    int64_t saves = Prefs::saveCount();
    VGC::InterimCoinFlipTimer = 9;
    VGC::TestDriveLevelsCount = 3;
    VGC::TestDriveUpsells_1_JSON = std::string("[]");
    EXPECT_EQ(Prefs::saveCount(), saves);
    // Two settings whose names differ only in the case of the first letter; the 3 assigned to one
    // does not reach the other.
    EXPECT_EQ(VGC::testDriveLevelsCount.get(), 1) << "the read-only twin has its own key";

    // Category names match by exact case, and the lower-case form falls back to POPULAR.
    Prefs::SetString("CurrentCarCategory", "mycars");
    EXPECT_EQ(VGC::CurrentCarCategoryEnum(), VehicleCategory::POPULAR);
    Prefs::SetString("CurrentCarCategory", "MYCARS");
    EXPECT_EQ(VGC::CurrentCarCategoryEnum(), VehicleCategory::MYCARS);

    struct GameplayBucket {
        int plays;
        const char* bucket;
    };
    // Plays are rounded up to the next ten: 11 gives 20 and 51 gives 60, while 50 stays 50.
    // Negative counts fall into the lowest bucket, and from 61 on one open bucket holds the rest.
    for (auto [plays, bucket] : {GameplayBucket{-3, "10"}, {10, "10"}, {11, "20"}, {50, "50"}, {51, "60"}, {60, "60"}, {61, "61+"}}) {
        VGC::GamePlayCounter = plays;
        EXPECT_EQ(VGC::GetGameplays(), bucket) << plays;
    }

    // Text that does not parse gives an empty list and no exception, so callers can loop over the
    // result without a check.
    VGC::TestDriveUpsells_1_JSON = std::string("not json");
    EXPECT_TRUE(VGC::TestDriveUpsellList().empty());
    VGC::TestDriveUpsells_1_JSON = std::string(R"([{"car":"Mini_Cooper","flag":true}])");
    EXPECT_EQ(VGC::TestDriveUpsellList()[0]["car"], "Mini_Cooper");
}

TEST_F(GameStateTest, CarUnlocksWriteTheirKeysAndFlushOnce) {
    // Colours come with a car only when the remote number unlock_colors_with_car is on; this first
    // car is unlocked without it.
    VGC::UnlockCar("Mini_Cooper");
    EXPECT_EQ(Prefs::GetInt("CarIsUnlock_Mini_Cooper"), 1);
    EXPECT_FALSE(Prefs::HasKey("color_0_unlocked_Mini_Cooper"));
    {
        // Answers 1 for that one key and 0 for others; the block keeps the fake to this one
        // unlock.
        statetest::RemoteIntsOf remote([](std::string_view k) { return k == "unlock_colors_with_car" ? 1 : 0; });
        km::Bound<RemoteNumbers> bound(StateLinks::remote, remote);
        VGC::UnlockCar("Bus");
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Prefs::GetInt("color_" + std::to_string(k) + "_unlocked_Bus"), 1);
    EXPECT_TRUE(VGC::IsCarUnlocked("Bus"));

    // Counted as a difference because the cars above already left keys. The five groups add up to
    // 20 + 4 + 4 + 4 + 5 = 37 new keys, written with a single flush.
    size_t before = Prefs::All().size();
    int64_t saves = Prefs::saveCount();
    VGC::UnlockAllCarCustomisationOption("Taxi");
    EXPECT_EQ(Prefs::All().size() - before, 20u + 4 + 4 + 4 + 5);
    EXPECT_EQ(Prefs::saveCount(), saves + 1);
    EXPECT_EQ(Prefs::GetInt("Taxi_colorUnlocked_CHROME3"), 1);
    EXPECT_EQ(Prefs::GetInt("Taxi_NEONS_4"), 1);
    EXPECT_FALSE(Prefs::HasKey("Taxi_RIMS_4"));
}

TEST_F(GameStateTest, SpendLabelsOfTheGameStateAndOfTheWallet) {
    // Asking for the label also uses up earned coins. Here 30 earned coins are enough to label a
    // spend of 100 as EARNED, and the count stops at 0 instead of going to -70.
    VGC::CoinsEarned = 30;
    EXPECT_EQ(VGC::IsCoinsBought(100), "EARNED");
    EXPECT_EQ(VGC::CoinsEarned.get(), 0);
    EXPECT_EQ(VGC::IsCoinsBought(100), "BOUGHT");
    EXPECT_EQ(VGC::IsCurrencyBought(100, PriceOptions::VIDEO), "");

    // The wallet needs the earned coins to cover the whole price: 150 pays 100 and leaves 50,
    // while 80 is too few, so the label changes and the 80 stay. Its labels also differ in letter
    // case, so the two methods are not interchangeable.
    ScoreManager::CoinsEarned = 150;
    EXPECT_EQ(ScoreManager::IsCoinsBought(100), "Earned");
    EXPECT_EQ(ScoreManager::CoinsEarned.get(), 50);
    ScoreManager::CoinsEarned = 80;
    EXPECT_EQ(ScoreManager::IsCoinsBought(100), "Bought");
    EXPECT_EQ(ScoreManager::CoinsEarned.get(), 80);
}
