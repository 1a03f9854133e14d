// The chapters' accelerator amounts on the drivable car's physics: the gearbox shifts up through
// its gears and the pedal caps the driven wheels' speed at 5500 x amount revolutions a minute, so
// a car settles at that wheel speed over the road, whatever its engine, and pulls away within
// seconds. A car with small wheels and one with large wheels, each at every chapter's amount.
#include <algorithm>
#include <numbers>

#include "support/vehicle_fixture.hpp"

namespace {

using CarTopSpeed = vtest::VehicleTest;

struct Case {
    const char* car;
    float accel;       // the chapter's pedal amount
    float pullAway;    ///< s to 90 % of the top speed, at most
};

// Speed units (m/s x 2.7) at the wheel speed the pedal asks for.
float CappedSpeed(float accel, float wheelRadius) {
    return 5500.f * accel / 60.f * 2.f * std::numbers::pi_v<float> * wheelRadius * 2.7f;
}

TEST_F(CarTopSpeed, ThePedalCapsTheWheelSpeedInEveryChapter) {
    const Case cases[] = {
        {"Mini_Cooper", 0.04f, 1.5f}, {"Mini_Cooper", 0.15f, 4.f}, {"Mini_Cooper", 0.2f, 6.f},
        {"Hummer_H3", 0.04f, 2.f},    {"Hummer_H3", 0.15f, 5.f},   {"Hummer_H3", 0.2f, 8.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.car) + " at " + std::to_string(c.accel));
        MyCarControl* car = Spawn({0, 0.1f, 0}, c.car);
        ASSERT_NE(car, nullptr);
        Seconds(4.1f);   // past the gearbox's first seconds
        car->CarAccelForward(c.accel);
        std::vector<float> speeds;
        for (int i = 0; i < 14 * 50; ++i) {
            Steps(1);
            speeds.push_back(car->speed);
        }
        const float expected = CappedSpeed(c.accel, car->carWheels.setting.Radius);
        const float top = *std::max_element(speeds.begin(), speeds.end());
        EXPECT_NEAR(top, expected, expected * 0.02f);
        EXPECT_NEAR(speeds.back(), expected, expected * 0.02f);   // held there, not passed
        const auto at90 = std::find_if(speeds.begin(), speeds.end(), [&](float v) { return v >= 0.9f * expected; });
        ASSERT_NE(at90, speeds.end());
        EXPECT_LE(static_cast<float>(at90 - speeds.begin()) / 50.f, c.pullAway);
        km::DestroyImmediate(car->gameObject());
        ASSERT_TRUE(km::SceneManager::LoadSceneNow("VehicleTestStreet"));
    }
}

}  // namespace
