// People: the walking mesh, the crowd, a pedestrian hit by the player car, path pedestrians,
// the physics pedestrian's waypoints and cattle.
#include <algorithm>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "level/damage_model.hpp"
#include "level/life/ai_cars.hpp"
#include "level/life/navmesh.hpp"
#include "level/life/pedestrians.hpp"
#include "life_fixture.hpp"
#include "engine/anim/animator.hpp"
#include "world/roads/road_graph.hpp"

using lifetest::LifeTest;

TEST_F(LifeTest, WalkingMeshCoversPavementsAndCrossings) {
    const world::RoadGraph* g = world::RoadGraphFor("License1");
    ASSERT_TRUE(g);
    life::WalkMesh* mesh = life::WalkMesh::For(g);
    ASSERT_TRUE(mesh);
    EXPECT_GT(mesh->polygons(), 10);
    // From one end of the pavements to the other, and across a zebra.
    const glm::vec3 a = g->walkways.front().from, b = g->walkways.back().to;
    const auto path = mesh->Path(a, b);
    ASSERT_GE(path.size(), 2u);
    EXPECT_LT(glm::distance(path.back(), b), 1.5f);
    ASSERT_FALSE(g->crossings.empty());
    const world::Crossing& x = g->crossings.front();
    const glm::vec3 across = world::DirectionOf(x.heading) * (x.length * 0.5f + 1.2f);
    glm::vec3 p;
    EXPECT_TRUE(mesh->Nearest(x.centre, p));   // the crossing itself is walkable
    EXPECT_FALSE(mesh->Path(x.centre - across, x.centre + across).empty());
    // The road between two pavements is not.
    EXPECT_FALSE(mesh->Nearest(g->lanes.front().points.front() + glm::vec3(0, 0, 0), p) &&
                 glm::distance(p, g->lanes.front().points.front()) < 0.5f);
}

TEST_F(LifeTest, CrowdWalksExceptInTheRain) {
    for (const bool rain : {false, true}) {
        SCOPED_TRACE(rain ? "rain" : "dry");
        km::Engine::Reset();
        MakeLevel("FreeDrive", 0);
        gm->isRainOn = rain;
        const glm::vec3 start = world::RoadGraphFor("License1")->walkways[3].from;
        car->transform().SetPosition(start);
        auto* crowd = km::CreateObject("People")->AddComponent<PedestrianCrowd>();
        crowd->roads = "License1";
        crowd->count = 8;
        km::Engine::RunSeconds(2.f, 0.02f);
        EXPECT_EQ(crowd->walkers().size(), rain ? 0u : 8u);
        if (rain) continue;
        std::vector<glm::vec3> was;
        for (Walker* w : crowd->walkers()) was.push_back(w->transform().position());
        km::Engine::RunSeconds(4.f, 0.02f);
        int moved = 0;
        for (size_t i = 0; i < was.size(); ++i) moved += glm::distance(was[i], crowd->walkers()[i]->transform().position()) > 1.f;
        EXPECT_GE(moved, 4);
    }
}

// A person whose way runs past a car standing across the pavement waits beside it; with nowhere
// else to go (here the crowd has no places to send them) they step back from it rather than
// stand there for good, so that a driver waiting for them can go.
TEST_F(LifeTest, WalkerWithNoWayButPastAStandingCarStepsBackFromIt) {
    MakeLevel("FreeDrive", 0);
    const world::RoadGraph* g = world::RoadGraphFor("License1");
    ASSERT_TRUE(g);
    life::WalkMesh* mesh = life::WalkMesh::For(g);
    ASSERT_TRUE(mesh);
    const world::Walkway& way = *std::max_element(g->walkways.begin(), g->walkways.end(), [](const world::Walkway& a, const world::Walkway& b) {
        return glm::distance(a.from, a.to) < glm::distance(b.from, b.to);
    });
    const glm::vec3 along = glm::normalize(way.to - way.from);
    ASSERT_GT(glm::distance(way.from, way.to), 8.f);
    auto* crowd = km::CreateObject("People")->AddComponent<PedestrianCrowd>();
    crowd->roads = "NoSuchTown";   // no places to send anyone
    crowd->count = 0;
    km::Object* person = BuildPedestrian("Person", nullptr, 1);
    glm::vec3 start;
    ASSERT_TRUE(mesh->Nearest(way.from + along * 2.f, start));
    person->transform().SetPosition(start);
    auto* walker = person->AddComponent<Walker>();
    walker->mesh = mesh;
    walker->crowd = crowd;
    ASSERT_TRUE(walker->Go(way.to));
    // The car's nose over the pavement 3 m on, across the person's way.
    car->transform().SetPositionAndRotation(start + along * 3.f, km::EulerToQuat({0.f, world::HeadingOf(glm::vec3(along.z, 0.f, -along.x)), 0.f}));
    km::Engine::RunSeconds(1.f, 0.02f);
    const float held = glm::distance(person->transform().position(), car->transform().position());
    EXPECT_LT(glm::distance(person->transform().position(), start), 1.f);   // stopped short of it
    km::Engine::RunSeconds(4.f, 0.02f);
    EXPECT_GT(glm::distance(person->transform().position(), car->transform().position()), held + 1.f);
}

TEST_F(LifeTest, PedestrianFreezesOnContactAndCostsTheLevelsLife) {
    for (const bool instant : {false, true}) {
        SCOPED_TRACE(instant ? "instant game over" : "one life");
        km::Engine::Reset();
        MakeLevel("RoadSigns", 5, 3);
        ASSERT_TRUE(car->GetComponent<CustomPlayerController>());   // the level gives its car the damage model
        car->transform().SetPosition({0, 0.8f, 0});
        km::Object* person = BuildPedestrian("Person", nullptr, 5);
        person->transform().SetPosition({0, 0, 8});
        // An instant game over ends the level, and its end takes the person with it.
        const km::Ref<PedestrianController> ctl(person->GetComponent<PedestrianController>());
        ctl->instantGameOver = instant;
        km::Engine::Run(2);
        carBody->SetVelocity({0, 0, 6});
        bool froze = false;
        float z = person->transform().position().z;
        for (int i = 0; i < 150; ++i) {
            km::Engine::Tick(0.02f);
            if (!ctl) continue;
            froze = froze || ctl->frozen;
            z = ctl->transform().position().z;
        }
        EXPECT_TRUE(froze);
        EXPECT_EQ(Lives(), instant ? 0 : 2);   // one contact, one charge
        EXPECT_NEAR(z, 8.f, 0.05f);             // it did not fly off
    }
}

TEST_F(LifeTest, PathPedestrianShowsWithinAHundredUnits) {
    MakeLevel("RoadSigns", 5);
    km::Object* path = km::CreateObject("Path");
    km::Object* route = km::CreateObject("Route", path);
    route->AddComponent<WaypointsContainer>();
    km::CreateObject("W0", route)->transform().SetPosition({0, 0, 5});
    km::Object* o = km::CreateObject("Walker", path);
    km::Object* look = km::CreateObject("Look", o);
    auto* p = o->AddComponent<SmartPedestrian>();
    p->timer = 0.5f;
    car->transform().SetPosition({100, 0, 0});   // exactly 100 away: not yet
    km::Engine::RunSeconds(0.7f, 0.02f);
    EXPECT_GT(p->timer, 0.f);
    car->transform().SetPosition({99, 0, 0});
    km::Engine::RunSeconds(1.1f, 0.02f);
    EXPECT_LE(p->timer, 0.f);
    EXPECT_TRUE(look->activeSelf());
    car->transform().SetPosition({100, 0, 0});   // walking at exactly 100: stays
    km::Engine::Run(3, 0.02f);
    EXPECT_LE(p->timer, 0.f);
    car->transform().SetPosition({101, 0, 0});
    km::Engine::Run(1, 0.02f);
    EXPECT_FLOAT_EQ(p->timer, 1.f);
    EXPECT_FALSE(look->activeSelf());
}

TEST_F(LifeTest, PhysicsPedestrianWaypointNames) {
    auto* p = km::CreateObject("Walker")->AddComponent<pedestrianNew>();
    for (int i = 0; i < 3; ++i) p->waypoints.push_back(km::CreateObject("W" + std::to_string(i)));
    struct Case {
        const char* name;
        const char* tag;
        int want;
    };
    p->currentWaypoint = 2;
    for (const Case c : {Case{"1", "way", 1}, {"3", "way", 0}, {"2", "way", 2}, {"x2", "way", 2}, {"70000", "way", 2}, {"1", "Untagged", 2}}) {
        SCOPED_TRACE(c.name);
        p->OnTriggerEnter(*Stranger(c.tag, c.name));
        EXPECT_EQ(p->currentWaypoint, c.want);
    }
}

TEST_F(LifeTest, CattleMoveTogetherAndStopListeningOnceDisabled) {
    MakeLevel("RoadSigns", 5);
    auto cow = [](const char* name) {
        km::Object* o = km::CreateObject(name);
        auto* c = o->AddComponent<Cattle>();
        c->myAnimator = o->AddComponent<km::Animator>();
        return c;
    };
    Cattle* a = cow("CowA");
    Cattle* b = cow("CowB");
    auto* trigger = Zone<CattleMove>();
    km::Engine::Run(1);
    int moves = 0;
    const int token = CattleMove::cattleMoveEvent.Add([&moves] { ++moves; });
    trigger->OnTriggerEnter(*Stranger("ai"));
    EXPECT_EQ(moves, 0);
    trigger->OnTriggerEnter(*carCollider);
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(CattleMove::cattleMoveEvent.count(), 3);   // both cattle and the counter
    b->gameObject()->SetActive(false);
    b->gameObject()->SetActive(true);
    EXPECT_EQ(CattleMove::cattleMoveEvent.count(), 2);
    (void)a;
    CattleMove::cattleMoveEvent.Remove(token);
}

// A level's path people by scene objects alone: one of our own people on each route, walking it
// round while the player car is near.
TEST_F(LifeTest, PathPeopleOfOurOwnWalkTheirRoutes) {
    MakeLevel("RoadSigns", 5);
    car->transform().SetPosition({30, 0, 0});
    km::Object* parent = km::CreateObject("Paths");
    km::Object* path = km::CreateObject("Path1", parent);
    km::Object* route = km::CreateObject("Route", path);
    route->AddComponent<WaypointsContainer>();
    km::CreateObject("W0", route)->transform().SetPosition({0, 0, 0});
    km::CreateObject("W1", route)->transform().SetPosition({0, 0, 8});
    auto* ctl = km::CreateObject("People")->AddComponent<SmartPedestrianController>();
    ctl->pedestrianParent = parent;
    km::Engine::Run(1, 0.02f);
    ASSERT_EQ(ctl->pedestrians.size(), 1u);
    km::Transform* person = path->transform().Find("Pedestrian");
    ASSERT_TRUE(person);
    EXPECT_LT(glm::length(person->position()), 0.1f) << "at the first waypoint";
    float farthest = 0.f;
    for (int i = 0; i < 600; ++i) {
        km::Engine::Tick(0.02f);
        farthest = std::max(farthest, person->position().z);
    }
    EXPECT_GT(farthest, 6.f) << "towards the second waypoint";
    EXPECT_LT(std::abs(person->position().x), 1.5f) << "along its route";
}
