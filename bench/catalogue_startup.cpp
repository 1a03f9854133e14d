// Start-up of the car catalogue: reading the built-in car table, the built-in car document and
// the built-in price table, applying the document, and sorting into the garage categories.
// Budget: well under 20 ms, as it runs in the first scene before the title screen.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "content/car_dynamic_data.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/prefs/prefs.hpp"
#include "state/vrel_game_constants.hpp"

namespace {

struct Setup {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("km-bench-catalogue-" + std::to_string(::getpid()));
    Setup() {
        km::Log::quietStderr = true;
        std::filesystem::create_directories(dir / "data");
        km::Paths::SetAssets(KM_SOURCE_ASSETS);
        km::Paths::SetPersistentData(dir / "data");
        km::Prefs::Open(dir / "prefs.db");
        // A player who owns a few cars, so the owned-car list has work to do.
        for (const char* car : {"Beetle", "Camero", "Audi R8", "hm_sed_001"}) VrelGameConstants::CarIsUnlocked.set(car, true);
    }
    ~Setup() {
        km::Engine::Reset();
        km::Prefs::Close();
        std::filesystem::remove_all(dir);
    }
};

Setup& Env() {
    static Setup s;
    return s;
}

// The whole start: the component wakes (reads the three built-in assets) and starts (price load,
// car load with the document, categories).
void BM_CatalogueStartup(benchmark::State& state) {
    Env();
    for (auto _ : state) {
        km::Engine::Reset();
        auto* c = km::CreateObject("Catalogue")->AddComponent<CarDynamicData>();
        km::Engine::Tick(0.02);
        benchmark::DoNotOptimize(c->SortedCategoryCars.data());
        if (c->SortedDynamicCars.size() != 48) state.SkipWithError("catalogue did not load");
    }
}
BENCHMARK(BM_CatalogueStartup)->Unit(benchmark::kMillisecond);

// One offline reload (what every remote-configuration event and the garage trigger): copy of the
// built-in table, the document applied, unlocks and categories.
void BM_CatalogueOfflineReload(benchmark::State& state) {
    Env();
    km::Engine::Reset();
    auto* c = km::CreateObject("Catalogue")->AddComponent<CarDynamicData>();
    km::Engine::Tick(0.02);
    for (auto _ : state) {
        c->LoadGarageData();
        benchmark::DoNotOptimize(c->SortedCategoryCars.data());
    }
}
BENCHMARK(BM_CatalogueOfflineReload)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
