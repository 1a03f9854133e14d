// Every catalogue car on the drivable car's physics: spawned as the game spawns it, it pulls
// away under the accelerator and runs straight, level and on its wheels on a flat street.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/object.hpp"
#include "platform/core/scene.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics_system.hpp"
#include "platform/physics/wheel_collider.hpp"
#include "platform/prefs/prefs.hpp"
#include "vehicle/car_rig.hpp"
#include "vehicle/vehicle_control.hpp"
#include "vehicle/vehicle_links.hpp"
#include "world/cars/car_model.hpp"

namespace {

struct CarDrive : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override {
        km::Log::quietStderr = true;
        dir = std::filesystem::temp_directory_path() / ("km-car-drive-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(km::Prefs::Open(dir / "prefs.db"));
        km::Engine::Reset();
        km::PhysicsSystem::Get().ResetWorld();
        VehicleLinks::Reset();
        km::SceneManager::RegisterBuilder("CarDriveStreet", [](km::Scene&) {
            km::Object* street = km::CreateObject("Street");
            street->tag = "street";
            street->transform().SetPosition({0, -0.5f, 0});
            street->AddComponent<km::BoxCollider>()->size = {4000, 1, 4000};
        });
        ASSERT_TRUE(km::SceneManager::LoadSceneNow("CarDriveStreet"));
    }
    void TearDown() override {
        VehicleLinks::Reset();
        km::Engine::Reset();
        km::Prefs::Close();
        std::filesystem::remove_all(dir);
        km::Log::quietStderr = false;
    }
};

TEST_F(CarDrive, EveryCarDrivesStraight) {
    for (const auto& name : world::CarModelNames()) {
        SCOPED_TRACE(name);
        km::Object* o = vehicle::SpawnCar(name, {0, 0.1f, 0}, glm::quat(1, 0, 0, 0));
        ASSERT_NE(o, nullptr);
        auto* car = o->GetComponent<MyCarControl>();
        ASSERT_NE(car, nullptr);
        car->CarAccelForward(0.2f);
        // The gearbox holds the first four seconds; then the car pulls away.
        int airborne = 0;
        for (int i = 0; i < 12 * 50; ++i) {
            km::Engine::Tick(0.02);
            for (auto* w : o->GetComponentsInChildren<km::WheelCollider>()) airborne += !w->isGrounded();
        }
        glm::vec3 p = o->transform().position();
        EXPECT_GT(p.z, 50.f);
        EXPECT_GT(car->speed, 40.f);
        EXPECT_LT(std::abs(p.x), 0.005f * p.z + 0.2f);   // straight ahead: under 1.2 m over 200 m
        EXPECT_GT(o->transform().forward().z, 0.999f);   // heading held
        EXPECT_GT(o->transform().up().y, 0.995f);        // level and upright
        // On its wheels: at motorway speed a wheel leaves the road now and then, never for long.
        EXPECT_LT(airborne, 12 * 50 * 4 / 10);
        km::DestroyImmediate(o);
        km::Engine::Tick(0.02);
        // Each car starts from a fresh level clock: the gearbox's delay counts from the load.
        ASSERT_TRUE(km::SceneManager::LoadSceneNow("CarDriveStreet"));
    }
}

}  // namespace
