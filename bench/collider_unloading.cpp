// Unloading a city's static colliders (kerbs, posts, walls) after it has been played, and the first
// physics step of a pile of colliders that all overlap (scenery stacked at one spot). Both should
// grow linearly with the count.
#include <benchmark/benchmark.h>

#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_system.hpp"

namespace {

using namespace km;

// `count` boxes in rows of 200, 2 m apart, or all at one position.
void BuildBoxes(const char* name, int count, bool stacked) {
    SceneManager::RegisterBuilder(name, [count, stacked](Scene&) {
        for (int i = 0; i < count; ++i) {
            Object* o = CreateObject("Box");
            o->transform().SetPosition(stacked ? glm::vec3(0, 0.5f, 0) : glm::vec3(2.f * (i % 200), 0.5f, 2.f * (i / 200)));
            o->AddComponent<BoxCollider>();
        }
    });
}

void BM_UnloadCity(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    BuildBoxes("City", count, false);
    SceneManager::RegisterBuilder("Empty", [](Scene&) {});
    for (auto _ : state) {
        state.PauseTiming();
        Engine::Reset();
        PhysicsSystem::Get().ResetWorld();
        SceneManager::LoadSceneNow("City");
        PhysicsSystem::Get().world().Step(0.02f);   // played: every collider is in the world
        state.ResumeTiming();
        SceneManager::LoadSceneNow("Empty");        // the city goes with its colliders
        Engine::Tick(1.0 / 60);                     // and the graveyard is emptied
        benchmark::ClobberMemory();
    }
    Engine::Reset();
    state.counters["colliders"] = count;
}
BENCHMARK(BM_UnloadCity)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstStepOfAStack(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    BuildBoxes("Stack", count, true);
    for (auto _ : state) {
        state.PauseTiming();
        Engine::Reset();
        PhysicsSystem::Get().ResetWorld();
        SceneManager::LoadSceneNow("Stack");
        state.ResumeTiming();
        PhysicsSystem::Get().world().Step(0.02f);
        benchmark::ClobberMemory();
    }
    Engine::Reset();
    state.counters["colliders"] = count;
}
BENCHMARK(BM_FirstStepOfAStack)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
