#pragma once
// A fresh store and engine per test with the real "HUD" scene loaded on its own (no level
// controller: the interface reads its stand-alone level values), and the end screens as empty
// scenes so a load of them can be seen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "hud/hud_analytics.hpp"
#include "hud/hud_manager.hpp"
#include "hud/standalone_level.hpp"
#include "hud/ui_manager.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "state/game_session.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/vrel_ad_helper.hpp"
#include "support/scene_lookup.hpp"
#include "support/scratch_dir.hpp"
#include "support/level_result.hpp"
#include "support/scene_stand_ins.hpp"

namespace hudtest {

using VGC = VrelGameConstants;

using km::test::FindAny;

inline bool SceneLoaded(const char* name) {
    auto* s = km::SceneManager::GetSceneByName(name);
    return s && s->isLoaded();
}

inline km::Object* Obj(std::string_view path) {
    auto* o = FindAny(path);
    EXPECT_NE(o, nullptr) << path;
    return o;
}
inline bool Shown(std::string_view path) {
    auto* o = FindAny(path);
    return o && o->activeInHierarchy();
}
inline std::string Sprite(std::string_view path) {
    auto* o = FindAny(path);
    auto* img = o ? o->GetComponent<km::Image>() : nullptr;
    return img ? img->sprite : "";
}
inline std::string Text(std::string_view path) {
    auto* o = FindAny(path);
    auto* t = o ? o->GetComponent<km::UiText>() : nullptr;
    return t ? t->text : "";
}

struct HudTest : ::testing::Test {
    FreshSession session;   // this test's own hand-over state
    km::test::FreshLevelResult levelResult;   // a level controller's result ends with the test
    km::test::KeepSceneBuilders standIns;   // scenes this test stands in end with it
    std::filesystem::path dir;
    UIManager* ui = nullptr;

    void SetUp() override {
        km::Log::quietStderr = true;
        dir = km::test::ScratchDir("hud");
        std::filesystem::create_directories(dir / "data");
        km::Paths::SetAssets(KM_SOURCE_ASSETS);
        km::Paths::SetPersistentData(dir / "data");
        ASSERT_TRUE(km::Prefs::Open(dir / "prefs.db"));
        km::Engine::Reset();
        km::Localization::Reload();
        for (const char* name : {"GameOver", "ChapterSelect", "Garage", "Fixture"})
            km::SceneManager::RegisterBuilder(name, [](km::Scene&) {});
        hud::Standalone() = {};
        hud::Analytics::Clear();
        VGC::reviveCounter = 0;
        VGC::reviveCoinsSpentInLevel = 0;
        VGC::LevelPreviewInfo = {};
        VGC::GameMode = std::string("RoadSigns");
        km::Time::timeScale = 1;
        UIManager::IsEscapePause = false;
    }
    void TearDown() override {
        km::Engine::Reset();
        km::Time::timeScale = 1;
        km::Prefs::Close();
        std::filesystem::remove_all(dir);
        km::Log::quietStderr = false;
    }

    // The interface scene with a running level of `lives` lives (0: no lives panel).
    void LoadHud(int lives = 4, const char* scene = "HUD") {
        auto& level = hud::Standalone();
        level.maxDamage = level.currentDamage = lives;
        level.phase = LevelPhase::InGame;
        ASSERT_TRUE(km::SceneManager::LoadSceneNow(scene));
        Run(0.05);
        HUDManager::hudElementsShowEvent.Raise();   // the camera rig's opening is done
        Run(0.05);
        ui = UIManager::ui.get();
        ASSERT_NE(ui, nullptr);
    }
    // Simulated seconds in frames of 1/60 s.
    static void Run(double seconds) {
        int frames = int(seconds * 60.0 + 0.5);
        for (int i = 0; i < std::max(1, frames); ++i) km::Engine::Tick(1.0 / 60);
    }
};

}  // namespace hudtest
