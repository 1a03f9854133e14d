// The lookups a level makes every frame keep their answers between frames without changing what
// they find: the car's search for the on-screen wheel remembers a miss only until something new
// becomes active, and the pause keys still do nothing while the settings screen is open.
#include "support/hud_fixture.hpp"

#include <cmath>
#include <functional>

#include "engine/core/activations.hpp"
#include "engine/input/input.hpp"
#include "engine/input/input_actions.hpp"
#include "vehicle/cars.hpp"
#include "vehicle/driving_controls.hpp"
#include "vehicle/vehicle_links.hpp"

using namespace hudtest;

namespace {

struct FrameLookups : HudTest {
    DrivenLevel running;
    void TearDown() override {
        VehicleLinks::level.Unbind(running);
        HudTest::TearDown();
    }
    // A car with a steering-wheel model, in a running level driven by the on-screen wheel.
    Cars* MakeCar() {
        km::Object* o = km::CreateObject("Car");
        auto* cars = o->AddComponent<Cars>();
        cars->steeringWheel = km::CreateObject("SteeringWheel", o);
        km::Engine::Tick(1.0 / 60);   // started outside a level: no camera rig of its own
        VehicleLinks::level.Bind(running);
        return cars;
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) km::Engine::Tick(1.0 / 60);
    }
    // A key down for one frame, as the window reports it, and a few frames after.
    static void Press(km::KeyCode key) {
        km::Input::InjectKey(key, true);
        km::Engine::Tick(1.0 / 60);
        km::Input::BeginFrame(1.f / 60);
        km::Input::InjectKey(key, false);
        for (int i = 0; i < 3; ++i) {
            km::Engine::Tick(1.0 / 60);
            km::Input::BeginFrame(1.f / 60);
        }
    }
};

}  // namespace

TEST_F(FrameLookups, TheCarFindsAWheelThatArrivesAfterAMissAndForgetsOneThatGoes) {
    km::SceneManager::RegisterBuilder("WheelScene", [](km::Scene&) { km::CreateObject("Wheel")->AddComponent<Steering>(); });
    struct Case {
        const char* how;
        std::function<Steering*()> arrive;
    };
    const Case cases[] = {
        {"added to an active object", [] { return km::CreateObject("Wheel")->AddComponent<Steering>(); }},
        {"its object activated",
         [] {
             km::Object* o = km::CreateObject("Wheel");
             o->SetActive(false);
             auto* s = o->AddComponent<Steering>();
             Frames(3);   // still inactive: not found
             o->SetActive(true);
             return s;
         }},
        {"its scene loaded",
         [] {
             km::SceneManager::LoadSceneNow("WheelScene", km::LoadMode::Additive);
             km::Object* o = km::FindObject("Wheel");
             return o ? o->GetComponent<Steering>() : nullptr;
         }},
    };
    for (const auto& c : cases) {
        km::Engine::Reset();
        Cars* cars = MakeCar();
        Frames(3);
        ASSERT_FALSE(cars->tempSteering) << c.how;
        const uint64_t missed = cars->steeringMissedAt;
        Frames(3);
        EXPECT_EQ(cars->steeringMissedAt, missed) << c.how << ": nothing new, no new search";
        Steering* wheel = c.arrive();
        ASSERT_NE(wheel, nullptr) << c.how;
        Frames(1);
        EXPECT_EQ(cars->tempSteering.get(), wheel) << c.how;

        wheel->wheelAngle = 50.f;
        wheel->wheelBeingHeld = true;   // held: it does not spring back to the centre
        Frames(1);
        EXPECT_NEAR(std::remainder(cars->steeringWheel->transform().localEulerAngles().z + 50.f, 360.f), 0.f, 0.01f) << c.how;

        km::Destroy(wheel->gameObject());
        Frames(2);
        EXPECT_FALSE(cars->tempSteering) << c.how << ": a wheel that is gone is forgotten";
        Steering* next = km::CreateObject("Wheel2")->AddComponent<Steering>();
        Frames(1);
        EXPECT_EQ(cars->tempSteering.get(), next) << c.how << ": and the next one is found";
    }
}

TEST_F(FrameLookups, ThePauseKeysWaitWhileTheSettingsScreenIsOpen) {
    struct Case {
        const char* key;
        km::KeyCode code;
    };
    ASSERT_TRUE(km::InputActions::Load());
    for (const Case& c : {Case{"Escape", km::KeyCode::Escape}, Case{"P", km::KeyCode::P}}) {
        km::Engine::Reset();
        LoadHud();
        km::Object* settings = km::CreateObject("Settings Screen");
        settings->AddComponent("Settings");
        Run(0.05);
        Press(c.code);
        EXPECT_FALSE(SceneLoaded("Pause")) << c.key << " with the settings screen open";
        EXPECT_FLOAT_EQ(km::Time::timeScale, 1) << c.key;

        settings->SetActive(false);   // a closed settings screen no longer holds the keys
        Run(0.05);
        Press(c.code);
        EXPECT_TRUE(SceneLoaded("Pause")) << c.key << " once the settings screen is closed";
    }
}
