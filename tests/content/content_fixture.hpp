/*
 * Gives a test its own folder under the system temp directory, points the data path and the
 * preferences at it, then resets the engine and the loaders' shared flags. Teardown repeats the
 * engine and flag resets before it closes the preferences and removes the folder, so that this
 * global state does not reach the next test. A derived fixture that overrides either step has to
 * call the base one as well.
 */
#pragma once
// A fresh preferences store, data folder and engine per test, the log captured and the console
// quiet; the game's real assets folder. The in-memory flags the content loaders share are reset.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/prefs/prefs.hpp"
#include "state/vrel_game_constants.hpp"

namespace contenttest {

inline void ResetContentFlags() {
    VrelGameConstants::isRemoteConfigDataReady = false;
    VrelGameConstants::isCarsDynamicDataLoaded = false;
    VrelGameConstants::isCarCustomisationDynamicDataLoaded = false;
    VrelGameConstants::isLevelDynamicDataLoaded = false;
    VrelGameConstants::isAssetBundleCars = false;
    VrelGameConstants::CarsDynamicDataURL.clear();
    VrelGameConstants::CarsCustomisationPricingDynamicData.clear();
}

struct ContentTest : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override {
        km::Log::quietStderr = true;
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps parallel runs apart, and the suite and test names separate the
        // tests within one run. Ids get reused, so an old folder of the same name is removed
        // first.
        dir = std::filesystem::temp_directory_path() /
              ("km-content-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "data");
        km::Paths::SetAssets(KM_SOURCE_ASSETS);
        km::Paths::SetPersistentData(dir / "data");
        ASSERT_TRUE(km::Prefs::Open(dir / "prefs.db"));
        km::Engine::Reset();
        ResetContentFlags();
    }
    void TearDown() override {
        km::Engine::Reset();
        ResetContentFlags();
        km::Prefs::Close();
        std::filesystem::remove_all(dir);
        km::Log::quietStderr = false;
    }
};

}  // namespace contenttest
