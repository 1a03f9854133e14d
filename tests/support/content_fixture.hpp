#pragma once
// A fresh preferences store, data folder and engine per test, the log captured and the console
// quiet; the game's real assets folder. The in-memory flags the content loaders share are reset.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/prefs/prefs.hpp"
#include "state/game_session.hpp"
#include "state/vrel_game_constants.hpp"
#include "support/level_result.hpp"
#include "support/scene_stand_ins.hpp"

namespace contenttest {

void ResetContentFlags();

struct ContentTest : ::testing::Test {
    FreshSession session;   // this test's own hand-over state
    km::test::KeepSceneBuilders standIns;   // scenes this test stands in end with it
    km::test::FreshLevelResult levelResult;   // a level controller's result ends with the test
    std::filesystem::path dir;
    void SetUp() override;
    void TearDown() override;
};

}  // namespace contenttest
