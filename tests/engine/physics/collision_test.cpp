// Contacts between bodies and scenery: one enter per contact with its speed and the other side,
// delivery to the collider's and the body's objects, bodies coming to rest, materials and layers.
#include <cmath>
#include <functional>

#include <glm/gtx/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "physics_fixture.hpp"
#include "engine/core/registry.hpp"
#include "engine/physics/physics.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/rigidbody.hpp"

using namespace km;
using kmtest::Heard;
using kmtest::PhysicsTest;

namespace {

// The box is 1 m thick and centred at y -0.5, so its top face lies exactly at y 0. The tests lean
// on this: a body resting on it has its origin at half its own height. No Rigidbody is added, so
// it counts as scenery, and its collider is unaffected by gravity.
Object* Ground(const char* tag = "Obstacle") {
    Object* g = CreateObject("Ground");
    g->tag = tag;
    g->transform().SetPosition({0, -0.5f, 0});
    g->AddComponent<BoxCollider>()->SetSize({40, 1, 40});
    return g;
}

// Reads the whole material, changes one field and writes it back, so the friction the collider
// already had is kept. The write goes through SetMaterial because material() is copied here and a
// change to the copy alone would not reach the collider.
void Bounce(Collider* c, float bounciness) {
    PhysicsMaterial m = c->material();
    m.bounciness = bounciness;
    c->SetMaterial(m);
}

// A crate body whose collider sits on a child, as cars carry theirs.
struct Crate {
    Object* root;
    Object* shell;
    Rigidbody* rb;
};
// The body goes on the root and the box on the child, so a contact has two objects on the crate's
// side: the shell that was touched and the root that moves. The box keeps its default size of 1 m,
// so its bottom is 0.5 m below the given point.
Crate MakeCrate(glm::vec3 at) {
    Crate c;
    c.root = CreateObject("Crate");
    c.root->transform().SetPosition(at);
    c.rb = c.root->AddComponent<Rigidbody>();
    c.rb->mass = 50;
    c.shell = CreateObject("Shell", c.root);
    c.shell->tag = "Car";
    c.shell->AddComponent<BoxCollider>();
    return c;
}

}  // namespace

TEST_F(PhysicsTest, FallingCrateEntersOnceWithImpactSpeedAndOtherSideThenRests) {
    Object* ground = Ground();
    Crate crate = MakeCrate({0, 5.5f, 0});   // bottom 5 m above the ground
    // Two listeners on one crate: the same contact must arrive at the body's object and at the
    // collider's object, once each.
    auto* onRoot = crate.root->AddComponent<Heard>();
    auto* onShell = crate.shell->AddComponent<Heard>();
    auto* onGround = ground->AddComponent<Heard>();
    // The fall takes sqrt(2 * 5 / 9.81), about 1 s or 50 steps. The other 200 steps leave room for
    // more than 100 stays and for the crate to fall asleep.
    Steps(250);   // 5 s

    for (Heard* h : {onRoot, onShell}) {
        EXPECT_EQ(h->Count("CollisionEnter Ground"), 1);
        EXPECT_EQ(h->Count("CollisionExit Ground"), 0);
        // Stops the test here when there is no collision, since the next line indexes the first
        // one.
        ASSERT_EQ(h->collisions.size(), 1u);
        const Collision& c = h->collisions[0];
        EXPECT_EQ(c.gameObject, ground);
        EXPECT_TRUE(c.collider->CompareTag("Obstacle"));
        // The ground has no Rigidbody, so the other side's body is null while its collider and
        // object are still given.
        EXPECT_EQ(c.rigidbody, nullptr);
        // Dropped from 5 m: it meets the ground at sqrt(2 g h), moving down.
        EXPECT_NEAR(glm::length(c.relativeVelocity), std::sqrt(2 * 9.81f * 5), 0.5f);
        EXPECT_LT(c.relativeVelocity.y, 0);
        ASSERT_GT(c.contactCount(), 0);
        EXPECT_GT(c.GetContact(0).normal.y, 0.99f);   // from the ground toward the crate
        // The listener's own side of the contact is the shell's collider, even when the root is
        // the one listening.
        EXPECT_EQ(c.GetContact(0).thisCollider, crate.shell->GetComponent<Collider>());
    }
    // Heard notes the name of the other collider's object, so the ground writes down Shell,
    // although the collision's gameObject, checked below, is the root that carries the body.
    EXPECT_EQ(onGround->Count("CollisionEnter Shell"), 1);
    ASSERT_EQ(onGround->collisions.size(), 1u);
    EXPECT_EQ(onGround->collisions[0].gameObject, crate.root);   // the other body's object
    EXPECT_EQ(onGround->collisions[0].rigidbody, crate.rb);
    // The velocity is the listener's own minus the other's, so the two sides see opposite signs:
    // the crate hears about -9.9 in y, the ground 0 - (-9.9) = +9.9.
    EXPECT_GT(onGround->collisions[0].relativeVelocity.y, 0);
    EXPECT_GT(onGround->Count("CollisionStay Shell"), 100);

    EXPECT_LT(glm::length(crate.rb->velocity()), 0.01f);
    EXPECT_NEAR(crate.root->transform().position().y, 0.5f, 0.01f);
    // Low speed alone is not enough: the body must have been put to sleep by the world, without
    // any call to Sleep here.
    EXPECT_TRUE(crate.rb->IsSleeping());
}

TEST_F(PhysicsTest, ContactResponseFollowsMaterialsAndLayerMatrix) {
    struct Case {
        const char* name;
        float friction;       // of both sides
        float bounciness;
        bool ignoreLayers;
        float slideMin, slideMax;   // m the crate travels after a push of 4 m/s along the ground
        bool fallsThrough;
    };
    const float v = 4.f, g = 9.81f;
    // Friction stops a sliding crate after v * v / (2 * friction * g), and the test allows 30 %
    // either way. Grippy: 16 / 15.7 = 1.02 m, so 0.71 to 1.33 m. Slippery: 16 / 3.92 = 4.08 m, so
    // 2.85 to 5.30 m. The two ranges do not overlap, so a friction that is ignored cannot satisfy
    // both. The last case checks the height alone and does not use its slide range.
    for (const Case& c : {Case{"grippy", 0.8f, 0, false, 0.7f * v * v / (2 * 0.8f * g), 1.3f * v * v / (2 * 0.8f * g), false},
                          Case{"slippery", 0.2f, 0, false, 0.7f * v * v / (2 * 0.2f * g), 1.3f * v * v / (2 * 0.2f * g), false},
                          Case{"layers ignore each other", 0.8f, 0, true, 0, 1e9f, true}}) {
        // The framework calls SetUp once per test, not per case, so it is called again here to
        // empty the world. Without it the crate and ground of the previous case would still be in
        // the way.
        SetUp();
        Object* ground = Ground();
        ground->layer = 8;
        // Both sides get the same values, so an average, a minimum or a maximum of the two would
        // give that same value, and the expected slide does not depend on which is used.
        ground->GetComponent<Collider>()->SetMaterial({c.friction, c.bounciness});
        Crate crate = MakeCrate({0, 0.5f, 0});
        crate.shell->layer = 9;
        crate.shell->GetComponent<Collider>()->SetMaterial({c.friction, c.bounciness});
        crate.rb->angularDrag = 0;
        // Written in each case, true or false, so that a case does not depend on what an earlier
        // one left in the layer matrix.
        Physics::IgnoreLayerCollision(8, 9, c.ignoreLayers);
        // Lets the crate settle on the ground before the push, so that the slide starts from a
        // standing contact. In the ignoring case it already begins to fall.
        Steps(5);
        crate.rb->SetVelocity({0, 0, v});
        // 3 s is longer than the slower stop, 4 / (0.2 * 9.81) = 2.04 s, so the crate is at rest
        // when it is measured. Falling freely for that time takes it more than 40 m down, far past
        // the limit of -5.
        Steps(150);
        const glm::vec3 p = crate.root->transform().position();
        if (c.fallsThrough) {
            EXPECT_LT(p.y, -5.f) << c.name;
            continue;
        }
        EXPECT_NEAR(p.y, 0.5f, 0.02f) << c.name;
        EXPECT_GT(p.z, c.slideMin) << c.name;
        EXPECT_LT(p.z, c.slideMax) << c.name;
    }
}

TEST_F(PhysicsTest, BouncyCrateEntersAgainForEachBounce) {
    for (float bounciness : {0.f, 0.8f}) {
        SetUp();
        Object* ground = Ground();
        Bounce(ground->GetComponent<Collider>(), bounciness);
        Crate crate = MakeCrate({0, 3.5f, 0});
        Bounce(crate.shell->GetComponent<Collider>(), bounciness);
        auto* heard = crate.root->AddComponent<Heard>();
        // The bottom starts 3 m up and lands after 0.78 s at 7.7 m/s. Keeping 0.8 of that speed,
        // the crate is in the air for another 1.25 s and lands again at about 2.03 s, inside the 3
        // s that are run. So two enters are the least to expect.
        Steps(150);
        if (bounciness == 0) {
            EXPECT_EQ(heard->Count("CollisionEnter Ground"), 1);
        } else {
            EXPECT_GE(heard->Count("CollisionEnter Ground"), 2);
        }
        // Enters and exits alternate: never two enters without an exit between.
        int open = 0;
        for (auto& e : heard->events) {
            if (e == "CollisionEnter Ground") {
                // The old value is compared before it is raised: a second enter with no exit
                // between reads 1 and fails.
                EXPECT_EQ(open++, 0) << bounciness;
            }
            if (e == "CollisionExit Ground") {
                // The value is compared after it is lowered, so an exit without an enter before it
                // gives -1 and fails.
                EXPECT_EQ(--open, 0) << bounciness;
            }
        }
    }
}

TEST_F(PhysicsTest, EachShapeRestsOnTheGroundAtItsSize) {
    struct Case {
        const char* name;
        std::function<void(Object*)> shape;
        float restHeight;   // of the object's origin
    };
    // The rest height is the distance from the origin down to the lowest point. The 0.6 m box
    // gives 0.3, the box scaled by 2 gives 1.0, and the box whose centre is raised by 0.5 has its
    // bottom at the origin, so 0. The capsule's height of 1.8 includes its round ends, hence 0.9
    // upright. Turned onto axis 0 it lies on its side, and its radius of 0.3 counts.
    const Case cases[] = {
        {"box", [](Object* o) { o->AddComponent<BoxCollider>()->SetSize({1, 0.6f, 1}); }, 0.3f},
        {"scaled box", [](Object* o) { o->AddComponent<BoxCollider>(); o->transform().SetLocalScale({2, 2, 2}); }, 1.0f},
        {"offset box", [](Object* o) { o->AddComponent<BoxCollider>()->SetCenter({0, 0.5f, 0}); }, 0.0f},
        {"sphere", [](Object* o) { o->AddComponent<SphereCollider>()->SetRadius(0.3f); }, 0.3f},
        {"upright capsule", [](Object* o) { auto* c = o->AddComponent<CapsuleCollider>(); c->SetRadius(0.3f); c->SetHeight(1.8f); }, 0.9f},
        {"lying capsule", [](Object* o) { auto* c = o->AddComponent<CapsuleCollider>(); c->SetRadius(0.3f); c->SetHeight(1.8f); c->SetDirection(0); }, 0.3f},
    };
    for (const Case& c : cases) {
        SetUp();
        Ground();
        Object* o = CreateObject("Thing");
        o->transform().SetPosition({0, 3, 0});
        c.shape(o);
        // Here the body arrives after the collider and on the same object, the reverse of
        // MakeCrate, and it must still take the collider as its own.
        auto* rb = o->AddComponent<Rigidbody>();
        rb->constraints = RigidbodyConstraints::FreezeRotation;   // no rolling away
        Steps(200);
        EXPECT_NEAR(o->transform().position().y, c.restHeight, 0.02f) << c.name;
    }
}

TEST_F(PhysicsTest, CompoundOfChildrenWeighsByVolumeAndRestsLevel) {
    Ground();
    Object* root = CreateObject("Pair");
    root->transform().SetPosition({0, 2, 0});
    auto* rb = root->AddComponent<Rigidbody>();
    Object* big = CreateObject("Big", root);
    big->transform().SetLocalPosition({-1, 0, 0});
    big->AddComponent<BoxCollider>()->SetSize({1, 1, 3});   // 3 m^3
    Object* small = CreateObject("Small", root);
    small->transform().SetLocalPosition({1, 0, 0});
    small->AddComponent<BoxCollider>();                   // 1 m^3
    // One step is enough for the centre of mass to be worked out from the children, and the pair
    // is still in the air then.
    Steps(1);
    // Weighted by volume: (3 * -1 + 1 * 1) / 4 = -0.5. If the children counted equally the centre
    // would be at 0.
    EXPECT_NEAR(rb->centerOfMass().x, -0.5f, 1e-3f);
    Steps(200);
    // Both boxes are 1 m high and hang at the root's height, so both bottoms are 0.5 m below it
    // and the pair stands level at 0.5.
    EXPECT_NEAR(root->transform().position().y, 0.5f, 0.02f);
    EXPECT_NEAR(glm::angle(root->transform().rotation()), 0.f, 0.01f);
}

TEST_F(PhysicsTest, SceneryTouchingSceneryHearsNothingAndMovesWhenMoved) {
    Object* ground = Ground();
    Object* kerb = CreateObject("Kerb");
    // The box reaches from y -0.3 to 0.7, so it overlaps the ground by 0.3 m for the whole run.
    // Neither side has a body, so the overlap must stay silent.
    kerb->transform().SetPosition({0, 0.2f, 0});   // sunk into the ground
    kerb->AddComponent<BoxCollider>();
    auto* heard = kerb->AddComponent<Heard>();
    auto* heardGround = ground->AddComponent<Heard>();
    Steps(10);
    EXPECT_TRUE(heard->events.empty());
    EXPECT_TRUE(heardGround->events.empty());
    // Moved by code, a static collider is found where it now is.
    kerb->transform().SetPosition({10, 0.5f, 0});
    Steps(1);
    RaycastHit hit;
    // The ground also lies under this ray, with its top at 0. The kerb, with its top at 0.5 + 0.5
    // = 1, has to be met first, which happens only if the world knows its new place.
    ASSERT_TRUE(Physics::Raycast({10, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, kerb->GetComponent<Collider>());
    EXPECT_NEAR(hit.point.y, 1.f, 1e-3f);
}

TEST_F(PhysicsTest, SceneryMovedOntoASleepingBodyWakesIt) {
    Ground();
    Crate crate = MakeCrate({0, 0.5f, 0});
    Steps(150);
    // The crate must really be asleep here, or the check at the end would pass without anything
    // having been woken.
    ASSERT_TRUE(crate.rb->IsSleeping());
    Object* gate = CreateObject("Gate");
    gate->transform().SetPosition({0, 3, 0});
    gate->AddComponent<BoxCollider>()->SetSize({4, 0.2f, 4});
    // The gate enters the world at its starting place first, so that what follows is a move of
    // known scenery and not the arrival of a new collider.
    Steps(2);
    for (int i = 0; i < 30; ++i) {   // the barrier comes down onto the crate and pushes it aside
        // Each step lowers the gate by 0.08 m and shifts it by 0.02 m. Its underside starts at 2.9
        // and reaches the crate's top at 1.0 in the 24th step, leaving a few steps of contact
        // before the check.
        gate->transform().SetPosition({0.6f * (i + 1) / 30.f, 3.f - 2.4f * (i + 1) / 30.f, 0});
        Steps(1);
    }
    EXPECT_FALSE(crate.rb->IsSleeping());
}

// Moved scenery wakes a body asleep under it however the body fell asleep, even when the world
// last looked for sleepers before that, and only a body it reaches.
TEST(PhysicsWorldTest, SceneryMovedOntoABodyPutToSleepByCodeWakesIt) {
    // The world is driven directly, without objects or engine frames, so nothing happens between
    // the calls below except what they do themselves.
    PhysicsWorld w;
    ShapeDesc box;
    box.type = ShapeType::Box;
    PhysicsCollider* gate = w.CreateCollider(box, glm::vec3(4.f, 0.2f, 4.f), false, nullptr, Pose{glm::vec3(20.f, 3.f, 0.f)});
    // The bodies have no gravity and there is no ground, so they hang still, and nothing but the
    // gate can disturb them.
    auto crate = [&](glm::vec3 at) {
        PhysicsBody* b = w.CreateBody(Pose{at});
        b->SetMass(10.f);
        b->SetUseGravity(false);
        w.CreateCollider(box, glm::vec3(1.f), false, b, Pose{});
        return b;
    };
    PhysicsBody* under = crate({0.f, 0.f, 0.f});
    PhysicsBody* aside = crate({8.f, 0.f, 0.f});
    w.Step(0.02f);
    // The gate is moved once while all bodies are awake. The bodies are put to sleep after that
    // with no step between, so an answer kept from this move would miss them.
    gate->SetPose(Pose{glm::vec3(10.f, 3.f, 0.f)});   // nothing asleep anywhere yet
    under->Sleep();
    aside->Sleep();
    ASSERT_TRUE(under->IsSleeping());
    // The gate now fills y 0.4 to 0.6 and x -2 to 2, overlapping the first crate, whose top is at
    // 0.5.
    gate->SetPose(Pose{glm::vec3(0.f, 0.5f, 0.f)});
    EXPECT_FALSE(under->IsSleeping());
    // The gate came from x 10, y 3, so a box drawn around its old and new places would take in
    // this crate at x 8. It stays asleep because the new place alone counts.
    EXPECT_TRUE(aside->IsSleeping());
}

TEST_F(PhysicsTest, ContactsNeedADynamicBodyOnOneSide) {
    // A box swept through another, both without gravity: only a dynamic body on one side makes a
    // contact (and is pushed); scenery, kinematic bodies and their pairs hear nothing.
    enum Kind { Static, Kinematic, Dynamic };
    struct Case {
        const char* name;
        Kind still;
        Kind mover;
        bool contact;
    };
    const Case cases[] = {
        {"kinematic through scenery", Static, Kinematic, false},
        {"kinematic through kinematic", Kinematic, Kinematic, false},
        {"dynamic against kinematic", Kinematic, Dynamic, true},
        {"kinematic into dynamic", Dynamic, Kinematic, true},
        {"dynamic against scenery", Static, Dynamic, true},
    };
    for (const Case& c : cases) {
        SetUp();
        auto make = [](const char* name, glm::vec3 at, Kind kind) {
            Object* o = CreateObject(name);
            o->transform().SetPosition(at);
            o->AddComponent<BoxCollider>();
            // A Static object gets no Rigidbody at all: that is what makes it scenery.
            if (kind != Static) {
                auto* rb = o->AddComponent<Rigidbody>();
                rb->useGravity = false;
                rb->isKinematic = kind == Kinematic;
            }
            return o;
        };
        Object* still = make("Still", {0, 0, 3}, c.still);
        Object* mover = make("Mover", {0, 0, 0}, c.mover);
        auto* heardStill = still->AddComponent<Heard>();
        auto* heardMover = mover->AddComponent<Heard>();
        // None of the cases has a Static mover, so the mover does carry a body here. A new case
        // with one would need its own way to move.
        auto* rb = mover->GetComponent<Rigidbody>();
        Steps(1);
        if (c.mover == Dynamic) rb->SetVelocity({0, 0, 4});
        for (int i = 1; i <= 50; ++i) {   // 1 s at 4 m/s
            // A kinematic mover is told its next place before each step and ends at z 4, past the
            // box at 3. A dynamic one got its speed once and is left to the world. The boxes, each
            // 1 m long, first touch when the mover is at z 2, halfway through the run.
            if (c.mover == Kinematic) rb->MovePosition({0, 0, 0.08f * i});
            Steps(1);
        }
        EXPECT_EQ(heardMover->Count("CollisionEnter Still"), c.contact ? 1 : 0) << c.name;
        EXPECT_EQ(heardStill->Count("CollisionEnter Mover"), c.contact ? 1 : 0) << c.name;
        // Stricter than the counts above: no stay, exit or trigger event may be heard either.
        if (!c.contact) { EXPECT_TRUE(heardMover->events.empty() && heardStill->events.empty()) << c.name; }
        if (c.still == Dynamic) { EXPECT_GT(still->transform().position().z, 3.5f) << c.name << ": pushed along"; }
    }
}

TEST_F(PhysicsTest, ASleepingBodyKnockedOnMovesAndIsFoundWhereItWent) {
    Ground();
    Crate sleeper = MakeCrate({0, 0.5f, 0});
    Steps(150);
    ASSERT_TRUE(sleeper.rb->IsSleeping());
    Crate thrown = MakeCrate({-3, 0.5f, 0});
    thrown.rb->SetVelocity({8, 0, 0});
    Steps(60);
    // The thrown crate has 2 m to cover between the faces and arrives well within the 1.2 s that
    // are run.
    EXPECT_FALSE(sleeper.rb->IsSleeping());
    const glm::vec3 at = sleeper.root->transform().position();
    EXPECT_GT(at.x, 0.5f) << "the transform follows the body the hit woke";
    RaycastHit hit;
    // The ray goes down at the place the transform shows. The crate slept between x -0.5 and 0.5
    // and is now beyond 0.5, so a world still holding its old bounds could miss it.
    ASSERT_TRUE(Physics::Raycast(at + glm::vec3(0, 5, 0), {0, -1, 0}, hit));
    EXPECT_EQ(hit.rigidbody(), sleeper.rb) << "queries find it where it went";

    // A fast body is found where each step left it, a metre from where the step began.
    Crate fast = MakeCrate({0, 20, 0});
    fast.rb->useGravity = false;
    Steps(1);
    fast.rb->SetVelocity({50, 0, 0});
    for (int i = 0; i < 5; ++i) {
        Steps(1);
        // At 50 m/s a step of 0.02 s covers 1 m, the full width of the box. Bounds left from the
        // start of the step would end 0.5 m short of p.x, and the ray below would miss.
        const glm::vec3 p = fast.root->transform().position();
        ASSERT_TRUE(Physics::Raycast(p + glm::vec3(0, 5, 0), {0, -1, 0}, hit)) << i;
        EXPECT_EQ(hit.rigidbody(), fast.rb) << i;
    }
}

// The world reads back only the colliders whose settings changed: every setting written after the
// first step still reaches it at the next one, whether code writes it or something writes it by
// name (the driver's set, an animation clip), on scenery and on a body's child alike.
TEST_F(PhysicsTest, ColliderSettingsWrittenLaterCountFromTheNextStep) {
    auto quad = std::make_shared<MeshData>();
    quad->vertices = {{-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}, {1, 0, 1}};
    quad->indices = {0, 2, 1, 1, 2, 3};
    auto strip = std::make_shared<MeshData>(*quad);
    // The strip has as many vertices and the same indices as the quad; one corner moves from x 1
    // to 4. A comparison of counts alone would take the two for the same mesh.
    strip->vertices[3].x = 4;
    // The loader is a static shared by all mesh colliders and outlives this test, so it is set
    // back to null at the end. Unknown names give null.
    MeshCollider::meshLoader = [quad, strip](std::string_view name) {
        return name == "quad" ? quad : name == "strip" ? strip : nullptr;
    };
    using Make = std::function<Collider*(Object*)>;
    const Make box = [](Object* o) { return o->AddComponent<BoxCollider>(); };
    const Make sphere = [](Object* o) { return o->AddComponent<SphereCollider>(); };
    const Make capsule = [](Object* o) { return o->AddComponent<CapsuleCollider>(); };
    const Make named = [](Object* o) {
        auto* m = o->AddComponent<MeshCollider>();
        m->SetMesh("quad");
        return m;
    };
    const Make shared = [quad](Object* o) {
        auto* m = o->AddComponent<MeshCollider>();
        m->SetSharedMesh(quad);
        return m;
    };
    struct Edit {
        const char* what;
        Make make;
        std::function<void(Collider*)> edit;   // the write in code
        const char* field;                     // the same write by name; null: code only
        Json value;
    };
    // Each row holds one setting written two ways with the same value, and that value must differ
    // from what the maker function leaves, or no change could be seen. A new setting of a collider
    // belongs here as a new row.
    const Edit edits[] = {
        {"box size", box, [](Collider* c) { static_cast<BoxCollider*>(c)->SetSize({1, 2.5f, 1}); }, "size", {1, 2.5f, 1}},
        {"box centre", box, [](Collider* c) { static_cast<BoxCollider*>(c)->SetCenter({0.25f, 0, 0}); }, "center", {0.25f, 0, 0}},
        {"sphere radius", sphere, [](Collider* c) { static_cast<SphereCollider*>(c)->SetRadius(1.5f); }, "radius", 1.5f},
        {"sphere centre", sphere, [](Collider* c) { static_cast<SphereCollider*>(c)->SetCenter({0, 0, -1}); }, "center", {0, 0, -1}},
        {"capsule radius", capsule, [](Collider* c) { static_cast<CapsuleCollider*>(c)->SetRadius(0.2f); }, "radius", 0.2f},
        {"capsule height", capsule, [](Collider* c) { static_cast<CapsuleCollider*>(c)->SetHeight(3.f); }, "height", 3.f},
        {"capsule axis", capsule, [](Collider* c) { static_cast<CapsuleCollider*>(c)->SetDirection(2); }, "direction", 2},
        {"mesh name", named, [](Collider* c) { static_cast<MeshCollider*>(c)->SetMesh("strip"); }, "mesh", "strip"},
        {"shared mesh", shared, [strip](Collider* c) { static_cast<MeshCollider*>(c)->SetSharedMesh(strip); }, nullptr, {}},
        {"trigger", box, [](Collider* c) { c->SetIsTrigger(true); }, "isTrigger", true},
        {"material", sphere, [](Collider* c) { c->SetMaterial({0.1f, 0.5f}); }, "material", {{"friction", 0.1f}, {"bounciness", 0.5f}}},
    };
    struct Seen {
        ShapeDesc shape;
        bool trigger;
        PhysicsMaterial material;
        bool operator==(const Seen& o) const { return shape.SameAs(o.shape) && trigger == o.trigger && material == o.material; }
    };
    // Reads what the world holds. It follows physicsCollider(), so it may be called only after a
    // step has given the component its counterpart in the world.
    auto worldHas = [](const Collider* c) {
        const PhysicsCollider& pc = *c->physicsCollider();
        return Seen{pc.shape(), pc.isTrigger(), pc.material()};
    };
    auto componentHas = [](const Collider* c) { return Seen{c->Shape(), c->isTrigger(), c->material()}; };
    for (const Edit& e : edits)
        for (bool byName : {false, true})
            for (bool onBody : {false, true}) {
                // The shared mesh has no field name, so its by-name runs are skipped: 11 settings
                // times 4 ways, less 2, gives 42 runs.
                if (byName && !e.field) continue;
                SCOPED_TRACE(std::string(e.what) + (byName ? " by name" : " in code") + (onBody ? " on a body" : " on scenery"));
                Object* root = CreateObject("Root");
                root->transform().SetPosition({0, 10, 0});
                // Kinematic, so the body hangs in place and the setting is the one thing that
                // changes.
                if (onBody) root->AddComponent<Rigidbody>()->isKinematic = true;
                Collider* c = e.make(CreateObject("Shape", root));
                Steps(2);
                // State and version are taken after the collider has settled in the world, so that
                // a difference seen later comes from the write and not from its creation.
                const Seen before = worldHas(c);
                const uint64_t version = c->settingsVersion();
                if (byName) {
                    LoadContext ctx("test");
                    ASSERT_TRUE(c->type()->FindField(e.field)->read(*c, e.value, ctx));
                } else {
                    e.edit(c);
                }
                // The version changes with the write itself, before any step.
                EXPECT_NE(c->settingsVersion(), version);
                Steps(1);
                // Guards the next line: the world must have changed at all, not just agree with a
                // component whose setting stayed the same.
                EXPECT_FALSE(worldHas(c) == before);
                EXPECT_TRUE(worldHas(c) == componentHas(c));
                // Written again with the same value, nothing moves.
                const uint64_t now = c->settingsVersion();
                // After a write by name this also compares the two routes: the version stands
                // still only if the code writes the very value that the name already stored.
                e.edit(c);
                EXPECT_EQ(c->settingsVersion(), now);
                // There is no SetUp between these runs, so each one removes its own objects and
                // steps once before the next begins.
                Destroy(root);
                Steps(1);
            }
    MeshCollider::meshLoader = nullptr;
}

// The sync visits only the colliders that moved or changed: every way a still collider can change
// must still reach the world at the next step, wherever its entry sits among the others'.
TEST_F(PhysicsTest, EveryChangeOfAStillColliderReachesTheWorldAtTheNextStep) {
    struct Case {
        const char* name;
        bool entryMoved;   // the first collider goes away first, so the target's entry fills its place
        std::function<void(Object* target, Object* holder, Object* car)> change;
    };
    // Each row touches one thing only. In the second, the target's own local values stay as they
    // are and its world place changes through the parent alone.
    const Case cases[] = {
        {"moved itself", false, [](Object* t, Object*, Object*) { t->transform().SetPosition({3, 1, 2}); }},
        {"its parent turned", false, [](Object*, Object* h, Object*) { h->transform().SetRotation(EulerToQuat({0, 90, 0})); }},
        {"put under a body", false, [](Object* t, Object*, Object* car) { t->transform().SetParent(&car->transform(), false); }},
        {"given another layer", false, [](Object* t, Object*, Object*) { t->layer = 9; }},
        {"moved, after its entry moved", true, [](Object* t, Object*, Object*) { t->transform().SetPosition({3, 1, 2}); }},
        {"given another layer, after its entry moved", true, [](Object* t, Object*, Object*) { t->layer = 9; }},
        {"resized, after its entry moved", true, [](Object* t, Object*, Object*) { t->GetComponent<BoxCollider>()->SetSize({2, 2, 2}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Object*> scenery;   // enough for the marks to span words
        // Counted in order of creation, the posts take entries 0 to 69 and the target 70, so the
        // target lies beyond the first 64.
        for (int i = 0; i < 70; ++i) {
            Object* o = CreateObject("Post");
            o->transform().SetPosition({float(i), 0, 20});
            o->AddComponent<BoxCollider>();
            scenery.push_back(o);
        }
        Object* car = CreateObject("Car");
        car->transform().SetPosition({0, 5, -20});
        car->AddComponent<Rigidbody>()->isKinematic = true;
        Object* holder = CreateObject("Holder");
        holder->transform().SetPosition({-5, 0, 0});
        Object* target = CreateObject("Target", holder);
        target->transform().SetLocalPosition({1, 0, 0});
        const Collider* box = target->AddComponent<BoxCollider>();
        Steps(2);
        if (c.entryMoved) {
            // With the first post gone, the target's entry moves from the end to the front, and
            // the newcomer then takes the end. A mark still kept under the old number would now
            // reach the newcomer instead of the target.
            DestroyImmediate(scenery.front());
            Steps(2);
            // A newcomer takes the place the target's entry left.
            CreateObject("Newcomer")->AddComponent<BoxCollider>();
            Steps(1);
        }
        c.change(target, holder, car);
        Steps(1);
        const PhysicsCollider& pc = *box->physicsCollider();
        const Pose world = pc.worldPose();
        EXPECT_LT(glm::length(world.position - target->transform().position()), 1e-4f);
        // A quaternion and its negative stand for the same rotation, so the sign of the dot
        // product is dropped; 1 means equal.
        EXPECT_GT(std::abs(glm::dot(world.rotation, target->transform().rotation())), 1.f - 1e-5f);
        // Under the car the collider must belong to the car's body; in the other cases it has
        // none.
        EXPECT_EQ(pc.body(), target->transform().parent() == &car->transform() ? car->GetComponent<Rigidbody>()->physicsBody() : nullptr);
        EXPECT_EQ(pc.layer(), int(target->layer));
        EXPECT_TRUE(pc.shape().SameAs(box->Shape()));
        // Clears up at the end of each case, where other tests do it at the start: the first case
        // begins with the world the fixture has just made.
        Engine::Reset();
        PhysicsSystem::Get().ResetWorld();
    }
}
