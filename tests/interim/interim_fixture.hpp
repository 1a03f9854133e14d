#pragma once
// A fresh preferences store and engine per test (the game state's own fixture), with the level's
// numbers of a finished level set in memory.
#include "support/state_fixture.hpp"
#include "state/vrel_game_constants.hpp"

namespace interimtest {
using statetest::FindAny;
struct InterimTest : statetest::StateTest {
    void SetUp() override {
        statetest::StateTest::SetUp();
        VrelGameConstants::rewardedCoinsEarned = 0;
        VrelGameConstants::bonusCoinsEarned = 0;
        VrelGameConstants::isIntroXPAnimPlayed = false;
    }
};
}  // namespace interimtest
