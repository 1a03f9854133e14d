// The world's life: one physics step (with the frame's updates) of the free-drive city with its
// traffic and people, the life's own updates part by part, and a rendered free-drive frame at
// 1280x720 offscreen (llvmpipe here).
// The player car stands at the first city's first spawn point; the traffic and the people are
// placed around it at once. Arguments: 0 the city alone, 1 with 20 traffic cars and 30 people.
// Counters: cars, people, median_ms (the rendered frame), peak_rss_mb.
// KM_BENCH_SCREENSHOT=file.png writes the last rendered frame.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "level/life/pedestrians.hpp"
#include "level/life/streaming.hpp"
#include "level/life/traffic.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/scene.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/render/render_device.hpp"
#include "engine/render/render_system.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/screenshot.hpp"
#include "state/vrel_game_constants.hpp"

namespace {

double PeakRssMb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;
}

struct City {
    TrafficSpawner* traffic = nullptr;
    PedestrianCrowd* people = nullptr;
};

// Free drive by day, the player car spawned at the first spawn point.
bool Setup(City& city, bool life) {
    km::Log::quietStderr = true;
    km::Paths::SetAssets(KM_SOURCE_ASSETS);
    static const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("km-bench-life-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "data");
    km::Paths::SetPersistentData(dir / "data");
    if (!km::Prefs::Open(dir / "prefs.db")) return false;
    km::Engine::Reset();
    km::SceneManager::RegisterBuilder("HUD", [](km::Scene&) {});
    VrelGameConstants::GameMode = std::string("FreeDrive");
    // The free-drive scene set; its spawn scene brings the level controller and the car.
    km::SceneManager::LoadSceneNow("City1_Day");
    for (const char* s : {"City2_Day", "Tunnel", "StarSpawn", "ITS_FreeDrive", "FreeDrive_Day_S1"})
        km::SceneManager::LoadSceneNow(s, km::LoadMode::Additive);
    km::Object* root = km::FindObject("TrafficSystem");
    if (!root) return false;
    city.traffic = root->GetComponent<TrafficSpawner>();
    city.people = root->GetComponent<PedestrianCrowd>();
    // Only the cars and people placed here: none of their own.
    city.traffic->maxCars = 0;
    city.people->count = 0;
    km::Engine::Run(30, 1.0 / 60);   // the car spawns and settles
    km::Object* car = km::FindObject("AllCarsContainer/Mini_Cooper(Clone)");
    if (!car) return false;
    if (life) {
        city.traffic->maxCars = 20;
        city.people->count = 30;
        city.traffic->SpawnAround(car->transform().position(), 20);
        city.people->SpawnAround(car->transform().position(), 30);
    }
    km::Engine::Run(10, 1.0 / 60);
    return true;
}

void Counters(benchmark::State& state, const City& city) {
    state.counters["cars"] = city.traffic ? city.traffic->activeCars() : 0;
    int people = 0;
    if (city.people)
        for (const Walker* w : city.people->walkers()) people += w->gameObject()->activeSelf();
    state.counters["people"] = people;
    state.counters["peak_rss_mb"] = PeakRssMb();
}

// One physics step of 0.02 s with the frame's updates (traffic, people, signals, the car).
void BM_FreeDriveStep(benchmark::State& state) {
    City city;
    if (!Setup(city, state.range(0) == 1)) {
        state.SkipWithError("the free-drive city did not start");
        return;
    }
    for (auto _ : state) km::Engine::Tick(0.02);
    Counters(state, city);
    km::Engine::Reset();
    km::Prefs::Close();
}

// The world life's own share of a frame, part by part, with 20 traffic cars and 30 people:
// 0 the traffic (the spawner's frame and one drive step of every car), 1 the people (the
// crowd's frame and one walking step of everyone), 2 the signals and the city gates.
void BM_FreeDriveLifeUpdates(benchmark::State& state) {
    City city;
    if (!Setup(city, true)) {
        state.SkipWithError("the free-drive city did not start");
        return;
    }
    std::vector<km::Component*> others;
    for (auto* c : km::FindObjectsOfType<TrafficLightCycle>()) others.push_back(c);
    for (auto* c : km::FindObjectsOfType<CityGate>()) others.push_back(c);
    const float dt = 0.02f;
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0:
                city.traffic->Update();
                for (TrafficCar* c : city.traffic->cars())
                    if (c->gameObject()->activeSelf()) c->Drive(dt);
                break;
            case 1:
                city.people->Update();
                for (Walker* w : city.people->walkers())
                    if (w->gameObject()->activeSelf()) {
                        w->FixedUpdate();
                        if (auto* ctl = w->GetComponent<PedestrianController>()) ctl->Update();
                    }
                break;
            default:
                for (km::Component* c : others) c->Update();
        }
    }
    Counters(state, city);
    km::Engine::Reset();
    km::Prefs::Close();
}

void BM_RenderedFreeDriveFrame1280x720(benchmark::State& state) {
    auto dev = km::RenderDevice::CreateOffscreen(1280, 720);
    if (!dev) {
        state.SkipWithError("no offscreen OpenGL (EGL surfaceless)");
        return;
    }
    dev->MakeCurrent();
    City city;
    if (!Setup(city, state.range(0) == 1)) {
        state.SkipWithError("the free-drive city did not start");
        return;
    }
    for (int i = 0; i < 5; ++i) {   // shader variants are built by the first frames
        km::Engine::Tick(1.0 / 60);   // draws the frame on the current device
        dev->ReadPixel(0, 0);
    }
    std::vector<double> ms;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        km::Engine::Tick(1.0 / 60);   // draws the frame on the current device
        benchmark::DoNotOptimize(dev->ReadPixel(640, 360));   // waits for the frame to finish
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    if (const char* shot = std::getenv("KM_BENCH_SCREENSHOT")) km::SaveScreenshot(*dev, shot);
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
    state.counters["draw_calls"] = dev->renderer().stats().drawCalls;
    Counters(state, city);
    km::Engine::Reset();
    km::Prefs::Close();
}

}  // namespace

BENCHMARK(BM_FreeDriveStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeDriveLifeUpdates)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderedFreeDriveFrame1280x720)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
