// Cost of the interface per frame on the fixture screen (a few dozen elements: controls, a
// scroll view of twelve tiles, layout groups, texts): the layout pass, the draw list, a pointer
// hit test, and a whole engine frame with the screen loaded.
#include <benchmark/benchmark.h>

#include "engine/core/engine.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/screen.hpp"
#include "engine/ui/ui.hpp"
#include "engine/ui/ui_system.hpp"

using namespace km;

namespace {

bool LoadFixture() {
    Engine::Reset();
    Paths::SetAssets(KM_SOURCE_ASSETS);
    Screen::Set(1280, 720);
    if (!SceneManager::LoadSceneNow("UiFixture")) return false;
    Engine::Tick(1.0 / 60);
    return true;
}

void BM_UiLayout(benchmark::State& state) {
    if (!LoadFixture()) return state.SkipWithError("no fixture screen");
    for (auto _ : state) UiSystem::Layout();
}
BENCHMARK(BM_UiLayout);

void BM_UiDrawList(benchmark::State& state) {
    if (!LoadFixture()) return state.SkipWithError("no fixture screen");
    UiDrawList list;
    for (auto _ : state) {
        UiSystem::BuildDrawList(list, 1280, 720);
        benchmark::DoNotOptimize(list.commands.data());
    }
}
BENCHMARK(BM_UiDrawList);

void BM_UiHitTest(benchmark::State& state) {
    if (!LoadFixture()) return state.SkipWithError("no fixture screen");
    glm::vec2 p = Ui::ScreenPointOf(FindObject("Canvas/Levels/Viewport/Content/Tile3"));
    for (auto _ : state) benchmark::DoNotOptimize(UiSystem::RaycastAll(p));
}
BENCHMARK(BM_UiHitTest);

void BM_UiEngineFrame(benchmark::State& state) {
    if (!LoadFixture()) return state.SkipWithError("no fixture screen");
    for (auto _ : state) Engine::Tick(1.0 / 60);
}
BENCHMARK(BM_UiEngineFrame);

}  // namespace

BENCHMARK_MAIN();
