// The level-end car-for-coins offer and the free drive's ad break.
#include <set>

#include "content/car_dynamic_data.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/selectable.hpp"
#include "state/prefs_broker.hpp"
#include "store/car_by_coins_upsell.hpp"
#include "store/free_drive_ad_break.hpp"
#include "support/store_fixture.hpp"

using namespace storetest;
using VGC = VrelGameConstants;

namespace {

// Builds a catalogue with a known price ladder, so the tests can name the exact tier each slot
// must offer.
struct CarUpsellTest : StoreTest {
    CarDynamicData* catalogue = nullptr;
    CarByCoinsUpsellManager* offer = nullptr;
    std::vector<CarRecord> priced;
    void SetUp() override {
        StoreTest::SetUp();
        catalogue = km::CreateObject("Catalogue")->AddComponent<CarDynamicData>();
        km::Engine::Tick(0.02);
        // Tiers of 1,000, 2,000, 5,000 and 10,000 coins, two locked cars in each.
        const int prices[] = {1000, 1000, 2000, 2000, 5000, 5000, 10000, 10000};
        size_t next = 0;
        // Every price is set to 0 first, so that only the eight chosen cars carry one and the
        // built-in prices cannot add tiers of their own.
        for (auto& r : catalogue->SortedDynamicCars) {
            r->_CoinValue = 0;
            // The count is tested first, which stops the loop from reading past the eight prices.
            if (next < 8 && !r->_IsCarUnlocked && !r->isAssetBundle && CarByCoinsUpsellManager::Eligible(r)) {
                r->_CoinValue = prices[next++];
                priced.push_back(r);
            }
        }
        ASSERT_EQ(next, 8u) << "the built-in catalogue has enough locked cars";
        // The tiers come from the prices just written, so they have to be built after the loop and
        // before an offer is asked for.
        CarByCoinsUpsellManager::BuildPriceTiers(true);
        offer = km::CreateObject("CarUpsell")->AddComponent<CarByCoinsUpsellManager>();
    }
    // The price a slot asks for, which can be lower than the car's own _CoinValue. Slots 0, 1 and
    // 2 go with car1, car2 and car3.
    int Shown(int slot) { return offer->upsellPanels[size_t(slot)]->price(); }
};

// With 6,000 coins the middle car comes from the highest tier covered, 5,000, and costs 2,000; the
// top car comes from the next tier, 10,000, and costs 5,000. Each tier holds two cars, so ten
// rounds check that the rule holds whichever is picked.
TEST_F(CarUpsellTest, ThreeCarsByTierEachWithinTheCoins) {
    for (int round = 0; round < 10; ++round) {
        ASSERT_TRUE(offer->TryShowUpsellPopup(6000));
        EXPECT_EQ(offer->car2->_CoinValue, 5000);
        EXPECT_EQ(Shown(1), 2000) << "the middle car at the tier below";
        EXPECT_LE(offer->car1->_CoinValue, 2000);
        EXPECT_EQ(Shown(0), offer->car1->_CoinValue) << "the cheap car at its full price";
        EXPECT_EQ(offer->car3->_CoinValue, 10000);
        EXPECT_EQ(Shown(2), 5000);
        std::set<std::string> names{offer->car1->_CarName, offer->car2->_CarName, offer->car3->_CarName};
        EXPECT_EQ(names.size(), 3u);
    }
    EXPECT_FALSE(offer->TryShowUpsellPopup(999)) << "below the cheapest price";
    VGC::AllChaptersRight = true;
    // This amount covers every tier, so the refusal can only come from the right.
    EXPECT_FALSE(offer->TryShowUpsellPopup(100000));
}

TEST_F(CarUpsellTest, APurchaseChecksTheBalanceThenAndTheOtherSlotsAfter) {
    // The wallet gets the same amount that is passed to the offer, because the purchase is checked
    // against the wallet and not against that argument.
    PrefsPassThrough::setInt("coinbalance", 6000);
    ASSERT_TRUE(offer->TryShowUpsellPopup(6000));
    auto* top = offer->upsellPanels[2].get();
    auto* middle = offer->upsellPanels[1].get();
    top->UnlockCar();   // 5,000: discounted price paid through the wallet
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 1000);
    EXPECT_TRUE(VGC::CarIsUnlocked.get(offer->car3->_CarName));
    EXPECT_TRUE(offer->carUnlockedPopup->activeSelf());
    EXPECT_FALSE(middle->btnUnlockCar->interactable) << "2,000 no longer covered";
    // Called directly, past the disabled button, to show that the purchase itself checks the
    // balance: 1,000 coins cannot pay 2,000, and nothing is taken or unlocked.
    middle->UnlockCar();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 1000);
    EXPECT_FALSE(VGC::CarIsUnlocked.get(offer->car2->_CarName));
    // The unlocked car is never offered again.
    EXPECT_FALSE(CarByCoinsUpsellManager::Eligible(offer->car3));
    int closed = 0;
    offer->PopupClosedEvent.Add([&] { ++closed; });
    int drove = 0;
    LevelEndOf levelEnd;
    // Stands in for the level end and counts the calls, so the test sees the drive request without
    // loading a level.
    levelEnd.openNextLevel = [&] { ++drove; };
    km::Bound<RewardedLevelEnd> bound(StoreLinks::levelEnd, levelEnd);
    // Driving selects the car that was just bought and then opens the next level through the bound
    // level end.
    offer->DriveUnlockedCar();
    EXPECT_EQ(VGC::CurrentCar.get(), offer->car3->_CarName);
    EXPECT_EQ(drove, 1);
    offer->ClosePopup();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(offer->panel->activeSelf());
}

struct AdBreakTest : StoreTest {
    FreeDriveGameplayIntervalManager* brk = nullptr;
    int brakes = 0, starts = 0;
    InterfaceOf ui;
    LevelOf level;
    void SetUp() override {
        StoreTest::SetUp();
        VGC::GameMode = "FreeDrive";
        FreeDriveGameplayIntervalManager::OpenWorldInterstitialTimer = 10.f;
        FreeDriveGameplayIntervalManager::OpenWorldInterstitialRewardAmount = 200;
        ui.autoBrake = [this] { ++brakes; };
        level.start = [this] { ++starts; };
        // Both links are bound before the manager is created, so they are there from its first
        // frame.
        StoreLinks::hud.Bind(ui);
        StoreLinks::level.Bind(level);
        brk = km::CreateObject("AdBreak")->AddComponent<FreeDriveGameplayIntervalManager>();
        Run(0.05);
    }
};

TEST_F(AdBreakTest, ABreakCreditsBrakesAndRestartsWhenNoAdvertIsShown) {
    VGC::InterstitialTimer = 600;   // the pacing keeps the advert back
    // With the fixture's 0.05 s about 3.45 s are left, still too early for the visible countdown.
    Run(6.5);
    EXPECT_FALSE(brk->CountDownTimerObject->activeSelf());
    EXPECT_EQ(brakes, 0);
    // About 1.95 s are left now, which the label gives as 2.
    Run(1.5);   // 2 s left
    EXPECT_TRUE(brk->CountDownTimerObject->activeSelf());
    EXPECT_GT(brakes, 0);
    EXPECT_EQ(brk->timerText->text, "2");
    Run(2.1);
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 200) << "credited before any advert";
    EXPECT_TRUE(brk->RewardPanel->activeSelf());
    EXPECT_FALSE(brk->IsTimerActive);
    // The reward panel stays for about four seconds before the level is started again; only then
    // would an advert come.
    Run(4.1);
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(brk->RewardPanel->activeSelf());
    EXPECT_FALSE(ads->IsShowing());
    EXPECT_TRUE(brk->IsTimerActive) << "no advert shown: the countdown starts again";
}

TEST_F(AdBreakTest, AnAdvertOfTheBreakHandsBackOnItsCloseAndKeepsThePacing) {
    VGC::InterstitialTimer = 0;
    int closes = 0;
    VrelAdHelper::Instance().InterstitialClosedEvent.Add([&] { ++closes; });
    // The countdown of ten seconds and the reward panel of four, each with 0.1 s to spare, lead
    // straight into the advert.
    Run(10.1 + 4.1);
    EXPECT_TRUE(ads->IsShowing());
    EXPECT_FALSE(brk->IsTimerActive);
    // Read while the advert is up, to show below that its close does not set the pacing timer
    // back, unlike the close of an ordinary interstitial.
    float pacing = VrelAdHelper::interstitialTimer;
    Run(1.2);
    EXPECT_FALSE(ads->IsShowing());
    EXPECT_TRUE(brk->IsTimerActive);
    EXPECT_EQ(closes, 0) << "the break's close is not the level's";
    EXPECT_GE(VrelAdHelper::interstitialTimer, pacing);
    EXPECT_EQ(FreeDriveGameplayIntervalManager::InterstitialAdsCount, 1);
}

TEST_F(AdBreakTest, NoAdsOrAPreviewStopsTheBreak) {
    VGC::NoAdsRight = true;
    // Twelve seconds would complete a ten-second countdown, so a balance of 0 means that no break
    // took place.
    Run(12);
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 0);
    // The right is cleared so that the preview state alone has to hold the break back.
    VGC::NoAdsRight = false;
    VGC::LevelPreviewInfo.state = VGC::LevelPreviewState::Preview;
    Run(12);
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 0);
    VGC::LevelPreviewInfo.state = VGC::LevelPreviewState::None;
}

TEST_F(AdBreakTest, OfflineTheCountdownStandsStill) {
    Offline(true);
    // Read after the connection is gone, so any change over the next 3 s would be the countdown
    // running offline.
    float before = brk->countDownTimer;
    Run(3);
    EXPECT_FLOAT_EQ(brk->countDownTimer, before) << "offline the countdown stands still";
    Offline(false);
    Run(1);
    EXPECT_LT(brk->countDownTimer, before);
}

}  // namespace
