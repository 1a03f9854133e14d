#pragma once
// A fresh preferences store and engine per test, with the log captured and the console quiet.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/prefs/prefs.hpp"
#include "support/scene_lookup.hpp"
#include "support/scene_stand_ins.hpp"

namespace statetest {

using km::test::FindAny;

struct StateTest : ::testing::Test {
    km::test::KeepSceneBuilders standIns;   // scenes this test stands in end with it
    std::filesystem::path dir;
    void SetUp() override;
    void TearDown() override;
};

}  // namespace statetest
