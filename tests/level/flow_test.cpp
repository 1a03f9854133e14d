// The level controller's results: stars, coins and records at a win, the replay rules, the
// revive by coins through the wallet, the next level at a chapter's end, and parking reports;
// the car left behind at a car switch.
#include "support/level_fixture.hpp"

#include "hud/standalone_level.hpp"
#include "level/parking.hpp"
#include "level/time_trial.hpp"
#include "state/prefs_codec.hpp"
#include "vehicle/car_cameras.hpp"

using namespace leveltest;

namespace {

struct Flow : LevelTest {
    // Coins of the chapter's reward arrays for levels 1..n: stars 1, 2, 3 and the bonus.
    void Rewards(const char* stem, int levels, int s1, int s2, int s3, float bonus) {
        PrefsCodec::SetIntArray(std::string(stem) + "_star_1", std::vector<int32_t>(static_cast<size_t>(levels), s1));
        PrefsCodec::SetIntArray(std::string(stem) + "_star_2", std::vector<int32_t>(static_cast<size_t>(levels), s2));
        PrefsCodec::SetIntArray(std::string(stem) + "_star_3", std::vector<int32_t>(static_cast<size_t>(levels), s3));
        PrefsCodec::SetFloatArray(std::string(stem) + "_bonus", std::vector<float>(static_cast<size_t>(levels), bonus));
    }
    void Win() {
        gm->currentGameState = AllGameStates::GAMEWIN;
        km::Engine::Run(1);
    }
    static int Stars(const char* mode, int level) {
        return km::Prefs::GetInt(VGC::LevelKey(VGC::KEY_LEVELSTARS, mode, level), 0);
    }
    static bool Unlocked(const char* mode, int level) {
        return km::Prefs::GetInt(VGC::LevelKey(VGC::KEY_ISLEVELUNLOCKED, mode, level), 0) == 1;
    }
};

}  // namespace

TEST_F(Flow, StarsByLivesLeftAndCoinsFromTheRewardArrays) {
    struct Case {
        int lives;
        int stars;
        int coins;   // star coins 10 / 20 / 40, bonus 1.25, rounded up
    };
    const Case cases[] = {{6, 3, 50}, {4, 3, 50}, {3, 3, 50}, {2, 2, 25}, {1, 1, 13}};
    int totalStars = 0, balance = 0;
    for (const auto& c : cases) {
        km::Engine::Reset();
        ResetState();
        Rewards("parking_garage", 80, 10, 20, 40, 1.25f);
        km::Prefs::DeleteKey(VGC::LevelKey(VGC::KEY_LEVELSTARS, "ParkingGarage", 7));
        MakeLevel("ParkingGarage", 7, c.lives);
        Win();
        totalStars += c.stars;
        balance += c.coins;
        EXPECT_EQ(VGC::currentStarCount, c.stars) << c.lives;
        EXPECT_FLOAT_EQ(VGC::XPEarned, 0.1f * c.stars);
        EXPECT_EQ(gm->totalCoinEarned, c.coins);
        EXPECT_EQ(VGC::rewardedCoinsEarned, c.coins);
        EXPECT_EQ(ScoreManager::GetCoinBalance(), balance);
        EXPECT_EQ(VGC::totalStarCount.get(), totalStars);
        EXPECT_EQ(Stars("ParkingGarage", 7), c.stars);
        EXPECT_TRUE(Unlocked("ParkingGarage", 8));
        EXPECT_TRUE(VGC::IsLevelWon);
        EXPECT_EQ(State(), AllGameStates::OTHER);
        EXPECT_TRUE(GameManager::gameOver);
    }
}

TEST_F(Flow, AReplayNeverLowersStarsButStillPays) {
    Rewards("night", 31, 10, 20, 40, 1.f);
    km::Prefs::SetInt(VGC::LevelKey(VGC::KEY_LEVELSTARS, "Night", 3), 3);
    VGC::totalStarCount = 9;
    MakeLevel("Night", 3, 1);
    Win();
    EXPECT_EQ(Stars("Night", 3), 3);
    EXPECT_EQ(VGC::totalStarCount.get(), 10);
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 10);
    EXPECT_EQ(ScoreManager::CoinsEarned.get(), 10);
}

TEST_F(Flow, AChapterPreviewWinPaysButRecordsNothing) {
    Rewards("road_signs", 20, 10, 20, 40, 1.f);
    VGC::LevelPreviewInfo.state = VGC::LevelPreviewState::Preview;
    MakeLevel("RoadSigns", 2, 3);
    Win();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 40);
    EXPECT_EQ(Stars("RoadSigns", 2), 0);
    EXPECT_FALSE(Unlocked("RoadSigns", 3));
}

TEST_F(Flow, TheNextLevelStaysInsideTheChapter) {
    struct Case {
        const char* mode;
        int level;
        int sceneNext;
        int next;
    };
    // License computes its own next level; after a chapter's last level there is none (0).
    const Case cases[] = {{"License", 5, 99, 6}, {"License", 240, 241, 0}, {"RoadSigns", 19, 20, 20},
                          {"RoadSigns", 20, 21, 0}, {"Night", 31, 32, 0}};
    for (const auto& c : cases) {
        km::Engine::Reset();
        ResetState();
        VGC::GameMode = std::string(c.mode);
        VGC::currentLevelNum = c.level;
        km::Object* holder = km::CreateObject("Game Manager");
        holder->SetActive(false);
        auto* g = holder->AddComponent<GameManager>();
        g->thisLevelNumber = c.level;
        g->nextLevelNumber = c.sceneNext;
        holder->SetActive(true);
        EXPECT_EQ(g->thisLevelNumber, c.level) << c.mode << c.level;
        EXPECT_EQ(g->nextLevelNumber, c.next) << c.mode << c.level;
    }
    // A win after the last level unlocks no level outside the table.
    km::Engine::Reset();
    ResetState();
    MakeLevel("License", 240, 3);
    Win();
    EXPECT_FALSE(Unlocked("License", 0));
    EXPECT_FALSE(Unlocked("License", 241));
    EXPECT_EQ(GameManager::gameManager.nextLevelNumber(), 0);
}

TEST_F(Flow, TheResultOutlivesTheLevelScene) {
    Rewards("car_control", 80, 10, 20, 40, 1.f);
    MakeLevel("CarControl", 12, 2);
    Win();
    km::Engine::Reset();   // the level scene is gone
    EXPECT_FALSE(GameManager::gameManager);
    EXPECT_EQ(GameManager::gameManager.thisLevelNumber(), 12);
    EXPECT_EQ(GameManager::gameManager.nextLevelNumber(), 13);
    EXPECT_EQ(GameManager::gameManager.totalCoinEarned(), 20);
    EXPECT_EQ(GameManager::gameManager.currentDamage(), 2);
    GameManager::gameManager.setNextLevelNumber(14);   // the end screens may overwrite it
    EXPECT_EQ(GameManager::gameManager.nextLevelNumber(), 14);
}

TEST_F(Flow, RevivePricesAndTheWallet) {
    struct Case {
        int counter;
        int price;
    };
    const Case prices[] = {{0, 200}, {1, 300}, {2, 400}, {5, 400}};
    for (const auto& c : prices) {
        VGC::reviveCounter = c.counter;
        EXPECT_EQ(GameManager::CurrentRevivePrice(), c.price) << c.counter;
    }
    VGC::reviveCounter = 0;

    MakeLevel("RoadSigns", 4, 3);
    ScoreManager::UpdateCoinBalance(550);
    int events = 0;
    const auto token = ScoreManager::OnCoinBalanceUpdate.Add([&] { ++events; });
    struct Step {
        int balanceBefore;
        bool revived;
        int balanceAfter;
    };
    // 550 pays the first (200) and the second (300); 50 does not cover the third (400).
    const Step steps[] = {{550, true, 350}, {350, true, 50}};
    for (const auto& s : steps) {
        gm->currentDamage = 0;
        gm->currentGameState = AllGameStates::GAMELOSE;
        km::Engine::Run(1);   // the offer: no revive panel in this run, the level waits
        ASSERT_EQ(State(), AllGameStates::REVIVE);
        EXPECT_EQ(ScoreManager::GetCoinBalance(), s.balanceBefore);
        EXPECT_EQ(gm->ReviveByCoins(), s.revived);
        EXPECT_EQ(ScoreManager::GetCoinBalance(), s.balanceAfter);
        EXPECT_EQ(Lives(), 3);
        EXPECT_EQ(State(), AllGameStates::INGAME);
    }
    ScoreManager::OnCoinBalanceUpdate.Remove(token);
    EXPECT_EQ(events, 2);
    EXPECT_EQ(VGC::reviveCounter, 2);
    // The third loss cannot be revived: straight to the end, nothing charged.
    gm->currentDamage = 0;
    gm->currentGameState = AllGameStates::GAMELOSE;
    km::Engine::Run(1);
    EXPECT_EQ(State(), AllGameStates::OTHER);
    EXPECT_FALSE(gm->ReviveByCoins());
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 50);
    EXPECT_TRUE(gm->revived);
    EXPECT_FALSE(VGC::IsLevelWon);
}

TEST_F(Flow, ADeclinedOrTimedOutReviveEndsTheLevel) {
    MakeLevel("RoadSigns", 4, 3);
    ScoreManager::UpdateCoinBalance(1000);
    // A revive panel is installed but no interface is up: the level's own offer serves.
    const int& panels = calls.revivePanels;
    ui.present = false;
    gm->currentDamage = 0;
    gm->currentGameState = AllGameStates::GAMELOSE;
    km::Engine::Run(1);
    ASSERT_EQ(State(), AllGameStates::REVIVE);
    km::Engine::RunSeconds(6.9);
    EXPECT_EQ(State(), AllGameStates::REVIVE);
    km::Engine::RunSeconds(0.3);   // the offer's 7 s are up
    EXPECT_EQ(State(), AllGameStates::OTHER);
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 1000);
    EXPECT_TRUE(GameManager::levelEnd);
    EXPECT_EQ(panels, 0);

    // With the interface up, the panel takes the offer.
    km::Engine::Reset();
    ResetState();
    MakeLevel("RoadSigns", 4, 3);
    ui.present = true;
    gm->currentDamage = 0;
    gm->currentGameState = AllGameStates::GAMELOSE;
    km::Engine::Run(1);
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(State(), AllGameStates::REVIVE);
    km::Engine::RunSeconds(8);
    EXPECT_EQ(State(), AllGameStates::REVIVE);   // the panel's own time-out decides
}

TEST_F(Flow, ACoinReviveInATimeTrialAddsTheStartingLimit) {
    MakeLevel("CarControl", 9, 3);
    gm->isTimetrial = true;
    ScoreManager::UpdateCoinBalance(200);
    km::Engine::RunSeconds(1.0);
    EXPECT_EQ(gm->maxTimeInSeconds, 120);
    gm->currentDamage = 0;
    gm->currentGameState = AllGameStates::GAMELOSE;
    km::Engine::Run(1);
    ASSERT_TRUE(gm->ReviveByCoins());
    EXPECT_EQ(gm->maxTimeInSeconds, 240);
}

TEST_F(Flow, TimeTrialHandsTheRemainingTimeToTheNextCar) {
    MakeLevel("CarControl", 9, 3);
    gm->isTimetrial = true;
    km::Object* cars[2];
    for (auto*& c : cars) {
        c = km::CreateObject("TrialCar");
        c->AddComponent<km::Rigidbody>()->useGravity = false;
    }
    auto* trial = Zone<TimeTrail>("Trial");
    trial->cars = {cars[0], cars[1]};
    trial->timers = {60, 45};
    km::Engine::Run(1);   // the trial starts on car 0 before the clock has run: its limit is 60
    EXPECT_EQ(gm->maxTimeInSeconds, 60);
    EXPECT_TRUE(cars[1]->GetComponent<km::Rigidbody>()->isKinematic);
    gm->timer = 48;        // 12 s left
    gm->timeRemaining = 12;
    trial->carchanging(1);
    EXPECT_EQ(gm->maxTimeInSeconds, 57);
    EXPECT_EQ(gm->timer, 0.f);
    EXPECT_EQ(gm->temp.get(), cars[1]);
    km::Engine::RunSeconds(1.9);
    EXPECT_TRUE(cars[0]->activeSelf());   // the previous car goes 2 s later, not at once
    km::Engine::RunSeconds(0.2);
    EXPECT_FALSE(cars[0]->activeSelf());
}

TEST_F(Flow, CheckpointsPointTheArrowOnward) {
    MakeLevel("License", 7, 3);
    km::Object* arrow = km::CreateObject("CheckpointArrow");
    auto* route = Zone<Checkpointer>("Route");
    for (const char* n : {"1", "2", "3"}) Zone<CheckpointCollision>(n, route->gameObject())->transform().SetPosition({0, 0, 10.f * (n[0] - '0')});
    km::Engine::Run(1);
    ASSERT_EQ(route->cp.size(), 4u);
    EXPECT_EQ(route->cpPosition, glm::vec3(0));   // toward the origin before the first
    route->SetLast(1);
    EXPECT_EQ(route->cpPosition, glm::vec3(0, 0, 20));
    EXPECT_TRUE(arrow->activeSelf());
    route->SetLast(3);
    EXPECT_FALSE(arrow->activeSelf());             // the route is finished
    route->SetLast(2);
    EXPECT_TRUE(arrow->activeSelf());
    EXPECT_EQ(route->cpPosition, glm::vec3(0, 0, 30));
    // A checkpoint whose name is not a number is ignored.
    auto* odd = Zone<CheckpointCollision>("Gate", route->gameObject());
    km::Engine::Run(1);
    odd->OnTriggerEnter(*carCollider);
    EXPECT_EQ(route->lookAtIndex, 3);
}

TEST_F(Flow, TheInterfaceAsksTheRunningControllerAndItsOwnStandInOnceTheControllerIsGone) {
    hud::Standalone() = {};
    hud::Standalone().currentDamage = 9;
    MakeLevel("RoadSigns", 5, 3);
    ASSERT_TRUE(hud::LevelRunning());
    hud::Level().SetCurrentDamage(2);
    hud::Level().SetPhase(LevelPhase::Revive);
    EXPECT_EQ(gm->currentDamage, 2) << "the interface writes the controller's own lives";
    EXPECT_EQ(gm->currentGameState, AllGameStates::REVIVE);
    EXPECT_EQ(hud::Level().thisLevelNumber(), 5);
    EXPECT_EQ(hud::Level().playerCarModel(), car);

    km::Destroy(gm->gameObject());
    km::Engine::Run(1);
    EXPECT_FALSE(hud::LevelRunning()) << "a controller that is gone answers nothing";
    EXPECT_EQ(hud::Level().currentDamage(), 9);
    EXPECT_FALSE(hud::Car().Present());
    hud::Car().CarAccelForward(1);   // no car: nothing to drive, nothing breaks
    hud::Standalone() = {};
}

// At a car switch the controller hides the car left behind 2 s later, but only while it is
// enabled: a disabled controller has left the event.
TEST_F(Flow, TheCarLeftAtASwitchIsHiddenOnlyByAnEnabledController) {
    km::Object* cam = km::CreateObject("Main Camera");
    CarCameras::instance = cam->AddComponent<CarCameras>();   // the level's start listens to its switch
    MakeLevel();
    for (bool enabled : {true, false}) {
        km::Object* left = km::CreateObject(enabled ? "LeftWhileEnabled" : "LeftWhileDisabled");
        gm->prevCarToDisable = left;
        gm->SetEnabled(enabled);
        CarCameras::carSwitchEvent.Raise();
        km::Engine::RunSeconds(1.9);
        EXPECT_TRUE(left->activeSelf()) << enabled;
        km::Engine::RunSeconds(0.2);
        EXPECT_EQ(left->activeSelf(), !enabled) << enabled;
    }
    CarCameras::instance = nullptr;
}
