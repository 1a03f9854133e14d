// The car's own logic per physics step (gearbox, pedals, wheels' torques and friction, lights,
// engine sound), without the physics world's step: a car driving in fourth at the 0.2 pedal, and
// one braking into reverse.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/prefs/prefs.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/car_rig.hpp"
#include "vehicle/vehicle_control.hpp"
#include "vehicle/vehicle_links.hpp"

namespace {

MyCarControl* DrivingCar(bool braking) {
    km::Log::quietStderr = true;
    static const auto dir = std::filesystem::temp_directory_path() / "km-bench-vehicle";
    std::filesystem::create_directories(dir);
    if (!km::Prefs::isOpen()) km::Prefs::Open(dir / "prefs.db");
    km::Engine::Reset();
    km::PhysicsSystem::Get().ResetWorld();
    VehicleLinks::Reset();
    static DrivenLevel running;   // a level with nothing of its own to say
    VehicleLinks::level.Bind(running);
    VrelGameConstants::GameMode.set("Night");
    km::SceneManager::RegisterBuilder("BenchStreet", [](km::Scene&) {
        km::Object* s = km::CreateObject("Street");
        s->tag = "street";
        s->transform().SetPosition({0, -0.5f, 0});
        s->AddComponent<km::BoxCollider>()->SetSize({4000, 1, 4000});
    });
    km::SceneManager::LoadSceneNow("BenchStreet");
    km::Object* o = vehicle::SpawnCar("Mini_Cooper", {0, 0.2f, -1500}, glm::quat(1, 0, 0, 0));
    auto* car = o->GetComponent<MyCarControl>();
    car->CarAccelForward(0.2f);
    for (int i = 0; i < 50 * 12; ++i) km::Engine::Tick(0.02);
    if (braking) {
        car->CarAccelForward(0.f);
        car->isBrakeButtonPressed = true;
        car->CarAccelBackWithDelay(-0.05f);
        for (int i = 0; i < 50 * 3; ++i) km::Engine::Tick(0.02);
    }
    return car;
}

void BM_CarLogicPerStep(benchmark::State& state) {
    MyCarControl* car = DrivingCar(state.range(0) != 0);
    for (auto _ : state) {
        car->FixedUpdate();
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) ? "braking" : "driving");
    km::Engine::Reset();
}
BENCHMARK(BM_CarLogicPerStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
