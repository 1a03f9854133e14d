// Light, fog, weather emitters and the wet windscreen.
#include <gtest/gtest.h>

#include "level/life/weather.hpp"
#include "life_fixture.hpp"
#include "engine/anim/animator.hpp"
#include "engine/render/material.hpp"
#include "engine/render/particle_system.hpp"

using lifetest::LifeTest;

namespace {
// Both ends of the tunnel fades. The tests compare with them exactly, so a fade has to land on its
// end colour and not merely come near it.
const km::Color kLight{0.8f, 0.8f, 0.8f, 1.f}, kDark{0.1f, 0.1f, 0.1f, 1.f};
}

struct LightCase {
    const char* mode;
    int level;
    // Used for red, green and blue alike; the expected alpha is then 0.6.
    float grey;   // < 0: the scene's own ambient stays
};

TEST_F(LifeTest, NightAmbientByLevel) {
    // The rows sit on both sides of the step: Night 13 is darker than Night 14, and Weather 14
    // shows that the level number alone does not choose the colour.
    for (const LightCase c : {LightCase{"Night", 14, 0.573f}, {"Night", 30, 0.573f}, {"Night", 13, 0.161f}, {"Weather", 14, -1.f}}) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.level));
        km::Engine::Reset();
        MakeLevel(c.mode, c.level);
        // Three different channels, so an ambient left alone cannot be mistaken for one of the
        // greys. It is set before the first frame, in which the zone makes its choice.
        km::RenderSettings::ambientLight = {0.3f, 0.4f, 0.5f, 1.f};
        Zone<AmbientLightControl>();
        km::Engine::Run(1);
        // For example 0.573 expects {0.573, 0.573, 0.573, 0.6}, while -1 expects the colour set
        // above, alpha 1 included.
        const km::Color want = c.grey < 0 ? km::Color{0.3f, 0.4f, 0.5f, 1.f} : km::Color{c.grey, c.grey, c.grey, 0.6f};
        EXPECT_EQ(km::RenderSettings::ambientLight, want);
    }
}

struct FogCase {
    const char* mode;
    int level;
    bool dense;
};

TEST_F(LifeTest, FogByWeatherLevel) {
    // Weather 9 is a weather level without dense fog, and License 8 shares its number with a dense
    // one: chapter and level must both match.
    for (const FogCase c : {FogCase{"Weather", 8, true}, {"Weather", 46, true}, {"Weather", 9, false}, {"License", 8, false}}) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.level));
        km::Engine::Reset();
        MakeLevel(c.mode, c.level);
        Zone<FogSettingsManager>();
        km::Engine::Run(1);
        EXPECT_EQ(km::RenderSettings::fogMode, c.dense ? km::FogMode::ExponentialSquared : km::FogMode::Exponential);
        EXPECT_FLOAT_EQ(km::RenderSettings::fogDensity, c.dense ? 0.005f : 0.003f);
        // Channels are bytes over 255: 0x94 is 148, so the grey is about 0.58.
        const km::Color grey{0x94 / 255.f, 0x94 / 255.f, 0x94 / 255.f, 1.f}, blue{0x73 / 255.f, 0xAE / 255.f, 0xF4 / 255.f, 1.f};
        EXPECT_EQ(km::RenderSettings::fogColor, c.dense ? grey : blue);
    }
}

TEST_F(LifeTest, TunnelLightDarkensInsideAndBrightensOutside) {
    MakeLevel("License", 5);
    auto* entry = Zone<AmbientLightControl>("Entry");
    auto* exit = Zone<AmbientLightControl>("Exit");
    for (auto* z : {entry, exit}) {
        z->lightColor = kLight;
        z->darkColor = kDark;
    }
    // Only the entry zone is marked; the exit keeps the default.
    entry->isEnter = true;
    km::RenderSettings::ambientLight = kLight;
    km::Engine::Run(1);

    // Into the entry trigger and straight back out: darkening, then brightening.
    entry->OnTriggerEnter(*carCollider);
    // 60 frames of 0.02 s, longer than the change takes: the paused test below finds it unfinished
    // at 0.5 s and complete by 1.1 s.
    km::Engine::RunSeconds(1.2f, 0.02f);
    EXPECT_EQ(km::RenderSettings::ambientLight, kDark);
    entry->OnTriggerExit(*carCollider);
    km::Engine::RunSeconds(1.2f, 0.02f);
    EXPECT_EQ(km::RenderSettings::ambientLight, kLight);

    // Inside both triggers at once the second entry changes nothing.
    entry->OnTriggerEnter(*carCollider);
    km::Engine::RunSeconds(1.2f, 0.02f);
    // The car has not left the entry trigger, so this entry overlaps the first one.
    exit->OnTriggerEnter(*carCollider);
    km::Engine::RunSeconds(1.2f, 0.02f);
    EXPECT_EQ(km::RenderSettings::ambientLight, kDark);

    // Other colliders are ignored.
    entry->OnTriggerExit(*Stranger());
    km::Engine::RunSeconds(1.2f, 0.02f);
    EXPECT_EQ(km::RenderSettings::ambientLight, kDark);
}

TEST_F(LifeTest, TunnelLightChangeRunsOnRealTimeWhilePaused) {
    MakeLevel("License", 5);
    auto* entry = Zone<AmbientLightControl>("Entry");
    entry->isEnter = true;
    entry->lightColor = kLight;
    entry->darkColor = kDark;
    km::RenderSettings::ambientLight = kLight;
    km::Engine::Run(1);
    // Stopped only after the first frame. From here game time stands still, so a change driven by
    // it would never leave the light colour.
    km::Time::timeScale = 0.f;
    entry->OnTriggerEnter(*carCollider);
    km::Engine::RunSeconds(0.5f, 0.02f);
    EXPECT_NE(km::RenderSettings::ambientLight, kDark);   // about half way
    // 1.1 s of real time in all since the trigger.
    km::Engine::RunSeconds(0.6f, 0.02f);
    EXPECT_EQ(km::RenderSettings::ambientLight, kDark);
}

TEST_F(LifeTest, TransitionStopsOnceItsEndColourHolds) {
    MakeLevel("License", 5);
    auto* t = Zone<AmbientLightTransition>();
    t->startColor = kLight;
    t->endColor = kDark;
    km::RenderSettings::ambientLight = kLight;
    km::Engine::Run(1);
    t->OnTriggerEnter(*carCollider);
    // The change is still under way at 2.5 s and must be complete by 5.5 s, so it is much slower
    // than the tunnel's.
    km::Engine::RunSeconds(2.5f, 0.02f);
    EXPECT_NE(km::RenderSettings::ambientLight, kDark);
    km::Engine::RunSeconds(3.f, 0.02f);
    EXPECT_EQ(km::RenderSettings::ambientLight, kDark);
    t->OnTriggerEnter(*carCollider);   // the end colour holds: nothing changes
    // A restart from the start colour would show as a brighter ambient within these frames.
    km::Engine::Run(3, 0.02f);
    EXPECT_EQ(km::RenderSettings::ambientLight, kDark);
}

TEST_F(LifeTest, WeatherEmitterFollowsTheCar) {
    MakeLevel("Weather", 3);
    car->transform().SetPosition({12, 1, -7});
    auto* snow = Zone<WeatherParticles>("Snow");
    snow->myParticleType = particlesTypes::snow;
    snow->target = car;
    auto* rain = Zone<WeatherParticles>("RainEmitter");
    rain->target = car;
    km::Engine::Run(1);
    // The car's x and z, with the height raised by 5: 1 + 5 = 6.
    EXPECT_EQ(snow->transform().position(), glm::vec3(12, 6, -7));
    // The rain emitter keeps its default particle type and sits 0.4 below the car's height: 1 -
    // 0.4 = 0.6.
    EXPECT_NEAR(rain->transform().position().y, 0.6f, 1e-5f);
    EXPECT_EQ(rain->transform().position().x, 12.f);
}

// ---- the windscreen ----------------------------------------------------------------------------

namespace {
struct Windscreen {
    CleanUpController* c;
    km::Object* hard;
    km::Object* med;
};
// Builds the glass while its object is inactive and switches it on last, so the controller first
// runs with its material, both rain objects and three wipers in place. The rain objects are not
// children of the glass, so each windscreen's pair can be checked by its own active flag.
Windscreen MakeWindscreen(const char* name = "Glass") {
    km::Object* o = km::CreateObject(name);
    o->SetActive(false);
    auto* c = o->AddComponent<CleanUpController>();
    c->WetMeterial = km::Material::Create("WetGlass");
    km::Object* hard = km::CreateObject(std::string(name) + "Hard");
    km::Object* med = km::CreateObject(std::string(name) + "Med");
    c->HardRainGo = hard;
    c->MedRainGo = med;
    for (int i = 0; i < 3; ++i) {
        km::Object* a = km::CreateObject("Wiper" + std::to_string(i), o);
        c->Animators.push_back(a->AddComponent<km::Animator>());
    }
    o->SetActive(true);
    return {c, hard, med};
}
}  // namespace

TEST_F(LifeTest, WiperCycleAndPresets) {
    Windscreen w = MakeWindscreen();
    km::Engine::Run(1);
    // The event is static, shared by all windscreens, and is looked for only after a frame has
    // run.
    ASSERT_TRUE(CleanUpController::toggleWiperEvent);

    // First press: wipers on with the heavy preset, cleaning at once and every 0.2 s.
    CleanUpController::toggleWiperEvent->Raise();
    EXPECT_TRUE(w.c->wiperOn);
    EXPECT_EQ(w.c->CurrentRainType, RainTypes::Hard);
    EXPECT_FLOAT_EQ(w.c->WetMeterial->GetFloat("_RefractionStrength"), 0.6f);
    EXPECT_EQ(w.c->WetMeterial->GetTextureScale("_RefractionNormal"), glm::vec2(3, 3));
    EXPECT_TRUE(w.hard->activeSelf());
    EXPECT_FALSE(w.med->activeSelf());
    km::Engine::Run(1, 0.01f);
    const int first = w.c->cleanings;
    EXPECT_EQ(first, 1);
    km::Engine::RunSeconds(1.f, 0.01f);
    // One second at 0.2 s gives 5 cleanings; the margin of 1 allows for where the frames fall.
    EXPECT_NEAR(w.c->cleanings - first, 5, 1);

    // Second press: wipers off, but the heavy rain stays and the cleaning goes on.
    CleanUpController::toggleWiperEvent->Raise();
    EXPECT_FALSE(w.c->wiperOn);
    EXPECT_FALSE(w.c->Animators[0]->gameObject()->activeSelf());
    EXPECT_FALSE(w.c->Animators[2]->enabled());
    EXPECT_TRUE(w.hard->activeSelf());
    int before = w.c->cleanings;
    km::Engine::RunSeconds(1.f, 0.01f);
    EXPECT_NEAR(w.c->cleanings - before, 5, 1);

    // Medium preset: every 5 s; reset: no more cleaning.
    before = w.c->cleanings;
    w.c->MedRainPreset();
    EXPECT_EQ(w.c->CurrentRainType, RainTypes::Med);
    EXPECT_FLOAT_EQ(w.c->WetMeterial->GetFloat("_RefractionStrength"), 0.08f);
    EXPECT_FALSE(w.hard->activeSelf());
    EXPECT_TRUE(w.med->activeSelf());
    km::Engine::RunSeconds(5.5f, 0.02f);
    // The next would come at 10 s. The count also shows that the heavy preset's 0.2 s cycle has
    // ended, as it would have added about 27 in this time.
    EXPECT_EQ(w.c->cleanings - before, 2);   // at once and 5 s later
    w.c->Reset();
    before = w.c->cleanings;
    // Longer than the medium preset's 5 s, so a cycle that outlived the reset would be counted.
    km::Engine::RunSeconds(6.f, 0.02f);
    EXPECT_EQ(w.c->cleanings, before);
    EXPECT_FALSE(w.hard->activeSelf());
    EXPECT_FALSE(w.med->activeSelf());
    EXPECT_FLOAT_EQ(w.c->WetMeterial->GetFloat("_RefractionStrength"), 0.f);
}

TEST_F(LifeTest, TunnelStopsTheWindscreenRain) {
    MakeLevel("Weather", 3);
    Windscreen a = MakeWindscreen("A");
    Windscreen b = MakeWindscreen("B");
    auto* entry = Zone<TunnelRainControl>("Entry");
    entry->isEnter = true;
    km::Engine::Run(1);
    // Only A gets a preset, so the two windscreens enter the tunnel in different states.
    a.c->MedRainPreset();
    EXPECT_FLOAT_EQ(a.c->ScrollSpeedY, 0.02f);

    // One zone's trigger reaches both windscreens, though neither was handed to it.
    entry->OnTriggerEnter(*carCollider);   // into the tunnel: both windscreens dry
    for (const Windscreen& w : {a, b}) {
        EXPECT_FALSE(w.hard->activeSelf());
        EXPECT_FLOAT_EQ(w.c->ScrollSpeedY, 0.f);
    }
    entry->OnTriggerExit(*carCollider);    // out again: rain at full scroll, medium or not
    for (const Windscreen& w : {a, b}) {
        // A was on medium rain before the tunnel, yet comes out with the heavy rain, at ten times
        // its earlier scroll speed.
        EXPECT_TRUE(w.hard->activeSelf());
        EXPECT_FLOAT_EQ(w.c->ScrollSpeedY, 0.2f);
    }
    // The glass scrolls with game time.
    km::Engine::RunSeconds(1.f, 0.02f);
    // One second at 0.2 moves the texture by about 0.2; the medium speed of 0.02 would fall far
    // short of this bound.
    EXPECT_GT(a.c->WetMeterial->GetTextureOffset("_RefractionNormal").y, 0.15f);
}
