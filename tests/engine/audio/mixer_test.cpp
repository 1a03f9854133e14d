// The mixer's groups and exposed parameters, heard through the real components and the audio
// system's capture under the simulated clock.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "audio_helpers.hpp"
#include "engine/audio/audio_mixer.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/script_verbs.hpp"

using namespace km;
using namespace audiotest;

// Plays sources through the engine and checks what the mixer does to their level, then tests the
// mixer's parameters and file loading directly. The fixture runs an audio system without a device
// and listens through its capture. The mixer is reached through the class and shared by the tests,
// so parameters are cleared before and after each one. The file tests build separate mixers from
// JSON, and the last test opens a real device through SDL's dummy driver.
struct MixerTest : ::testing::Test {
    std::unique_ptr<AudioSystem> system;
    void SetUp() override {
        Engine::Reset();
        system = std::make_unique<AudioSystem>(AudioSystem::Options{.openDevice = false});
        Engine::AddSystem(system.get());
        for (auto& name : AudioSystem::mixer().parameterNames()) AudioSystem::mixer().ClearFloat(name);
    }
    void TearDown() override {
        // The engine was given a plain pointer, so the system is taken out here while the fixture
        // still owns it.
        Engine::RemoveSystem(system.get());
        Engine::Reset();
        for (auto& name : AudioSystem::mixer().parameterNames()) AudioSystem::mixer().ClearFloat(name);
    }
    // A listener and a looping source at volume 1 routed to group; the peak heard over half a second.
    float PeakThrough(const char* group) {
        Object* ears = CreateObject("Ears");
        ears->AddComponent<AudioListener>();
        Object* box = CreateObject("Box");
        auto* src = box->AddComponent<AudioSource>();
        src->clip = Sine(440, 1.f, 0.5f);
        src->loop = true;
        src->outputAudioMixerGroup = group ? AudioSystem::mixer().FindGroup(group) : nullptr;
        src->Play();
        // Capture starts before the engine runs, so the 30 steps of 1/60 s that follow are all
        // recorded: 0.5 s, or 24000 stereo frames.
        system->StartCapture();
        Engine::Run(30, 1.0 / 60);
        auto heard = system->StopCapture();
        EXPECT_EQ(heard.size(), 24000u * 2) << "half a second of stereo at 48 kHz";
        Destroy(box);
        Destroy(ears);
        Engine::Run(1);
        return Peak(heard);
    }
};

TEST_F(MixerTest, ExposedParameterAtMinus80IsSilenceAndAt0IsSignal) {
    struct Case {
        const char* parameter;
        float decibels;
        float peak;   // of a 0.5 sine
    };
    // Decibels become a factor of 10^(dB / 20), so -6.0206 halves the 0.5 sine to 0.25. Every case
    // listens to the SFXInGame group, whichever parameter it sets.
    const Case cases[] = {
        {"SFXVolume", -80.f, 0.f},
        {"SFXVolume", -95.56f, 0.f},    // a slider at its clamp: below -80 is silence too
        {"SFXVolume", 0.f, 0.5f},
        {"SFXVolume", -6.0206f, 0.25f},
        {"SFXMasterVolume", -80.f, 0.f},   // muting the parent group silences the child's sources
        {"MusicVolume", -80.f, 0.5f},      // a sibling branch does not
        {"MasterVolume", -80.f, 0.f},
    };
    for (const Case& c : cases) {
        // Values persist between cases. Without this, SFXMasterVolume left at -80 would silence
        // the MusicVolume case, which expects 0.5.
        for (auto& name : AudioSystem::mixer().parameterNames()) AudioSystem::mixer().ClearFloat(name);
        ASSERT_TRUE(AudioSystem::mixer().SetFloat(c.parameter, c.decibels)) << c.parameter;
        EXPECT_NEAR(PeakThrough("SFXInGame"), c.peak, 2e-3) << c.parameter << " at " << c.decibels << " dB";
    }
}

TEST_F(MixerTest, SourcesWithoutAGroupBypassTheMixer) {
    AudioSystem::mixer().SetFloat("MasterVolume", -80.f);
    // Even a muted master leaves this source at its full 0.5, because it has no group whose gain
    // could apply.
    EXPECT_NEAR(PeakThrough(nullptr), 0.5f, 2e-3);
}

TEST_F(MixerTest, ParametersClampRejectNaNAndUnknownNamesAndClearToTheFile) {
    AudioMixer& m = AudioSystem::mixer();
    // Starts at a value that none of the checks below expects, so a read that wrote nothing would
    // show up.
    float db = 1;
    // An out-of-range value still counts as success: it is clamped to between -80 and 20 dB, and
    // GetFloat reports the clamped value.
    EXPECT_TRUE(m.SetFloat("SFXVolume", -200.f));
    ASSERT_TRUE(m.GetFloat("SFXVolume", db));
    EXPECT_EQ(db, -80.f);
    EXPECT_TRUE(m.SetFloat("SFXVolume", 50.f));
    m.GetFloat("SFXVolume", db);
    EXPECT_EQ(db, 20.f);
    EXPECT_TRUE(m.SetFloat("SFXVolume", -std::numeric_limits<float>::infinity()));   // 20 log10(0)
    m.GetFloat("SFXVolume", db);
    EXPECT_EQ(db, -80.f);
    {
        LogCapture log;
        Log::quietStderr = true;
        // Unlike minus infinity, which clamps to the bottom of the range, NaN has no place in it
        // and is refused.
        EXPECT_FALSE(m.SetFloat("SFXVolume", std::nanf("")));
        EXPECT_FALSE(m.SetFloat("NoSuchVolume", 0.f));
        EXPECT_FALSE(m.GetFloat("NoSuchVolume", db));
        Log::quietStderr = false;
        EXPECT_TRUE(log.Contains("NoSuchVolume"));
    }
    m.GetFloat("SFXVolume", db);
    EXPECT_EQ(db, -80.f);   // the NaN left it alone
    EXPECT_TRUE(m.ClearFloat("SFXVolume"));
    m.GetFloat("SFXVolume", db);
    // Clearing drops the -80 set above and returns to the mixer's own starting value, 0 dB here.
    EXPECT_EQ(db, 0.f);
}

TEST_F(MixerTest, DriverVerbSetsAParameter) {
    auto* verb = ScriptVerbs::Find("mixer");
    ASSERT_NE(verb, nullptr);
    // The verb takes its arguments as text and has to parse the number itself.
    EXPECT_TRUE((*verb)({"SFXVolume", "-12.5"}).ok);
    float db = 0;
    AudioSystem::mixer().GetFloat("SFXVolume", db);
    // Exact comparison works because -12.5 has an exact binary form.
    EXPECT_EQ(db, -12.5f);
    Log::quietStderr = true;
    EXPECT_FALSE((*verb)({"NoSuchVolume", "0"}).ok);
    // A known parameter with text that is not a number must fail as well, not be read as 0.
    EXPECT_FALSE((*verb)({"SFXVolume", "loud"}).ok);
    Log::quietStderr = false;
}

TEST(MixerFile, ShippedFileMatchesTheBuiltInMixer) {
    Paths::SetAssets(KM_SOURCE_ASSETS);
    // Drops cached resources so that the mixer file is loaded afresh from the asset root just set.
    Resources::ClearCache();
    LogCapture log;
    auto shipped = AudioMixer::Load("audio/mixer.json");
    EXPECT_EQ(log.Count("", LogLevel::Warning), 0) << "the shipped mixer file must load cleanly";
    auto builtIn = AudioMixer::BuiltIn();
    // Stops the test on a mismatch, since the loop indexes both lists by the same position. Group
    // order has to match too.
    ASSERT_EQ(shipped->groups().size(), builtIn->groups().size());
    for (size_t i = 0; i < builtIn->groups().size(); ++i) {
        auto& a = *shipped->groups()[i];
        auto& b = *builtIn->groups()[i];
        EXPECT_EQ(a.name(), b.name());
        // Parents are compared by name because the two mixers own separate group objects. A root
        // has no parent and counts as an empty name on both sides.
        EXPECT_EQ(a.parent() ? a.parent()->name() : "", b.parent() ? b.parent()->name() : "");
    }
    // Changing the groups or parameters in the shipped file or in the built-in mixer means
    // changing the other as well.
    EXPECT_EQ(shipped->parameterNames(), builtIn->parameterNames());
    for (const char* needed : {"SFXVolume", "SFXMasterVolume", "MusicVolume"}) {
        float db;
        EXPECT_TRUE(shipped->GetFloat(needed, db)) << needed;
    }
    for (const char* group : {"SFX", "SFXInGame", "MenuMusic", "GameplayMusic"})
        EXPECT_NE(shipped->FindGroup(group), nullptr) << group;
}

TEST(MixerFile, BadDocumentsFallBackToTheBuiltInMixerWithAReason) {
    struct Case {
        const char* doc;
        const char* reason;
    };
    // Each document breaks one rule, and its reason is a word the log must contain. In the fourth,
    // A names B as its parent although B is only listed later.
    const Case cases[] = {
        {R"([1, 2])", "groups"},
        {R"({"groups": []})", "groups"},
        {R"({"groups": [{"name": "Master"}, {"name": "Master", "parent": "Master"}]})", "twice"},
        {R"({"groups": [{"name": "Master"}, {"name": "A", "parent": "B"}, {"name": "B", "parent": "Master"}]})", "before"},
        {R"({"groups": [{"name": "Master"}, {"name": "Loose"}]})", "root"},
        {R"({"groups": [{"name": "Master", "volume": "loud"}]})", "volume"},
        {R"({"groups": [{"name": "Master", "exposed": "V"}, {"name": "A", "parent": "Master", "exposed": "V"}]})", "twice"},
        {R"({"groups": [{"parent": "Master"}]})", "name"},
    };
    Log::quietStderr = true;
    for (const Case& c : cases) {
        LogCapture log;
        auto m = AudioMixer::FromJson(nlohmann::json::parse(c.doc), "test");
        EXPECT_TRUE(log.Contains(c.reason)) << c.doc;
        EXPECT_TRUE(log.Contains("built-in")) << c.doc;
        float db;
        // None of the documents defines SFXVolume, so finding it shows that the built-in mixer was
        // returned.
        EXPECT_TRUE(m->GetFloat("SFXVolume", db)) << c.doc;
    }
    Log::quietStderr = false;
    // A custom but valid document is taken as written.
    auto custom = AudioMixer::FromJson(
        nlohmann::json::parse(R"({"groups": [{"name": "Top", "volume": -6, "exposed": "TopVolume"}]})"), "test");
    float db;
    ASSERT_TRUE(custom->GetFloat("TopVolume", db));
    EXPECT_EQ(db, -6.f);
    // The group's -6 dB gives 10^(-6 / 20), about 0.501.
    EXPECT_NEAR(custom->master()->gain(), 0.501f, 1e-3);
}

TEST(AudioDevice, OpensTheDummyDriverAndKeepsItFed) {
    // The final 0 keeps a driver already set in the environment; the dummy is used only when there
    // is none.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Engine::Reset();
    LogCapture log;
    {
        AudioSystem system;
        EXPECT_TRUE(system.deviceOpen());
        Engine::AddSystem(&system);
        Object* ears = CreateObject("Ears");
        ears->AddComponent<AudioListener>();
        auto* src = CreateObject("Music")->AddComponent<AudioSource>();
        src->clip = AudioClip::Find("synth:rain");
        src->loop = true;
        src->Play();
        Engine::Run(10, 1.0 / 60);
        EXPECT_TRUE(src->isPlaying());
        EXPECT_GT(src->time(), 0.f);   // the queue was filled from the mix
        // The system lives on the stack of this block, so the engine must let go of it before the
        // block ends.
        Engine::RemoveSystem(&system);
    }
    // Checked after the block, so warnings logged while the system shuts down count too.
    EXPECT_EQ(log.Count("audio:", LogLevel::Warning), 0);
    Engine::Reset();
}
