// The city's traffic on a real town's lanes: following, stopping for the player, red lights,
// spawning around the player and taking cars away out of range; the signal phases.
#include <gtest/gtest.h>

#include <cstring>
#include <glm/geometric.hpp>

#include "level/game_manager.hpp"
#include "level/life/traffic.hpp"
#include "level/time_trial.hpp"
#include "engine/core/object.hpp"
#include "life_fixture.hpp"
#include "world/roads/road_graph.hpp"

using lifetest::LifeTest;
using life::Signal;

// The traffic and the people turn by these instead of the general Euler turn: the same bits,
// zeros' signs included, or their runs would drift from what they were.
TEST(LifeTurns, YawAndPitchAreTheEulerTurnsBitForBit) {
    for (float d : {0.f, -0.f, 1e-6f, -1e-6f, 45.f, 90.f, -90.f, 179.9f, 180.f, -180.f, 270.f, 359.99f, 360.f, 540.f, -725.5f, 12345.f}) {
        SCOPED_TRACE(d);
        const glm::quat yaw = life::Yaw(d), yawWant = km::EulerToQuat({0.f, d, 0.f});
        const glm::quat pitch = life::Pitch(d), pitchWant = km::EulerToQuat({d, 0.f, 0.f});
        EXPECT_EQ(std::memcmp(&yaw, &yawWant, sizeof yaw), 0);
        EXPECT_EQ(std::memcmp(&pitch, &pitchWant, sizeof pitch), 0);
    }
}

TEST_F(LifeTest, SignalPhasesTakeTurns) {
    struct Case {
        float heading;
        double t;
        Signal want;
    };
    for (const Case c : {Case{0, 0, Signal::Green}, {180, 9.9, Signal::Green}, {0, 11, Signal::Amber}, {0, 14, Signal::Red}, {0, 29, Signal::Red},
                         {90, 0, Signal::Red}, {270, 14, Signal::Red}, {90, 16, Signal::Green}, {90, 26, Signal::Amber}, {0, 30, Signal::Green}}) {
        SCOPED_TRACE(std::to_string(c.heading) + " at " + std::to_string(c.t));
        EXPECT_EQ(life::SignalAt(0, c.heading, c.t), c.want);
    }
    // Never green both ways at once, at any junction.
    for (int j = 0; j < 4; ++j)
        for (double t = 0; t < 60; t += 0.25)
            EXPECT_FALSE(life::SignalAt(j, 0, t) == Signal::Green && life::SignalAt(j, 90, t) != Signal::Red);
}

namespace {
const world::RoadGraph& Town() { return *world::RoadGraphFor("License1"); }

// A lane of open road that runs straight on into the next one: a, then b.
std::pair<int, int> Straight() {
    const auto& g = Town();
    for (const world::Lane& a : g.lanes) {
        if (a.junction >= 0 || g.Next(a.id).size() != 1) continue;
        const world::Lane& b = g.lanes[g.Next(a.id)[0]];
        if (b.junction >= 0 || g.Next(b.id).empty()) continue;
        if (glm::dot(a.DirectionAtEnd(), b.DirectionAtEnd()) > 0.99f) return {a.id, b.id};
    }
    return {-1, -1};
}

glm::vec3 OnLane(int lane, float along) {
    const world::Lane& l = Town().lanes[lane];
    const glm::vec3 d = glm::normalize(l.points.back() - l.points.front());
    return l.points.front() + d * along;
}
}  // namespace

struct TrafficTest : LifeTest {
    TrafficSpawner* spawner = nullptr;
    void SetUp() override {
        LifeTest::SetUp();
        MakeLevel("FreeDrive", 0);
        car->transform().SetPosition({1000, 0, 1000});   // out of the way until a test places it
        km::Object* o = km::CreateObject("TrafficSystem");
        spawner = o->AddComponent<TrafficSpawner>();
        spawner->roads = "License1";
        spawner->maxCars = 0;   // no cars of its own: the tests place them
        km::Engine::Run(1);
        spawner->maxCars = 4;
        spawner->despawnDistance = 1e6f;   // the player's car is parked far off
    }
    TrafficCar* CarAt(int lane, float along) {
        TrafficCar* c = spawner->PlaceCar(lane, along);
        EXPECT_NE(c, nullptr);
        return c;
    }
};

TEST_F(TrafficTest, CarStopsBehindThePlayerAndGoesOnWhenItLeaves) {
    const auto [lane, next] = Straight();
    ASSERT_GE(lane, 0);
    TrafficCar* c = CarAt(lane, 0.f);
    car->transform().SetPosition(OnLane(next, 10.f));
    km::Engine::RunSeconds(6.f, 0.02f);
    EXPECT_LT(c->speed, 0.1f);
    EXPECT_EQ(c->waitingFor, "player");
    const float gap = glm::distance(c->transform().position(), car->transform().position());
    EXPECT_GT(gap, 6.f);    // never into the player's car
    EXPECT_LT(gap, 12.f);   // but close behind it

    car->transform().SetPosition({1000, 0, 1000});
    km::Engine::RunSeconds(2.f, 0.02f);
    EXPECT_GT(c->speed, 2.f);
    EXPECT_EQ(c->waitingFor, "");
}

TEST_F(TrafficTest, CarKeepsItsDistanceBehindAHeldCar) {
    const auto [lane, next] = Straight();
    ASSERT_GE(lane, 0);
    TrafficCar* leader = CarAt(next, 10.f);
    leader->StopCar = true;
    TrafficCar* follower = CarAt(lane, 0.f);
    km::Engine::RunSeconds(8.f, 0.02f);
    EXPECT_LT(follower->speed, 0.1f);
    EXPECT_EQ(follower->waitingFor, "car");
    const float gap = glm::distance(follower->transform().position(), leader->transform().position());
    EXPECT_GT(gap, 6.f);
    EXPECT_LT(gap, 12.f);
}

// A time trial's next car waits in the street for its turn. Pulled in at the kerb it is passed,
// the traffic moving over within its own half of the road; standing on the lane it is queued
// behind (driven into, it would be shoved off the road before the player gets it).
TEST_F(TrafficTest, CarPassesATrialCarWaitingAtTheKerbAndQueuesBehindOneOnTheLane) {
    const auto [lane, next] = Straight();
    ASSERT_GE(lane, 0);
    const glm::vec3 dir = glm::normalize(Town().lanes[next].points.back() - Town().lanes[next].points.front());
    const glm::vec3 kerb{dir.z, 0.f, -dir.x};
    struct Case {
        const char* name;
        float pulledIn;   ///< m right of the lane's centre
        bool passes;
    };
    for (const Case k : {Case{"at the kerb", 1.14f, true}, {"on the lane", 0.f, false}}) {
        SCOPED_TRACE(k.name);
        km::Object* waiting = km::CreateObject("TrialCar2");
        const glm::vec3 at = OnLane(next, 10.f) + kerb * k.pulledIn;
        waiting->transform().SetPosition(at);
        km::Object* holder = km::CreateObject("TimeTrial");
        auto* trial = holder->AddComponent<TimeTrail>();
        trial->SetEnabled(false);   // only its cars: the player's and the one waiting
        trial->cars = {car, waiting};
        gm->tt = trial;
        TrafficCar* c = CarAt(lane, 0.f);
        float closest = 1e9f, passed = -1e9f;
        for (int step = 0; step < 500; ++step) {
            km::Engine::Run(1, 0.02f);
            const glm::vec3 d = c->transform().position() - at;
            passed = std::max(passed, glm::dot(d, dir));
            if (std::abs(glm::dot(d, dir)) < 4.5f) closest = std::min(closest, std::abs(glm::dot(d, kerb)));
        }
        EXPECT_LT(glm::distance(waiting->transform().position(), at), 1e-3f);
        if (k.passes) {
            EXPECT_GT(passed, 8.f);
            EXPECT_GE(closest, 1.95f);   // side by side with room between them
            EXPECT_LE(closest, 2.1f);    // and no further over than it needs
        } else {
            EXPECT_LT(c->speed, 0.1f);
            EXPECT_EQ(c->waitingFor, "car");
            EXPECT_LT(passed, -5.f);
            EXPECT_GT(passed, -12.f);
        }
        gm->tt = nullptr;
        km::Destroy(holder);
        km::Destroy(waiting);
        c->gameObject()->SetActive(false);
        km::Engine::Run(1);
    }
}

TEST_F(TrafficTest, CarWaitsAtARedLight) {
    // A lane that ends at the town's light-controlled junction.
    int lane = -1, junction = -1;
    for (const world::Lane& l : Town().lanes) {
        if (l.junction >= 0 || l.Length() < 12.f) continue;
        for (int n : Town().Next(l.id))
            if (int j = Town().lanes[n].junction; j >= 0 && Town().junctions[j].control == world::JunctionControl::TrafficLights) {
                lane = l.id;
                junction = j;
            }
    }
    ASSERT_GE(lane, 0);
    const float heading = world::HeadingOf(Town().lanes[lane].DirectionAtEnd());
    // Wait for the start of its red, then put the car 20 m before the line.
    for (int i = 0; i < 3000 && life::SignalAt(junction, heading, km::Time::time()) != Signal::Red; ++i) km::Engine::Tick(0.02f);
    ASSERT_EQ(life::SignalAt(junction, heading, km::Time::time()), Signal::Red);
    const float len = Town().lanes[lane].Length();
    TrafficCar* c = CarAt(lane, len - 12.f);
    km::Engine::RunSeconds(6.f, 0.02f);
    if (life::SignalAt(junction, heading, km::Time::time()) == Signal::Red) {
        EXPECT_EQ(c->lane, lane);
        EXPECT_LT(c->speed, 0.1f);
        EXPECT_EQ(c->waitingFor, "signal");
    }
    // Once it turns green the car crosses.
    km::Engine::RunSeconds(25.f, 0.02f);
    EXPECT_NE(c->lane, lane);
}

TEST_F(TrafficTest, SpawnsAroundThePlayerAndTakesAwayOutOfRange) {
    spawner->maxCars = 6;
    spawner->despawnDistance = 220.f;
    spawner->minSpawnDistance = 20.f;
    spawner->maxSpawnDistance = 120.f;
    car->transform().SetPosition(OnLane(Straight().first, 5.f));
    km::Engine::RunSeconds(2.f, 0.02f);
    EXPECT_EQ(spawner->activeCars(), 6);
    for (const TrafficCar* c : spawner->cars()) {
        const glm::vec3 p = c->transform().position(), q = car->transform().position();
        EXPECT_GT(glm::distance(glm::vec2(p.x, p.z), glm::vec2(q.x, q.z)), 14.f);   // not onto the player
    }
    // The player far away: every car goes, none is destroyed, none comes back.
    car->transform().SetPosition({5000, 0, 5000});
    km::Engine::Run(3, 0.02f);
    EXPECT_EQ(spawner->activeCars(), 0);
    EXPECT_EQ(spawner->cars().size(), 6u);
}

// A traffic car's solid body is in the physics world only near the player car (with a margin
// either way, so it does not flicker at the edge); its sign sensor always is.
TEST_F(TrafficTest, SolidBodyOnlyNearThePlayer) {
    const auto [lane, next] = Straight();
    ASSERT_GE(lane, 0);
    TrafficCar* c = CarAt(lane, 0.f);
    c->StopCar = true;   // it stays where it is
    auto* solid = c->transform().Find("Colliders/body")->gameObject()->GetComponent<km::BoxCollider>();
    auto* sensor = c->transform().Find("Sensors/Front/Sensor")->gameObject()->GetComponent<km::BoxCollider>();
    const glm::vec3 at = c->transform().position();
    for (const auto& [d, on] : {std::pair{20.f, true}, {50.f, true}, {60.f, false}, {50.f, false}, {40.f, true}}) {
        SCOPED_TRACE(d);
        car->transform().SetPosition(at + glm::vec3(d, 0, 0));
        km::Engine::Run(1, 0.02f);
        EXPECT_EQ(solid->enabled(), on);
        EXPECT_TRUE(sensor->enabled());
    }
}
