/*
 * Checks how stored levels, on/off switches, scene changes, application focus and ads reach the
 * mixer and the audio sources, and which sound a change of the wallet triggers. Effects are
 * checked in two places: as decibels on the shared mixer and as plain volume on single sources.
 * Levels are stored on a scale up to 6, and tests change a stored value first and then call the
 * update that applies it. The fixture clears the mixer's effects parameters and loads a neutral
 * scene before each test.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/audio/audio_system.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/scene.hpp"
#include "sound/audio_manager.hpp"
#include "sound/interface_sounds.hpp"
#include "state/score_manager.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"
#include "support/state_fixture.hpp"
#include "support/state_fakes.hpp"

using VGC = VrelGameConstants;
using km::Prefs;

namespace {
struct AudioTest : statetest::StateTest {
    // 48000 samples at 48000 per second make one second of mono sound, so a test needs no audio
    // file.
    std::shared_ptr<km::AudioClip> tone = km::AudioClip::Create("tone", 1, 48000, std::vector<float>(48000, 0.1f));
    void SetUp() override {
        statetest::StateTest::SetUp();
        // Empty builders are enough, since the music reacts to the scene's name. "chapterselect"
        // is there to differ from "ChapterSelect" in case alone.
        for (const char* name : {"ChapterSelect", "Garage", "License1", "chapterselect", "Fixture"})
            km::SceneManager::RegisterBuilder(name, [](km::Scene&) {});
        km::SceneManager::LoadSceneNow("Fixture");
        km::AudioSystem::mixer().ClearFloat("SFXVolume");
        km::AudioSystem::mixer().ClearFloat("SFXMasterVolume");
    }
    AudioManager* MakeManager() {
        auto* o = km::CreateObject("Audio");
        auto* src = o->AddComponent<km::AudioSource>();
        src->clip = tone;
        src->loop = true;
        // The source must not start by itself, or isPlaying would not prove that the manager
        // started it.
        src->playOnAwake = false;
        auto* m = o->AddComponent<AudioManager>();
        m->menuAudioSource = src;
        km::Engine::Tick(0.02);
        return m;
    }
    static float Param(const char* name) {
        // Starts at 1, a level no test here expects, so a failed read cannot pass for a real
        // value.
        float db = 1;
        EXPECT_TRUE(km::AudioSystem::mixer().GetFloat(name, db)) << name;
        return db;
    }
};
}  // namespace

TEST_F(AudioTest, EffectsLevelsOnTheMixer) {
    auto* m = MakeManager();
    struct Case {
        float stored;
        float decibels;   // the level the game asks for
        float onMixer;    // what the mixer holds (its floor is -80 dB, silence)
    };
    // The level is 20 * log10(stored / 6): 6 gives 0 dB and 1 gives -15.563 dB. Zero has no
    // logarithm; the expected -95.563 dB matches a stored 0.0001, and the mixer then holds it at
    // -80.
    for (auto [stored, decibels, onMixer] : {Case{6, 0, 0}, Case{1, -15.563f, -15.563f}, Case{0, -95.563f, -80}}) {
        VGC::sfx = stored;
        m->UpdateAudio();
        EXPECT_NEAR(AudioSettings::SfxDecibels(), decibels, 0.01) << stored;
        EXPECT_NEAR(Param("SFXVolume"), onMixer, 0.01) << stored;
    }
    // A stored level that is not a finite number reads as the default (full level), never NaN.
    for (float wild : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
        // Written straight to the preferences under the setting's key, so that the check falls on
        // reading a bad stored value.
        km::Prefs::SetFloat(VGC::sfx.key, wild);
        EXPECT_EQ(VGC::sfx.get(), 6.f) << wild;
        m->UpdateAudio();
        EXPECT_NEAR(Param("SFXVolume"), 0, 0.01) << wild;
    }
    // Muting uses a parameter of its own, SFXMasterVolume, so the player's level in SFXVolume is
    // not overwritten and unmuting just returns the master to 0 dB.
    m->MuteSfx(true);
    EXPECT_FLOAT_EQ(Param("SFXMasterVolume"), -80);
    EXPECT_FLOAT_EQ(km::AudioSystem::mixer().FindGroup("SFXInGame")->gain(), 0) << "muted effects are silent";
    m->MuteSfx(false);
    EXPECT_FLOAT_EQ(Param("SFXMasterVolume"), 0);
}

TEST_F(AudioTest, MenuMusicFollowsScenesFocusAndTheMusicSwitch) {
    auto* m = MakeManager();
    km::AudioSource* menu = m->menuAudioSource.get();
    km::SceneManager::LoadSceneNow("ChapterSelect");
    EXPECT_TRUE(menu->isPlaying());
    EXPECT_FLOAT_EQ(menu->volume, 4.f / 6);
    km::SceneManager::LoadSceneNow("License1");
    EXPECT_FALSE(menu->isPlaying()) << "a level base scene stops the menu music";
    km::SceneManager::LoadSceneNow("chapterselect");
    // The music was already stopped by License1, so this shows that the lowercase name does not
    // start it again.
    EXPECT_FALSE(menu->isPlaying()) << "scene names compare exactly";
    km::SceneManager::LoadSceneNow("Garage");
    EXPECT_TRUE(menu->isPlaying());

    km::Engine::SendApplicationFocus(false);
    EXPECT_FALSE(menu->isPlaying());
    km::Engine::SendApplicationFocus(true);
    EXPECT_TRUE(menu->isPlaying());

    // The switch silences through the volume, both on a scene load and on an explicit update.
    // Below, the switch is on again and a level of 0 alone must give the same silence.
    AudioSettings::MUSIC_STATE = 0;
    km::SceneManager::LoadSceneNow("ChapterSelect");
    EXPECT_FLOAT_EQ(menu->volume, 0);
    m->UpdateAudio();
    EXPECT_FLOAT_EQ(menu->volume, 0);
    AudioSettings::MUSIC_STATE = 1;
    VGC::music = 0.f;
    m->UpdateAudio();
    EXPECT_FLOAT_EQ(menu->volume, 0);
}

TEST_F(AudioTest, LevelMusicAndSourcesHonourTheSwitches) {
    auto* level = km::CreateObject("LevelMusic");
    auto* music = level->AddComponent<km::AudioSource>();
    music->clip = tone;
    music->playOnAwake = false;
    auto* gameplay = level->AddComponent<GameplayAudio>();
    auto* sfxObject = km::CreateObject("Engine");
    auto* a = sfxObject->AddComponent<km::AudioSource>();
    auto* b = sfxObject->AddComponent<km::AudioSource>();
    auto* control = sfxObject->AddComponent<ControlSFX>();
    km::Engine::Tick(0.02);
    EXPECT_EQ(GameplayAudio::instance.get(), gameplay);

    gameplay->playAudio();
    EXPECT_FLOAT_EQ(music->volume, 4.f / 6);
    {
        statetest::LevelRecordOf record;
        // Bound for this block only, so the later muteMusicDuringAd call runs with no level record
        // and must cope with that.
        km::Bound<LevelRecord> bound(StateLinks::level, record);
        // Muting for an ad also sets the record's lowEngine to false, and lifting the mute sets it
        // to true.
        gameplay->muteMusicDuringAd(true);
        EXPECT_FLOAT_EQ(music->volume, 0);
        EXPECT_EQ(record.lowEngine, false);
        gameplay->muteMusicDuringAd(false);
        EXPECT_FLOAT_EQ(music->volume, 4.f / 6);
        EXPECT_EQ(record.lowEngine, true);
    }

    // Music switched off: level music stays silent when it would be raised again.
    AudioSettings::MUSIC_STATE = 0;
    gameplay->muteMusicDuringAd(false);
    EXPECT_FLOAT_EQ(music->volume, 0);

    // 3 of 6 gives a volume of 0.5, applied to both sources on the object and not just the first.
    VGC::sfx = 3.f;
    control->UpdateVolume();
    EXPECT_FLOAT_EQ(a->volume, 0.5f);
    EXPECT_FLOAT_EQ(b->volume, 0.5f);
    AudioSettings::SFX_STATE = 0;
    control->UpdateVolume();
    EXPECT_FLOAT_EQ(a->volume, 0);
    // The call before left both sources at 0, so the 0.5 below can only come from the stored 2.
    Prefs::SetInt("SFX_STATE", 2);
    control->UpdateVolume();
    EXPECT_FLOAT_EQ(b->volume, 0.5f) << "a stored 2 counts as on";
}

// Coins into the wallet sound by how many came: a ping for a pickup, the reward's arpeggio for a
// prize, nothing for a spend. A quiet grant (the first run's coins) moves the wallet without an
// event and must not make the next single coin sound like a prize.
TEST_F(AudioTest, CoinsIntoTheWalletSoundByHowManyCame) {
    Prefs::SetInt("coinbalance", 0);
    auto* sounds = km::CreateObject("Interface")->AddComponent<InterfaceSounds>();
    km::Engine::Tick(0.02);
    const struct {
        const char* what;
        // The wallet carries over from row to row, so the order counts: it holds 7471 before the
        // last row, enough for the spend of 50.
        int quietGrant, credit;
        std::string_view sound;
    } cases[] = {
        {"a coin after the first run's quiet grant", 5000, 1, "synth:coin"},
        {"a few coins", 0, 20, "synth:coin"},
        {"a level's prize", 0, 300, InterfaceSounds::kReward},
        {"a prize right after a quiet grant", 2000, 150, InterfaceSounds::kReward},
        {"a spend", 0, -50, ""},
    };
    for (const auto& c : cases) {
        // The quiet grant gets a frame of its own before the credit, so a listener comparing
        // balances could wrongly count 5000 + 1 as one prize.
        if (c.quietGrant) ScoreManager::GrantCoinsQuietly(c.quietGrant);
        km::Engine::Tick(0.02);
        // Cleared just before the credit; otherwise the reward of the row before would still be
        // there when the spend expects no sound.
        sounds->lastPlayed.clear();
        ScoreManager::UpdateCoinBalance(c.credit);
        EXPECT_EQ(sounds->lastPlayed, c.sound) << c.what;
    }
}
