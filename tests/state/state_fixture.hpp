#pragma once
// A fresh preferences store and engine per test, with the log captured and the console quiet.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/prefs/prefs.hpp"

namespace statetest {

// An object by its path from a scene root, shown or not (km::FindObject finds shown ones only).
inline km::Object* FindAny(std::string_view path) {
    auto scenes = km::SceneManager::LoadedScenes();
    scenes.push_back(km::SceneManager::survivors());
    for (km::Scene* s : scenes)
        if (km::Object* o = s ? s->FindPath(path) : nullptr) return o;
    return nullptr;
}

struct StateTest : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override {
        km::Log::quietStderr = true;
        dir = std::filesystem::temp_directory_path() /
              ("km-state-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(km::Prefs::Open(dir / "prefs.db"));
        km::Engine::Reset();
    }
    void TearDown() override {
        km::Engine::Reset();
        km::Prefs::Close();
        std::filesystem::remove_all(dir);
        km::Log::quietStderr = false;
    }
};

}  // namespace statetest
