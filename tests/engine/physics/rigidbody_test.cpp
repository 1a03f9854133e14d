// Rigid bodies: forces by mode, drag, kinematic switching, freezing, centre of mass,
// interpolation and sleep.
#include <cmath>
#include <functional>

#include "physics_fixture.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/scene_file.hpp"
#include "engine/physics/rigidbody.hpp"

using namespace km;
using kmtest::PhysicsTest;

namespace {

// High up and without gravity by default, so that speeds come from the test alone. The angular
// drag is cleared so that spin is not damped, and the mass of 2 kg makes a mix-up of force and
// acceleration show as a factor of 2.
Rigidbody* FreeBox(glm::vec3 at = {0, 10, 0}, bool gravity = false) {
    Object* o = CreateObject("Box");
    o->transform().SetPosition(at);
    o->AddComponent<BoxCollider>();
    auto* rb = o->AddComponent<Rigidbody>();
    rb->mass = 2;
    rb->useGravity = gravity;
    rb->angularDrag = 0;
    return rb;
}

}  // namespace

TEST_F(PhysicsTest, ForceModesReachTheSameVelocity) {
    struct Case {
        const char* name;
        ForceMode mode;
        glm::vec3 amount;
        int steps;   // applied at every one of these steps
    };
    // 2 kg: 10 N for 1 s, 5 m/s^2 for 1 s, 10 N s once and 5 m/s once all give 5 m/s.
    for (const Case& c : {Case{"force", ForceMode::Force, {10, 0, 0}, 50}, Case{"acceleration", ForceMode::Acceleration, {5, 0, 0}, 50},
                          Case{"impulse", ForceMode::Impulse, {10, 0, 0}, 1},
                          Case{"velocity change", ForceMode::VelocityChange, {5, 0, 0}, 1}}) {
        SetUp();
        Rigidbody* rb = FreeBox();
        Steps(1);
        for (int i = 0; i < c.steps; ++i) {
            // A force counts for the next step only, so it is given again before each one: 10 / 2
            // * 0.02 adds 0.1 m/s per step, and 50 steps give 5. Impulse and velocity change act
            // in full at once.
            rb->AddForce(c.amount, c.mode);
            Steps(1);
        }
        EXPECT_NEAR(rb->velocity().x, 5.f, 1e-3f) << c.name;
        // AddForce acts through the centre of mass, so it must not cause any spin.
        EXPECT_NEAR(glm::length(rb->angularVelocity()), 0.f, 1e-5f) << c.name;
    }
}

TEST_F(PhysicsTest, OffCentreForceAndTorqueSpin) {
    Rigidbody* rb = FreeBox();
    Steps(1);
    // The push is 1 m to the right of the centre, so its torque is (1, 0, 0) x (0, 0, 10) = (0,
    // -10, 0), a negative spin about y. The centre still gains the full 10 / 2 = 5 m/s.
    rb->AddForceAtPosition({0, 0, 10}, rb->worldCenterOfMass() + glm::vec3(1, 0, 0), ForceMode::Impulse);
    Steps(1);
    EXPECT_NEAR(rb->velocity().z, 5.f, 1e-3f);
    EXPECT_LT(rb->angularVelocity().y, -1.f);   // a push forward on the right side turns it left
    Rigidbody* other = FreeBox({5, 10, 0});
    Steps(1);
    // A velocity change ignores mass and inertia, so the 3 appears directly as 3 rad/s.
    other->AddTorque({0, 3, 0}, ForceMode::VelocityChange);
    Steps(1);
    EXPECT_NEAR(other->angularVelocity().y, 3.f, 1e-3f);
}

TEST_F(PhysicsTest, DragDampsAsDocumented) {
    Rigidbody* rb = FreeBox();
    rb->drag = 1;
    rb->angularDrag = 2;
    Steps(1);
    rb->SetVelocity({10, 0, 0});
    rb->SetAngularVelocity({0, 4, 0});
    Steps(50);
    // v *= 1 / (1 + drag * dt) at every step.
    EXPECT_NEAR(rb->velocity().x, 10.f * std::pow(1 / 1.02f, 50.f), 1e-3f);
    // The factor is 1 + 2 * 0.02 = 1.04, which leaves about 0.56 rad/s of the 4. The tolerance is
    // tight enough to tell this rule from a smooth exponential decay: for the speed above that
    // would give 3.68 instead of 3.72.
    EXPECT_NEAR(rb->angularVelocity().y, 4.f * std::pow(1 / 1.04f, 50.f), 1e-3f);
}

TEST_F(PhysicsTest, KinematicFreezeAndGravitySwitches) {
    struct Case {
        const char* name;
        std::function<void(Rigidbody*)> set;
        bool moves;
    };
    // Turning gravity off does not stop a fall already under way, so that case clears the velocity
    // too. The last case changes nothing and proves that the others would have moved.
    const Case cases[] = {
        {"kinematic on zeroes the velocity and holds", [](Rigidbody* rb) { rb->isKinematic = true; }, false},
        {"frozen position", [](Rigidbody* rb) { rb->constraints = RigidbodyConstraints::FreezePosition; }, false},
        {"no gravity", [](Rigidbody* rb) { rb->useGravity = false; rb->SetVelocity({}); }, false},
        {"nothing", [](Rigidbody*) {}, true},
    };
    for (const Case& c : cases) {
        SetUp();
        Rigidbody* rb = FreeBox({0, 10, 0}, true);
        Steps(10);   // falling
        c.set(rb);
        // The switch takes effect in this step, so the place to compare with is read only after
        // it.
        Steps(1);
        const glm::vec3 at = rb->position();
        Steps(25);
        EXPECT_EQ(glm::length(rb->position() - at) > 0.1f, c.moves) << c.name;
        if (!c.moves) {
            EXPECT_LT(glm::length(rb->velocity()), 1e-4f) << c.name;
        }
    }
    // Off again: it falls from rest.
    Rigidbody* rb = FreeBox({0, 10, 0}, true);
    // This box joins the world of the last case, whose own box started at the same point but has
    // fallen about 2.5 m by now, so the two do not touch.
    rb->isKinematic = true;
    Steps(5);
    rb->isKinematic = false;
    Steps(1);
    // Exactly one step of gravity: the time spent kinematic must not have built up any speed.
    EXPECT_NEAR(rb->velocity().y, -9.81f * 0.02f, 1e-4f);
}

TEST_F(PhysicsTest, KinematicMoveCarriesAndPushes) {
    Object* pusher = CreateObject("Pusher");
    pusher->AddComponent<BoxCollider>()->SetSize({2, 2, 0.5f});
    auto* kin = pusher->AddComponent<Rigidbody>();
    kin->isKinematic = true;
    Rigidbody* box = FreeBox({0, 0, 2}, false);
    Steps(1);
    for (int i = 1; i <= 50; ++i) {
        // 0.05 m per step is 2.5 m/s. The pusher's front is 0.25 m ahead of its centre and meets
        // the box's near face at 1.5 when the centre is at 1.25, in the 25th step.
        kin->MovePosition({0, 0, 0.05f * i});
        Steps(1);
    }
    // The pusher arrives exactly where it was sent, since the box cannot hold it back. Its front
    // is then at 2.75, so the box's centre has to be beyond 3.
    EXPECT_NEAR(pusher->transform().position().z, 2.5f, 1e-4f);
    EXPECT_GT(box->position().z, 3.0f);
}

TEST_F(PhysicsTest, CentreOfMassSetEveryStepLeavesTheObjectStill) {
    Rigidbody* rb = FreeBox({0, 0, 0}, false);
    Steps(1);
    EXPECT_NEAR(glm::length(rb->centerOfMass()), 0.f, 1e-5f);
    for (int i = 0; i < 20; ++i) {
        // Writing the same centre again must change nothing. If the offset moved the object
        // instead of its centre of mass, the error would add up over the 20 steps.
        rb->SetCenterOfMass({0, -0.8f, 0});
        Steps(1);
    }
    EXPECT_NEAR(rb->worldCenterOfMass().y, -0.8f, 1e-5f);
    EXPECT_NEAR(glm::length(rb->position()), 0.f, 1e-5f);
    EXPECT_NEAR(glm::length(rb->transform().position()), 0.f, 1e-5f);
    // Pushed at the object's origin, 0.8 m above the centre, it tips over.
    rb->AddForceAtPosition({0, 0, 4}, {0, 0, 0}, ForceMode::Impulse);
    Steps(1);
    // The arm is 0.8 m up and the push goes along z, so the torque is 0.8 * 4 = 3.2 about x, and
    // the spin is positive.
    EXPECT_GT(rb->angularVelocity().x, 0.5f);
}

TEST_F(PhysicsTest, InterpolationDrawsBetweenSteps) {
    for (bool interpolate : {false, true}) {
        SetUp();
        Rigidbody* rb = FreeBox({0, 10, 0}, false);
        rb->interpolation = interpolate ? RigidbodyInterpolation::Interpolate : RigidbodyInterpolation::None;
        Steps(1);
        rb->SetVelocity({0, 0, 10});
        Engine::Tick(0.02);   // a step: 0.2 m
        const float before = rb->position().z;
        Engine::Tick(0.01);   // half a frame of the next step: none runs yet
        // 0.01 s was left waiting and 0.02 s is added: one step is used up and 0.01 s, half a
        // step, remains.
        Engine::Tick(0.02);   // the next step runs; half a step is left over
        const float after = rb->position().z;
        const float shown = rb->transform().position().z;
        // The body itself goes from z 0.2 to 0.4. Interpolated, the transform shows the point
        // halfway, 0.3; otherwise it shows the latest step, 0.4.
        EXPECT_NEAR(shown, interpolate ? (before + after) / 2 : after, 1e-4f) << interpolate;
    }
}

TEST_F(PhysicsTest, SleepingAndWaking) {
    Rigidbody* rb = FreeBox({0, 10, 0}, true);
    Steps(2);
    rb->Sleep();
    EXPECT_TRUE(rb->IsSleeping());
    const glm::vec3 at = rb->position();
    Steps(10);
    // Compared exactly: gravity is on, but a sleeping body is not moved at all.
    EXPECT_EQ(rb->position(), at);
    rb->WakeUp();
    Steps(10);
    EXPECT_FALSE(rb->IsSleeping());
    EXPECT_LT(rb->position().y, at.y - 0.1f);
}

// A scene file cannot give a body a mass of zero or less, nor a collider a negative extent: each
// such value is counted as an error and the field keeps its default.
TEST_F(PhysicsTest, SceneFilesRefuseImpossibleMassesAndSizes) {
    // Four values are impossible: the mass, one part of the box's size, the sphere's radius and
    // the capsule's height. The capsule's radius of 0.3 is fine and must be kept although its
    // neighbour is refused.
    const char* doc = R"({"objects": [{"name": "Odd", "components": [
        {"type": "Rigidbody", "mass": -5},
        {"type": "BoxCollider", "size": [-1, 2, 2]},
        {"type": "SphereCollider", "radius": -0.5},
        {"type": "CapsuleCollider", "radius": 0.3, "height": -2}]},
        {"name": "Fine", "components": [{"type": "Rigidbody", "mass": 1200}, {"type": "BoxCollider", "size": [2, 1, 4]}]}]})";
    // Errors are expected here, so their output is silenced for the load and allowed again right
    // after it.
    Log::quietStderr = true;
    int errors = 0;
    auto roots = SceneFile::BuildFromText(doc, SceneManager::GetActiveScene(), nullptr, "odd.json", &errors);
    Log::quietStderr = false;
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(errors, 4);
    // Compared with a newly made component and not with a written number, so the test still holds
    // when a default changes.
    EXPECT_FLOAT_EQ(roots[0]->GetComponent<Rigidbody>()->mass, Rigidbody{}.mass);
    EXPECT_EQ(roots[0]->GetComponent<BoxCollider>()->size(), BoxCollider{}.size());
    EXPECT_FLOAT_EQ(roots[0]->GetComponent<SphereCollider>()->radius(), SphereCollider{}.radius());
    EXPECT_FLOAT_EQ(roots[0]->GetComponent<CapsuleCollider>()->radius(), 0.3f);
    EXPECT_FLOAT_EQ(roots[1]->GetComponent<Rigidbody>()->mass, 1200.f);
    EXPECT_EQ(roots[1]->GetComponent<BoxCollider>()->size(), glm::vec3(2, 1, 4));
}
