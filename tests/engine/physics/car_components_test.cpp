// A car made of components from a scene file: rigid body, a tagged body collider and four wheel
// colliders, on a street, driving through a slow zone.
#include "physics_fixture.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/resources.hpp"
#include "engine/physics/physics.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/physics/wheel_collider.hpp"

using namespace km;
using kmtest::Heard;
using kmtest::PhysicsTest;

namespace {

struct CarScene : PhysicsTest {
    Object* car = nullptr;
    Rigidbody* rb = nullptr;
    std::vector<WheelCollider*> wheels;   // front right, front left, rear right, rear left
    void SetUp() override {
        PhysicsTest::SetUp();
        Paths::SetAssets(std::string(KM_TEST_DIR) + "/fixtures");
        Resources::ClearCache();
        ASSERT_TRUE(SceneManager::LoadSceneNow("TestCar"));
        car = FindObject("Car");
        rb = car->GetComponent<Rigidbody>();
        wheels = car->GetComponentsInChildren<WheelCollider>();
        ASSERT_EQ(wheels.size(), 4u);
    }
    // As the car's driving component does: the centre of mass is set at every step.
    void Drive(int steps) {
        for (int i = 0; i < steps; ++i) {
            rb->SetCenterOfMass({0, -0.8f, 0});
            Steps(1);
        }
    }
};

}  // namespace

TEST_F(CarScene, RestsOnItsWheelsOverTheStreet) {
    EXPECT_EQ(wheels[0]->suspensionSpring.spring, 25000.f);
    EXPECT_EQ(wheels[0]->forwardFriction.asymptoteValue, 5000.f);
    EXPECT_EQ(wheels[0]->forwardFriction.extremumValue, WheelFrictionCurve{}.extremumValue);   // left as created
    Drive(150);
    EXPECT_NEAR(car->transform().position().y, 0.5f, 0.01f);
    for (WheelCollider* w : wheels) {
        EXPECT_EQ(w->attachedRigidbody(), rb);
        EXPECT_TRUE(w->isGrounded());
        WheelHit hit;
        ASSERT_TRUE(w->GetGroundHit(hit));
        ASSERT_NE(hit.collider, nullptr);
        EXPECT_TRUE(hit.collider->CompareTag("street"));
        EXPECT_NEAR(hit.point.y, 0.f, 1e-3f);
        EXPECT_NEAR(hit.normal.y, 1.f, 1e-4f);
        EXPECT_NEAR(hit.force, 1500 * 9.81f / 4, 100.f);
        EXPECT_NEAR(w->sprungMass(), 375.f, 1.f);
        glm::vec3 pos;
        glm::quat rot;
        w->GetWorldPose(pos, rot);
        // The wheel hangs at its target, half-way down the 0.2 m travel, its rim on the street.
        EXPECT_NEAR(w->transform().position().y - pos.y, 0.1f, 0.01f);
        EXPECT_NEAR(pos.y - 0.4f, 0.f, 0.01f);
    }
}

TEST_F(CarScene, DrivesTurnsAndMeetsTheSlowZoneOnItsBody) {
    auto* heard = car->AddComponent<Heard>();
    Drive(50);
    for (WheelCollider* w : wheels) w->motorTorque = 400;
    Drive(200);
    const float v = glm::length(rb->velocity());
    EXPECT_GT(car->transform().position().z, 3.f);
    EXPECT_NEAR(wheels[2]->rpm(), v / (2 * 3.14159265f * 0.4f) * 60, 0.1f * v / (2 * 3.14159265f * 0.4f) * 60);
    Drive(150);
    // Its collider is on a grandchild; the zone's callbacks reach the body's object too.
    EXPECT_EQ(heard->Count("TriggerEnter SlowZone"), 1);
    wheels[0]->steerAngle = wheels[1]->steerAngle = 20;
    Drive(100);
    EXPECT_GT(rb->angularVelocity().y, 0.1f);   // turning right
    EXPECT_GT(car->transform().position().x, 0.5f);
}

TEST_F(CarScene, StoppedKinematicCarMovesOnlyWhereItIsSent) {
    Drive(50);
    for (WheelCollider* w : wheels) w->motorTorque = 600;
    Drive(100);
    ASSERT_GT(glm::length(rb->velocity()), 1.f);
    for (WheelCollider* w : wheels) w->motorTorque = 0;
    rb->SetVelocity({});
    rb->SetAngularVelocity({});
    rb->isKinematic = true;
    Drive(1);
    const glm::vec3 at = car->transform().position();
    Drive(50);
    EXPECT_LT(glm::length(car->transform().position() - at), 1e-4f);
    EXPECT_EQ(glm::length(rb->velocity()), 0.f);
    rb->MovePosition({0, 0.5f, -5});
    Drive(1);
    EXPECT_NEAR(glm::length(car->transform().position() - glm::vec3(0, 0.5f, -5)), 0.f, 1e-4f);
    rb->isKinematic = false;
    Drive(150);
    EXPECT_NEAR(car->transform().position().y, 0.5f, 0.01f);
    EXPECT_LT(glm::length(rb->velocity()), 0.01f);
}

TEST_F(CarScene, DebugViewDrawsCollidersTriggersAndWheelRays) {
    Drive(2);
    std::vector<Physics::Line> lines;
    Physics::DebugLines(lines);
    int rays = 0, triggers = 0, solids = 0;
    for (auto& l : lines) {
        rays += l.color.b > 0.9f && l.color.r < 0.5f;
        triggers += l.color.r > 0.9f && l.color.g > 0.7f && l.color.b < 0.5f;
        solids += l.color.g > 0.5f && l.color.r < 0.5f && l.color.b < 0.5f;
    }
    EXPECT_EQ(rays, 4);
    EXPECT_GE(triggers, 12);   // a box has twelve edges
    EXPECT_GE(solids, 24);     // the street and the car's shell
}

// A car that goes whole, wheels and body together, goes quietly; wheels left without their body
// are still told of at the next step.
TEST_F(CarScene, DestroyingTheWholeCarLogsNothing) {
    Steps(2);
    for (bool sameObject : {false, true}) {
        SCOPED_TRACE(sameObject ? "wheels beside the body" : "wheels below the body");
        SetUp();
        if (sameObject) {
            Object* solo = CreateObject("Solo");
            solo->AddComponent<Rigidbody>();
            for (int i = 0; i < 4; ++i) solo->AddComponent<WheelCollider>();
            car = solo;
        }
        Steps(2);
        LogCapture log;
        Engine::DestroyNow(car);
        Steps(2);
        EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    }
    SetUp();
    LogCapture log;
    rb->SetEnabled(false);
    Steps(1);
    EXPECT_EQ(log.Count("has no Rigidbody above it", LogLevel::Warning), 4);
}
