// Start of the game to the interactive home screen (the whole chain "Boot" -> "MainSCene" ->
// "Intro" -> "ChapterSelect" on the simulated clock, so the chain's own waits of 1 s and 3 s cost
// only their frames), headless and with every frame rendered at 1280x720; and a level start from
// the home screen until the level's scenes are loaded.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "frontend/boot.hpp"
#include "frontend/chapter_select.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/scene_file.hpp"
#include "engine/core/screen.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/render/render_system.hpp"
#include "interface/back_button_helper.hpp"
#include "state/vrel_game_constants.hpp"

using namespace km;
using VGC = VrelGameConstants;

namespace {

constexpr double kStep = 1.0 / 60;

struct Run {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("km-bench-startup-" + std::to_string(::getpid()));
    Run() {
        Log::quietStderr = true;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Prefs::Open(dir / "prefs.db");
        Prefs::SetInt("VrelGDPRPopupShown", 1);   // a returning player: no consent stop
        Engine::Reset();
        Paths::SetAssets(KM_SOURCE_ASSETS);
        Paths::SetPersistentData(dir);
        Screen::Set(1280, 720);
        nlohmann::json doc;
        std::vector<std::string> names;
        if (Resources::LoadJson("scenes/build.json", doc))
            for (auto& n : doc["scenes"]) names.push_back(n.get<std::string>());
        SceneManager::SetBuildList(names);
        // Fixture scenes stand in for the level scenes when the game has none of its own.
        for (auto [scene, fixture] : {std::pair{"License1", "ContentFixtureBase"}, {"License_1", "ContentFixtureLevel"}})
            if (!Resources::Exists(std::string("scenes/") + scene + ".scene.json"))
                SceneManager::RegisterBuilder(scene, [f = std::string(fixture)](Scene& s) {
                    std::string text;
                    if (ReadFile(Paths::Asset("scenes/" + f + ".scene.json"), text)) SceneFile::BuildFromText(text, &s, nullptr, f);
                });
        VrelBootInitializer::ResetRun();
        VrelBootInitializer::dependencyCheck = [](std::function<void(DependencyStatus)> done) { done(DependencyStatus::Available); };
        VGC::V4_2_FTUE = false;
        VGC::gameState = VGC::GameStates::GAME_STATE_NONE;
        VrelBackButtonHelper::isLevelLoading = false;
    }
    ~Run() {
        Engine::Reset();
        VrelBootInitializer::dependencyCheck = nullptr;
        Prefs::Close();
        std::filesystem::remove_all(dir);
    }
    // Frames until the home screen answers input; false after a minute of game time.
    bool ToInteractiveHome(bool render) {
        if (!SceneManager::LoadSceneNow("Boot")) return false;
        for (int i = 0; i < 3600; ++i) {
            Engine::Tick(kStep);
            if (render) RenderSystem::Get().RenderFrame();
            if (auto* home = ChapterSelect::_inst.get(); home && home->interactive()) return true;
        }
        return false;
    }
};

void StartToHome(benchmark::State& state, bool render) {
    if (render && !RenderSystem::Get().EnsureDevice(1280, 720)) return state.SkipWithError("no offscreen rendering");
    std::unique_ptr<Run> run;
    for (auto _ : state) {
        state.PauseTiming();
        run.reset();
        run = std::make_unique<Run>();
        state.ResumeTiming();
        if (!run->ToInteractiveHome(render)) return state.SkipWithError("the home screen was not reached");
    }
    run.reset();
}

void BM_StartToHomeHeadless(benchmark::State& state) { StartToHome(state, false); }
void BM_StartToHomeRendered(benchmark::State& state) { StartToHome(state, true); }
BENCHMARK(BM_StartToHomeHeadless)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartToHomeRendered)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LevelStartFromHome(benchmark::State& state) {
    std::unique_ptr<Run> run;
    for (auto _ : state) {
        state.PauseTiming();
        run.reset();
        run = std::make_unique<Run>();
        if (!run->ToInteractiveHome(false)) return state.SkipWithError("the home screen was not reached");
        VGC::GameMode = std::string("License");
        state.ResumeTiming();
        ChapterSelect::_inst->StartLevel(1);
        bool loaded = false;
        for (int i = 0; i < 120 && !loaded; ++i) {
            Engine::Tick(kStep);
            loaded = SceneManager::GetSceneByName("License_1") != nullptr;
        }
        if (!loaded) return state.SkipWithError("the level did not load");
    }
    run.reset();
}
BENCHMARK(BM_LevelStartFromHome)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
