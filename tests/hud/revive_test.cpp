// The revive pop-up: opening only with a video, coin revives at the growing price and only while
// the balance covers it, the time trial's added time, and the seven-second time-out that counts
// real time from the opening and ends with every close.
#include "support/hud_fixture.hpp"

#include "hud/level_end_events.hpp"
#include "engine/ui/selectable.hpp"
#include "state/score_manager.hpp"

using namespace hudtest;

namespace {
struct Revive : HudTest {
    void Lose() {
        hud::Standalone().currentDamage = 0;
        hud::Standalone().phase = LevelPhase::Lost;
        ui->UpdateRevivePanel(true);
    }
    bool CoinButtonOn() { return ui->reviveCoinsButton->IsInteractable(); }
};
}  // namespace

TEST_F(Revive, CoinsPayTheGrowingPriceThroughTheWallet) {
    LoadHud(3);
    ScoreManager::UpdateCoinBalance(2000 - ScoreManager::GetCoinBalance());
    int balance = 2000;
    for (int price : {200, 300, 400, 400}) {
        Lose();
        ASSERT_TRUE(ui->RevivePanelOpen());
        EXPECT_EQ(Text("RevivePopup/Panel/Window/Coins/Price"), std::to_string(price));
        EXPECT_TRUE(CoinButtonOn());
        ui->ReviveUsingCoins();
        balance -= price;
        EXPECT_EQ(ScoreManager::GetCoinBalance(), balance) << price;
        EXPECT_FALSE(ui->RevivePanelOpen());
        EXPECT_EQ(hud::Level().currentDamage(), 3) << "the lives come back";
        EXPECT_EQ(hud::Level().phase(), LevelPhase::InGame);
        EXPECT_FLOAT_EQ(km::Time::timeScale, 1);
        EXPECT_EQ(hud::Analytics::Last("spend_virtual_currency")->Value("coins"), std::to_string(price));
    }
    EXPECT_EQ(VGC::reviveCoinsSpentInLevel, 1300);
}

TEST_F(Revive, AShortBalanceCannotPay) {
    LoadHud(3);
    ScoreManager::UpdateCoinBalance(150 - ScoreManager::GetCoinBalance());
    Lose();
    EXPECT_FALSE(CoinButtonOn()) << "the coin revive is off while the balance is short";
    ui->ReviveUsingCoins();   // a stray press (script, key) changes nothing
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 150);
    EXPECT_TRUE(ui->RevivePanelOpen());
    EXPECT_EQ(VGC::reviveCounter, 0);
}

TEST_F(Revive, ATimeTrialGetsItsTimeAgainWithEachCoinRevive) {
    auto& level = hud::Standalone();
    level.isTimetrial = true;
    level.maxTimeInSeconds = 90;
    LoadHud(3);
    ScoreManager::UpdateCoinBalance(1000);
    Lose();
    ui->ReviveUsingCoins();
    EXPECT_EQ(hud::Level().maxTimeInSeconds(), 180);
    Lose();
    ui->ReviveUsingCoins();
    EXPECT_EQ(hud::Level().maxTimeInSeconds(), 270);
}

TEST_F(Revive, TheTimeOutEndsTheLevelSevenSecondsAfterTheOpening) {
    LoadHud(3);
    Lose();
    EXPECT_FLOAT_EQ(km::Time::timeScale, 0) << "the level stands still under the pop-up";
    Run(6.5);
    EXPECT_FALSE(SceneLoaded("GameOver"));
    Run(0.7);
    EXPECT_TRUE(SceneLoaded("GameOver"));
    EXPECT_EQ(hud::Analytics::Last("revive_popup_shown")->Value("action"), "time_over");
    EXPECT_EQ(hud::Analytics::Last("end_level")->Value("end_reason"), "lose_by_health");
    EXPECT_FALSE(VGC::IsLevelWon);
}

TEST_F(Revive, EveryCloseStopsTheTimeOut) {
    LoadHud(3);
    ScoreManager::UpdateCoinBalance(1000);
    Lose();
    Run(3);
    ui->ReviveUsingCoins();
    Run(10);
    EXPECT_FALSE(SceneLoaded("GameOver")) << "a paid revive is never followed by a loss";

    Lose();
    Run(2);
    ui->ReviveByVideoReward();
    Run(10);
    EXPECT_FALSE(SceneLoaded("GameOver"));
    EXPECT_EQ(hud::Level().currentDamage(), 3);
}

TEST_F(Revive, LongStepsAndAPlayingVideoDoNotEndIt) {
    LoadHud(3);
    Lose();
    for (int i = 0; i < 5; ++i) km::Engine::Tick(2.5);   // returns from the background: not counted
    EXPECT_LT(ui->reviveTimeoutCounted(), 0.1f);
    ui->isRevivePanelTimerOn = false;   // the facade holds it while a video plays
    Run(8);
    EXPECT_FALSE(SceneLoaded("GameOver"));
    EXPECT_TRUE(ui->RevivePanelOpen()) << "the player still chooses";
}

TEST_F(Revive, DecliningOrNoVideoLosesAtOnce) {
    LoadHud(3);
    Lose();
    ui->NoThanksOnRevive(true);
    EXPECT_TRUE(ui->skippedRevive);   // read while the HUD is up: the level end takes it down
    Run(0.05);
    EXPECT_TRUE(SceneLoaded("GameOver"));
    EXPECT_EQ(hud::Analytics::Last("revive_popup_shown")->Value("action"), "skip");
}

TEST_F(Revive, NoVideoMeansNoPopUp) {
    LoadHud(3);
    ScoreManager::UpdateCoinBalance(5000);
    hud::Standalone().currentDamage = 0;
    ui->UpdateRevivePanel(false);
    EXPECT_FALSE(ui->RevivePanelOpen());
    ui->UpdateRevivePanel(true);
    EXPECT_FALSE(ui->RevivePanelOpen()) << "after the end nothing reopens it";
    Run(0.05);
    EXPECT_TRUE(SceneLoaded("GameOver")) << "without a video the loss ends at once";
}

// The video tap names its action once: a reader keyed by name would otherwise see either value.
TEST_F(Revive, TheVideoTapLogsOneAction) {
    LoadHud(3);
    Lose();
    ui->WatchAd();
    const auto* e = hud::Analytics::Last("display_revive_popup");
    ASSERT_NE(e, nullptr);
    int actions = 0;
    for (const auto& [name, value] : e->pairs) actions += name == "action";
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(e->Value("action"), "testdrive_video_tap");
    EXPECT_EQ(e->Value("item_name"), hud::CurrentCarPair("name"));
}

// One dialog at a time: the start notice goes when the revive is asked for.
TEST_F(Revive, ThePopUpTakesOverFromTheStartNotice) {
    LoadHud(3);
    ui->ShowNotificationFull("Drive ahead and park in the marked spot.");
    ASSERT_TRUE(ui->FullNoticeOpen());
    Lose();
    EXPECT_TRUE(ui->RevivePanelOpen());
    EXPECT_FALSE(ui->FullNoticeOpen());
}
