#pragma once
// A fresh store, engine and physics world per test, a flat street to drive on, and a running
// level that a test can stop or end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/prefs/prefs.hpp"
#include "state/game_session.hpp"
#include "state/vrel_game_constants.hpp"
#include "support/scratch_dir.hpp"
#include "support/vehicle_fakes.hpp"
#include "vehicle/car_rig.hpp"
#include "vehicle/vehicle_control.hpp"
#include "vehicle/vehicle_links.hpp"
#include "support/scene_stand_ins.hpp"

namespace vtest {

struct VehicleTest : ::testing::Test {
    FreshSession session;   // this test's own hand-over state
    km::test::KeepSceneBuilders standIns;   // scenes this test stands in end with it
    std::filesystem::path dir;
    FakeLevel running;
    bool& over = running.over;     // the level is over
    LevelFacts& facts = running.facts;

    // A level controller runs, or none does.
    void RunLevel(bool on) {
        if (on) VehicleLinks::level.Bind(running);
        else VehicleLinks::level.Unbind(running);
    }

    void SetUp() override {
        km::Log::quietStderr = true;
        dir = km::test::ScratchDir("vehicle");
        ASSERT_TRUE(km::Prefs::Open(dir / "prefs.db"));
        km::Engine::Reset();
        km::PhysicsSystem::Get().ResetWorld();
        km::Input::Reset();
        VehicleLinks::Reset();
        RunLevel(true);
        km::SceneManager::RegisterBuilder("VehicleTestStreet", [](km::Scene&) {
            km::Object* street = km::CreateObject("Street");
            street->tag = "street";
            street->transform().SetPosition({0, -0.5f, 0});
            street->AddComponent<km::BoxCollider>()->SetSize({4000, 1, 4000});
        });
        ASSERT_TRUE(km::SceneManager::LoadSceneNow("VehicleTestStreet"));
    }
    void TearDown() override {
        VehicleLinks::Reset();
        km::Engine::Reset();
        km::Input::Reset();
        km::Prefs::Close();
        std::filesystem::remove_all(dir);
        km::Log::quietStderr = false;
    }

    static MyCarControl* Spawn(const glm::vec3& at = {0, 0.2f, 0}, std::string_view name = "Mini_Cooper") {
        km::Object* o = vehicle::SpawnCar(name, at, glm::quat(1, 0, 0, 0));
        return o ? o->GetComponent<MyCarControl>() : nullptr;
    }
    // Frames of one physics step each (50 Hz).
    static void Steps(int n) {
        for (int i = 0; i < n; ++i) km::Engine::Tick(0.02);
    }
    static void Seconds(float s) { Steps(static_cast<int>(s * 50.f + 0.5f)); }
};

}  // namespace vtest
