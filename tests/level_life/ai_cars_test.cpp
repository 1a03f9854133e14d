// Scripted AI cars, the spline car's controller, traffic cars at signs, paint and parked cars.
#include <gtest/gtest.h>

#include <set>

#include <glm/geometric.hpp>

#include "level/life/ai_cars.hpp"
#include "level/life/traffic.hpp"
#include "life_fixture.hpp"
#include "engine/physics/physics_types.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_components.hpp"

using lifetest::LifeTest;
namespace RC = km::RigidbodyConstraints;

namespace {
struct ScriptedCar {
    km::Object* root;
    WaypointCar* car;
    km::Rigidbody* body;
    AIBehaviour* start;
    AIBehaviour* front;
};

ScriptedCar MakeScriptedCar() {
    km::Object* route = km::CreateObject("Route");
    route->AddComponent<WaypointsContainer>();
    for (int i = 0; i < 3; ++i) km::CreateObject("W" + std::to_string(i), route)->transform().SetPosition({0, 0, 20.f + 20.f * i});
    km::Object* root = km::CreateObject("AICar");
    auto* body = root->AddComponent<km::Rigidbody>();
    body->useGravity = false;
    root->AddComponent<km::BoxCollider>()->SetSize({1.8f, 1.4f, 4.f});
    auto* car = root->AddComponent<WaypointCar>();
    car->waypointsContainer = route->GetComponent<WaypointsContainer>();
    auto* start = km::CreateObject("StartTrigger", root)->AddComponent<AIBehaviour>();
    auto* front = km::CreateObject("FrontDetector", root)->AddComponent<AIBehaviour>();
    front->isFrontDetector = true;
    return {root, car, body, start, front};
}
}  // namespace

TEST_F(LifeTest, ScriptedCarWaitsForThePlayerHaltsAndResumes) {
    MakeLevel("License", 8);
    ScriptedCar s = MakeScriptedCar();
    km::Engine::Run(2);
    EXPECT_FALSE(s.car->enabled());
    EXPECT_EQ(s.body->constraints, RC::FreezePosition);

    // Neither another tag nor a loose collider starts it.
    s.start->OnTriggerEnter(*Stranger("ai"));
    EXPECT_FALSE(s.car->enabled());
    s.start->OnTriggerEnter(*carCollider);
    EXPECT_TRUE(s.car->enabled());
    EXPECT_EQ(s.body->constraints, RC::None);
    km::Engine::RunSeconds(1.f, 0.02f);
    const float moved = s.root->transform().position().z;
    EXPECT_GT(moved, 5.f);

    // The player car in front: it halts at once, and drives on when the car has gone.
    s.front->OnTriggerEnter(*carCollider);
    EXPECT_FALSE(s.car->enabled());
    EXPECT_TRUE(s.body->isKinematic);
    km::Engine::RunSeconds(1.f, 0.02f);
    EXPECT_NEAR(s.root->transform().position().z, moved, 0.3f);
    s.front->OnTriggerExit(*carCollider);
    EXPECT_TRUE(s.car->enabled());
    EXPECT_FALSE(s.body->isKinematic);

    // A traffic car and the player's both in front: the traffic car driving off leaves it held
    // behind the player's; it goes once that has gone too.
    km::Object* traffic = km::CreateObject("TrafficCar");
    traffic->AddComponent<km::Rigidbody>()->isKinematic = true;
    km::Object* shell = km::CreateObject("body", km::CreateObject("Colliders", traffic));
    shell->tag = "ai";
    km::Collider* trafficBody = shell->AddComponent<km::BoxCollider>();
    s.front->OnTriggerEnter(*trafficBody);
    s.front->OnTriggerEnter(*carCollider);
    s.front->OnTriggerExit(*trafficBody);
    EXPECT_FALSE(s.car->enabled());
    EXPECT_TRUE(s.body->isKinematic);
    s.front->OnTriggerExit(*carCollider);
    EXPECT_TRUE(s.car->enabled());
    EXPECT_FALSE(s.body->isKinematic);

    // A stop marker freezes it for good, leaving it restarts nothing.
    km::Collider* stop = Stranger("AI_Stop");
    s.front->OnTriggerEnter(*stop);
    s.front->OnTriggerExit(*stop);
    EXPECT_FALSE(s.car->enabled());
    EXPECT_EQ(s.body->constraints, RC::FreezePosition);
}

TEST_F(LifeTest, ScriptedCarStopsAtTheEndOfItsRoute) {
    MakeLevel("License", 8);
    ScriptedCar s = MakeScriptedCar();
    km::Engine::Run(2);
    s.start->OnTriggerEnter(*carCollider);
    km::Engine::RunSeconds(12.f, 0.02f);
    EXPECT_EQ(s.car->passedWaypoints, 3);
    EXPECT_FALSE(s.car->enabled());
    EXPECT_NEAR(s.root->transform().position().z, 60.f, 2.5f);
}

TEST_F(LifeTest, StartEventListenedToOnlyInThreeLicenceLevels) {
    for (const auto& [mode, level, listens] : {std::tuple{"License", 8, true}, {"License", 37, true}, {"License", 9, false}, {"Night", 8, false}}) {
        SCOPED_TRACE(std::string(mode) + " " + std::to_string(level));
        km::Engine::Reset();
        MakeLevel(mode, level);
        MakeScriptedCar();
        km::Engine::Run(2);
        AIBehaviour::startAICarEvent.Raise();
        EXPECT_EQ(AIBehaviour::startAICarsAfterIntro, listens);
    }
}

TEST_F(LifeTest, SplineCarControllerSteps) {
    km::Object* path = km::CreateObject("Path");
    path->AddComponent<WaypointsContainer>();
    for (int i = 0; i < 4; ++i) km::CreateObject("P" + std::to_string(i), path)->transform().SetPosition({0, 0, 30.f * i});
    km::Object* o = km::CreateObject("SplineCar");
    auto* mover = o->AddComponent<splineMove>();
    mover->pathContainer = path->GetComponent<WaypointsContainer>();
    auto* ai = o->AddComponent<AIController>();
    ai->time = 10.f;
    ai->timesPerSecond = 60.f;
    km::Engine::Run(1);
    EXPECT_FLOAT_EQ(ai->correctionFactor, 2.f);
    EXPECT_FLOAT_EQ(ai->correctedBearing, 0.75f);
    EXPECT_FLOAT_EQ(ai->acceleration, 0.2f);
    EXPECT_FLOAT_EQ(ai->brakePower, 0.2f);
    EXPECT_FLOAT_EQ(ai->highTime, 300.f);
    // The ramp brings the slowest value down to three times the fastest.
    km::Engine::RunSeconds(3.f, 0.01f);
    EXPECT_FLOAT_EQ(ai->highTime, 30.f);
    EXPECT_GE(mover->speed, 10.f);
    EXPECT_LE(mover->speed, 30.f);
    // On a straight the control steps speed it up to the fastest value.
    km::Engine::RunSeconds(2.f, 0.01f);
    EXPECT_FLOAT_EQ(mover->speed, 10.f);
    EXPECT_GT(o->transform().position().z, 1.f);
    // Paused it stays; resumed it goes on.
    mover->Pause();
    const float z = o->transform().position().z;
    km::Engine::RunSeconds(1.f, 0.02f);
    EXPECT_FLOAT_EQ(o->transform().position().z, z);
    mover->Resume();
    km::Engine::RunSeconds(1.f, 0.02f);
    EXPECT_GT(o->transform().position().z, z);
}

TEST_F(LifeTest, TrafficCarPausesAtASign) {
    km::Object* root = km::CreateObject("TrafficCar");
    auto* body = root->AddComponent<km::Rigidbody>();
    body->useGravity = false;
    auto* car = root->AddComponent<TrafficCar>();
    km::Object* sensor = km::CreateObject("Sensor", km::CreateObject("Front", km::CreateObject("Sensors", root)));
    sensor->tag = "AI_Stop";
    auto* sensorBox = sensor->AddComponent<km::BoxCollider>();
    sensorBox->SetIsTrigger(true);
    auto* sign = Zone<AICarFollowSigns>("Sign");
    km::Engine::Run(1);
    body->SetVelocity({0, 0, 5});

    sign->OnTriggerEnter(*Stranger("Car"));   // only sensors count
    EXPECT_FALSE(car->StopCar);
    sign->OnTriggerEnter(*sensorBox);
    EXPECT_TRUE(car->StopCar);
    EXPECT_FLOAT_EQ(body->drag, 20.f);
    EXPECT_FLOAT_EQ(body->angularDrag, 2.f);
    EXPECT_EQ(body->velocity(), glm::vec3(0));
    km::Engine::RunSeconds(1.9f, 0.02f);
    EXPECT_TRUE(car->StopCar);
    km::Engine::RunSeconds(0.2f, 0.02f);
    EXPECT_FALSE(car->StopCar);
    EXPECT_FLOAT_EQ(body->drag, 0.1f);
    EXPECT_FLOAT_EQ(body->angularDrag, 0.05f);
}

TEST_F(LifeTest, RandomPicksDrawEveryEntry) {
    // Paint: every one of three materials appears, the last one too.
    km::Object* o = km::CreateObject("Painted");
    o->SetActive(false);
    auto* r = o->AddComponent<km::MeshRenderer>();
    r->sharedMaterials = {km::Material::Create(), km::Material::Create()};
    auto* paint = o->AddComponent<AiColorSwitch>();
    paint->body = r;
    for (int i = 0; i < 3; ++i) paint->myMaterials.push_back(km::Material::Create());
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        o->SetActive(true);
        seen.insert(paint->lastPick);
        EXPECT_EQ(r->sharedMaterials[0], paint->myMaterials[paint->lastPick]);
        o->SetActive(false);
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));

    // Parked models: fourteen, and never the one the table leaves out.
    const auto& models = RandomizeCars::Models();
    EXPECT_EQ(models.size(), 14u);
    EXPECT_EQ(std::count(models.begin(), models.end(), "SuzukiMarutiSX4"), 0);
    std::set<int> picks;
    for (int i = 0; i < 2000; ++i) picks.insert(life::Pick(14));
    EXPECT_EQ(picks.size(), 14u);
    EXPECT_EQ(*picks.rbegin(), 13);
}

TEST_F(LifeTest, PaintWithoutBodyOrDoorsDoesNothing) {
    auto* paint = km::CreateObject("NoBody")->AddComponent<AiColorSwitch>();
    paint->myMaterials = {km::Material::Create()};
    paint->SwitchColor(0);   // no body: nothing, no crash
    EXPECT_EQ(paint->lastPick, -1);
    paint->SwitchColor(5);
    EXPECT_EQ(paint->lastPick, -1);
}

// A scripted car placed by scene text alone (the form level scenes use): held until the
// player car drives into its start trigger, then through the junction's turn, halted by its
// front detector at the player car standing in the road, on again when it has gone, and
// still at its route's end.
TEST_F(LifeTest, ScriptedCarFromSceneTextDrivesItsRouteAndStopsForThePlayer) {
    MakeLevel("License", 3);
    car->transform().SetPosition({-60, 0.8f, -60});
    ASSERT_TRUE(km::SceneManager::LoadSceneNow("LifeFixtureAICar", km::LoadMode::Additive));
    km::Object* ai = km::FindObject("AICar");
    ASSERT_TRUE(ai);
    auto* wc = ai->GetComponent<WaypointCar>();
    auto* body = ai->GetComponent<km::Rigidbody>();
    ASSERT_TRUE(wc && body && wc->waypointsContainer);
    km::Engine::RunSeconds(1.f, 0.02f);
    EXPECT_FALSE(wc->enabled());
    EXPECT_NEAR(glm::distance(ai->transform().position(), glm::vec3(0, 0.05f, 0)), 0.f, 0.05f);
    // Its looks: one of the traffic models, built under the car.
    auto* looks = ai->GetComponentInChildren<RandomizeCars>();
    ASSERT_TRUE(looks);
    EXPECT_TRUE(ai->transform().Find(looks->created)) << looks->created;

    // The player drives up behind it, into the start trigger; it sets off.
    car->transform().SetPosition({0, 0.8f, -9});
    km::Engine::RunSeconds(0.5f, 0.02f);
    EXPECT_TRUE(wc->enabled());
    // The player car stands in the road beyond the junction.
    car->transform().SetPosition({26, 0.8f, 30});
    km::Engine::RunSeconds(8.f, 0.02f);
    const glm::vec3 halted = ai->transform().position();
    EXPECT_FALSE(wc->enabled());
    EXPECT_TRUE(body->isKinematic);
    EXPECT_GE(wc->passedWaypoints, 2) << "through the junction";
    EXPECT_NEAR(ai->transform().eulerAngles().y, 90.f, 5.f) << "turned into the cross street";
    EXPECT_GT(halted.x, 10.f);
    EXPECT_LT(halted.x, 26.f - 3.f) << "short of the player car";

    // The player car gone, it drives on to its route's end and stays.
    car->transform().SetPosition({-60, 0.8f, -60});
    km::Engine::RunSeconds(8.f, 0.02f);
    EXPECT_EQ(wc->passedWaypoints, 4);
    EXPECT_FALSE(wc->enabled());
    EXPECT_NEAR(ai->transform().position().x, 40.f, 2.5f);
    km::Engine::RunSeconds(2.f, 0.02f);
    EXPECT_NEAR(ai->transform().position().x, 40.f, 2.5f);
}
