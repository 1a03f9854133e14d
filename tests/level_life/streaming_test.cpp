// The city in parts: the gates with their overlay, the tunnel triggers, the weather levels.
#include <gtest/gtest.h>

#include <cmath>

#include "level/life/life_common.hpp"
#include "level/life/streaming.hpp"
#include "life_fixture.hpp"
#include "state/vrel_game_constants.hpp"
#include "world/roads/road_graph.hpp"

using lifetest::LifeTest;

namespace {
// Registers a builder for each name without loading anything. The builder keeps the bare pointer,
// so the names must outlive it, as string literals do.
void Scenes(std::initializer_list<const char*> names) {
    for (const char* n : names) km::SceneManager::RegisterBuilder(n, [n](km::Scene&) { km::CreateObject(std::string("Root") + n); });
}
bool Loaded(const std::string& n) { return life::SceneLoaded(n); }
}  // namespace

TEST_F(LifeTest, GateSwapsScenesBehindTheOverlay) {
    Scenes({"GateBase", "GateA", "GateB"});
    km::SceneManager::LoadSceneNow("GateBase");   // the gate's own scene stays
    // Additive, so that GateBase stays loaded beside it; a plain load would replace the scene
    // already there.
    km::SceneManager::LoadSceneNow("GateA", km::LoadMode::Additive);
    MakeLevel("FreeDrive", 0);
    auto* gate = Zone<CityGate>();
    gate->levelToLoad = "GateB";
    gate->levelToUnload = "GateA";
    km::Engine::Run(1);

    // The clock for the checks below starts here. They bracket each step rather than pin its exact
    // moment: the overlay comes between 0.2 and 0.4 s, the swap between 0.4 and 1.1 s, and the
    // overlay goes between 1.1 and 1.9 s.
    gate->OnTriggerEnter(*carCollider);
    km::Engine::RunSeconds(0.2f, 0.02f);
    EXPECT_FALSE(Loaded("Loader"));
    km::Engine::RunSeconds(0.2f, 0.02f);   // 0.4 s
    EXPECT_TRUE(Loaded("Loader"));
    // The old scene has to stay until the overlay covers the view, or the player would see the
    // city vanish.
    EXPECT_TRUE(Loaded("GateA"));
    km::Engine::RunSeconds(0.7f, 0.02f);   // 1.1 s: swapped
    EXPECT_TRUE(Loaded("GateB"));
    EXPECT_FALSE(Loaded("GateA"));
    EXPECT_TRUE(Loaded("Loader"));
    km::Engine::RunSeconds(0.8f, 0.02f);   // 1.9 s: the overlay is gone
    EXPECT_FALSE(Loaded("Loader"));
}

// One gate set-up and its outcome. loadPresent puts the target scene in place before the gate is
// entered; overlay says whether the loader scene shows at any moment, and unloads whether GateA is
// gone by the end.
struct GateCase {
    const char* what;
    std::string load, unload;
    bool loadPresent;
    bool overlay;
    bool unloads;
};

TEST_F(LifeTest, GateEdgeCases) {
    // The overlay goes with real loading: a gate with an empty target or one already loaded still
    // unloads GateA, but without covering the view. With nothing to unload, the overlay shows and
    // GateA stays.
    for (const GateCase& c : {GateCase{"nothing to load", "", "GateA", false, false, true},
                             {"nothing to unload", "GateB", "", false, true, false},
                             {"already loaded", "GateB", "GateA", true, false, true}}) {
        SCOPED_TRACE(c.what);
        km::Engine::Reset();
        Scenes({"GateBase", "GateA", "GateB"});
        km::SceneManager::LoadSceneNow("GateBase");
        km::SceneManager::LoadSceneNow("GateA", km::LoadMode::Additive);
        if (c.loadPresent) km::SceneManager::LoadSceneNow("GateB", km::LoadMode::Additive);
        MakeLevel("FreeDrive", 0);
        auto* gate = Zone<CityGate>();
        gate->levelToLoad = c.load;
        gate->levelToUnload = c.unload;
        km::Engine::Run(1);
        bool overlaySeen = false;
        gate->OnTriggerEnter(*carCollider);
        // 100 ticks of 0.02 s make 2 s, enough for a full swap with its overlay. The overlay is
        // looked for after each tick because it has gone again by the end.
        for (int i = 0; i < 100; ++i) {
            km::Engine::Tick(0.02f);
            overlaySeen = overlaySeen || Loaded("Loader");
        }
        EXPECT_EQ(overlaySeen, c.overlay);
        EXPECT_EQ(Loaded("GateA"), !c.unloads);
        if (!c.load.empty()) { EXPECT_TRUE(Loaded("GateB")); }
    }
}

TEST_F(LifeTest, TriggersIgnoreAllButThePlayerCar) {
    Scenes({"GateA", "GateB"});
    MakeLevel("FreeDrive", 0);
    auto* gate = Zone<CityGate>();
    gate->levelToLoad = "GateB";
    auto* seam = Zone<SeamlessLevelManager>("Seam");
    seam->createRoadSigns = true;
    // Registered before the first frames, because the seam trigger asks for this scene as it
    // starts, not when somebody enters it.
    km::SceneManager::RegisterBuilder("VQ_TunnelPart", [](km::Scene&) { km::CreateObject("VQ_Tunnel_Part"); });
    km::SceneManager::RegisterBuilder("roadsigns", [](km::Scene&) { km::CreateObject("RoadSigns"); });
    km::Engine::Run(3);   // an asynchronous load takes two frames
    EXPECT_TRUE(Loaded("VQ_TunnelPart"));   // added when the trigger starts
    for (const char* tag : {"ai", "Pedestrian", "Untagged"}) {
        gate->OnTriggerEnter(*Stranger(tag));
        seam->OnTriggerEnter(*Stranger(tag));
    }
    // Two seconds is longer than a gate needs to swap, so a scene still missing now was never
    // asked for rather than merely late.
    km::Engine::RunSeconds(2.f, 0.02f);
    EXPECT_FALSE(Loaded("GateB"));
    EXPECT_FALSE(Loaded("roadsigns"));
    // The counterpart to the strangers: the same trigger does answer the player car, so the
    // silence before was not a dead trigger.
    seam->OnTriggerEnter(*carCollider);
    km::Engine::Run(3);
    EXPECT_TRUE(Loaded("roadsigns"));
}

TEST_F(LifeTest, SeamlessCityAddedOnceAndRemovedAfterTwoSeconds) {
    // Counts how often the city is built. The load below makes it 1, and it must still be 1 after
    // the create trigger has been entered.
    int builds = 0;
    km::SceneManager::RegisterBuilder("cityday", [&builds](km::Scene&) {
        ++builds;
        km::CreateObject("City");
    });
    km::SceneManager::RegisterBuilder("VQ_TunnelPart", [](km::Scene&) { km::CreateObject("VQ_Tunnel_Part"); });
    km::SceneManager::LoadSceneNow("cityday", km::LoadMode::Additive);
    MakeLevel("FreeDrive", 0);
    auto* create = Zone<SeamlessLevelManager>("Create");
    create->createCity = true;
    auto* destroy = Zone<SeamlessLevelManager>("Destroy");
    destroy->destroyCity = true;
    km::Engine::Run(2);
    create->OnTriggerEnter(*carCollider);   // "City" is there: nothing is added
    km::Engine::Run(3);
    EXPECT_EQ(builds, 1);

    // Removal is delayed by 2 s from this entry. The second entry comes at 1 s, and the check at 1
    // + 1.1 = 2.1 s falls after the first call is due but before a second one would be at 3 s.
    destroy->OnTriggerEnter(*carCollider);
    km::Engine::RunSeconds(1.f, 0.02f);
    destroy->OnTriggerEnter(*carCollider);  // a second entry within 2 s: the first call cancels it
    // A Ref turns false once its object is destroyed, where the plain pointer would dangle. The
    // last check therefore holds whether the trigger went with the city or is still there with no
    // call pending.
    const km::Ref<SeamlessLevelManager> zone(destroy);   // it stands in the city it unloads
    km::Engine::RunSeconds(1.1f, 0.02f);
    EXPECT_FALSE(Loaded("cityday"));
    EXPECT_FALSE(zone && zone->IsInvoking("DestroyCity"));
}

// The two weather switches and the scene name they must give for level 7.
struct NameCase {
    bool night, rain;
    const char* name;
};

TEST_F(LifeTest, WeatherSceneNames) {
    // Rain chooses between Rain and Fog, night between Night and Day, and the level follows the
    // underscore. Night without rain thus gives FogNight_7: fog is what a dry level gets.
    for (const NameCase c : {NameCase{true, true, "RainNight_7"}, {true, false, "FogNight_7"}, {false, true, "RainDay_7"}, {false, false, "FogDay_7"}})
        EXPECT_EQ(AlmightyController::WeatherSceneName("7", c.night, c.rain), c.name);
}

TEST_F(LifeTest, WeatherLevelLoadsCityAndWeatherScene) {
    km::SceneManager::RegisterBuilder("City1_Day", [](km::Scene&) { km::CreateObject("City"); });
    km::SceneManager::RegisterBuilder("Loading", [](km::Scene&) {});
    km::Object* o = km::CreateObject("Almighty");
    auto* first = o->AddComponent<AlmightyController>();
    // Night and rain are left as they are by default, which makes level 3 load FogDay_3 below.
    first->levelName = "3";
    km::Engine::Run(1);
    // A second scene's controller goes; the first stays the instance and still starts levels.
    auto* second = km::CreateObject("Almighty2")->AddComponent<AlmightyController>();
    (void)second;
    km::Engine::Run(1);
    EXPECT_EQ(AlmightyController::instance.get(), first);
    EXPECT_EQ(km::FindObject("Almighty2"), nullptr);

    first->StartLevelWithSelectedOptions();
    // The state changes within the call itself, before a frame has run, while the scenes need the
    // frames that follow.
    EXPECT_EQ(VrelGameConstants::gameState, VrelGameConstants::GameStates::GAME_PLAY);
    km::Engine::RunSeconds(0.3f, 0.02f);
    EXPECT_TRUE(Loaded("City1_Day"));
    EXPECT_TRUE(Loaded("FogDay_3"));
    EXPECT_TRUE(km::FindObject("Weather"));
    // The controller must outlive the scene changes it starts and remain the shared instance.
    EXPECT_EQ(AlmightyController::instance.get(), first);
}

TEST_F(LifeTest, WeatherLevelOutsideTheTableGoesHome) {
    km::SceneManager::RegisterBuilder("ChapterSelect", [](km::Scene&) { km::CreateObject("Home"); });
    // One controller serves all the rounds, so it has to survive the load of ChapterSelect that
    // each bad level causes.
    auto* c = km::CreateObject("Almighty")->AddComponent<AlmightyController>();
    // Each is refused for its own reason: empty, zero, too high, a digit followed by a letter, and
    // negative. The 7b case shows that a leading number is not enough.
    for (const char* level : {"", "0", "51", "7b", "-3"}) {
        SCOPED_TRACE(level);
        c->levelName = level;
        // A new capture for each round, so the count of 1 means one error for this level and not a
        // running total.
        km::LogCapture log;
        c->StartLevelWithSelectedOptions();
        km::Engine::Run(2);
        EXPECT_EQ(log.Count("is not in the weather table", km::LogLevel::Error), 1);
        EXPECT_TRUE(Loaded("ChapterSelect"));
        EXPECT_FALSE(Loaded("FogDay_" + std::string(level)));
    }
}

// Free drive's tunnel carries the two city gates, naming the cities of the time of day it is
// loaded with; the other spelling of the tunnel (a weather level's) swaps nothing.
TEST_F(LifeTest, FreeDriveTunnelHoldsTheCityGatesOfItsTimeOfDay) {
    for (const char* t : {"Day", "Night"}) {
        SCOPED_TRACE(t);
        km::Engine::Reset();
        km::SceneManager::CreateScene(std::string("City1_") + t);   // the city comes first in the set
        // Loaded after the city, because the tunnel's gates take Day or Night from what is already
        // loaded when they are built.
        km::SceneManager::LoadSceneNow("Tunnel", km::LoadMode::Additive);
        const world::RoadGraph* tunnel = world::RoadGraphFor("Tunnel");
        ASSERT_TRUE(tunnel);
        const glm::vec4 ground = life::GroundOf(*tunnel);
        const std::string one = std::string("City1_") + t, two = std::string("City2_") + t;
        struct Want {
            const char* path;
            std::string load, unload;
        };
        float west = 0, east = 0;
        // The west gate brings in the first city and drops the second; the east gate does the
        // reverse.
        for (const Want& w : {Want{"Tunnel/CityGates/GateWest", one, two}, Want{"Tunnel/CityGates/GateEast", two, one}}) {
            km::Object* o = km::FindObject(w.path);
            ASSERT_TRUE(o) << w.path;
            auto* gate = o->GetComponent<CityGate>();
            ASSERT_TRUE(gate);
            EXPECT_EQ(gate->levelToLoad, w.load);
            EXPECT_EQ(gate->levelToUnload, w.unload);
            auto* box = o->GetComponent<km::BoxCollider>();
            ASSERT_TRUE(box && box->isTrigger());
            const glm::vec3 p = o->transform().position();
            EXPECT_TRUE(life::OnGround(ground, p)) << "inside the tunnel";
            // Across both lanes: the car cannot pass it.
            for (const world::Lane& l : tunnel->lanes) EXPECT_LT(std::abs(l.points.front().z - p.z), box->size().z * 0.5f);
            (w.load == one ? west : east) = p.x;
        }
        // The gate loading the first city must be the one at the lower x, at that city's end. The
        // other way round, a driver would unload the city they are about to enter.
        EXPECT_LT(west, east);
    }
    // Clears the gates left by the last round, so that a gate found now could only come from the
    // lower-case scene.
    km::Engine::Reset();
    km::SceneManager::LoadSceneNow("tunnel");
    EXPECT_FALSE(km::FindObjectOfType<CityGate>());
}
