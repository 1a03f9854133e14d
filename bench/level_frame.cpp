// One frame of a running level with the physics steps it takes. BM_LevelFrame: the level
// controller, the player's car (the full car rig) with its damage model, the parking spots and
// rule zones, and wheeled bodies (dynamic, four wheel rays each) as a stress of the car physics.
// BM_LevelFrameInTown: a real License level on its town with the town's own traffic (cars on the
// road graph's lanes) and people on the pavements around the player car.
// The counter "sim_per_wall" is simulated seconds per wall-clock second at 60 frames per
// simulated second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "level/game_manager.hpp"
#include "level/life/pedestrians.hpp"
#include "level/life/traffic.hpp"
#include "level/rule_zones.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/scene.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/physics/wheel_collider.hpp"
#include "engine/prefs/prefs.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/vehicle_control.hpp"

namespace {

// A fresh data folder and engine for one benchmark.
struct DataFolder {
    std::filesystem::path dir;
    DataFolder() {
        km::Log::quietStderr = true;
        km::Log::enabled = false;
        dir = std::filesystem::temp_directory_path() / ("km-bench-level-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        km::Paths::SetAssets(KM_SOURCE_ASSETS);
        km::Paths::SetPersistentData(dir);
        km::Prefs::Open(dir / "prefs.db");
        km::Engine::Reset();
    }
    ~DataFolder() {
        km::Engine::Reset();
        km::Prefs::Close();
        std::filesystem::remove_all(dir);
    }
};

// The level under way: the first touch given and the player's car rolling.
void UnderWay() {
    if (GameManager* gm = GameManager::gameManager.get()) {
        gm->currentGameState = AllGameStates::INGAME;
        if (gm->myCar) gm->myCar->CarAccelForward(0.04f);
    }
    km::Engine::Run(120);
}

struct Level : DataFolder {
    explicit Level(int traffic) {
        VrelGameConstants::GameMode = std::string("RoadSigns");
        km::SceneManager::LoadSceneNow("LevelFixtureBase");
        km::SceneManager::LoadSceneNow("LevelFixtureLicense", km::LoadMode::Additive);
        // Rule zones along the route, as a road-signs level has them.
        for (int i = 0; i < 12; ++i) {
            km::Object* z = km::CreateObject("SpeedZone");
            z->transform().SetPosition({0, 1, 6.f * i});
            auto* box = z->AddComponent<km::BoxCollider>();
            box->SetIsTrigger(true);
            box->SetSize({8, 2, 4});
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
            box->SetCenter({0, 0.35f, 0});
            box->SetSize({1.8f, 0.8f, 4.2f});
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
        UnderWay();
    }
};

struct TownLevel : DataFolder {
    int cars = 0, walkers = 0;
    TownLevel(int traffic, int people) {
        VrelGameConstants::GameMode = std::string("License");
        km::SceneManager::LoadSceneNow("License1");
        km::SceneManager::LoadSceneNow("License_1", km::LoadMode::Additive);
        for (int i = 0; i < 600 && !GameManager::gameManager.get(); ++i) km::Engine::Tick(1.0 / 60);
        km::Engine::Run(10);   // the car spawned
        // The town's life lives in the base scene, whose road graph it follows.
        km::SceneManager::SetActiveScene(km::SceneManager::GetSceneByName("License1"));
        km::Object* life = km::CreateObject("CityLife");
        auto* spawner = life->AddComponent<TrafficSpawner>();
        spawner->maxCars = traffic;
        auto* crowd = life->AddComponent<PedestrianCrowd>();
        crowd->count = people;
        km::Engine::Tick(1.0 / 60);   // both start
        glm::vec3 centre(0.f);
        if (GameManager* gm = GameManager::gameManager.get(); gm && gm->myCar) centre = gm->myCar->transform().position();
        cars = spawner->SpawnAround(centre, traffic);
        walkers = crowd->SpawnAround(centre, people);
        UnderWay();
        cars = spawner->activeCars();
        GameManager* gm = GameManager::gameManager.get();
        playing = gm && gm->myCar && gm->currentGameState == AllGameStates::INGAME;
    }
    bool playing = false;
};

void BM_LevelFrameInTown(benchmark::State& state) {
    TownLevel level(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!level.playing) return state.SkipWithError("the level is not under way");
    constexpr double kFrame = 1.0 / 60;
    for (auto _ : state) km::Engine::Tick(kFrame);
    state.counters["traffic_cars"] = level.cars;
    state.counters["people"] = level.walkers;
    GameManager* gm = GameManager::gameManager.get();
    if (!gm || gm->currentGameState != AllGameStates::INGAME) state.SkipWithError("the level ended during the run");
    state.counters["sim_per_wall"] = benchmark::Counter(kFrame * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Arguments: traffic cars, people on the pavements.
// 50 simulated seconds: the player's car is still on its way. Registered first: run after the
// stand-in level in the same process, the town level ends by itself within the run.
BENCHMARK(BM_LevelFrameInTown)->Args({0, 0})->Args({20, 0})->Args({20, 30})->Iterations(3000)->Unit(benchmark::kMicrosecond);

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
