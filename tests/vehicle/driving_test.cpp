// The car on the real physics: pulling away, the automatic and manual gearboxes, reversing,
// the speed unit, speed-dependent steering, the light brake, standing still and stopping.
#include <cmath>

#include "support/vehicle_fixture.hpp"
#include "engine/physics/rigidbody.hpp"

using vtest::VehicleTest;

namespace {
float Forward(VehicleControl* c) { return glm::dot(c->MyRigidbody()->velocity(), c->transform().forward()); }
}  // namespace

TEST_F(VehicleTest, StandsStillWithNoInputAndReportsTheSpeedUnit) {
    MyCarControl* car = Spawn();
    ASSERT_NE(car, nullptr);
    ASSERT_EQ(car->wheels.size(), 4u);
    Seconds(1.f);
    const glm::vec3 at = car->transform().position();
    Seconds(10.f);
    EXPECT_LT(glm::length(car->transform().position() - at), 0.01f);
    EXPECT_LT(car->speed, 0.05f);
    for (auto& w : car->wheels) EXPECT_TRUE(w.collider->isGrounded());
    // The speed unit: |v| in m/s times 2.7, read at the start of the step.
    car->MyRigidbody()->SetVelocity({0, 0, 10});
    Steps(1);
    EXPECT_NEAR(car->speed, 27.f, 0.01f);
}

TEST_F(VehicleTest, PullsAwayAfterTheShiftDelayShiftsUpThenDownAndReversesUnderTheHeldBrake) {
    VrelGameConstants::GameMode.set("Night");   // the 0.2 accelerator
    MyCarControl* car = Spawn();
    car->CarAccelForward(0.2f);
    Seconds(3.5f);
    // Held from the start, the accelerator brakes in reverse gear until the shift delay is over.
    EXPECT_EQ(car->currentGear, 0);
    EXPECT_LT(car->speed, 1.f);
    Seconds(1.f);
    EXPECT_GE(car->currentGear, 1);
    int topGear = 0;
    float topSpeed = 0.f;
    for (int i = 0; i < 30 * 50; ++i) {
        Steps(1);
        topGear = std::max(topGear, car->currentGear);
        topSpeed = std::max(topSpeed, car->speed);
    }
    EXPECT_GE(topGear, 3);
    EXPECT_GT(Forward(car), 5.f);
    // The pedal caps the wheel speed: the car tops out, it does not run away.
    EXPECT_LT(topSpeed, 140.f);
    car->CarAccelForward(0.f);
    car->isBrakeButtonPressed = true;
    car->CarAccelBackWithDelay(-0.05f);
    int lowest = car->currentGear;
    bool stopped = false;
    for (int i = 0; i < 20 * 50; ++i) {
        Steps(1);
        lowest = std::min(lowest, car->currentGear);
        stopped = stopped || car->speed < 1.f;
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(lowest, 0);          // down through the gears into reverse
    EXPECT_EQ(car->currentGear, 0);
    EXPECT_LT(Forward(car), -1.f); // the held brake drives it backwards
    EXPECT_LT(car->speed, car->carSetting.LimitBackwardSpeed + 5.f);
}

TEST_F(VehicleTest, ManualGearboxWalksReverseNeutralAndForwardGears) {
    MyCarControl* car = Spawn();
    car->carSetting.automaticGear = false;
    car->NeutralGear = true;
    car->currentGear = 0;
    Seconds(4.2f);   // past the shift delay
    struct Case { bool up; int gear; bool neutral; };
    const Case walk[] = {{false, 0, false}, {true, 0, true}, {true, 1, false}, {true, 2, false},
                         {false, 1, false}, {false, 0, true}};
    for (const Case& c : walk) {
        c.up ? car->ShiftUp() : car->ShiftDown();
        EXPECT_EQ(car->currentGear, c.gear);
        EXPECT_EQ(car->NeutralGear, c.neutral);
        Seconds(1.1f);
    }
    // In neutral the accelerator drives nothing and the gearbox never shifts by itself.
    car->CarAccelForward(0.2f);
    Seconds(3.f);
    EXPECT_LT(car->speed, 1.f);
    EXPECT_TRUE(car->NeutralGear);
    car->ShiftUp();
    Seconds(4.f);
    EXPECT_GT(Forward(car), 1.f);
    EXPECT_EQ(car->currentGear, 1);
}

TEST_F(VehicleTest, PlayersManualReverseDrivesBackwardsAndItsBrakeHolds) {
    VrelGameConstants::IsManualDriveOn.set(true);
    MyCarControl* car = Spawn();
    Seconds(4.5f);
    EXPECT_TRUE(car->manualGearDrive);
    car->ReverGearOn(true);
    car->CarAccelForward(0.2f);
    Seconds(4.f);
    EXPECT_EQ(car->currentGear, 0);
    EXPECT_LT(Forward(car), -1.f);
    EXPECT_TRUE(car->reverseLights[0]->activeSelf());
    // Any brake call in manual reverse sets the hand brake, which holds until the accelerator.
    car->CarAccelForward(0.f);
    car->CarAccelBack(0.f);
    EXPECT_TRUE(car->brake);
    Seconds(5.f);
    EXPECT_LT(car->speed, 1.f);
    car->ReverGearOn(false);
    car->CarAccelForward(0.2f);
    EXPECT_FALSE(car->brake);
    Seconds(5.f);
    EXPECT_GT(Forward(car), 1.f);
    // Braking in manual drive never falls into reverse.
    car->CarAccelForward(0.f);
    car->isBrakeButtonPressed = true;
    car->CarAccelBackWithDelay(-0.05f);
    Seconds(8.f);
    EXPECT_GE(car->currentGear, 1);
    EXPECT_GT(Forward(car), -0.2f);
}

TEST_F(VehicleTest, SteerAngleFallsWithSpeedAboveTheFullLockSpeed) {
    VrelGameConstants::GameMode.set("Weather");   // multiplier 1.2: full lock up to speed 30
    MyCarControl* car = Spawn();
    EXPECT_FLOAT_EQ(car->carSetting.maxSteerAngle, 30.f);
    EXPECT_FLOAT_EQ(VrelGameConstants::maxSteerMultiplier.get(), 1.2f);
    car->steerAmount = 1.f;
    Seconds(1.f);
    EXPECT_NEAR(car->wheels[0].collider->steerAngle, 30.f, 0.01f);
    EXPECT_EQ(car->wheels[2].collider->steerAngle, 0.f);
    struct Case { float ms; };
    for (Case c : {Case{20.f}, Case{30.f}}) {
        car->MyRigidbody()->SetVelocity({0, 0, c.ms});
        Steps(1);
        const float expected = 30.f / std::clamp(car->speed / 30.f, 1.f, 30.f);
        EXPECT_NEAR(car->wheels[0].collider->steerAngle, expected, 0.05f) << c.ms;
        EXPECT_LT(car->wheels[0].collider->steerAngle, 30.f);
    }
    // Without a level controller the car keeps its wheels straight.
    RunLevel(false);
    Steps(2);
    EXPECT_EQ(car->steer, 0.f);
}

TEST_F(VehicleTest, BrakeAtSpeedIsLightForOneSecondThenFullWhileHeld) {
    MyCarControl* car = Spawn();
    car->MyRigidbody()->SetVelocity({0, 0, 8});
    Steps(1);
    car->isBrakeButtonPressed = true;
    car->CarAccelBackWithDelay(-0.05f);
    EXPECT_FLOAT_EQ(car->accelBack, -0.001f);
    EXPECT_FLOAT_EQ(car->MyRigidbody()->drag, car->dragValueWhenBraking);
    Seconds(0.9f);
    EXPECT_FLOAT_EQ(car->accelBack, -0.001f);
    Seconds(0.2f);
    EXPECT_FLOAT_EQ(car->accelBack, -0.05f);
    // Released inside the second: the light brake is all there is.
    car->CarAccelBack(0.f);
    car->isBrakeButtonPressed = false;
    car->MyRigidbody()->SetVelocity({0, 0, 8});
    Steps(1);
    car->CarAccelBackWithDelay(-0.05f);
    Seconds(1.5f);
    EXPECT_FLOAT_EQ(car->accelBack, -0.001f);
    // The tyre stiffness stays finite for a standing car braking from its first step.
    MyCarControl* fresh = Spawn({6, 0.2f, 0});
    fresh->accelBack = -0.05f;
    Steps(1);
    EXPECT_TRUE(std::isfinite(fresh->wheels[0].collider->forwardFriction.stiffness));
}

TEST_F(VehicleTest, StopVehicleHoldsTheCarAndTheEndOfTheLevelShowsBrakeLightsAndIndicators) {
    MyCarControl* car = Spawn();
    car->MyRigidbody()->SetVelocity({0, 0, 10});
    car->steerAmount = 1.f;
    Steps(10);
    over = true;
    car->StopVehicle();
    Steps(5);
    EXPECT_FALSE(car->active);
    EXPECT_TRUE(car->MyRigidbody()->isKinematic);
    EXPECT_LT(glm::length(car->MyRigidbody()->velocity()), 1e-4f);
    EXPECT_EQ(car->steer, 0.f);
    EXPECT_TRUE(car->brakeLightsObj[0]->activeSelf());
    for (auto& b : car->leftBlinker) EXPECT_TRUE(b->activeSelf());
    for (auto& b : car->rightBlinker) EXPECT_TRUE(b->activeSelf());
    car->StartVehicle();
    EXPECT_FALSE(car->MyRigidbody()->isKinematic);
}
