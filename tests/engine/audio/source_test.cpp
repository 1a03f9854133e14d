// The audio source and listener as scene components: scene-file fields, enabling and hiding.
#include <gtest/gtest.h>

#include "audio_helpers.hpp"
#include "engine/audio/audio_mixer.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene_file.hpp"

using namespace km;
using namespace audiotest;

// Checks the scene components of the audio engine from the outside: a source is made from scene
// text or in code, enabled or hidden, and then judged by its state, by the log or by captured
// samples. Tests that listen register their own AudioSystem without a device, run engine frames
// between StartCapture and StopCapture, and read the returned buffer. The engine is reset before
// and after each test, so objects made in one are not carried into the next.
struct SourceTest : ::testing::Test {
    void SetUp() override { Engine::Reset(); }
    void TearDown() override { Engine::Reset(); }
};

TEST_F(SourceTest, SceneFileSetsClipGroupAndSettings) {
    const char* doc = R"({"objects": [{"name": "Car", "components": [
        {"type": "AudioSource", "clip": "synth:engine_low", "loop": true, "volume": 0.5, "pitch": 1.2,
         "spatialBlend": 1, "minDistance": 2, "maxDistance": 80, "rolloffMode": "Linear",
         "outputAudioMixerGroup": "SFXInGame", "playOnAwake": false},
        {"type": "AudioListener"}]}]})";
    int errors = 0;
    auto roots = SceneFile::BuildFromText(doc, SceneManager::GetActiveScene(), nullptr, "car.json", &errors);
    EXPECT_EQ(errors, 0);
    ASSERT_EQ(roots.size(), 1u);
    auto* src = roots[0]->GetComponent<AudioSource>();
    ASSERT_NE(src, nullptr);
    // The fatal check guards the next line, which reads through the clip pointer.
    ASSERT_NE(src->clip, nullptr);
    EXPECT_EQ(src->clip->name, "synth:engine_low");
    EXPECT_TRUE(src->loop);
    EXPECT_FLOAT_EQ(src->volume, 0.5f);
    EXPECT_FLOAT_EQ(src->pitch, 1.2f);
    EXPECT_EQ(src->rolloffMode, AudioRolloffMode::Linear);
    EXPECT_FLOAT_EQ(src->maxDistance, 80.f);
    // The group is compared by pointer, so the name in the text must resolve to the mixer's own
    // group and not to a lookalike.
    EXPECT_EQ(src->outputAudioMixerGroup, AudioSystem::mixer().FindGroup("SFXInGame"));
    EXPECT_FALSE(src->playOnAwake);

    Log::quietStderr = true;
    // The capture has to exist before the build below, because the complaints are raised while the
    // text is being read. Stderr is muted only around that call and then restored, since the flag
    // is shared.
    LogCapture log;
    const char* bad = R"({"objects": [{"name": "Odd", "components": [
        {"type": "AudioSource", "clip": "synth:nothing", "outputAudioMixerGroup": "Nowhere"}]}]})";
    SceneFile::BuildFromText(bad, SceneManager::GetActiveScene(), nullptr, "odd.json", &errors);
    Log::quietStderr = false;
    EXPECT_TRUE(log.Contains("synth:nothing"));
    EXPECT_TRUE(log.Contains("Nowhere"));
}

TEST_F(SourceTest, HidingStopsPlayOnAwakeRestartsDisabledRefuses) {
    Object* car = CreateObject("Car");
    // The object is hidden first so that clip and loop are in place when it is enabled; added to
    // an active object, the source would be enabled before it had a clip.
    car->SetActive(false);
    auto* src = car->AddComponent<AudioSource>();
    src->clip = Dc(2.f);
    src->loop = true;
    car->SetActive(true);   // playOnAwake: plays when enabled
    EXPECT_TRUE(src->isPlaying());

    car->SetActive(false);  // hiding the object silences it
    EXPECT_FALSE(src->isPlaying());
    car->SetActive(true);
    EXPECT_TRUE(src->isPlaying());

    // Only the component is switched off here; the object stays active. Both ways of playing must
    // refuse, and the warning must name the owning object.
    src->SetEnabled(false);
    Log::quietStderr = true;
    LogCapture log;
    src->Play();
    src->PlayOneShot(Dc(0.1f));
    Log::quietStderr = false;
    EXPECT_FALSE(src->isPlaying());
    EXPECT_TRUE(log.Contains("disabled audio source"));
    EXPECT_TRUE(log.Contains("Car"));
}

TEST_F(SourceTest, ListenerPoseComesFromItsObjectAndTheFirstEnabledWins) {
    AudioSystem system(AudioSystem::Options{.openDevice = false});
    // The engine is handed a pointer to a local, so the test must remove the system before it
    // returns: TearDown's reset runs after the local is gone.
    Engine::AddSystem(&system);
    Object* a = CreateObject("A");
    auto* la = a->AddComponent<AudioListener>();
    Object* b = CreateObject("B");
    b->AddComponent<AudioListener>();
    EXPECT_EQ(AudioListener::current(), la);
    // Hiding the winner must pass the role to the next enabled listener instead of leaving none.
    a->SetActive(false);
    EXPECT_EQ(AudioListener::current(), b->GetComponent<AudioListener>());

    // A source 10 m to the right of the listener on B is heard on the right, attenuated.
    b->transform().SetPosition({0, 0, 0});
    Object* horn = CreateObject("Horn");
    horn->transform().SetPosition({10, 0, 0});
    auto* src = horn->AddComponent<AudioSource>();
    src->spatialBlend = 1;
    src->clip = Dc(1.f, 0.5f);
    src->Play();
    system.StartCapture();
    // Six frames are 0.1 s, well inside the one-second clip, so the last captured sample is still
    // sounding.
    Engine::Run(6, 1.0 / 60);
    auto heard = system.StopCapture();
    auto left = Channel(heard, 0), right = Channel(heard, 1);
    EXPECT_NEAR(right.back(), 0.05f, 1e-4);   // 0.5 at 1/10 for 10 m
    EXPECT_LT(left.back(), right.back());
    Engine::RemoveSystem(&system);
}

TEST_F(SourceTest, ClonesKeepTheirClipsEvenOnesMadeInCode) {
    Object* car = CreateObject("Car");
    auto* src = car->AddComponent<AudioSource>();
    // Two clips with one name show up a copy that looks its clip up by name: it could return the
    // wrong one, and only the identity checks below would tell.
    auto made = Dc(1.f);                 // named "dc", as is the next one
    auto other = Dc(1.f);
    src->clip = made;
    src->outputAudioMixerGroup = AudioSystem::mixer().FindGroup("SFX");
    Object* second = CreateObject("Second");
    second->AddComponent<AudioSource>()->clip = other;
    Object* horn = CreateObject("Horn");
    horn->AddComponent<AudioSource>()->clip = AudioClip::Find("synth:horn");

    LogCapture log;
    EXPECT_EQ(Instantiate(car)->GetComponent<AudioSource>()->clip, made);
    EXPECT_EQ(Instantiate(second)->GetComponent<AudioSource>()->clip, other);
    EXPECT_EQ(Instantiate(horn)->GetComponent<AudioSource>()->clip, AudioClip::Find("synth:horn"));
    EXPECT_EQ(Instantiate(car)->GetComponent<AudioSource>()->outputAudioMixerGroup,
              AudioSystem::mixer().FindGroup("SFX"));
    EXPECT_EQ(log.Count("", LogLevel::Warning), 0);
}

// A headless game has no device: its frames move the sources on but synthesise nothing, until a
// capture asks to hear them.
TEST_F(SourceTest, WithoutADeviceNothingIsSynthesisedUntilACapture) {
    int renders = 0;
    auto engineClip = CountingClip(&renders);
    AudioSystem system({.openDevice = false});
    Engine::AddSystem(&system);
    CreateObject("Ears")->AddComponent<AudioListener>();
    auto* engine = CreateObject("Engine")->AddComponent<AudioSource>();
    engine->clip = engineClip;
    engine->loop = true;
    engine->Play();
    auto* beep = CreateObject("Beep")->AddComponent<AudioSource>();
    beep->clip = Dc(0.5f);
    beep->Play();

    // One second passes, twice the length of the beep, while the looping engine sound has no
    // reason to end.
    Engine::Run(60, 1.0 / 60);
    EXPECT_EQ(renders, 0);
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_FALSE(beep->isPlaying());   // its half second is over all the same

    system.StartCapture();
    Engine::Run(30, 1.0 / 60);
    std::vector<float> heard = system.StopCapture();
    EXPECT_GT(renders, 0);
    // 30 frames of 1/60 s at 48 kHz are 24000 sample frames, times two channels.
    EXPECT_EQ(heard.size(), 24000u * 2);
    EXPECT_NEAR(Peak(heard), 0.25f, 1e-3);

    // Ending the capture must bring back the silent advance, so the count may not move again.
    const int before = renders;
    Engine::Run(30, 1.0 / 60);
    EXPECT_EQ(renders, before);
    Engine::RemoveSystem(&system);
}
