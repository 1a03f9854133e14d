// Trigger volumes: enter and exit pairing, corner counting as a parking spot does it, exits of
// colliders that vanish inside, and which pairs a trigger sees.
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "physics_fixture.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/resources.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/rigidbody.hpp"

using namespace km;
using kmtest::Heard;
using kmtest::PhysicsTest;

namespace kmtest {

// Stand-ins for a parking spot and its corner volumes: each corner counts the car in and out.
class TestParkSpot : public Component {
public:
    int checks = 0;
    int most = 0;
};

class TestParkCorner : public Component {
public:
    TestParkSpot* spot = nullptr;
    int enters = 0, exits = 0;
    void Awake() override { spot = gameObject()->GetComponentInParent<TestParkSpot>(); }
    void OnTriggerEnter(Collider& other) override {
        if (!other.CompareTag("Car")) return;
        ++enters;
        spot->most = std::max(spot->most, ++spot->checks);
    }
    void OnTriggerExit(Collider& other) override {
        if (!other.CompareTag("Car")) return;
        ++exits;
        --spot->checks;
    }
};

// Callbacks reach registered types however they answer them: an override out of reach, one
// inherited from a base that is not registered; a type that answers none is passed over.
class TestPrivateListener : public Component {
public:
    int enters = 0;

private:
    void OnTriggerEnter(Collider&) override { ++enters; }
};
class TestListenerBase : public Component {
public:
    int stays = 0;
    void OnTriggerStay(Collider&) override { ++stays; }
};
class TestDerivedListener : public TestListenerBase {};
class TestDeaf : public Component {};

KM_COMPONENT(TestParkSpot) {}
KM_COMPONENT(TestParkCorner) {}
KM_COMPONENT(TestPrivateListener) {}
KM_COMPONENT(TestDerivedListener) {}
KM_COMPONENT(TestDeaf) {}

}  // namespace kmtest

namespace {

Object* Box(const char* name, glm::vec3 at, glm::vec3 size, bool trigger) {
    Object* o = CreateObject(name);
    o->transform().SetPosition(at);
    auto* b = o->AddComponent<BoxCollider>();
    b->SetSize(size);
    b->SetIsTrigger(trigger);
    return o;
}

Rigidbody* Body(Object* o, bool kinematic) {
    auto* rb = o->AddComponent<Rigidbody>();
    rb->useGravity = false;
    rb->isKinematic = kinematic;
    return rb;
}

}  // namespace

TEST_F(PhysicsTest, BoxCrossingTriggerGetsOneEnterAndOneExit) {
    struct Case {
        const char* name;
        bool kinematic;         // moved by MovePosition, else by its velocity
        bool moverIsTrigger;    // the moving box is the trigger, the still one solid
    };
    for (const Case& c : {Case{"dynamic through trigger", false, false}, Case{"kinematic through trigger", true, false},
                          Case{"moving trigger over static box", true, true}}) {
        SetUp();
        Object* zone = Box("Zone", {0, 0, 5}, {2, 2, 2}, !c.moverIsTrigger);
        Object* mover = Box("Mover", {0, 0, 0}, {1, 1, 1}, c.moverIsTrigger);
        Rigidbody* rb = Body(mover, c.kinematic);
        auto* heardZone = zone->AddComponent<Heard>();
        auto* heardMover = mover->AddComponent<Heard>();
        if (!c.kinematic) rb->SetVelocity({0, 0, 5});
        for (int i = 1; i <= 100; ++i) {   // 2 s at 5 m/s: from z 0 to 10, through the zone at 5
            if (c.kinematic) rb->MovePosition({0, 0, 0.1f * i});
            Steps(1);
        }
        for (Heard* h : {heardZone, heardMover}) {
            const char* other = h == heardZone ? "Mover" : "Zone";
            EXPECT_EQ(h->Count(std::string("TriggerEnter ") + other), 1) << c.name;
            EXPECT_EQ(h->Count(std::string("TriggerExit ") + other), 1) << c.name;
            EXPECT_GT(h->Count(std::string("TriggerStay ") + other), 5) << c.name;
            ASSERT_FALSE(h->events.empty());
            EXPECT_EQ(h->events.front(), std::string("TriggerEnter ") + other) << c.name;
            EXPECT_EQ(h->events.back(), std::string("TriggerExit ") + other) << c.name;
        }
        EXPECT_NEAR(mover->transform().position().z, 10.f, 0.05f) << c.name;
    }
}

TEST_F(PhysicsTest, CallbacksReachEveryTypeThatAnswersThem) {
    Object* zone = Box("Zone", {0, 0, 5}, {2, 2, 2}, true);
    auto* privateOne = zone->AddComponent<kmtest::TestPrivateListener>();
    auto* derived = zone->AddComponent<kmtest::TestDerivedListener>();
    zone->AddComponent<kmtest::TestDeaf>();
    Object* mover = Box("Mover", {0, 0, 0}, {1, 1, 1}, false);
    Rigidbody* rb = Body(mover, true);
    for (int i = 1; i <= 100; ++i) {
        rb->MovePosition({0, 0, 0.1f * i});
        Steps(1);
    }
    EXPECT_EQ(privateOne->enters, 1);
    EXPECT_GT(derived->stays, 5);
    EXPECT_EQ(Registry::For(typeid(kmtest::TestDeaf))->physicsCallbacks, 0);
    EXPECT_EQ(Registry::For(typeid(kmtest::TestDerivedListener))->physicsCallbacks, kOnTriggerStay);
}

TEST_F(PhysicsTest, TriggerSeesAPairOnlyWhenOneSideMovesWithABody) {
    struct Case {
        const char* name;
        bool triggerOnKinematicBody;
        bool otherIsTrigger;
        int enters;
    };
    // Rule zones are static and see the car's body; the camera's volumes move with a kinematic
    // body and see static scenery; two static volumes never meet.
    for (const Case& c : {Case{"static trigger, static box", false, false, 0}, Case{"static trigger, static trigger", false, true, 0},
                          Case{"kinematic trigger, static box", true, false, 1},
                          Case{"kinematic trigger, static trigger", true, true, 1}}) {
        SetUp();
        Object* scenery = Box("Scenery", {0, 0, 0}, {1, 1, 1}, c.otherIsTrigger);
        scenery->tag = "wall";
        Object* volume = Box("Volume", {0, 0, 0.5f}, {1, 1, 1}, true);
        if (c.triggerOnKinematicBody) Body(volume, true);
        auto* heard = volume->AddComponent<Heard>();
        Steps(3);
        EXPECT_EQ(heard->Count("TriggerEnter Scenery"), c.enters) << c.name;
    }
}

struct ParkingTest : PhysicsTest {
    void SetUp() override {
        PhysicsTest::SetUp();
        Paths::SetAssets(std::string(KM_TEST_DIR) + "/fixtures");
        Resources::ClearCache();
        ASSERT_TRUE(SceneManager::LoadSceneNow("ParkingSpot"));
    }
};

TEST_F(ParkingTest, CornersCountTheCarInAndOutBackToZero) {
    struct Case {
        const char* name;
        std::function<void(Object* car)> leave;
    };
    const Case cases[] = {
        {"drives out", [](Object* car) {
             car->GetComponent<Rigidbody>()->SetVelocity({0, 0, 5});
             Steps(100);
         }},
        {"destroyed while parked", [](Object* car) {
             Destroy(car);
             Steps(2);
         }},
        {"collider disabled", [](Object* car) {
             car->transform().Find("Body/Shell")->gameObject()->GetComponent<BoxCollider>()->SetEnabled(false);
             Steps(2);
         }},
        {"car deactivated", [](Object* car) {
             car->SetActive(false);
             Steps(2);
         }},
    };
    for (const Case& c : cases) {
        SetUp();
        Object* car = FindObject("PlayerCar");
        auto* spot = FindObject("Spot")->GetComponent<kmtest::TestParkSpot>();
        auto* rb = car->GetComponent<Rigidbody>();
        rb->SetVelocity({0, 0, 5});
        while (car->transform().position().z < 10.f) Steps(1);
        rb->SetVelocity({0, 0, 0});
        Steps(50);
        EXPECT_EQ(spot->checks, 4) << c.name << ": parked inside all four corners";
        c.leave(car);
        EXPECT_EQ(spot->checks, 0) << c.name;
        EXPECT_EQ(spot->most, 4) << c.name;
        for (auto* corner : FindObject("Spot")->GetComponentsInChildren<kmtest::TestParkCorner>()) {
            EXPECT_EQ(corner->enters, 1) << c.name << " " << corner->gameObject()->name;
            EXPECT_EQ(corner->exits, 1) << c.name << " " << corner->gameObject()->name;
        }
    }
}

// A zone turned 45 degrees: its bounds reach far past its corners. Something in the bounds but
// clear of the box is not inside (Bullet's contact test reports such pairs with their distance);
// moved onto the box, it is.
TEST_F(PhysicsTest, TriggerHearsAColliderOnlyWhileTheyTouch) {
    struct Case {
        const char* name;
        std::function<void(Object*)> shape;
    };
    const Case cases[] = {
        {"sphere", [](Object* o) { o->AddComponent<SphereCollider>()->SetRadius(0.3f); }},
        {"capsule", [](Object* o) {
             auto* c = o->AddComponent<CapsuleCollider>();
             c->SetRadius(0.3f);
             c->SetHeight(1.2f);
         }},
        {"box", [](Object* o) { o->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f}); }},
        {"box on a dynamic body", [](Object* o) { o->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f}); }},
    };
    for (const Case& c : cases) {
        SetUp();
        Object* zone = Box("Zone", {0, 0, 0}, {2, 2, 2}, true);
        zone->transform().SetEulerAngles({0, 45, 0});
        auto* heard = zone->AddComponent<Heard>();
        Object* thing = CreateObject("Thing");
        // In the zone's bounds (which reach 1.41 m along x and z) near their corner, 0.4 m clear
        // of the box's nearest face.
        thing->transform().SetPosition({1.05f, 0, 1.05f});
        c.shape(thing);
        Rigidbody* rb = Body(thing, std::string(c.name) != "box on a dynamic body");
        Steps(3);
        EXPECT_EQ(heard->Count("TriggerEnter Thing"), 0) << c.name << ": clear of the box";
        if (rb->isKinematic) rb->MovePosition({0.5f, 0, 0.5f});
        else thing->transform().SetPosition({0.5f, 0, 0.5f});
        Steps(3);
        EXPECT_EQ(heard->Count("TriggerEnter Thing"), 1) << c.name << ": on the box";
    }
}

// The trigger pass meets all triggers with the broadphase at once (moving sensors as one tree,
// still zones in one sweep against what moves): it must hear the same enters, stays and exits,
// step by step, as a search of the broadphase for each trigger. A random crowd of
// zones and scenery of every plain shape, kinematic bodies carrying a sensor each along winding
// paths through them, and crates falling among them.
TEST(TriggerPass, TheBatchedPassHearsWhatEachTriggersOwnSearchHears) {
    using Events = std::vector<std::tuple<int, uint32_t, uint32_t>>;
    auto run = [](bool batched) {
        PhysicsWorld w;
        w.batchTriggerPass = batched;
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> u(-1.f, 1.f);
        auto shape = [&](int kind) {
            ShapeDesc s;
            s.type = kind == 0 ? ShapeType::Box : kind == 1 ? ShapeType::Sphere : ShapeType::Capsule;
            s.size = glm::vec3(1.2f) + 0.8f * glm::vec3(u(rng), u(rng), u(rng));
            s.radius = 0.6f + 0.4f * u(rng);
            s.height = 2.5f + u(rng);
            s.direction = static_cast<int>(rng() % 3);
            return s;
        };
        auto turn = [&] { return glm::normalize(glm::quat(u(rng), u(rng), u(rng), u(rng) + 2.f)); };
        for (int i = 0; i < 80; ++i)
            w.CreateCollider(shape(i % 3), glm::vec3(1.f), i % 4 != 3, nullptr,
                             Pose{glm::vec3(12.f * u(rng), 2.f * u(rng), 12.f * u(rng)), turn()});
        std::vector<std::pair<PhysicsBody*, glm::vec3>> movers;   // body and the phase of its path
        for (int i = 0; i < 12; ++i) {
            PhysicsBody* b = w.CreateBody(Pose{});
            b->SetKinematic(true);
            w.CreateCollider(shape(0), glm::vec3(1.f), false, b, Pose{});
            w.CreateCollider(shape(i % 3), glm::vec3(1.f), true, b, Pose{glm::vec3(0.f, 0.f, 2.f), turn()});
            movers.push_back({b, glm::vec3(u(rng), u(rng), u(rng)) * 3.f});
        }
        for (int i = 0; i < 6; ++i) {
            PhysicsBody* b = w.CreateBody(Pose{glm::vec3(10.f * u(rng), 6.f + 3.f * u(rng), 10.f * u(rng)), turn()});
            b->SetMass(1.f);
            w.CreateCollider(shape(i % 3), glm::vec3(0.5f), false, b, Pose{});
        }
        Events heard;
        for (int step = 0; step < 300; ++step) {
            const float t = 0.02f * static_cast<float>(step);
            for (auto& [b, phase] : movers)
                b->MovePosition(glm::vec3(11.f * std::sin(0.7f * t + phase.x), 1.5f * std::sin(1.3f * t + phase.y),
                                          11.f * std::cos(0.5f * t + phase.z)));
            w.Step(0.02f);
            for (const PhysicsEvent& e : w.TakeEvents())
                if (e.kind <= PhysicsEvent::Kind::TriggerExit) heard.emplace_back(static_cast<int>(e.kind), e.a, e.b);
        }
        return heard;
    };
    const Events batched = run(true), searched = run(false);
    const auto enters = std::count_if(searched.begin(), searched.end(), [](auto& h) { return std::get<0>(h) == 0; });
    EXPECT_GT(enters, 100);   // the crowd meets often enough to show a difference
    EXPECT_EQ(batched, searched);
}

// The batched pass hears only the pairs the broadphase has kept, so every way a pair can start
// must reach it: zones and scenery appearing (a few at once, or a scene's worth) over a parked
// car's sensor and over crates asleep on the ground, both of which rest among the fixed leaves;
// a collider turned into a trigger and back, a zone carried off by a car, a layer pair ignored
// and a trigger's layer changed, a parked car driving off and colliders destroyed. Step by step
// it must hear what each trigger's own search hears.
TEST(TriggerPass, TheBatchedPassHearsEveryWayAPairCanStart) {
    using Events = std::vector<std::tuple<int, int, uint32_t, uint32_t>>;
    auto run = [](bool batched) {
        PhysicsWorld w;
        w.batchTriggerPass = batched;
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-1.f, 1.f);
        auto box = [](float s) {
            ShapeDesc d;
            d.type = ShapeType::Box;
            d.size = glm::vec3(s);
            return d;
        };
        PhysicsCollider* ground = w.CreateCollider(box(1.f), glm::vec3(60.f, 1.f, 60.f), false, nullptr, Pose{glm::vec3(0.f, -0.5f, 0.f)});
        (void)ground;
        // Parked cars (kinematic, never sent anywhere) with a sensor, and one that drives.
        std::vector<PhysicsBody*> parked;
        for (int i = 0; i < 4; ++i) {
            PhysicsBody* b = w.CreateBody(Pose{glm::vec3(-15.f + 10.f * static_cast<float>(i), 1.f, 0.f)});
            b->SetKinematic(true);
            w.CreateCollider(box(2.f), glm::vec3(1.f), false, b, Pose{});
            w.CreateCollider(box(3.f), glm::vec3(1.f), true, b, Pose{});
            parked.push_back(b);
        }
        PhysicsBody* driver = w.CreateBody(Pose{glm::vec3(0.f, 1.f, -20.f)});
        driver->SetKinematic(true);
        w.CreateCollider(box(2.f), glm::vec3(1.f), false, driver, Pose{});
        PhysicsCollider* driverSensor = w.CreateCollider(box(3.f), glm::vec3(1.f), true, driver, Pose{});
        // Crates that fall and go to sleep on the ground.
        for (int i = 0; i < 3; ++i) {
            PhysicsBody* b = w.CreateBody(Pose{glm::vec3(-10.f + 10.f * static_cast<float>(i), 2.f, 10.f)});
            b->SetMass(1.f);
            w.CreateCollider(box(1.f), glm::vec3(1.f), false, b, Pose{});
        }
        std::vector<PhysicsCollider*> made;
        Events heard;
        for (int step = 0; step < 400; ++step) {
            if (step == 150) {   // a few zones and boxes over the parked cars and the sleeping crates
                for (int i = 0; i < 4; ++i) {
                    made.push_back(w.CreateCollider(box(2.f), glm::vec3(1.f), true, nullptr, Pose{glm::vec3(-15.f + 10.f * i, 1.f, 1.f)}));
                    made.push_back(w.CreateCollider(box(1.f), glm::vec3(1.f), false, nullptr, Pose{glm::vec3(-14.f + 10.f * i, 1.f, -1.f)}));
                }
                for (int i = 0; i < 3; ++i)
                    made.push_back(w.CreateCollider(box(2.f), glm::vec3(1.f), true, nullptr, Pose{glm::vec3(-10.f + 10.f * i, 0.5f, 10.f)}));
            }
            if (step == 160)   // a scene's worth at once
                for (int i = 0; i < 300; ++i)
                    made.push_back(w.CreateCollider(box(0.8f + 0.4f * u(rng)), glm::vec3(1.f), i % 3 == 0, nullptr,
                                                    Pose{glm::vec3(25.f * u(rng), 1.f + 0.5f * u(rng), 25.f * u(rng))}));
            if (step == 200) {
                w.SetColliderTrigger(made[1], true);
                w.SetColliderTrigger(made[0], false);
                w.AttachCollider(made[2], driver, Pose{glm::vec3(0.f, 0.f, 2.f)});
            }
            if (step == 230) w.SetColliderTrigger(made[1], false);
            if (step == 250) w.IgnoreLayerCollision(0, 3);
            if (step == 260) driverSensor->SetLayer(3);
            if (step == 280) w.IgnoreLayerCollision(0, 3, false);
            if (step == 300) parked[1]->SetKinematic(false);
            if (step == 320)
                for (size_t i = 20; i < made.size(); i += 7) w.DestroyCollider(made[i]);
            if (step >= 100) {
                const float t = 0.02f * static_cast<float>(step - 100);
                driver->MovePosition(glm::vec3(18.f * std::sin(0.6f * t), 1.f, -20.f + 8.f * t));
            }
            if (step >= 340) parked[2]->MovePosition(glm::vec3(-5.f, 1.f, 0.1f * static_cast<float>(step - 340)));
            w.Step(0.02f);
            for (const PhysicsEvent& e : w.TakeEvents())
                if (e.kind <= PhysicsEvent::Kind::TriggerExit) heard.emplace_back(step, static_cast<int>(e.kind), e.a, e.b);
        }
        return heard;
    };
    const Events batched = run(true), searched = run(false);
    auto enteredAt = [&](int step) {
        return std::count_if(searched.begin(), searched.end(), [&](auto& h) { return std::get<0>(h) == step && std::get<1>(h) == 0; });
    };
    EXPECT_GT(enteredAt(150), 8);   // the new zones over resting cars and crates, heard at once
    EXPECT_GT(enteredAt(160), 0);
    EXPECT_EQ(batched, searched);
}

// The batched pass gives a still trigger and a still object the answer it found for them before,
// so every change of what that answer was worked out from must be heard: a zone and a car's
// sensor resized where they stand (each 0.3 m from what it then reaches), the parked car's
// compound gaining two children, the two trading places and the middle one destroyed (its centre
// of mass and pose staying put), a post resized, its layer ignored and let in again, and the car
// taken away and put back where it was. Step by step it must hear what each trigger's own search
// hears.
TEST(TriggerPass, AStillPairHearsEveryChangeOfWhatItsAnswerCameFrom) {
    using Events = std::vector<std::tuple<int, int, uint32_t, uint32_t>>;
    const int changes[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 101};
    auto run = [](bool batched) {
        PhysicsWorld w;
        w.batchTriggerPass = batched;
        ShapeDesc cube;
        cube.type = ShapeType::Box;
        cube.size = glm::vec3(1.f);
        PhysicsBody* car = w.CreateBody(Pose{glm::vec3(0.f, 1.f, 0.f)});
        car->SetKinematic(true);
        PhysicsCollider* shell = w.CreateCollider(cube, glm::vec3(2.f), false, car, Pose{});
        PhysicsCollider* sensor = w.CreateCollider(cube, glm::vec3(1.f), true, car, Pose{});
        PhysicsCollider* zone = w.CreateCollider(cube, glm::vec3(1.f), true, nullptr, Pose{glm::vec3(0.f, 1.f, 1.8f)});
        PhysicsCollider* post = w.CreateCollider(cube, glm::vec3(1.f), false, nullptr, Pose{glm::vec3(1.3f, 1.f, 0.f)});
        PhysicsCollider* front = nullptr;
        PhysicsCollider* back = nullptr;
        const Pose ahead{glm::vec3(0.f, 0.f, 2.f)}, behind{glm::vec3(0.f, 0.f, -2.f)};
        Events heard;
        for (int step = 0; step < 120; ++step) {
            switch (step) {
            case 10: zone->SetShape(cube, glm::vec3(1.f, 1.f, 2.f)); break;     // reaches the shell
            case 20: sensor->SetShape(cube, glm::vec3(2.f, 1.f, 1.f)); break;   // reaches the post
            case 30:
                front = w.CreateCollider(cube, glm::vec3(1.f), false, car, ahead);   // in the zone
                back = w.CreateCollider(cube, glm::vec3(1.f), false, car, behind);
                break;
            case 40:
                front->SetPose(behind);
                back->SetPose(ahead);
                break;
            case 50: w.DestroyCollider(shell); break;
            case 60: post->SetShape(cube, glm::vec3(0.2f, 1.f, 1.f)); break;   // apart from the sensor
            case 70: post->SetShape(cube, glm::vec3(1.f)); break;
            case 80:
                w.IgnoreLayerCollision(0, 3);
                post->SetLayer(3);
                break;
            case 90: w.IgnoreLayerCollision(0, 3, false); break;
            case 100: car->SetPose(Pose{glm::vec3(0.f, 1.f, 60.f)}); break;
            case 101: car->SetPose(Pose{glm::vec3(0.f, 1.f, 0.f)}); break;
            }
            w.Step(0.02f);
            for (const PhysicsEvent& e : w.TakeEvents())
                if (e.kind == PhysicsEvent::Kind::TriggerEnter || e.kind == PhysicsEvent::Kind::TriggerExit)
                    heard.emplace_back(step, static_cast<int>(e.kind), e.a, e.b);
        }
        return heard;
    };
    const Events batched = run(true), searched = run(false);
    for (int step : changes)
        EXPECT_TRUE(std::any_of(searched.begin(), searched.end(), [&](auto& h) { return std::get<0>(h) == step; }))
            << "nothing started or ended at step " << step;
    EXPECT_EQ(batched, searched);
}

// A body that carries only triggers (a walker: its ring and its body volume) has nothing another
// object could touch and stays out of the broadphase: it must still be stepped as any body (its
// velocity follows its moves), its triggers must hear what they cross, and once it is given a
// solid collider it is met like any body until that collider goes.
TEST_F(PhysicsTest, ABodyWithOnlyTriggersIsSteppedAndMetOnceItHasASolid) {
    Box("Post", {0, 0, 4}, {1, 1, 1}, false);
    Object* zone = Box("Zone", {0, 0, 8}, {2, 2, 2}, true);
    auto* zoneHeard = zone->AddComponent<Heard>();
    Object* walker = CreateObject("Walker");
    Rigidbody* rb = Body(walker, true);
    Object* ring = Box("Ring", {0, 0, 0}, {0.6f, 0.6f, 0.6f}, true);
    ring->transform().SetParent(&walker->transform(), false);
    auto* ringHeard = ring->AddComponent<Heard>();
    Steps(2);

    // Walks through the post and into the zone at 2 m a step.
    for (int step = 1; step <= 4; ++step) {
        rb->MovePosition({0, 0, 2.f * float(step)});
        Steps(1);
        EXPECT_NEAR(rb->velocity().z, 2.f / 0.02f, 1e-2f) << "step " << step;
    }
    EXPECT_EQ(ringHeard->Count("TriggerEnter Post"), 1);
    EXPECT_EQ(ringHeard->Count("TriggerExit Post"), 1);
    EXPECT_EQ(ringHeard->Count("TriggerEnter Zone"), 1);

    // Given a solid, standing in the zone, the zone meets it; once the solid goes, it leaves.
    auto* solid = walker->AddComponent<BoxCollider>();
    solid->SetSize({0.5f, 0.5f, 0.5f});
    Steps(2);
    EXPECT_EQ(zoneHeard->Count("TriggerEnter Walker"), 1);
    Destroy(solid);
    Steps(2);
    EXPECT_EQ(zoneHeard->Count("TriggerExit Walker"), 1);
    // Still stepped after its moves in and out of the broadphase.
    rb->MovePosition({0, 0, 9});
    Steps(1);
    EXPECT_NEAR(rb->velocity().z, 1.f / 0.02f, 1e-2f);
}

// Which objects answer the callbacks is kept between events: a listener that joins while a pair
// stays (on the trigger's object, on the collider's, or on the body's object above the collider)
// hears the very next stay.
TEST_F(PhysicsTest, AListenerThatJoinsDuringAStayHearsTheNextOne) {
    struct Case {
        const char* name;
        std::function<Heard*(Object* zone, Object* car, Object* shell)> join;
    };
    const Case cases[] = {
        {"on the zone", [](Object* zone, Object*, Object*) { return zone->AddComponent<Heard>(); }},
        {"on the collider's object", [](Object*, Object*, Object* shell) { return shell->AddComponent<Heard>(); }},
        {"on the body's object", [](Object*, Object* car, Object*) { return car->AddComponent<Heard>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Object* zone = Box("Zone", {0, 0, 0}, {4, 4, 4}, true);
        Object* car = CreateObject("Car");
        Body(car, true);
        Object* shell = Box("Shell", {0, 0, 0}, {1, 1, 1}, false);
        shell->transform().SetParent(&car->transform(), false);
        Steps(3);   // staying, heard by no one
        Heard* heard = c.join(zone, car, shell);
        Steps(1);
        EXPECT_EQ(heard->Count(std::string("TriggerStay ") + (heard->gameObject() == zone ? "Shell" : "Zone")), 1);
    }
}

// A callback may destroy what the step's later events name: the zone hears the victim leave at
// once, and nothing more of it from the events already made.
TEST_F(PhysicsTest, AColliderDestroyedByACallbackIsHeardOnlyLeaving) {
    struct Destroyer : kmtest::Heard {
        Object* victim = nullptr;
        void OnTriggerEnter(Collider& o) override {
            kmtest::Heard::OnTriggerEnter(o);
            if (Object* v = std::exchange(victim, nullptr)) DestroyImmediate(v);
        }
    };
    Object* zone = Box("Zone", {0, 0, 0}, {4, 4, 4}, true);
    Object* first = Box("First", {-1, 0, 0}, {1, 1, 1}, false);
    Object* second = Box("Second", {1, 0, 0}, {1, 1, 1}, false);
    Body(first, true);
    Body(second, true);
    auto* heard = zone->AddComponent<Destroyer>();
    heard->victim = second;
    Steps(1);
    EXPECT_EQ(heard->events, (std::vector<std::string>{"TriggerEnter First", "TriggerExit Second"}));
    Steps(2);
    EXPECT_EQ(heard->Count("TriggerEnter Second") + heard->Count("TriggerStay Second"), 0);
    EXPECT_EQ(heard->Count("TriggerStay First"), 2);
}
