// The car's sounds through the real mixer: the engine layers follow the engine speed and load,
// the gear and crash sounds, the sound set's hand-over, and the tyre sounds by surface.
#include <cmath>

#include "support/vehicle_fixture.hpp"
#include "engine/audio/audio_mixer.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/physics/rigidbody.hpp"
#include "sound/audio_manager.hpp"
#include "vehicle/car_sound_settings.hpp"

namespace {

struct SoundTest : vtest::VehicleTest {
    std::unique_ptr<km::AudioSystem> system;
    void SetUp() override {
        vtest::VehicleTest::SetUp();
        system = std::make_unique<km::AudioSystem>(km::AudioSystem::Options{.openDevice = false});
        km::Engine::AddSystem(system.get());
        km::CreateObject("Ears")->AddComponent<km::AudioListener>();
        km::CreateObject("AudioManager")->AddComponent<AudioManager>();
    }
    void TearDown() override {
        km::Engine::RemoveSystem(system.get());
        for (auto& name : km::AudioSystem::mixer().parameterNames()) km::AudioSystem::mixer().ClearFloat(name);
        vtest::VehicleTest::TearDown();
    }
    // RMS and zero crossings per second of the left channel over `seconds` of play.
    std::pair<float, float> Listen(float seconds) {
        system->StartCapture();
        Seconds(seconds);
        auto pcm = system->StopCapture();
        double sum = 0;
        int crossings = 0;
        for (size_t i = 0; i + 2 < pcm.size(); i += 2) {
            sum += pcm[i] * pcm[i];
            if ((pcm[i] < 0) != (pcm[i + 2] < 0)) ++crossings;
        }
        const size_t n = pcm.size() / 2;
        return {n ? static_cast<float>(std::sqrt(sum / n)) : 0.f, crossings / seconds};
    }
};

}  // namespace

TEST_F(SoundTest, EngineLayersFollowTheEngineSpeedThroughTheMixer) {
    VrelGameConstants::GameMode.set("Night");
    MyCarControl* car = Spawn();
    Steps(2);
    km::AudioMixerGroup* sfx = km::AudioSystem::mixer().FindGroup("SFXInGame");
    EXPECT_EQ(car->carSounds.LowEngine->outputAudioMixerGroup, sfx);   // routed at the first frame
    Seconds(4.f);
    // At rest the engine idles: pitch at its floor, the idle loop up and the high loop silent.
    EXPECT_FLOAT_EQ(car->Pitch, 1.f);
    EXPECT_NEAR(car->carSounds.IdleEngine->volume, 1.f, 0.01f);
    EXPECT_NEAR(car->carSounds.HighEngine->volume, 0.f, 0.01f);
    const auto idle = Listen(0.5f);
    EXPECT_GT(idle.first, 0.005f);
    car->CarAccelForward(0.2f);
    Seconds(2.f);
    // Revving: the high loop comes in at the engine's pitch, the idle loop fades.
    EXPECT_GT(car->Pitch, 1.5f);
    EXPECT_GT(car->carSounds.HighEngine->volume, 0.5f);
    EXPECT_FLOAT_EQ(car->carSounds.HighEngine->pitch, car->Pitch);
    EXPECT_LT(car->carSounds.IdleEngine->volume, 0.5f);
    const auto revving = Listen(0.5f);
    EXPECT_GT(revving.second, idle.second * 1.3f);   // a higher tone
    // The mixer's effects level silences all of it.
    km::AudioSystem::mixer().SetFloat("SFXVolume", -80.f);
    Steps(2);
    EXPECT_LT(Listen(0.3f).first, 1e-5f);
}

TEST_F(SoundTest, GearAndCrashSoundsAndTheSoundSetsHandOver) {
    MyCarControl* car = Spawn();
    Seconds(4.5f);
    car->currentGear = 1;
    car->ShiftUp();
    EXPECT_TRUE(car->carSounds.switchGear->isPlaying());
    EXPECT_FLOAT_EQ(car->shiftTime, car->ShiftTimeValue);
    Steps(20);
    EXPECT_FLOAT_EQ(car->shiftTime, 0.f);   // 0.1 per step
    car->carSounds.HighEngine->volume = 1.f;
    car->CarCrashed();
    EXPECT_FLOAT_EQ(car->carSounds.HighEngine->volume, 0.f);
    EXPECT_FLOAT_EQ(car->carSounds.LowEngine->volume, 0.f);
    EXPECT_TRUE(car->carSounds.CrashSound->isPlaying());
    // Play starts: the set shows itself and hands its sources and gearbox speeds to the car.
    auto* set = car->GetComponentInChildren<CarSoundSettings>(true);
    ASSERT_NE(set, nullptr);
    EXPECT_FALSE(set->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(car->carSetting.shiftUpRPM, 1000.f);   // the start-up's retune
    set->SetupASandParams();
    Steps(1);
    EXPECT_EQ(car->carSounds.IdleEngine.get(), set->Idle.get());
    EXPECT_EQ(car->carSounds.CrashSound.get(), set->Crash.get());
    EXPECT_FLOAT_EQ(car->carSetting.shiftUpRPM, set->shiftUpRPM);
    EXPECT_FLOAT_EQ(car->carSetting.idleRPM, set->idleRPM);
    EXPECT_NE(set->Idle->GetComponent<ControlSFX>(), nullptr);
}

TEST_F(SoundTest, TyreSoundsFollowTheSurfaceUnderTheWheel) {
    km::Object* grass = km::CreateObject("Grass");
    grass->tag = "grass";
    grass->transform().SetPosition({0, -0.49f, 200});
    grass->AddComponent<km::BoxCollider>()->SetSize({40, 1, 100});
    MyCarControl* car = Spawn();
    Seconds(4.5f);
    // Braking hard at speed on the street: the rear wheels squeal, louder with speed.
    car->MyRigidbody()->SetVelocity({0, 0, 14});
    car->CarHandBrake(true);
    Steps(3);
    const HitGround& street = car->carSetting.hitGround[0];
    ASSERT_TRUE(car->Particle[2]);
    auto* rear = car->Particle[2]->GetComponent<km::AudioSource>();
    EXPECT_EQ(rear->clip, street.brakeSound);
    EXPECT_TRUE(rear->isPlaying());
    EXPECT_NEAR(rear->volume, std::clamp(car->speed / 60.f, 0.f, 1.f), 0.05f);
    // Rolling on grass raises dust with the rumble.
    MyCarControl* other = Spawn({0, 0.2f, 190});
    Seconds(1.f);
    other->MyRigidbody()->SetVelocity({0, 0, 6});
    Steps(2);
    ASSERT_TRUE(other->Particle[0]);
    auto* front = other->Particle[0]->GetComponent<km::AudioSource>();
    auto* dust = other->Particle[0]->GetComponentInChildren<km::ParticleSystem>(true);
    EXPECT_FLOAT_EQ(dust->rateOverTime, 40.f);
    EXPECT_EQ(front->clip, other->carSetting.hitGround[2].groundSound);
    EXPECT_FLOAT_EQ(front->volume, 0.5f);
}
