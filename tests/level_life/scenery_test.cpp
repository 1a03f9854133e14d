// Scenery components: the particle pull, facing the camera, chapter-dependent objects, the
// render option and the developer-only range keys.
#include <gtest/gtest.h>

#include "level/life/scenery.hpp"
#include "level/life/traffic.hpp"
#include "life_fixture.hpp"
#include "engine/input/input.hpp"
#include "engine/render/particle_system.hpp"
#include "engine/render/render_components.hpp"

using lifetest::LifeTest;

TEST_F(LifeTest, AttractorPullsAndSwallowsParticles) {
    auto* attractor = Zone<ParticleAttractor>("Attractor");
    attractor->radius = 40.f;
    auto* system = km::CreateObject("Sparks")->AddComponent<km::ParticleSystem>();
    // The particles move along x alone, so a velocity along z after the pull can come from the
    // attractor and nothing else.
    auto add = [&](glm::vec3 at) {
        km::Particle p;
        p.position = at;
        p.velocity = {1, 0, 0};
        p.remainingLifetime = 5.f;
        system->particles().push_back(p);
    };
    add({0, 0, 10});    // inside 20: dies at once
    add({0, 0, 30});    // pulled towards the attractor
    add({0, 0, 45});    // beyond the radius: untouched
    // Attract is called by hand and no frame runs, so the particle system's own ageing and
    // movement cannot blur the result. That is why the third velocity can be compared exactly.
    attractor->Attract(*system, 0.1f);
    // A reference to the system's own list. The swallowed particle stays in it with no lifetime
    // left, so the indexes still follow the order of the add calls.
    auto& ps = system->particles();
    EXPECT_FLOAT_EQ(ps[0].remainingLifetime, 0.f);
    EXPECT_GT(ps[1].remainingLifetime, 0.f);
    EXPECT_LT(ps[1].velocity.z, 0.f);
    EXPECT_EQ(ps[2].velocity, glm::vec3(1, 0, 0));
    EXPECT_GT(ps[2].remainingLifetime, 0.f);
}

TEST_F(LifeTest, TowardsCamKeepsNoPitch) {
    km::Object* cam = km::CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<km::Camera>();
    // Ten along x and ten along z give a yaw of 45 degrees. The height of 25 would tilt the board
    // steeply if pitch were kept, so a flat x angle shows that it is dropped.
    cam->transform().SetPosition({10, 25, 10});
    auto* board = Zone<TowardsCam>("Board");
    // The child starts switched off, so finding it active at the end shows that the car's leaving
    // the trigger turned it on.
    km::CreateObject("Child", board->gameObject())->SetActive(false);
    km::Engine::Run(5, 0.02f);
    EXPECT_NEAR(board->transform().localEulerAngles().x, 0.f, 1e-3f);
    EXPECT_NEAR(board->transform().localEulerAngles().y, 45.f, 1.f);
    MakeLevel("RoadSigns", 5);
    board->OnTriggerExit(*carCollider);
    EXPECT_TRUE(km::FindObject("Board/Child")->activeSelf());
}

TEST_F(LifeTest, PlayerSystemByChapter) {
    struct Case {
        const char* mode;
        int level;
        bool camera, system;   // after start; both start inactive
    };
    // Neither mode nor level decides alone: Weather 3 gets the camera but Weather 50 does not,
    // while License 50 gets both objects.
    for (const Case c : {Case{"FreeDrive", 0, false, false}, {"Weather", 50, false, false}, {"Weather", 3, true, false}, {"License", 50, true, true}}) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.level));
        km::Engine::Reset();
        MakeLevel(c.mode, c.level);
        km::Object* camera = km::CreateObject("Cam");
        km::Object* system = km::CreateObject("System");
        // Both go off before the component first runs, so an active flag afterwards is its doing.
        camera->SetActive(false);
        system->SetActive(false);
        auto* s = Zone<SelectiveEnablePlayerSystem>();
        s->mainCamera = camera;
        s->playerSystem = system;
        km::Engine::Run(1);
        EXPECT_EQ(camera->activeSelf(), c.camera);
        EXPECT_EQ(system->activeSelf(), c.system);
    }
}

TEST_F(LifeTest, ChapterHiddenObjects) {
    for (const char* mode : {"FreeDrive", "License"}) {
        SCOPED_TRACE(mode);
        km::Engine::Reset();
        MakeLevel(mode, 3);
        // The flag is set by hand to match the mode, before the frame in which the components
        // start.
        gm->isFreeMode = std::string(mode) == "FreeDrive";
        auto* cones = Zone<FreedriveCones>("Cones");
        auto* signs = Zone<freeDriveRoadsignsDisable>("Signs");
        auto* lod = Zone<ShaderLodLevel>("Lod");
        auto* skid = Zone<SkidSign>("Skid");
        // A known limit to come back to: the component lowers it to 249 while it lives, and its
        // destruction must restore 300.
        km::RenderSettings::globalMaximumLOD = 300;
        km::Engine::Run(1);
        const bool free = std::string(mode) == "FreeDrive";
        EXPECT_EQ(cones->gameObject()->activeSelf(), !free);
        EXPECT_EQ(signs->gameObject()->activeSelf(), !free);
        EXPECT_EQ(km::RenderSettings::globalMaximumLOD, 249);
        EXPECT_EQ(skid->gameObject()->tag, "skid");
        // The simpler shaders last only as long as the scene that asked for them.
        km::DestroyImmediate(lod->gameObject());
        EXPECT_EQ(km::RenderSettings::globalMaximumLOD, 300);
    }
}

TEST_F(LifeTest, CaliperShownOnlyInTheGarage) {
    for (const bool garage : {false, true}) {
        km::Engine::Reset();
        if (garage) {
            // An empty builder is enough, since what matters here is that the garage scene is
            // loaded, not what stands in it.
            km::SceneManager::RegisterBuilder("Garage", [](km::Scene&) {});
            km::SceneManager::LoadSceneNow("Garage");
        }
        km::Object* caliper = km::CreateObject("Caliper");
        km::Object* car = km::CreateObject("ShownCar");
        // The car is off while the component is added, so CaliberObject is already set when the
        // component wakes. No frame runs before the check: the caliper has to be right as soon as
        // SetActive(true) returns.
        car->SetActive(false);
        car->AddComponent<DisableCaliberInGame>()->CaliberObject = caliper;
        car->SetActive(true);
        EXPECT_EQ(caliper->activeSelf(), garage);
    }
}

TEST_F(LifeTest, RangeKeysOnlyForDevelopers) {
    for (const int developer : {0, 1}) {
        SCOPED_TRACE(developer);
        km::Engine::Reset();
        km::Input::Reset();
        GameManager::developerOverride = developer;
        km::Object* o = km::CreateObject("TrafficSystem");
        auto* spawner = o->AddComponent<TrafficSpawner>();
        auto* range = o->AddComponent<DynamicRange>();
        km::Engine::Run(1);
        // Nothing assigns the spawner here; the component has found the one on its own object by
        // the end of the first frame.
        EXPECT_EQ(range->tst.get(), spawner);
        // Each key is down for one frame and up for the next, so the W press is over before S is
        // tried.
        km::Input::InjectKey(km::KeyCode::W, true);
        km::Engine::Run(1);
        km::Input::InjectKey(km::KeyCode::W, false);
        km::Engine::Run(1);
        EXPECT_FLOAT_EQ(spawner->maxSpawnDistance, 180.f);   // the default, or the key's value
        km::Input::InjectKey(km::KeyCode::S, true);
        km::Engine::Run(1);
        km::Input::InjectKey(km::KeyCode::S, false);
        km::Engine::Run(1);
        // S is the press that tells the two cases apart: a developer's range drops from 180 to 80,
        // and anyone else's stays as it was.
        EXPECT_FLOAT_EQ(spawner->maxSpawnDistance, developer ? 80.f : 180.f);
    }
    // The override is static and would outlive this test, so it is put back for the tests that
    // follow.
    GameManager::developerOverride = -1;
}
