// Traffic and people keep to the towns that are loaded: the free-drive graph joins both cities
// and the tunnel, and a city streamed out takes its cars and people with it.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "level/life/pedestrians.hpp"
#include "level/life/traffic.hpp"
#include "life_fixture.hpp"
#include "world/roads/road_graph.hpp"

using lifetest::LifeTest;

namespace {
// The free-drive graph's cities stand for themselves here: only the loaded names count.
void Present(std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (!km::SceneManager::GetSceneByName(n)) km::SceneManager::CreateScene(n);
}

// A lane of open road on that town's ground that a car can go on from.
int LaneOn(const world::RoadGraph& g, const char* town, float minLength = 12.f) {
    const glm::vec4 ground = life::GroundOf(*world::RoadGraphFor(town));
    for (const world::Lane& l : g.lanes)
        if (l.junction < 0 && l.Length() > minLength && !g.Next(l.id).empty() && life::OnGround(ground, l.points.front()) &&
            life::OnGround(ground, l.points.back()))
            return l.id;
    return -1;
}
}  // namespace

// Which ground counts, by the road scenes loaded: a scene of several towns counts only where
// none of its towns is loaded.
TEST_F(LifeTest, LoadedGroundByTheScenesLoaded) {
    const glm::vec3 tunnel{200, 0, 10}, city2{380, 0, 0};
    struct Case {
        std::vector<const char*> scenes;
        const char* first;   // the town of the first point
        bool one, through, two;
    };
    for (const Case& c : {Case{{}, "City1_Day", true, true, true},
                          {{"ITS_FreeDrive"}, "City1_Day", true, true, true},
                          {{"City1_Day", "ITS_FreeDrive"}, "City1_Day", true, false, false},
                          {{"City1_Day", "Tunnel", "ITS_FreeDrive", "StarSpawn"}, "City1_Day", true, true, false},
                          {{"City2_Day", "Tunnel", "ITS_FreeDrive"}, "City1_Day", false, true, true},
                          {{"City1_Day", "City2_Day", "Tunnel", "ITS_FreeDrive"}, "City1_Day", true, true, true},
                          {{"License1", "Tunnel"}, "License1", true, true, false}}) {
        std::string what;
        for (const char* n : c.scenes) what += std::string(n) + " ";
        SCOPED_TRACE(what);
        km::Engine::Reset();
        for (const char* n : c.scenes) km::SceneManager::CreateScene(n);
        km::Engine::Run(1);
        life::LoadedGround ground;
        EXPECT_EQ(ground.Contains(world::RoadGraphFor(c.first)->nodes[0].position), c.one);
        EXPECT_EQ(ground.Contains(tunnel), c.through);
        EXPECT_EQ(ground.Contains(city2), c.two);
    }
}

struct LoadedGroundTest : LifeTest {
    TrafficSpawner* spawner = nullptr;
    const world::RoadGraph* g = nullptr;
    void SetUp() override {
        LifeTest::SetUp();
        Present({"City1_Day", "City2_Day", "Tunnel"});
        MakeLevel("FreeDrive", 0);
        car->transform().SetPosition({200, 0, 10});   // in the tunnel
        spawner = km::CreateObject("TrafficSystem")->AddComponent<TrafficSpawner>();
        spawner->roads = "ITS_FreeDrive";
        spawner->maxCars = 0;
        km::Engine::Run(1);
        spawner->maxCars = 6;
        spawner->despawnDistance = 1e6f;
        g = spawner->graph();
        ASSERT_TRUE(g);
    }
};

TEST_F(LoadedGroundTest, CarsOfAnUnloadedCityAreTakenOffAndNoneComeThere) {
    const int one = LaneOn(*g, "City1_Day"), two = LaneOn(*g, "City2_Day");
    ASSERT_GE(one, 0);
    ASSERT_GE(two, 0);
    TrafficCar* a = spawner->PlaceCar(one, 1.f);
    TrafficCar* b = spawner->PlaceCar(two, 1.f);
    ASSERT_TRUE(a && b);
    spawner->maxCars = 2;   // no others
    km::Engine::Run(2, 0.02f);
    EXPECT_EQ(b->lane, two);
    EXPECT_TRUE(a->gameObject()->activeSelf());
    EXPECT_TRUE(b->gameObject()->activeSelf());

    km::SceneManager::UnloadSceneAsync("City2_Day");
    km::Engine::Run(3, 0.02f);
    EXPECT_FALSE(life::SceneLoaded("City2_Day"));
    EXPECT_TRUE(a->gameObject()->activeSelf());
    // The second city's car is gone (its pooled object may be back on the first city's roads).
    EXPECT_FALSE(b->gameObject()->activeSelf() && b->lane == two);
    EXPECT_FALSE(spawner->LaneLive(two));
    // Filling around the second city places nobody there.
    spawner->maxCars = 6;
    spawner->SpawnAround(g->lanes[two].points.front(), 6);
    const glm::vec4 city2 = life::GroundOf(*world::RoadGraphFor("City2_Day"));
    for (const TrafficCar* c : spawner->cars())
        if (c->gameObject()->activeSelf()) {
            EXPECT_FALSE(life::OnGround(city2, c->transform().position()));
        }
}

// Its way on leads only into the city that is not loaded: it leaves the road at the tunnel's
// end (a queue waiting there would keep the player from the far gate).
TEST_F(LoadedGroundTest, CarHeadingIntoAnUnloadedCityLeavesAtTheTunnelEnd) {
    km::SceneManager::UnloadSceneAsync("City2_Day");
    km::Engine::Run(1, 0.02f);
    // The tunnel's eastbound lane: it runs on into the second city.
    const world::RoadGraph* tunnel = world::RoadGraphFor("Tunnel");
    int east = -1;
    for (const world::Lane& l : g->lanes)
        if (glm::distance(l.points.front(), tunnel->lanes[0].points.front()) < 0.1f && glm::distance(l.points.back(), tunnel->lanes[0].points.back()) < 0.1f)
            east = l.id;
    ASSERT_GE(east, 0);
    ASSERT_FALSE(g->Next(east).empty());
    TrafficCar* c = spawner->PlaceCar(east, g->lanes[east].Length() - 40.f);
    ASSERT_TRUE(c);
    spawner->maxCars = 1;
    car->transform().SetPosition({140, 0, 11.75f});   // behind it, in the other lane
    for (int i = 0; i < 400 && c->gameObject()->activeSelf(); ++i) {
        km::Engine::Tick(0.02f);
        EXPECT_FALSE(c->gameObject()->activeSelf() && c->lane != east) << "into the unloaded city";
    }
    EXPECT_FALSE(c->gameObject()->activeSelf());

    // With the city back, the way on is open again.
    Present({"City2_Day"});
    km::Engine::Run(1, 0.02f);
    c = spawner->PlaceCar(east, g->lanes[east].Length() - 20.f);
    ASSERT_TRUE(c);
    km::Engine::RunSeconds(8.f, 0.02f);
    EXPECT_TRUE(c->gameObject()->activeSelf());
    EXPECT_NE(c->lane, east);
}

TEST_F(LoadedGroundTest, PeopleKeepToTheLoadedCity) {
    auto* crowd = km::CreateObject("People")->AddComponent<PedestrianCrowd>();
    crowd->roads = "ITS_FreeDrive";
    crowd->count = 0;
    km::Engine::Run(1, 0.02f);
    ASSERT_TRUE(crowd->mesh());
    crowd->count = 12;
    crowd->radius = 400.f;
    crowd->despawnDistance = 1e6f;
    const glm::vec4 city1 = life::GroundOf(*world::RoadGraphFor("City1_Day")), city2 = life::GroundOf(*world::RoadGraphFor("City2_Day"));
    // Both cities loaded: people on each; the second unloaded: none left there, none placed there.
    crowd->SpawnAround({0, 0, 0}, 6);
    crowd->SpawnAround({380, 0, 0}, 6);
    int inTwo = 0;
    for (const Walker* w : crowd->walkers()) inTwo += life::OnGround(city2, w->transform().position());
    EXPECT_GT(inTwo, 0);
    km::SceneManager::UnloadSceneAsync("City2_Day");
    km::Engine::Run(2, 0.02f);
    EXPECT_EQ(crowd->SpawnAround({380, 0, 0}, 6), 0);
    km::Engine::RunSeconds(3.f, 0.02f);
    int inOne = 0;
    for (const Walker* w : crowd->walkers()) {
        if (!w->gameObject()->activeSelf()) continue;
        EXPECT_FALSE(life::OnGround(city2, w->transform().position()));
        inOne += life::OnGround(city1, w->transform().position());
    }
    EXPECT_GT(inOne, 0);
}
