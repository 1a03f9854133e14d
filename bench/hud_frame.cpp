// Cost of the in-level interface per frame with the "HUD" scene shown (controls, instruments,
// banner, hint boxes and the hidden pop-ups): the layout pass, the draw list, a hit test on the
// accelerator pedal, the per-frame instrument updates the level makes, and a whole engine frame.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "hud/hud_manager.hpp"
#include "hud/standalone_level.hpp"
#include "hud/ui_manager.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/screen.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/ui.hpp"
#include "engine/ui/ui_system.hpp"

using namespace km;

namespace {

// Every benchmark below calls this before its timed loop, and the library may run a benchmark
// function several times to settle its iteration count, so the whole set-up must be repeatable.
bool LoadHud() {
    // The static initialiser runs once per process: later calls reuse the open preferences, and a
    // failed open is remembered, not retried.
    static bool prefsOpen = [] {
        auto dir = std::filesystem::temp_directory_path() / "km-bench-hud";
        std::filesystem::create_directories(dir);
        return Prefs::Open(dir / "prefs.db");
    }();
    if (!prefsOpen) return false;
    Log::quietStderr = true;
    Engine::Reset();
    Paths::SetAssets(KM_SOURCE_ASSETS);
    Screen::Set(1280, 720);
    auto& level = hud::Standalone();
    level.maxDamage = level.currentDamage = 4;
    level.phase = LevelPhase::InGame;
    if (!SceneManager::LoadSceneNow("HUD")) return false;
    // This first frame runs the loaded components' Start, so the show event is raised on a started
    // interface.
    Engine::Tick(1.0 / 60);
    HUDManager::hudElementsShowEvent.Raise();
    Engine::Tick(1.0 / 60);
    // The pedal is checked here because BM_HudHitTest takes its screen point from the same path.
    return UIManager::ui && FindObject("HUD Canvas/SafeArea/OnScreenUI/Acc");
}

void BM_HudLayout(benchmark::State& state) {
    if (!LoadHud()) return state.SkipWithError("no interface scene");
    // Nothing changes between passes, so this times laying out an unchanged tree.
    for (auto _ : state) UiSystem::Layout();
}
BENCHMARK(BM_HudLayout);

void BM_HudDrawList(benchmark::State& state) {
    if (!LoadHud()) return state.SkipWithError("no interface scene");
    UiDrawList list;
    for (auto _ : state) {
        UiSystem::BuildDrawList(list, 1280, 720);
        benchmark::DoNotOptimize(list.commands.data());
    }
    // Read after the loop, so it is the size left by the last build.
    state.counters["commands"] = static_cast<double>(list.commands.size());
}
BENCHMARK(BM_HudDrawList);

void BM_HudHitTest(benchmark::State& state) {
    if (!LoadHud()) return state.SkipWithError("no interface scene");
    // Found once outside the loop, leaving only the raycast in the timing.
    glm::vec2 p = Ui::ScreenPointOf(FindObject("HUD Canvas/SafeArea/OnScreenUI/Acc"));
    for (auto _ : state) benchmark::DoNotOptimize(UiSystem::RaycastAll(p));
}
BENCHMARK(BM_HudHitTest);

void BM_HudInstruments(benchmark::State& state) {
    if (!LoadHud()) return state.SkipWithError("no interface scene");
    UIManager* ui = UIManager::ui.get();
    int v = 0;
    for (auto _ : state) {
        // The mask cycles the speed through 0 to 127 (128 gives 0, 130 gives 2), so consecutive
        // calls never pass the same value.
        ui->UpdateSpeed(v++ & 127);
        // The loop leaves the damage at the 4 set in LoadHud.
        ui->UpdateDamage();
    }
}
BENCHMARK(BM_HudInstruments);

void BM_HudEngineFrame(benchmark::State& state) {
    if (!LoadHud()) return state.SkipWithError("no interface scene");
    for (auto _ : state) Engine::Tick(1.0 / 60);
}
BENCHMARK(BM_HudEngineFrame);

}  // namespace

BENCHMARK_MAIN();
