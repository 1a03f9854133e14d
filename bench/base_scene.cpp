// Base scenes: building a town's kit from its description (the first load of a run), loading a
// base scene with a level scene on top (every later load), and one rendered frame at 1280x720
// offscreen (llvmpipe here) from a camera in the street, through the engine's render system.
// Counters: median_ms, cpu_ms and min_ms (frame_clock.hpp), draw_calls, objects_drawn, peak_rss_mb.
// KM_BENCH_SCREENSHOT=file.png writes the last frame of the render benchmark.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "frame_clock.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/scene_file.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_device.hpp"
#include "engine/render/render_system.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/screenshot.hpp"
#include "world/roads/town.hpp"
#include "world/roads/town_kit.hpp"

namespace {

struct Case {
    const char* scene;
    glm::vec3 eye, target;
};

const Case kCases[] = {
    {"License3", {-78.f, 2.2f, 28.25f}, {-30.f, 1.2f, 28.25f}},
    {"License3_Night", {-78.f, 2.2f, 28.25f}, {-30.f, 1.2f, 28.25f}},
    {"City1_Day", {-62.f, 2.2f, -51.75f}, {40.f, 3.f, -51.75f}},
    {"Basement2", {-26.f, 1.6f, -11.75f}, {10.f, 1.f, -11.75f}},
};

void Setup() {
    km::Log::quietStderr = true;
    km::Paths::SetAssets(KM_SOURCE_ASSETS);
    // A small level scene stands in on top, as a level's route and props will be.
    static const bool once = [] {
        std::string text;
        km::ReadFile(km::Paths::assets() / "scenes" / "ContentFixtureLevel.scene.json", text);
        km::SceneManager::RegisterBuilder("BenchLevel", [text](km::Scene& s) {
            km::SceneFile::BuildFromText(text, &s, nullptr, "ContentFixtureLevel.scene.json");
        });
        return true;
    }();
    (void)once;
}

double PeakRssMb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;
}

// The run's first load of a base scene with its level scene: textures painted, the town read
// and built, the scene placed. Measured once: everything it builds is kept for later loads.
void BM_FirstLoadOfTheRun(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        km::SceneManager::LoadSceneNow("License3");
        km::SceneManager::LoadSceneNow("BenchLevel", km::LoadMode::Additive);
        km::Engine::Tick(1.0 / 60);
    }
    state.counters["peak_rss_mb"] = PeakRssMb();
}

void BM_BuildTownKit(benchmark::State& state) {
    Setup();
    const char* towns[] = {"License3", "City1"};
    const world::Town* town = world::LoadTown(towns[state.range(0)]);
    if (!town) {
        state.SkipWithError("no town description");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(world::BuildTownKit(*town));
    state.SetLabel(towns[state.range(0)]);
}

void BM_LoadBaseAndLevelScene(benchmark::State& state) {
    Setup();
    const char* scene = kCases[state.range(0)].scene;
    km::SceneManager::LoadSceneNow(scene);   // the first load builds the kit; later loads reuse it
    for (auto _ : state) {
        km::Engine::Reset();
        km::SceneManager::LoadSceneNow(scene);
        km::SceneManager::LoadSceneNow("BenchLevel", km::LoadMode::Additive);
        km::Engine::Tick(1.0 / 60);   // the first frame: Start and the first physics step
    }
    state.SetLabel(scene);
    state.counters["peak_rss_mb"] = PeakRssMb();
}

void BM_RenderBaseScene1280x720(benchmark::State& state) {
    Setup();
    auto dev = km::RenderDevice::CreateOffscreen(1280, 720);
    if (!dev) {
        state.SkipWithError("no offscreen OpenGL (EGL surfaceless)");
        return;
    }
    dev->MakeCurrent();
    const Case& c = kCases[state.range(0)];
    km::Engine::Reset();
    km::SceneManager::LoadSceneNow(c.scene);
    km::SceneManager::LoadSceneNow("BenchLevel", km::LoadMode::Additive);
    km::Object* cam = km::CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform().SetPositionAndRotation(c.eye, glm::quatLookAtLH(glm::normalize(c.target - c.eye), glm::vec3(0, 1, 0)));
    auto* camera = cam->AddComponent<km::Camera>();
    camera->farClipPlane = 600;
    // Warm up: shader variants are built by the first frames.
    for (int i = 0; i < 5; ++i) {
        km::Engine::Tick(1.0 / 60);   // draws the frame on the current device
        dev->ReadPixel(0, 0);
    }
    bench::FrameClock clock;
    for (auto _ : state) {
        clock.Start();
        km::Engine::Tick(1.0 / 60);   // draws the frame on the current device
        benchmark::DoNotOptimize(dev->ReadPixel(640, 360));   // waits for the frame to finish
        clock.Stop();
    }
    if (const char* shot = std::getenv("KM_BENCH_SCREENSHOT")) km::SaveScreenshot(*dev, shot);
    state.SetLabel(c.scene);
    clock.Report(state);
    state.counters["draw_calls"] = dev->renderer().stats().drawCalls;
    state.counters["objects_drawn"] = dev->renderer().stats().objectsDrawn;
    state.counters["peak_rss_mb"] = PeakRssMb();
    km::Engine::Reset();
}

}  // namespace

BENCHMARK(BM_FirstLoadOfTheRun)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTownKit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBaseAndLevelScene)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderBaseScene1280x720)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
