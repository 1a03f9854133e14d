// One frame of a running level: the level controller, the player's car (the full car rig) with
// its damage model, the parking spots and rule zones, and wheeled bodies standing in for the
// traffic, with the physics steps the frame takes. The counter "sim_per_wall" is simulated seconds per
// wall-clock second at 60 frames per simulated second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "level/game_manager.hpp"
#include "level/rule_zones.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/object.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/scene.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/physics/wheel_collider.hpp"
#include "platform/prefs/prefs.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/vehicle_control.hpp"

namespace {

struct Level {
    std::filesystem::path dir;
    explicit Level(int traffic) {
        km::Log::quietStderr = true;
        km::Log::enabled = false;
        dir = std::filesystem::temp_directory_path() / ("km-bench-level-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        km::Paths::SetAssets(KM_SOURCE_ASSETS);
        km::Paths::SetPersistentData(dir);
        km::Prefs::Open(dir / "prefs.db");
        km::Engine::Reset();
        VrelGameConstants::GameMode = std::string("RoadSigns");
        km::SceneManager::LoadSceneNow("LevelFixtureBase");
        km::SceneManager::LoadSceneNow("LevelFixtureLicense", km::LoadMode::Additive);
        // Rule zones along the route, as a road-signs level has them.
        for (int i = 0; i < 12; ++i) {
            km::Object* z = km::CreateObject("SpeedZone");
            z->transform().SetPosition({0, 1, 6.f * i});
            auto* box = z->AddComponent<km::BoxCollider>();
            box->isTrigger = true;
            box->size = {8, 2, 4};
            z->AddComponent<SpeedLimits>()->speedLimit = 30;
        }
        // Traffic: wheeled bodies circling on their own lanes (the physics of the scripted cars;
        // their steering logic comes with the world's life).
        for (int k = 0; k < traffic; ++k) {
            km::Object* car = km::CreateObject("TrafficCar");
            car->transform().SetPosition({-60.f + 12.f * (k % 10), 0.6f, -40.f + 16.f * (k / 10)});
            auto* rb = car->AddComponent<km::Rigidbody>();
            rb->mass = 1500;
            km::Object* body = km::CreateObject("Body", car);
            body->tag = "ai";
            auto* box = body->AddComponent<km::BoxCollider>();
            box->center = {0, 0.35f, 0};
            box->size = {1.8f, 0.8f, 4.2f};
            const glm::vec3 pos[4] = {{0.8f, 0, 1.35f}, {-0.8f, 0, 1.35f}, {0.8f, 0, -1.35f}, {-0.8f, 0, -1.35f}};
            for (int i = 0; i < 4; ++i) {
                km::Object* wo = km::CreateObject("WheelCollider", car);
                wo->transform().SetLocalPosition(pos[i]);
                auto* w = wo->AddComponent<km::WheelCollider>();
                w->radius = 0.4f;
                w->mass = 1000;
                w->suspensionSpring.spring = 25000;
                w->suspensionSpring.damper = 1500;
                w->motorTorque = i >= 2 ? 300.f : 0.f;
                w->steerAngle = i < 2 ? 5.f + static_cast<float>(k % 5) * 4.f : 0.f;
            }
            rb->SetCenterOfMass({0, -0.8f, 0});
        }
        km::Engine::Run(10);
        if (GameManager* gm = GameManager::gameManager.get()) {
            gm->currentGameState = AllGameStates::INGAME;
            if (gm->myCar) gm->myCar->CarAccelForward(0.04f);
        }
        km::Engine::Run(120);   // under way
    }
    ~Level() {
        km::Engine::Reset();
        km::Prefs::Close();
        std::filesystem::remove_all(dir);
    }
};

void BM_LevelFrame(benchmark::State& state) {
    Level level(static_cast<int>(state.range(0)));
    constexpr double kFrame = 1.0 / 60;
    for (auto _ : state) km::Engine::Tick(kFrame);
    state.counters["traffic_cars"] = static_cast<double>(state.range(0));
    state.counters["sim_per_wall"] = benchmark::Counter(kFrame * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LevelFrame)->Arg(0)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
