// The on-screen wheel: turning by the finger's angle round its centre, the dead zone, the end
// stops, the spring back, and the lock that holds it while the car stands.
#include "support/vehicle_fixture.hpp"
#include "engine/physics/rigidbody.hpp"
#include "vehicle/driving_controls.hpp"

using vtest::VehicleTest;

TEST_F(VehicleTest, SteeringWheelTurnsWithTheFingerStopsAtItsEndsAndSpringsBack) {
    km::Object* o = km::CreateObject("Wheel");
    auto* wheel = o->AddComponent<Steering>();
    wheel->centerPoint = {200, 200};
    wheel->PressEvent({200, 300});   // straight up: angle 0
    wheel->DragEvent({300, 200});    // a quarter turn clockwise on the right half
    EXPECT_NEAR(wheel->wheelAngle, 90.f, 1e-3f);
    wheel->DragEvent({210, 205});    // inside the dead zone: no turn, but the angle is taken
    EXPECT_NEAR(wheel->wheelAngle, 90.f, 1e-3f);
    wheel->DragEvent({300, 150});    // only the change since the last event counts
    EXPECT_GT(wheel->wheelAngle, 90.f);
    EXPECT_LT(wheel->wheelAngle, 200.f);
    for (glm::vec2 p : {glm::vec2{200, 100}, glm::vec2{100, 200}, glm::vec2{200, 300}})   // on round the left half
        wheel->DragEvent(p);
    EXPECT_FLOAT_EQ(wheel->wheelAngle, 200.f);
    EXPECT_FLOAT_EQ(wheel->GetAngle(), 1.f);
    wheel->ReleaseEvent({200, 300});
    EXPECT_FALSE(wheel->wheelBeingHeld);
    // Released at 100 degrees it is back in the middle after half a second.
    wheel->wheelAngle = 100.f;
    Seconds(0.46f);
    EXPECT_GT(wheel->wheelAngle, 0.f);
    Seconds(0.06f);
    EXPECT_FLOAT_EQ(wheel->wheelAngle, 0.f);
}

TEST_F(VehicleTest, SteeringLockHoldsTheWheelWhileTheCarStands) {
    MyCarControl* car = Spawn();
    VehicleLinks::SetMyCar(car, car->MyRigidbody());
    km::Object* o = km::CreateObject("Wheel");
    auto* wheel = o->AddComponent<Steering>();
    auto* lock = o->AddComponent<SteerLockMechanism>();
    Seconds(1.f);
    km::PointerEventData e;
    lock->OnPointerDown(e);
    wheel->wheelAngle = 80.f;
    lock->OnPointerUp(e);
    Seconds(1.f);
    EXPECT_FLOAT_EQ(wheel->wheelAngle, 80.f);   // left where the finger left it
    car->MyRigidbody()->SetVelocity({0, 0, 3});
    Seconds(0.6f);
    EXPECT_FLOAT_EQ(wheel->wheelReleasedSpeed, 200.f);
    EXPECT_LT(wheel->wheelAngle, 80.f);
}
