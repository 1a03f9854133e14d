#pragma once
// A fresh preferences store and engine per test, with the log captured and the console quiet.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/prefs/prefs.hpp"
#include "state/game_session.hpp"
#include "support/scene_lookup.hpp"
#include "support/scene_stand_ins.hpp"

namespace statetest {

using km::test::FindAny;

struct StateTest : ::testing::Test {
    FreshSession session;   // this test's own hand-over state
    km::test::KeepSceneBuilders standIns;   // scenes this test stands in end with it
    std::filesystem::path dir;
    void SetUp() override;
    void TearDown() override;
};

}  // namespace statetest
