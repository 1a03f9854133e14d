// The 1500 kg test car on four wheels: rest, holding on a slope, driving straight, braking,
// turning, wheel speed against ground speed, and repeatability.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "test_car.hpp"

using namespace km;
using namespace kmtest;

namespace {

constexpr float kPi = 3.14159265f;

// Yaw in radians, measured from +Z towards +X: 0 when the car faces +Z, pi/2 when it faces +X.
float Heading(const TestCar& car) {
    glm::vec3 f = car.body->pose().rotation * glm::vec3(0, 0, 1);
    return std::atan2(f.x, f.z);
}

// Steps, waking the car each step when asked, so that sleep cannot hide creep.
void Drive(PhysicsWorld& w, TestCar& car, int steps, bool keepAwake) {
    for (int i = 0; i < steps; ++i) {
        if (keepAwake) car.body->WakeUp();
        w.Step(0.02f);
    }
}

}  // namespace

TEST(WheelTest, RestsOnFlatGroundWithoutCreepOrJitter) {
    for (bool keepAwake : {false, true}) {
        PhysicsWorld w;
        AddGround(w);
        // Starts 0.1 m above the resting height checked at the end, so the first 250 steps (5 s at
        // 0.02 s) include a drop that the suspension must damp out.
        TestCar car = MakeCar(w, {{0, 0.6f, 0}, {}});
        Drive(w, car, 250, keepAwake);   // settle on the springs
        const glm::vec3 at = car.position();
        Drive(w, car, 250, keepAwake);   // 10 s in all
        EXPECT_LT(car.speed(), 0.01f) << keepAwake;
        // Catches creep that the speed check lets through: 0.009 m/s would pass there, yet over
        // these 5 s it moves the car 45 mm, far beyond the 1 mm allowed.
        EXPECT_LT(glm::length(car.position() - at), 0.001f) << keepAwake;
        EXPECT_LT(glm::length(car.body->angularVelocity()), 0.01f) << keepAwake;
        for (auto* wh : car.wheels) {
            WheelHit hit;
            ASSERT_TRUE(wh->GetGroundHit(hit));
            // An even share of the weight is 1500 x 9.81 / 4 = 3679 N, so 50 N allows about 1.4 %
            // of imbalance or leftover bounce.
            EXPECT_NEAR(hit.force, 1500 * 9.81f / 4, 50.f);
            EXPECT_NEAR(wh->rpm(), 0.f, 0.1f);
        }
        // The springs carry the car with the wheels at their target, half-way along the travel.
        EXPECT_NEAR(at.y, 0.5f, 0.01f) << keepAwake;
    }
}

TEST(WheelTest, BrakedCarHoldsOnTenDegreeSlope) {
    for (bool keepAwake : {false, true}) {
        PhysicsWorld w;
        const glm::quat tilt = glm::angleAxis(glm::radians(-10.f), glm::vec3(1, 0, 0));   // +Z climbs
        AddGround(w, {{0, 0, 0}, tilt});
        // The offset is rotated along with the body, so the car starts parallel to the slope, 0.55
        // m along its normal, and does not land on one axle first.
        TestCar car = MakeCar(w, {tilt * glm::vec3(0, 0.55f, 0), tilt});
        car.Brake(1000);
        Drive(w, car, 100, keepAwake);
        const glm::vec3 at = car.position();
        Drive(w, car, 500, keepAwake);
        EXPECT_LT(glm::length(car.position() - at), 0.01f) << keepAwake;
        // Released, it rolls back down.
        car.Brake(0);
        // Shows that the brake was what held the car. Gravity pulls 1500 x 9.81 x sin 10 = 2555 N
        // along the slope; with the 3500 kg effective mass worked out in the next test that is
        // 0.73 m/s², or about 1.5 m in these 2 s before losses.
        Drive(w, car, 100, keepAwake);
        EXPECT_LT(car.position().z, at.z - 1.f) << keepAwake;
    }
}

TEST(WheelTest, MotorTorqueAcceleratesStraight) {
    PhysicsWorld w;
    AddGround(w);
    TestCar car = MakeCar(w, {{0, 0.5f, -150}, {}});
    Steps(w, 100);
    const glm::vec3 start = car.position();
    car.Motor(400);
    float last = 0;
    for (int s = 0; s < 5; ++s) {
        Steps(w, 50);
        // The expected gain is 4000 / 3500 = 1.14 m/s in each second, so a floor of 0.5 also fails
        // a car that stalls or spins its wheels part-way.
        EXPECT_GT(car.speed(), last + 0.5f) << "second " << s;
        last = car.speed();
    }
    // 4 x 400 N m at 0.4 m drives the body and spins the wheels up: 4000 N over
    // 1500 kg + 4 x (0.5 x 1000 x 0.4^2) / 0.4^2 = 3500 kg.
    EXPECT_NEAR(car.speed(), 5.f * 4000.f / 3500.f, 0.6f);
    const glm::vec3 d = car.position() - start;
    EXPECT_GT(d.z, 10.f);
    EXPECT_LT(std::abs(d.x), 0.01f * d.z);
    EXPECT_LT(std::abs(Heading(car)), glm::radians(0.5f));
}

TEST(WheelTest, BrakesFromTwentyMetresASecondInAPlausibleDistance) {
    PhysicsWorld w;
    AddGround(w, {}, 400.f, 10.f);
    TestCar car = MakeCar(w, {{0, 0.5f, -380}, {}});
    Steps(w, 100);
    // Torque stays on until a step ends at 20 m/s or more, so braking begins at or just above that
    // speed.
    car.Motor(2500);
    while (car.speed() < 20.f) w.Step(0.02f);
    car.Motor(0);
    car.Brake(8000);
    const glm::vec3 from = car.position();
    int steps = 0;
    // The cap of 1000 steps (20 s) turns a car that never stops into a failure of the 5 s check
    // below instead of an endless loop.
    while (car.speed() > 0.05f && steps < 1000) {
        w.Step(0.02f);
        ++steps;
    }
    const float distance = glm::length(car.position() - from);
    // Between a road car on worn tyres (0.5 g, 40 m) and the game's grippy tuning (about 2 g).
    EXPECT_GT(distance, 8.f);
    EXPECT_LT(distance, 40.f);
    EXPECT_LT(steps * 0.02f, 5.f);
    EXPECT_LT(std::abs(car.position().x - from.x), 0.3f);
    EXPECT_LT(std::abs(Heading(car)), glm::radians(2.f));
}

TEST(WheelTest, TurningRadiusFallsAsSteerRises) {
    float previous = 1e9f;
    for (float steer : {5.f, 10.f, 20.f, 30.f}) {
        PhysicsWorld w;
        AddGround(w, {}, 400.f, 10.f);
        TestCar car = MakeCar(w, {{0, 0.5f, 0}, {}});
        Steps(w, 50);
        car.Steer(steer);
        for (int i = 0; i < 800; ++i) {
            // Switches torque on below 4 m/s and off above it to hold a slow, nearly constant
            // speed. Cornering forces then stay small enough for the path to follow the wheel
            // geometry: at 30 degrees, 4² / 4.7 is about 3.4 m/s².
            car.Motor(car.speed() < 4.f ? 1000.f : 0.f, false, true);
            w.Step(0.02f);
        }
        // Speed over yaw rate gives the radius only in a steady turn, hence the 16 s of driving
        // first. At 20 degrees the geometric radius is 2.7 / tan 20 = 7.4 m, which at 4 m/s means
        // about 0.54 rad/s.
        const float radius = car.speed() / std::abs(car.body->angularVelocity().y);
        const float geometric = 2.7f / std::tan(glm::radians(steer));   // wheelbase / tan(steer)
        EXPECT_LT(radius, previous) << steer;
        EXPECT_NEAR(radius, geometric, 0.25f * geometric) << steer;
        EXPECT_GT(car.body->angularVelocity().y, 0) << "steering right turns right";
        previous = radius;
    }
}

TEST(WheelTest, RpmMatchesGroundSpeedWhenRolling) {
    PhysicsWorld w;
    AddGround(w, {}, 400.f, 10.f);
    TestCar car = MakeCar(w, {{0, 0.5f, -350}, {}});
    Steps(w, 100);
    car.Motor(600);
    Steps(w, 300);
    car.Motor(0);
    // Driving torque makes the tyres slip, so the wheels turn faster than the ground passes; a
    // second without torque lets the two speeds meet.
    Steps(w, 50);   // coasting
    const float v = car.speed();
    // Without a real speed the comparison below would be empty, since a standing car matches 0 rpm
    // with a tolerance of 0.
    ASSERT_GT(v, 5.f);
    for (auto* wh : car.wheels) EXPECT_NEAR(wh->rpm(), v / (2 * kPi * 0.4f) * 60, 0.01f * v / (2 * kPi * 0.4f) * 60);
}

TEST(WheelTest, SameInputsGiveBitIdenticalRuns) {
    // Each call builds its own world, car and crate, so the second run inherits no bodies or
    // contacts from the first.
    auto run = [] {
        PhysicsWorld w;
        AddGround(w, {}, 400.f, 10.f);
        TestCar car = MakeCar(w, {{0, 0.6f, 0}, {}});
        ShapeDesc crate;
        crate.size = glm::vec3(1.f);
        PhysicsBody* box = w.CreateBody({{3, 3, 20}, {}});
        w.CreateCollider(crate, glm::vec3(1.f), false, box, {});
        for (int i = 0; i < 1000; ++i) {
            car.Motor(i < 600 ? 800.f : 0.f, false, true);
            car.Steer(20.f * std::sin(i * 0.01f));
            car.Brake(i > 800 ? 3000.f : 0.f);
            w.Step(0.02f);
        }
        struct State {
            Pose car, box;
            glm::vec3 v, av;
            float rpm[4];
        } s;
        s.car = car.body->pose();
        s.box = box->pose();
        s.v = car.body->velocity();
        s.av = car.body->angularVelocity();
        for (int i = 0; i < 4; ++i) s.rpm[i] = car.wheels[i]->rpm();
        return s;
    };
    const auto a = run();
    const auto b = run();
    // Compares raw bytes, so a difference in the last bit of a float fails. Padding would be
    // compared too: a new State member that leaves a gap could break the test with indeterminate
    // bytes.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_GT(glm::length(a.car.position), 10.f);   // it did drive
}
