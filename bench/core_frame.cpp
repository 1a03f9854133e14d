// Cost of one engine frame with many objects each carrying an updating component.
#include <benchmark/benchmark.h>

#include "engine/core/engine.hpp"

namespace {
struct Spinner : km::Component {
    float angle = 0;   // degrees
    void Update() override { angle += 90.f * km::Time::deltaTime(); }
};

void BM_FrameWithUpdatingObjects(benchmark::State& state) {
    km::Engine::Reset();
    for (int i = 0; i < state.range(0); ++i) km::CreateObject("o")->AddComponent<Spinner>();
    km::Engine::Tick(1.0 / 60);
    for (auto _ : state) km::Engine::Tick(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    km::Engine::Reset();
}
BENCHMARK(BM_FrameWithUpdatingObjects)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
