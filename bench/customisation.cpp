// Customisation: putting a stored look on a car model (what every screen that builds a car does),
// and the previews of the customisation screen — a tapped rim set or spoiler shown on the car and
// the stored look put back — on the hatchback with its customisation component.
// Counters: median_us per look applied / per preview and restore.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "customisation/car_customisation.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/scene.hpp"
#include "engine/prefs/prefs.hpp"
#include "world/cars/car_look.hpp"
#include "world/cars/car_model.hpp"

namespace {

constexpr const char* kCar = "Mini_Cooper";

km::Object* Stage() {
    km::Log::quietStderr = true;
    km::Paths::SetAssets(KM_SOURCE_ASSETS);
    km::Engine::Reset();
    km::SceneManager::RegisterBuilder("CustomisationBench", [](km::Scene&) {});
    km::SceneManager::LoadSceneNow("CustomisationBench");
    km::Object* root = km::CreateObject(kCar);
    world::BuildCarModel(kCar, root);
    return root;
}

template <class F>
void Timed(benchmark::State& state, F&& f) {
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us.empty() ? 0 : us[us.size() / 2];
}

// Two whole looks in turn, so every kind really changes each time.
void BM_ApplyLook(benchmark::State& state) {
    km::Object* root = Stage();
    world::CarLook a, b;
    a.colorNumber = 3, a.finish = CarPaintFinish::Type::CHROME, a.rimNumber = 2, a.spoilerNumber = 1, a.neonNumber = 0;
    b.paintMode = world::CarPaintMode::DECAL, b.decalNumber = 1, b.rimNumber = 4, b.spoilerNumber = 3, b.neonNumber = 2;
    b.policeDecalNumber = 0;
    const CustomiseOptions all = world::OfferedOptions(kCar);
    bool flip = false;
    Timed(state, [&] {
        world::ApplyLook(root, (flip = !flip) ? a : b, all);
        km::Engine::Tick(0.f);   // replaced parts go at the frame's end
    });
    km::Engine::Reset();
}

// A tapped rim set and spoiler (locked, so only shown), then the stored look put back, as the
// screen does when the player leaves a category.
void BM_PreviewAndRestore(benchmark::State& state) {
    km::Object* root = Stage();
    auto* car = root->AddComponent<CarCustomisation>();
    car->_modes = static_cast<int>(world::OfferedOptions(kCar));
    km::Engine::Tick(0.f);
    int n = 0;
    Timed(state, [&] {
        car->RimOptionClicked(n % 4);
        car->SpoilerOptionClicked(n % 4);
        car->ApplyCustomOptions();
        km::Engine::Tick(0.f);
        ++n;
    });
    km::Engine::Reset();
}

}  // namespace

BENCHMARK(BM_ApplyLook)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreviewAndRestore)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
