// Every catalogue car on the drivable car's physics: spawned as the game spawns it, it pulls
// away under the accelerator and runs straight, level and on its wheels on a flat street.
#include "support/vehicle_fixture.hpp"
#include "engine/physics/wheel_collider.hpp"
#include "world/cars/car_model.hpp"

namespace {

using CarDrive = vtest::VehicleTest;

TEST_F(CarDrive, EveryCarDrivesStraight) {
    for (const auto& name : world::CarModelNames()) {
        SCOPED_TRACE(name);
        MyCarControl* car = Spawn({0, 0.1f, 0}, name);
        ASSERT_NE(car, nullptr);
        km::Object* o = car->gameObject();
        car->CarAccelForward(0.2f);
        // The gearbox holds the first four seconds; then the car pulls away.
        int airborne = 0;
        for (int i = 0; i < 12 * 50; ++i) {
            Steps(1);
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
        // Each car starts on a fresh level clock: the gearbox's delay counts from the load.
        ASSERT_TRUE(km::SceneManager::LoadSceneNow("VehicleTestStreet"));
    }
}

}  // namespace
