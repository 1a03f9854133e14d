#pragma once
// A fresh store, data folder and engine per test, with a small level built in code: the level
// controller on "Game Manager", a car whose collider tagged "Car" sits two levels below its root
// (as on every player car), and the interface calls recorded through the level's links.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <glm/geometric.hpp>

#include "support/content_fixture.hpp"
#include "level/game_manager.hpp"
#include "level/level_links.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/scene.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/prefs/prefs.hpp"
#include "state/game_constants.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"

namespace leveltest {

using VGC = VrelGameConstants;

// What the level asked of the interface, in order.
struct Calls {
    std::vector<std::string> notifications;   // text shown
    std::vector<std::string> keys;            // analytics keys of shown notifications
    std::vector<bool> happy;                  // instructor faces
    int damageRedraws = 0;
    std::vector<std::pair<int, std::string>> coinNotices;
    int revivePanels = 0;
    int blinkerTutorials = 0;
};

// The in-level interface as the level sees it: present, recording what the level asked of it.
struct RecordingInterface final : LevelInterface {
    explicit RecordingInterface(Calls& calls) : calls_(calls) {}
    bool present = true;

    bool Present() const override { return present; }
    bool IntroPresent() const override { return false; }
    void PressFrontDialog() override {}
    void ShowNotificationPanel(const std::string& m, bool) override { calls_.notifications.push_back(m); }
    void DisplayNotificationEvent(const std::string& k, bool) override { calls_.keys.push_back(k); }
    void UpdateInstructorCharacter(bool happy, bool) override { calls_.happy.push_back(happy); }
    void UpdateDamage() override { ++calls_.damageRedraws; }
    void UpdateSpeed(int) override {}
    void UpdateStars(int) override {}
    void UpdateRevivePopup(const std::string&) override {}
    void UpdateRevivePanel(bool) override { ++calls_.revivePanels; }
    void HideNotificationPanel() override {}
    void HideNotificationBox() override {}
    void HideOnScreenUI() override {}
    void ShowGoodText() override {}
    void HideGoodText() override {}
    void Accelerator(float) override {}
    void Brake(float) override {}
    void Pause() override {}
    bool IsEscapePause() const override { return false; }
    void UpdateDrive() override {}
    void UpdateWiperNotificationPosition() override {}
    void ShowRewardPenaltyNotification(int r, const std::string& why) override { calls_.coinNotices.push_back({r, why}); }
    void ShowBlinkersNotification() override { ++calls_.blinkerTutorials; }
    void BlinkRearCamBtn() override {}
    std::optional<float> SteeringAngle() const override { return std::nullopt; }
    void SetTimerText(const std::string&) override {}
    void HideMap() override {}
    void DisableNextButton() override {}
    void SetWeatherButtons(bool) override {}
    bool FeedbackPanelShowing() const override { return false; }
    void SetGameWon(bool) override {}
    void ShowBrakeButton() override {}
    void FadeIntroBackground() override {}

private:
    Calls& calls_;
};

inline void ResetLinks() {
    LevelLinks::hud.Reset();
    LevelLinks::reasonToLose.clear();
}

// The content tests' fresh store, data folder and engine, plus the level's own state.
struct LevelTest : contenttest::ContentTest {
    Calls calls;
    RecordingInterface ui{calls};
    GameManager* gm = nullptr;
    km::Object* car = nullptr;        // root
    km::Collider* carCollider = nullptr;
    km::Rigidbody* carBody = nullptr;

    void SetUp() override {
        contenttest::ContentTest::SetUp();
        // The level on its own: the interface scene it adds stays empty, so only the calls
        // recorded below answer the level.
        km::SceneManager::RegisterBuilder("HUD", [](km::Scene&) {});
        ResetState();
        InstallInterface();
        // A level that ends loads the level end, and its scene goes with the controller: the state
        // it ended in is kept for the checks that follow.
        endedToken_ = LevelLinks::levelEnded.Add([this](bool) {
            if (GameManager* live = GameManager::gameManager.get()) endedState = live->currentGameState;
        });
    }
    void TearDown() override {
        LevelLinks::levelEnded.Remove(endedToken_);
        ResetLinks();
        ResetState();
        contenttest::ContentTest::TearDown();
    }
    AllGameStates endedState = AllGameStates::OTHER;   // what the last level ended in
    km::Event<bool>::Token endedToken_ = 0;
    static void ResetState() {
        GameManager::doubleDamage = false;
        GameManager::levelEnd = false;
        GameManager::gameOver = false;
        GameManager::developerOverride = -1;
        GameConstants::isReviveOn = false;
        VGC::reviveCounter = 0;
        VGC::gameOverByPedestrian = false;
        VGC::currentStarCount = 0;
        VGC::currentLevelNum = 1;
        VGC::LevelPreviewInfo = {};
    }

    void InstallInterface() { LevelLinks::hud.Bind(ui); }

    // A level controller in the given chapter and level, playing, with `lives` lives.
    GameManager* MakeLevel(const char* mode = "RoadSigns", int level = 5, int lives = 3) {
        VGC::GameMode = std::string(mode);
        VGC::currentLevelNum = level;
        km::Object* holder = km::CreateObject("Game Manager");
        holder->SetActive(false);
        gm = holder->AddComponent<GameManager>();
        gm->thisLevelNumber = level;
        gm->nextLevelNumber = level + 1;
        gm->multiParkingLevel = true;   // the car below is the level's own
        holder->SetActive(true);
        MakeCar();
        gm->maxDamage = gm->currentDamage = lives;
        km::Engine::Run(1);   // the controller starts on the scene's own car
        gm->currentGameState = AllGameStates::INGAME;
        return gm;
    }

    // A car: root with the body, "Body/Collider" tagged "Car".
    km::Object* MakeCar(glm::vec3 at = {0, 0, 0}) {
        car = km::CreateObject("PlayerCar");
        car->transform().SetPosition(at);
        carBody = car->AddComponent<km::Rigidbody>();
        carBody->useGravity = false;
        km::Object* body = km::CreateObject("Body", car);
        km::Object* hull = km::CreateObject("Collider", body);
        hull->tag = "Car";
        auto* box = hull->AddComponent<km::BoxCollider>();
        box->SetSize({1.8f, 1.4f, 4.f});
        carCollider = box;
        if (gm) {
            gm->temp = car;
            gm->myCarRigidbody = carBody;
        }
        return car;
    }

    // The car's speed in the game's speed unit (m/s x 2.7), along its forward axis.
    void SetSpeed(float speed) {
        carBody->SetVelocity(car->transform().forward() * (speed / 2.7f));
    }

    // A zone object with a component of type T (its volume does not matter: the tests call the
    // trigger callbacks the physics step would).
    template <class T>
    T* Zone(const char* name = "Zone", km::Object* parent = nullptr) {
        km::Object* o = km::CreateObject(name, parent);
        return o->AddComponent<T>();
    }

    // The live controller's values; once its level has ended and gone, what it ended with.
    int Lives() const { return GameManager::gameManager.currentDamage(); }
    AllGameStates State() const {
        GameManager* live = GameManager::gameManager.get();
        return live ? live->currentGameState : endedState;
    }
};

}  // namespace leveltest
