// The pause entry and menu: the level held at time scale 0, resume, the audio sliders on the
// mixer, the tilt sensitivity kept inside the steering table, the confirmations and the back
// key, and the window's focus loss.
#include "support/hud_fixture.hpp"

#include <cmath>
#include <limits>

#include "hud/pause.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/ui/selectable.hpp"
#include "sound/audio_manager.hpp"

using namespace hudtest;

namespace {
// Each test runs on the loaded HUD and reaches the menu the way the game does, through the
// interface, so the level's clock and the Pause statics are set by the code under test.
struct PauseMenu : HudTest {
    // The short run gives the Pause scene time to load before the static pointer is read. A failed
    // scene check is only recorded, so the caller still receives whatever the pointer holds.
    Pause* Open() {
        ui->_Pause();
        Run(0.05);
        EXPECT_TRUE(SceneLoaded("Pause"));
        return Pause::pause.get();
    }
};
}  // namespace

TEST_F(PauseMenu, PauseHoldsTheLevelAndResumeBringsItBack) {
    LoadHud();
    Pause* p = Open();
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(km::Time::timeScale, 0);
    EXPECT_TRUE(UIManager::IsEscapePause);
    EXPECT_TRUE(Pause::inPause);
    EXPECT_FALSE(Shown("HUD Canvas/SafeArea/OnScreenUI"));
    p->Resume();
    Run(0.05);
    EXPECT_FALSE(SceneLoaded("Pause"));
    EXPECT_FLOAT_EQ(km::Time::timeScale, 1);
    EXPECT_FALSE(Pause::inPause);
    EXPECT_TRUE(Shown("HUD Canvas/SafeArea/OnScreenUI"));
    EXPECT_TRUE(UIManager::IsEscapePause) << "the interface lets go of the pause 0.1 s later";
    // 0.05 s and 0.15 s make 0.2 s since Resume, past the 0.1 s delay.
    Run(0.15);
    EXPECT_FALSE(UIManager::IsEscapePause);
}

TEST_F(PauseMenu, TheEffectsSliderSetsTheMixerInDecibels) {
    LoadHud();
    auto* audio = km::CreateObject("Audio");
    audio->AddComponent<AudioManager>();
    Run(0.05);
    Pause* p = Open();
    // The level is 20·log10(slider / 6): 3 gives 20·log10(0.5) = -6.02 dB, and 1 gives -15.56 dB.
    for (auto [slider, db] : {std::pair{6.f, 0.f}, {3.f, -6.0206f}, {1.f, -15.563f}}) {
        p->sfxSlider->SetValue(slider);
        EXPECT_FLOAT_EQ(VGC::sfx.get(), slider);
        // None of the cases expects 1, so a value left unwritten by GetFloat cannot pass.
        float got = 1;
        ASSERT_TRUE(km::AudioSystem::mixer().GetFloat("SFXVolume", got));
        EXPECT_NEAR(got, db, 0.01) << slider;
    }
    p->musicSlider->SetValue(2);
    EXPECT_FLOAT_EQ(VGC::music.get(), 2);
    km::AudioSystem::mixer().ClearFloat("SFXVolume");
}

TEST_F(PauseMenu, TiltSensitivityStaysInsideTheSteeringTable) {
    // Fractions are cut, not rounded (7.9 gives 7), and the ends hold at 0 and 11. NaN needs its
    // own answer, because converting it to an integer is undefined in C++.
    for (auto [stored, step] : {std::pair{3.f, 3}, {7.9f, 7}, {99.f, 11}, {-5.f, 0},
                                {std::numeric_limits<float>::quiet_NaN(), 3}}) {
        km::Prefs::SetFloat("sensitivityMini_Cooper", stored);
        EXPECT_EQ(Pause::StoredSensitivity("Mini_Cooper"), step) << stored;
    }
    km::Prefs::DeleteKey("sensitivityMini_Cooper");
    EXPECT_EQ(Pause::StoredSensitivity("Mini_Cooper"), 3) << "the default";
}

TEST_F(PauseMenu, TheBackKeyClosesAConfirmationAndForgetsWhereItLed) {
    LoadHud();
    Pause* p = Open();
    // Home only asks; the flag it sets tells Yes where to go.
    p->Home();
    EXPECT_TRUE(Shown("PauseMenu/Quit"));
    EXPECT_TRUE(p->OnClickedLevelHome);
    p->No();   // what the back key does with a confirmation open
    EXPECT_FALSE(Shown("PauseMenu/Quit"));
    EXPECT_TRUE(Shown("PauseMenu/Panel"));
    // Were the flag to survive No, the Yes below could still lead home. Both ways load
    // ChapterSelect, so the game state is what tells them apart.
    EXPECT_FALSE(p->OnClickedLevelHome);
    p->LevelSelect();
    p->Yes();
    Run(0.05);
    EXPECT_TRUE(SceneLoaded("ChapterSelect"));
    EXPECT_EQ(VGC::gameState, VGC::GameStates::LEVEL_SELECT_ROAD_SIGNS) << "to the chapter's level list, not home";
    EXPECT_EQ(hud::Analytics::Last("end_level")->Value("end_reason"), "abandon_pause_levelselect");
    EXPECT_FLOAT_EQ(km::Time::timeScale, 1);
}

TEST_F(PauseMenu, LeavingForHomeOrGarage) {
    struct Case {
        void (Pause::*button)();
        const char* scene;
        const char* reason;
    };
    for (auto [button, scene, reason] : {Case{&Pause::Home, "ChapterSelect", "abandon_pause_home"},
                                         Case{&Pause::GarageBtn, "Garage", "abandon_pause_garage"}}) {
        // The round before has left the level, and SetUp runs once for the whole test, so each
        // button needs a fresh engine and HUD.
        km::Engine::Reset();
        LoadHud();
        Pause* p = Open();
        (p->*button)();
        p->Yes();
        Run(0.05);
        EXPECT_TRUE(SceneLoaded(scene)) << scene;
        EXPECT_EQ(hud::Analytics::Last("end_level")->Value("end_reason"), reason);
    }
    EXPECT_EQ(hud::Analytics::Last("get_end_level_controls")->Value("manual"), "manual_off")
        << "the garage reports the gearbox as manual_on/off";
}

TEST_F(PauseMenu, FocusLossPausesOnlyARunningLevel) {
    LoadHud();
    ui->OnApplicationFocus(false);
    Run(0.05);
    EXPECT_TRUE(SceneLoaded("Pause"));
    EXPECT_FLOAT_EQ(km::Time::timeScale, 0);
    int menus = 0;
    ui->OnApplicationFocus(false);   // already paused: no second menu
    Run(0.05);
    // SceneLoaded cannot tell one menu from two, so the Pause components themselves are counted.
    km::ForEachObject([&](km::Object& o) { menus += o.GetComponent<Pause>() ? 1 : 0; });
    EXPECT_EQ(menus, 1);
    Pause::pause->Resume();
    // This outlasts the delayed release of the pause, leaving the phase as the reason for the
    // refusal below.
    Run(0.2);
    hud::Standalone().phase = LevelPhase::Waiting;
    ui->OnApplicationFocus(false);
    Run(0.05);
    EXPECT_FALSE(SceneLoaded("Pause")) << "a level that has not started does not pause";
}
