// The payment layer and the not-enough-coins pop-up: coins as one checked spend, videos through
// the reward event, chapters and cars unlocked by videos inside the pop-up.
#include "content/car_dynamic_data.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "state/prefs_broker.hpp"
#include "state/state_links.hpp"
#include "store/currency_purchaser.hpp"
#include "store/not_enough_coins_popup.hpp"
#include "support/store_fixture.hpp"
#include "support/state_fakes.hpp"

using namespace storetest;
using VGC = VrelGameConstants;

namespace {

using PaymentTest = StoreTest;

// The rows cover the edges: a balance equal to the price is enough, one coin short is refused, and
// a price of 0 succeeds and still raises the event. A negative price is refused, as subtracting it
// would add coins.
TEST_F(PaymentTest, CoinsArePaidOnlyWhenTheBalanceCoversThePrice) {
    struct Row {
        int balance, price;
        bool paid;
        int after;
    };
    for (Row r : {Row{500, 500, true, 0}, Row{500, 501, false, 500}, Row{500, 0, true, 500}, Row{500, -50, false, 500},
                  Row{0, 1, false, 0}}) {
        PrefsPassThrough::setInt("coinbalance", r.balance);
        int events = 0;
        int token = ScoreManager::OnCoinBalanceUpdate.Add([&] { ++events; });
        EXPECT_EQ(CurrencyPurchaser::Purchase(PriceOptions::COINS, r.price), r.paid) << r.balance << " " << r.price;
        EXPECT_EQ(ScoreManager::GetCoinBalance(), r.after);
        EXPECT_EQ(events, r.paid ? 1 : 0);
        // The handler refers to a counter that lives for one round only, so it must be removed
        // before the round ends.
        ScoreManager::OnCoinBalanceUpdate.Remove(token);
    }
    PrefsPassThrough::setInt("coinbalance", 1000);
    // The balance would cover the price, so the refusal comes from the kind of payment. Videos are
    // paid through PurchaseByVideo instead.
    for (PriceOptions o : {PriceOptions::KEY, PriceOptions::BLUEPRINT, PriceOptions::VIDEO})
        EXPECT_FALSE(CurrencyPurchaser::Purchase(o, 1));
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 1000);
}

TEST_F(PaymentTest, AVideoPaysOneAndAFailureReportsAtOnce) {
    std::vector<std::pair<bool, int>> results;
    auto record = [&](bool ok, int n) { results.push_back({ok, n}); };
    // The price is 5, but one video reports an amount of 1, so a caller has to count towards the
    // price itself.
    CurrencyPurchaser::PurchaseByVideo(5, VideoPurchaser::VideoPlacement::CUSTOMISE_RIM, record);
    Run(2);
    EXPECT_EQ(results, (std::vector<std::pair<bool, int>>{{true, 1}}));
    results.clear();
    Offline(true);
    CurrencyPurchaser::PurchaseByVideo(5, VideoPurchaser::VideoPlacement::CUSTOMISE_COLOR, record);
    Run(2);
    EXPECT_EQ(results, (std::vector<std::pair<bool, int>>{{false, 0}}));
    EXPECT_EQ(VideoPurchaser::GetAdplacement(VideoPurchaser::VideoPlacement::CUSTOMISE_NEON), "rv_neonlights");
    // MAX marks the end of the list and is no placement, so it has no name.
    EXPECT_EQ(VideoPurchaser::GetAdplacement(VideoPurchaser::VideoPlacement::MAX), "");
}

// Opens the pop-up with a scripted remote setting and records each close result, so the tests can
// check both the value and how often it was reported.
struct PopupTest : StoreTest {
    NotEnoughCoinsPopup* popup = nullptr;
    std::vector<bool> closes;
    void SetUp() override {
        StoreTest::SetUp();
        popup = &NotEnoughCoinsPopup::Ensure();
        // Night needs two videos; every other key answers 0, which the tests use for a chapter
        // without a requirement.
        remote.value = [](std::string_view key) { return key == "rvs_to_unlock_night" ? 2 : 0; };
        StateLinks::remote.Bind(remote);
    }
    void TearDown() override {
        StateLinks::remote.Unbind(remote);
        StoreTest::TearDown();
    }
    statetest::RemoteIntsOf remote{nullptr};
    // The callback appends and does not overwrite, so a close reported twice shows up as a second
    // entry.
    std::function<void(bool)> Record() {
        return [this](bool ok) { closes.push_back(ok); };
    }
    std::string Remaining() const { return popup->lblRVsToUnlock->text; }
};

TEST_F(PopupTest, AChapterUnlocksAfterItsVideosAndReportsTrueOnce) {
    popup->ShowNotEnoughCoins(true, "Night", Record());
    EXPECT_TRUE(popup->shown());
    EXPECT_TRUE(popup->VideoPanel->activeSelf());
    EXPECT_EQ(Remaining(), "WATCH 2 VIDEOS");
    popup->WatchVideo();
    Run(2);
    EXPECT_EQ(PrefsPassThrough::getInt("rvs_watched_for_night", 0), 1);
    EXPECT_EQ(Remaining(), "WATCH 1 VIDEO");
    EXPECT_TRUE(popup->shown());
    // A video that closes without reward changes nothing.
    ads->QueueRewarded(RewardedOutcome::NoReward);
    popup->WatchVideo();
    Run(2);
    EXPECT_EQ(PrefsPassThrough::getInt("rvs_watched_for_night", 0), 1);
    popup->WatchVideo();
    Run(2);
    EXPECT_EQ(closes, (std::vector<bool>{true}));
    EXPECT_FALSE(popup->shown());
    // The pop-up never unlocks the chapter itself.
    EXPECT_EQ(PrefsPassThrough::getInt("rvs_watched_for_night", 0), 2);
}

TEST_F(PopupTest, KindsAndTheirTitles) {
    struct Row {
        const char* name;
        const char* title;
    };
    for (Row r : {Row{"car_color_spectrum", "NOT ENOUGH COINS FOR THE SPECTRUM COLOUR"},
                  Row{"car_customisation", "NOT ENOUGH COINS FOR THIS OPTION"}, Row{"Mini_Cooper", "Not enough coins for this car"}}) {
        popup->ShowNotEnoughCoins(false, r.name, Record());
        EXPECT_EQ(popup->lblTitle->text, r.title);
        EXPECT_FALSE(popup->VideoPanel->activeSelf());
        // Each of the three rows is closed by hand and leaves one false in the record, the first
        // three entries of the final check.
        popup->ClosePopup(false);
    }
    // A chapter with no requirement closes with true after its first video.
    popup->ShowNotEnoughCoins(true, "License", Record());
    // The pop-up does not close by itself at a requirement of 0; it waits for a video, and the
    // first one meets it.
    EXPECT_EQ(Remaining(), "WATCH 0 VIDEO");
    popup->WatchVideo();
    Run(2);
    EXPECT_EQ(closes, (std::vector<bool>{false, false, false, true}));
}

// A video asked for offline must neither count nor close the pop-up.
TEST_F(PopupTest, CloseAndBackReportFalseOnceAndOfflineChangesNothing) {
    popup->ShowNotEnoughCoins(true, "Night", Record());
    Offline(true);
    popup->WatchVideo();
    Run(1);
    EXPECT_EQ(PrefsPassThrough::getInt("rvs_watched_for_night", 0), 0);
    EXPECT_TRUE(popup->shown());
    km::EventSystem::backPressed.Raise();
    // The back press has already closed the pop-up, so this second close must add nothing to the
    // record.
    popup->ClosePopup(false);
    EXPECT_EQ(closes, (std::vector<bool>{false}));
}

TEST_F(PopupTest, ACarUnlocksByItsOwnVideoCountAndBecomesTheSelectedCar) {
    auto* catalogue = km::CreateObject("Catalogue")->AddComponent<CarDynamicData>();
    km::Engine::Tick(0.02);
    ASSERT_FALSE(catalogue->SortedDynamicCars.empty());
    CarRecord car;
    for (auto& r : catalogue->SortedDynamicCars)
        if (!r->_IsCarUnlocked) {
            car = r;
            break;
        }
    ASSERT_TRUE(car);
    // A car takes its number of videos from its own record, unlike a chapter, which asks the
    // remote setting.
    car->_AdsValue = 2;
    remote.value = [](std::string_view key) { return key == "unlock_colors_with_car" ? 1 : 0; };
    popup->ShowNotEnoughCoins(false, car->_CarName, Record());
    popup->WatchVideo();
    Run(2);
    // The odd default tells a missing count from a stored one. The key holds the car's name, so
    // each car keeps its own progress.
    EXPECT_EQ(PrefsPassThrough::getInt(car->_CarName + "_UnlockRVsWatched", -9), 1);
    EXPECT_TRUE(closes.empty());
    popup->WatchVideo();
    Run(2);
    EXPECT_EQ(closes, (std::vector<bool>{true}));
    EXPECT_TRUE(VGC::CarIsUnlocked.get(car->_CarName));
    // The unlock must reach both the stored right and the catalogue record already in memory, or
    // the two would disagree until the catalogue was rebuilt.
    EXPECT_TRUE(car->_IsCarUnlocked);
    EXPECT_EQ(VGC::CurrentCar.get(), car->_CarName);
    // Follows from the remote switch above: with it on, unlocking the car also stores this colour
    // as unlocked for that car.
    EXPECT_EQ(PrefsPassThrough::getInt("color_3_unlocked_" + car->_CarName, 0), 1);
}

}  // namespace
