// Car models: a rendered frame of 20 different cars parked in two rows at 1280x720 offscreen
// (llvmpipe here) under a shadowed sun, with their drivers; and the cost of building a
// car's objects (meshes cached), of making every car name's meshes at first use, and of making
// one car's geometry from its design.
// Counters: median_ms, cpu_ms and min_ms (frame including the GPU's work; frame_clock.hpp),
// draw_calls, triangles (of the cars).
// KM_BENCH_SCREENSHOT=file.png writes the last frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame_clock.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/render/render_device.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/render_system.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/screenshot.hpp"
#include "world/cars/car_design.hpp"
#include "world/cars/car_geometry.hpp"
#include "world/cars/car_model.hpp"
#include "world/cars/car_stage.hpp"

namespace {

void Stage() {
    km::Engine::Reset();
    km::RenderSettings::Reset();
    km::SceneManager::RegisterBuilder("CarBench", [](km::Scene&) {});
    km::SceneManager::LoadSceneNow("CarBench");
}

void BM_TwentyCarsFrame1280x720(benchmark::State& state) {
    Stage();
    world::BuildStage(300.f);
    auto names = world::CarModelNames();
    int triangles = 0;
    // Two facing rows of ten, as in a car park, every second car of the catalogue.
    for (int i = 0; i < 20; ++i) {
        const std::string& n = names[size_t(i * 2) % names.size()];
        bool back = i >= 10;
        world::PlaceCar(n, {(float(i % 10) - 4.5f) * 3.0f, 0.f, back ? 9.f : 0.f}, back ? 180.f : 0.f);
        triangles += world::CarModelFor(n)->triangles;
    }
    world::StageCamera({0.f, 0.5f, 4.5f}, -160.f, 22.f, 22.f, 60.f);
    auto* dev = km::RenderSystem::Get().EnsureDevice(1280, 720);
    if (!dev) {
        state.SkipWithError("no offscreen OpenGL (EGL surfaceless)");
        return;
    }
    for (int i = 0; i < 5; ++i) {   // shader variants are built on first use
        km::RenderSystem::Get().RenderFrame();
        dev->ReadPixel(0, 0);
    }
    bench::FrameClock clock;
    for (auto _ : state) {
        clock.Start();
        km::RenderSystem::Get().RenderFrame();
        benchmark::DoNotOptimize(dev->ReadPixel(640, 360));   // waits for the frame
        clock.Stop();
    }
    if (const char* shot = std::getenv("KM_BENCH_SCREENSHOT")) km::SaveScreenshot(*dev, shot);
    clock.Report(state);
    state.counters["draw_calls"] = dev->renderer().stats().drawCalls;
    state.counters["triangles"] = triangles;
    state.counters["drawn_triangles"] = dev->renderer().stats().triangles;
    state.counters["shadow_triangles"] = dev->renderer().stats().shadowTriangles;
    km::Engine::Reset();
}

// Making every car name's meshes once, as the first level that shows them does (or its load,
// ahead): per_name_ms is the mean over the catalogue. Runs before anything else here makes them.
void BM_MakeCarMeshesFirstUse(benchmark::State& state) {
    auto names = world::CarModelNames();
    int made = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        made = world::PrepareCarModels(names);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (made == 0) {
            state.SkipWithError("the car meshes were already made");
            return;
        }
    }
    state.counters["names"] = made;
    state.counters["per_name_ms"] = seconds * 1e3 / made;
}

void BM_BuildCarObjects(benchmark::State& state) {
    Stage();
    auto names = world::CarModelNames();
    for (const auto& n : names) world::CarModelFor(n);   // meshes made once, outside the timing
    size_t i = 0;
    for (auto _ : state) {
        auto* car = world::PlaceCar(names[i++ % names.size()]);
        benchmark::DoNotOptimize(car);
        km::DestroyImmediate(car);
    }
    km::Engine::Reset();
}

void BM_CarGeometry(benchmark::State& state) {
    const auto& designs = world::CarDesigns();
    size_t i = 0;
    for (auto _ : state) {
        auto g = world::BuildCarGeometry(designs[i++ % designs.size()]);
        benchmark::DoNotOptimize(g.body.triangles());
    }
}

}  // namespace

BENCHMARK(BM_MakeCarMeshesFirstUse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_TwentyCarsFrame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_BuildCarObjects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CarGeometry)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
