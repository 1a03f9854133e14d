// The display side of the interface: lives pips, speed and reward texts, the instructor banner's
// rule for important messages, and the once-only rewards of the engine and seat-belt buttons.
#include "support/hud_fixture.hpp"

#include "hud/hud_common.hpp"

#include "engine/ui/selectable.hpp"
#include "hud/instrument_texts.hpp"
#include "state/game_constants.hpp"
#include "state/score_manager.hpp"

using namespace hudtest;

namespace {
// Drives the HUD through `ui` and reads back what the player would see: sprite names, texts and
// whether an object is shown, beside the coin balance and the level's state. A test loads the HUD
// first, then calls the same methods the game's events and buttons use, and checks the scene after
// each call. `Run` lets game time pass, so the timed notices are checked just before or just after
// they should go. Balances are compared with the value read at the start, not with fixed numbers.
const char* kPip = "HUD Canvas/SafeArea/Lives4/Pip";
// Turns the four pip sprites into one letter each, in pip order, by the colour word in the
// sprite's name. A name with none of the three words gives a dot, so three green pips and a gray
// one read "GGG.".
std::string Pips4() {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        std::string sprite = Sprite(std::string(kPip) + std::to_string(i));
        s += sprite.find("green") != std::string::npos    ? 'G'
             : sprite.find("yellow") != std::string::npos ? 'Y'
             : sprite.find("red") != std::string::npos    ? 'R'
                                                          : '.';
    }
    return s;
}
}  // namespace

TEST_F(HudTest, LivesPipsFollowEachLostLifeAndTheRevive) {
    LoadHud(4);
    EXPECT_TRUE(Shown("HUD Canvas/SafeArea/Lives4"));
    for (const char* panel : {"Lives3", "Lives5", "Lives6"})
        EXPECT_FALSE(Shown(std::string("HUD Canvas/SafeArea/") + panel)) << panel;
    struct Step {
        int lives;
        const char* pips;   // G green, Y yellow, R red, . gray
    };
    // The steps run on one HUD in this order, so the last one is a revive from zero lives and must
    // bring back all four greens. One life and zero lives look the same: the first pip stays red.
    for (auto [lives, pips] : {Step{4, "GGGG"}, Step{3, "GGG."}, Step{2, "YY.."}, Step{1, "R..."}, Step{0, "R..."},
                               Step{4, "GGGG"}}) {
        ui->DrawDamage(lives, 4);
        EXPECT_EQ(Pips4(), pips) << lives << " lives";
    }
    ui->DrawDamage(9, 6);   // more than six counts as six
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(Sprite("HUD Canvas/SafeArea/Lives6/Pip" + std::to_string(i)).find("green"), std::string::npos) << i;
    // The second argument picks the panel, as 4 and 6 did above. With 7 there is none to pick, and
    // the panel shown before must go too.
    ui->DrawDamage(2, 7);   // a health the panels do not have shows none
    for (const char* panel : {"Lives3", "Lives4", "Lives5", "Lives6"})
        EXPECT_FALSE(Shown(std::string("HUD Canvas/SafeArea/") + panel)) << panel;
}

TEST_F(HudTest, SpeedAndRewardTexts) {
    LoadHud();
    // The samples fit a factor of 1.24 shown without its fraction: 55 gives 68.2 and shows 68, and
    // -1 gives -1.24 and shows -1.
    for (auto [value, shown] : {std::pair{1, "1 mph"}, {100, "124 mph"}, {-1, "-1 mph"}, {55, "68 mph"}}) {
        ui->UpdateSpeed(value);
        EXPECT_EQ(Text("HUD Canvas/SafeArea/SpeedPanel/Speed"), shown) << value;
    }
    // Only 1 takes the singular. Zero counts as a gain with a plus sign, while a loss changes the
    // last word and brings its own minus sign.
    for (auto [reward, shown] : {std::pair{1, "+1 credit added!!"}, {0, "+0 credits added!!"}, {5, "+5 credits added!!"},
                                 {-3, "-3 credits lost!!"}})
        EXPECT_EQ(instrumenttexts::RewardAmount(reward), shown) << reward;
    // The reason is passed as a text key and must come out as its text. The negative amount is
    // what turns the number red.
    ui->ShowRewardPenaltyNotification(-3, "HUD.Engine.Started");
    auto* amount = Obj("HUD Canvas/SafeArea/RewardPenalty/Amount")->GetComponent<km::UiText>();
    EXPECT_EQ(amount->color, ui->redCoinsColor);
    EXPECT_EQ(Text("HUD Canvas/SafeArea/RewardPenalty/Reason"), "Engine Started!");
    EXPECT_TRUE(Shown("HUD Canvas/SafeArea/RewardPenalty"));
    Run(3.1);
    EXPECT_FALSE(Shown("HUD Canvas/SafeArea/RewardPenalty")) << "the notice goes after 3 s";
}

TEST_F(HudTest, ArabicTextsOfTheInstruments) {
    // The language is chosen before the HUD loads, so the whole HUD is built in Arabic.
    ASSERT_TRUE(km::Localization::SetLanguage("Arabic"));
    LoadHud();
    ui->UpdateSpeed(100);
    EXPECT_EQ(Text("HUD Canvas/SafeArea/SpeedPanel/Speed"), "124 ميل/س");
    // A message another part sends as English text shows in the player's language.
    ui->UpdateRevivePopup("OPPs! you crashed your car.");
    EXPECT_EQ(Text("RevivePopup/Panel/Window/Message"), km::Localization::Get("Revive.Crashed"));
    // Without this check, a key that still gave the English words would pass the line above.
    EXPECT_NE(km::Localization::Get("Revive.Crashed"), "OPPs! you crashed your car.");
    // The instructor's words from the level's rules, curly apostrophes and all, on the banner.
    for (const char* words : {"Hey! You need to park in reverse only.", "Careful! You\u2019re down to last life.",
                              "Keep to the right side of the road!"}) {
        ui->ShowNotificationPanel(words, true);
        const std::string shown = Text("HUD Canvas/SafeArea/NotificationPanel/Box/NotificationText");
        // The banner shows its text in capitals, so an untranslated message would differ from
        // `words` anyway. Comparing with the capitals is what catches it.
        EXPECT_NE(shown, hud::UpperInvariant(words)) << words << " shows in English";
        EXPECT_FALSE(shown.empty()) << words;
    }
    km::Localization::SetLanguage("English");
}

TEST_F(HudTest, AnImportantMessageHoldsTheBanner) {
    LoadHud();
    const char* banner = "HUD Canvas/SafeArea/NotificationPanel";
    const char* text = "HUD Canvas/SafeArea/NotificationPanel/Box/NotificationText";
    ui->ShowNotificationPanel("Stop at the line", true);
    EXPECT_TRUE(Shown(banner));
    EXPECT_EQ(Text(text), "STOP AT THE LINE");
    Run(2);
    ui->ShowNotificationPanel("plain news", false);
    EXPECT_EQ(Text(text), "STOP AT THE LINE") << "a plain message waits behind an important one";
    EXPECT_EQ(ui->pendingNotification, "plain news");
    // 2 + 3.1 s is 5.1 s after the important message. Had the plain one restarted the display, the
    // banner would stay until 7 s.
    Run(3.1);   // 5 s after the important one
    EXPECT_FALSE(Shown(banner));
    EXPECT_TRUE(ui->pendingNotification.empty()) << "the pending message is never shown";

    ui->ShowNotificationPanel("plain first", false);
    Run(1);
    ui->ShowNotificationPanel("important now", true);
    EXPECT_EQ(Text(text), "IMPORTANT NOW") << "an important message replaces a plain one at once";
    // The plain message came 1 s earlier, so its own 5 s are over by now (1 + 4.5 = 5.5). The
    // banner can only be up on the important message's time, which ends 0.6 s later at 5.1 s.
    Run(4.5);
    EXPECT_TRUE(Shown(banner)) << "the display restarted with the important message";
    Run(0.6);
    EXPECT_FALSE(Shown(banner));
}

TEST_F(HudTest, EngineAndSeatBeltRewardsArePaidOnce) {
    LoadHud();
    const int before = ScoreManager::GetCoinBalance();
    int balanceEvents = 0;
    auto token = ScoreManager::OnCoinBalanceUpdate.Add([&] { ++balanceEvents; });
    ui->StartEngine();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), before + VGC::EngineStartReward.get());
    EXPECT_EQ(balanceEvents, 1) << "the reward goes through the wallet";
    EXPECT_FALSE(ui->engineButton->IsInteractable()) << "the engine button is pressed once";
    EXPECT_NE(Sprite("HUD Canvas/SafeArea/OnScreenUI/StartButtons/EngineStart").find("engine_started"), std::string::npos);
    ui->SeatBelt();
    ui->SeatBelt();
    ui->SeatBelt();
    // Three presses of the belt add its reward a single time, on top of the engine's.
    EXPECT_EQ(hud::Standalone().creditsEarned, VGC::EngineStartReward.get() + VGC::PutSeatBeltCoinsReward.get())
        << "the belt's reward is earned once";
    // The handler holds a reference to a local counter, so it must be removed before the test
    // returns.
    ScoreManager::OnCoinBalanceUpdate.Remove(token);
}

TEST_F(HudTest, APedalFirstStartsTheEngineWithoutItsReward) {
    LoadHud();
    const int before = ScoreManager::GetCoinBalance();
    // A brake input before the engine button starts the engine by itself. That uses up the button,
    // so its reward can no longer be earned.
    ui->Brake(-1);
    ui->Brake(0);
    EXPECT_TRUE(ui->engineStarted);
    EXPECT_FALSE(ui->engineButton->IsInteractable());
    EXPECT_EQ(ScoreManager::GetCoinBalance(), before);
    ui->SeatBelt();
    EXPECT_EQ(hud::Standalone().creditsEarned, 0) << "no belt reward after the first brake";
}

TEST_F(HudTest, DeveloperButtonsDoNothingInANormalRun) {
    LoadHud();
    ui->WinLevel();
    ui->quickWinTest();
    ui->ChangeCarCheat();
    // The three calls come before the checks, so a win from any of them would show here or in
    // `levelWon`.
    EXPECT_EQ(hud::Level().phase(), LevelPhase::InGame) << "no win without --developer";
    EXPECT_FALSE(GameData::levelWon);
}
