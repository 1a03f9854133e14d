// The level-end car offer and the test-drive records it changes: the countdown at a level's end
// (once per chapter and level, not again after a free-drive start), the test-drive videos that
// also count toward owning the car, the offer's status rotation, the drive-now set that leaves
// the current car alone until Drive, and the coin purchase through the checked wallet.
#include <gtest/gtest.h>

#include "hud/revive_screen_update.hpp"
#include "levelend/test_drive.hpp"
#include "levelend_fixture.hpp"
#include "engine/core/object.hpp"
#include "engine/prefs/prefs.hpp"
#include "services/analytics_helper.hpp"
#include "services/vrel_events_manager.hpp"
#include "state/score_manager.hpp"

using levelendtest::LevelEndTest;
using VGC = VrelGameConstants;
using S = VGC::GameOverCarUpsellStatusEnum;

using TestDrives = LevelEndTest;
using CarOffer = LevelEndTest;

// Beetle: a locked test-drive car that takes two videos; Nissan 370z also owns after five.
TEST_F(TestDrives, VideosOpenTheTestDriveAndCountTowardOwning) {
    CarRecord car = Car("Nissan 370z");
    ASSERT_TRUE(car);
    VGC::TestDriveLevelsCount = 2;
    EXPECT_EQ(testdrive::VideoTowardTestDrive(*car), 1);
    EXPECT_EQ(km::Prefs::GetInt("Nissan 370z_TDLPC", -9), -9) << "no levels before the last video";
    EXPECT_EQ(testdrive::VideoTowardTestDrive(*car), 0);
    EXPECT_EQ(km::Prefs::GetInt("Nissan 370z_TDLPC", -9), 2) << "the allowance opens with the last video";
    EXPECT_EQ(testdrive::VideoTowardTestDrive(*car), -1) << "an open test drive takes no more videos";
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(testdrive::VideoTowardOwning(*car));
    EXPECT_TRUE(testdrive::VideoTowardOwning(*car));
    EXPECT_TRUE(car->_IsCarUnlocked);
    EXPECT_FALSE(car->_UnlockByAds);
    EXPECT_TRUE(testdrive::Owned("Nissan 370z"));
    EXPECT_FALSE(testdrive::VideoTowardOwning(*car)) << "an owned car counts no more";
}

TEST_F(TestDrives, TheLevelEndCountsEachChapterLevelOnce) {
    VGC::TestDriveLevelsCount = 2;
    km::Prefs::SetString("CarBeforeTestDrive", "Mini_Cooper");
    km::Prefs::SetInt("Beetle_TDWatchAdC", 0);
    VGC::CurrentCar = std::string("Beetle");
    struct Case { const char* mode; int level; int left; const char* current; };
    // The same level again counts nothing; another chapter's level of that number counts; the last
    // level brings the car before the test drive back.
    for (Case c : {Case{"License", 5, 1, "Beetle"}, Case{"License", 5, 1, "Beetle"}, Case{"Night", 5, 0, "Mini_Cooper"}}) {
        VGC::GameMode = std::string(c.mode);
        VGC::currentLevelNum = c.level;
        testdrive::CountLevelAtLevelEnd();
        EXPECT_EQ(km::Prefs::GetInt("Beetle_TDLPC", -9), c.left) << c.mode;
        EXPECT_EQ(VGC::CurrentCar.get(), c.current) << c.mode;
    }
}

TEST_F(TestDrives, FreeDriveOwnedAndUnknownCarsAreNotCountedHere) {
    km::Prefs::SetInt("Beetle_TDWatchAdC", 0);
    km::Prefs::SetInt("Beetle_TDLPC", 3);
    VGC::CurrentCar = std::string("Beetle");
    // The free-drive start counted this drive already.
    VGC::GameMode = std::string("FreeDrive");
    testdrive::CountLevelAtLevelEnd();
    EXPECT_EQ(km::Prefs::GetInt("Beetle_TDLPC", 0), 3);
    VGC::GameMode = std::string("License");
    VGC::UnlockCar("Beetle");
    testdrive::CountLevelAtLevelEnd();
    EXPECT_EQ(km::Prefs::GetInt("Beetle_TDLPC", 0), 3);
    VGC::CurrentCar = std::string("No such car");
    testdrive::CountLevelAtLevelEnd();
    EXPECT_EQ(VGC::CurrentCar.get(), "No such car");
}

TEST_F(CarOffer, ATestDriveCarStillNeedingVideosShowsEverySecondChoice) {
    Offer(R"([{"car":"beetle","flag":true}])");
    GameOver* screen = Screen();
    std::vector<S> seen;
    for (int i = 0; i < 4; ++i) {
        screen->currentShownUpsellCarProperties = nullptr;
        screen->ShowRightSideCarUpsell();
        seen.push_back(VGC::eGameOverCarUpsellStatus);
        if (seen.back() == S::TestDriveShown) {
            EXPECT_EQ(screen->currentShownUpsellCarProperties->_CarName, "Beetle");
        }
    }
    EXPECT_EQ(seen, (std::vector<S>{S::TestDriveShown, S::None, S::TestDriveShown, S::None}));
}

TEST_F(CarOffer, EntriesWithoutTheFlagAreLeftOutOfTheEarlyChapters) {
    Offer(R"([{"car":"Beetle"},{"car":"Toyota GT86","flag":true}])");
    GameOver* screen = Screen();
    for (const char* mode : {"License", "ParkingGarage", "CarControl", "Night"}) {
        VGC::GameMode = std::string(mode);
        VGC::eGameOverCarUpsellStatus = S::None;
        VGC::SetTestDriveCounter(0);
        screen->ShowRightSideCarUpsell();
        EXPECT_EQ(screen->currentShownUpsellCarProperties->_CarName, "Toyota GT86") << mode;
    }
    VGC::GameMode = std::string("RoadSigns");
    VGC::eGameOverCarUpsellStatus = S::None;
    VGC::SetTestDriveCounter(0);
    screen->ShowRightSideCarUpsell();
    EXPECT_EQ(screen->currentShownUpsellCarProperties->_CarName, "Beetle");
}

TEST_F(CarOffer, DriveNowLeavesTheCurrentCarUntilDriveIsPressed) {
    Offer(R"([{"car":"Nissan 370z","flag":true}])");
    km::Prefs::SetInt("Nissan 370z_TDWatchAdC", 0);
    VGC::CurrentCar = std::string("Mini_Cooper");
    GameOver* screen = Screen();
    screen->ShowRightSideCarUpsell();
    EXPECT_EQ(VGC::eGameOverCarUpsellStatus, S::TestDriveNowButtonShown);
    EXPECT_EQ(VGC::CurrentCar.get(), "Mini_Cooper");
    screen->CarUpsellDriveButtonPressed();
    EXPECT_EQ(VGC::CurrentCar.get(), "Nissan 370z");
    EXPECT_EQ(km::Prefs::GetString("CarBeforeTestDrive", ""), "Mini_Cooper");
}

TEST_F(CarOffer, TestDriveVideoRewardsOpenTheDriveNowSetAndOwnTheCar) {
    Offer(R"([{"car":"Nissan 370z","flag":true}])");
    GameOver* screen = Screen();
    screen->ShowRightSideCarUpsell();
    ASSERT_EQ(VGC::eGameOverCarUpsellStatus, S::TestDriveShown);
    screen->UnlockTestDriveByAds();
    EXPECT_EQ(km::Prefs::GetInt("Nissan 370z_TDWatchAdC", -1), 1);
    EXPECT_EQ(km::Prefs::GetInt("Nissan 370z_UnlockRVsWatched", -1), 4);
    screen->UnlockTestDriveByAds();
    EXPECT_EQ(VGC::eGameOverCarUpsellStatus, S::TestDriveNowButtonShown) << "the test drive is open";
    screen->UnlockTestDriveByAds();
    EXPECT_EQ(km::Prefs::GetInt("Nissan 370z_UnlockRVsWatched", -1), 3) << "an open test drive takes no video";
    for (int i = 0; i < 3; ++i) screen->TD_UnlockRVWatched(true);
    EXPECT_TRUE(testdrive::Owned("Nissan 370z"));
    EXPECT_EQ(VGC::CurrentCar.get(), "Nissan 370z");
    EXPECT_EQ(VGC::eGameOverCarUpsellStatus, S::DriveButtonShown);
    screen->TD_UnlockRVWatched(false);
    EXPECT_EQ(VGC::eGameOverCarUpsellStatus, S::DriveButtonShown) << "a video without reward changes nothing";
}

TEST_F(CarOffer, CoinPurchaseSpendsOnlyACoveredPriceAndThenReportsTheAchievement) {
    Offer(R"([{"car":"Beetle","flag":true}])");
    GameOver* screen = Screen();
    VGC::eGameOverCarUpsellStatus = S::TestDriveShown;   // the next choice shows the coin set
    screen->ShowRightSideCarUpsell();
    screen->currentShownUpsellCarProperties = Car("Beetle");
    km::Prefs::SetInt("coinbalance", 2499);
    screen->CoinPurchaseButton();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 2499);
    EXPECT_FALSE(testdrive::Owned("Beetle"));
    EXPECT_FALSE(GameServices::IsUnlocked(VGC::ACH_Car_Magnate())) << "no achievement without a purchase";
    km::Prefs::SetInt("coinbalance", 2500);
    screen->CoinPurchaseButton();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 0);
    EXPECT_TRUE(testdrive::Owned("Beetle"));
    EXPECT_EQ(VGC::CurrentCar.get(), "Beetle");
    EXPECT_TRUE(GameServices::IsUnlocked(VGC::ACH_Car_Magnate()));
    EXPECT_EQ(km::Prefs::GetInt("color_0_unlocked_Beetle", 0), 0) << "a coin purchase leaves the colours";
}

// The revive pop-up's Drive button on a car whose test drive is open: the test-drive start and the
// replayed level both name the pop-up as where they came from.
TEST_F(CarOffer, TheRevivePopUpsDriveButtonNamesItselfAsTheSource) {
    km::Prefs::SetInt("Nissan 370z_TDWatchAdC", 0);
    VGC::CurrentCar = std::string("Mini_Cooper");
    km::Object* popup = km::CreateObject("RevivePopup");
    popup->SetActive(false);
    auto* revive = popup->AddComponent<ReviveScreenUpdate>();
    revive->carCamera = km::CreateObject("ReviveCarCamera");
    popup->SetActive(true);
    revive->CancelInvoke();   // the offer's own choice is not under test
    revive->currentShownUpsellCarProperties = Car("Nissan 370z");
    AnalyticsHelper::START_LEVEL_SOURCE = "level_end";
    VrelEventsManager::TestDriveSource.clear();
    revive->CarUpsellDriveButtonPressed();
    EXPECT_EQ(VGC::CurrentCar.get(), "Nissan 370z");
    EXPECT_EQ(VrelEventsManager::TestDriveSource, "revive_popup");
    EXPECT_EQ(AnalyticsHelper::START_LEVEL_SOURCE, "revive_popup");
}
