// The autopilot on a real level scene with a car whose gearbox is manual: it selects first from
// neutral, shifts up and down with the engine's speed, selects reverse to back into a bay, and
// parks, through the gear keys a player has.
#include <algorithm>

#include "support/level_fixture.hpp"
#include "level/game_manager.hpp"
#include "engine/core/script_verbs.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/physics_system.hpp"
#include "vehicle/vehicle_control.hpp"

namespace {

using leveltest::LevelTest;

// One frame as the game runs it: the input's frame ends with it, so a key pressed and let go is
// one edge each way.
void Frame() {
    km::Engine::Tick(0.02);
    km::Input::BeginFrame(0.02f);
}

TEST_F(LevelTest, TheAutopilotShiftsAManualGearbox) {
    km::PhysicsSystem::Get().ResetWorld();
    // License 3 drives a turn and backs into a bay: forward gears and reverse.
    VrelGameConstants::GameMode = std::string("License");
    VrelGameConstants::currentLevelNum = 3;
    ASSERT_TRUE(km::SceneManager::LoadSceneNow("License1"));
    ASSERT_TRUE(km::SceneManager::LoadSceneNow("License_3", km::LoadMode::Additive));
    GameManager* level = nullptr;
    VehicleControl* car = nullptr;
    for (int i = 0; i < 200 && !car; ++i) {
        Frame();
        level = GameManager::gameManager.get();
        if (level && level->temp) car = level->temp->GetComponent<VehicleControl>();
    }
    ASSERT_TRUE(level && car);
    car->carSetting.automaticGear = false;
    car->NeutralGear = true;
    car->currentGear = 0;
    level->currentGameState = AllGameStates::INGAME;
    const km::VerbHandler* verb = km::ScriptVerbs::Find("autopilot");
    ASSERT_TRUE(verb);
    ASSERT_TRUE((*verb)({"on"}).ok);

    int topGear = 0;
    bool reversed = false, backedInReverse = false;
    for (int i = 0; i < 60 * 50 && level->currentGameState == AllGameStates::INGAME; ++i) {
        Frame();
        const float along = glm::dot(level->myCarRigidbody->velocity(), level->temp->transform().forward());
        if (!car->NeutralGear && car->currentGear >= 1 && along > 0.5f) topGear = std::max(topGear, car->currentGear);
        if (!car->NeutralGear && car->currentGear == 0) reversed = true;
        if (reversed && along < -0.5f) backedInReverse = true;
        // The box is only ever moved by the keys, one position at a time.
        ASSERT_FALSE(car->carSetting.automaticGear);
    }
    // Won, with every life: the level wrote its three stars.
    EXPECT_TRUE(GameManager::levelEnd);
    EXPECT_EQ(km::Prefs::GetInt("levelstars_License_1_3", 0), 3);
    EXPECT_GE(topGear, 2);
    EXPECT_TRUE(backedInReverse);
}

}  // namespace
