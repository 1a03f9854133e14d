// A level's start: the base scene loaded single, the level scene composed from its description on
// top, and frames stepped until the level controller has spawned the player car. The town's kit
// is built once per run (the base scene benchmark measures that); this is every later start.
// Counters: median_ms, frames (stepped until the car was there).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/scene.hpp"
#include "state/vrel_game_constants.hpp"
#include "world/levels/level_description.hpp"

namespace {

// One level of each kind of base: a town, the city, the car park; and a town level with a
// crossing car and a person of its own, and a time trial whose two drivable cars the scene builds.
struct Start {
    const char* mode;
    const char* base;   // null: the base the level tables give it
    const char* level;
    int number;
};
constexpr Start kStarts[] = {
    {"License", "License1", "License_1", 1},
    {"RoadSigns", "City1_Day", "Roadsign_1", 1},
    {"ParkingGarage", "Basement2", "ParkingGarage_1", 1},
    {"License", nullptr, "License_12", 12},
    {"Weather", nullptr, "Weather_26", 26},
};

int StartLevel(const Start& s) {
    km::Engine::Reset();
    km::SceneManager::LoadSceneNow(s.base ? std::string(s.base) : world::BaseSceneFor(s.mode, s.number));
    km::SceneManager::LoadSceneNow(s.level, km::LoadMode::Additive);
    int frames = 0;
    while (!km::FindObject("AllCarsContainer/Mini_Cooper(Clone)") && frames < 600) {
        km::Engine::Tick(1.0 / 60.0);
        ++frames;
    }
    return frames;
}

void BM_LevelStart(benchmark::State& state) {
    km::Log::quietStderr = true;
    km::Paths::SetAssets(KM_SOURCE_ASSETS);
    const Start& start = kStarts[state.range(0)];
    state.SetLabel(start.level);
    VrelGameConstants::GameMode.set(start.mode);
    StartLevel(start);   // builds the base's kit once
    std::vector<double> ms;
    int frames = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        frames = StartLevel(start);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
    state.counters["frames"] = frames;
    if (frames >= 600) state.SkipWithError("the car never spawned");
    km::Engine::Reset();
}
BENCHMARK(BM_LevelStart)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
