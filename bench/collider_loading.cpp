// Loading a scene of many static box colliders (a town's kerbs, posts and walls): the load and
// the first physics step, by when every collider is in the world. Should grow linearly with the
// count. KM_ROW sets how many boxes stand in one row (200; a huge value makes one long row).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_system.hpp"

namespace {

using namespace km;

void BM_LoadStaticBoxes(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    SceneManager::RegisterBuilder("Boxes", [count](Scene&) {
        // Rows along streets, 2 m apart, as scenery is laid out.
        const int perRow = std::getenv("KM_ROW") ? std::atoi(std::getenv("KM_ROW")) : 200;
        for (int i = 0; i < count; ++i) {
            Object* o = CreateObject("Box");
            o->transform().SetPosition({2.f * (i % perRow), 0.5f, 2.f * (i / perRow)});
            o->AddComponent<BoxCollider>();
        }
    });
    for (auto _ : state) {
        state.PauseTiming();
        Engine::Reset();
        PhysicsSystem::Get().ResetWorld();
        state.ResumeTiming();
        SceneManager::LoadSceneNow("Boxes");
        PhysicsSystem::Get().world().Step(0.02f);   // the first step: every collider is in the world by then
        benchmark::ClobberMemory();
    }
    Engine::Reset();
    state.counters["boxes"] = count;
}
BENCHMARK(BM_LoadStaticBoxes)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
