/*
 * Turns the music and effects settings into source volumes and mixer levels, and starts, stops or
 * silences music as scenes load and the app gains or loses focus. AudioSettings does the
 * arithmetic and sorts scene names into menus and levels. The components keep no copy of the
 * settings, so a moved slider is heard only when one of their methods reads it again. AudioManager
 * and GameplayAudio both listen to sceneLoaded while enabled: on a menu screen the first starts
 * its music and the second pauses, and on a level the first stops.
 */
#include "sound/audio_manager.hpp"

#include <array>
#include <cmath>

#include "engine/audio/audio_system.hpp"
#include "engine/core/log.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/singleton.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(AudioManager) {
    t.Field("BGAudio", &AudioManager::BGAudio);
    t.Field("honkAudio", &AudioManager::honkAudio);
    t.Field("blipAudio", &AudioManager::blipAudio);
    t.Field("menuBgAudio", &AudioManager::menuBgAudio);
    t.Field("menuAudioSource", &AudioManager::menuAudioSource);
    t.Field("SFXAudioMixerGroup", &AudioManager::SFXAudioMixerGroup);
    t.Field("MenuMusicAudioMixerGroup", &AudioManager::MenuMusicAudioMixerGroup);
    t.Field("SFXInGameAudioMixerGroup", &AudioManager::SFXInGameAudioMixerGroup);
    t.Field("GameplayMusicAudioMixerGroup", &AudioManager::GameplayMusicAudioMixerGroup);
    t.Method("UpdateAudio", &AudioManager::UpdateAudio);
    t.Method("MuteSfx", &AudioManager::MuteSfx);
    t.Method("AudioDefaultValuesSetForFadeInSFX", &AudioManager::AudioDefaultValuesSetForFadeInSFX);
    t.Method("enableCarAudio", &AudioManager::enableCarAudio);
}
KM_COMPONENT(GameplayAudio) {
    t.Method("playAudio", &GameplayAudio::playAudio);
    t.Method("muteMusicDuringAd", &GameplayAudio::muteMusicDuringAd);
}
KM_COMPONENT(ControlMusic) { t.Method("UpdateVolume", &ControlMusic::UpdateVolume); }
KM_COMPONENT(ControlSFX) { t.Method("UpdateVolume", &ControlSFX::UpdateVolume); }

namespace {
// Names are compared exactly, case included. No name may stand in both lists, since OnSceneLoaded
// stops the menu music for one and starts it for the other; a scene in neither leaves it playing
// or stopped as it was.
constexpr std::array<std::string_view, 11> kMenuScenes{
    "MainMenu", "Intro", "ChapterSelect", "LevelSelectLicenseTest", "LevelSelectParkingGarage", "LevelSelectCarControl",
    "LevelSelectRoadSigns", "LevelSelectFreeDrive", "LevelSelectNight", "LevelSelectWeather", "Garage"};
// The night towns are listed as the level loader spells them ("License1_Night") as well as in
// lower case: with the lower case alone, the menu music played on under four of the five night
// towns' own music.
constexpr std::array<std::string_view, 19> kLevelBaseScenes{
    "License1", "License2", "License3", "License4", "License1_night", "License2_night", "License3_night", "License4_Night",
    "License5_night", "License5", "Basement2", "City1_Day", "City1_Night", "City2_Day", "City2_Night",
    "License1_Night", "License2_Night", "License3_Night", "License5_Night"};

// With no active scene the name is empty, which neither list holds, so the focus handlers take it
// for neither a menu nor a level.
std::string_view ActiveSceneName() {
    km::Scene* s = km::SceneManager::GetActiveScene();
    return s ? std::string_view(s->name()) : std::string_view();
}
}  // namespace

// ---- settings -------------------------------------------------------------------------------

float AudioSettings::MusicVolume() { return MusicOn() ? VGC::music.get() / 6.f : 0.f; }
float AudioSettings::SfxVolume() { return SfxOn() ? VGC::sfx.get() / 6.f : 0.f; }
// The slider at 6 gives 0 dB, at 3 about -6 dB. The on/off switch plays no part here; it reaches
// the sources through SfxVolume in ControlSFX.
float AudioSettings::SfxDecibels() { return 20.f * std::log10(VGC::sfx.get() / 6.f); }
bool AudioSettings::IsMenuScene(std::string_view n) {
    for (auto s : kMenuScenes)
        if (s == n) return true;
    return false;
}
bool AudioSettings::IsLevelBaseScene(std::string_view n) {
    for (auto s : kLevelBaseScenes)
        if (s == n) return true;
    return false;
}

// ---- AudioManager ---------------------------------------------------------------------------

void AudioManager::Awake() {
    if (!km::ClaimSingleton(this, aud)) return;
    if (!_audioMaster) _audioMaster = &km::AudioSystem::mixer();
}

// The callback captures this, so the token has to be kept until OnDisable removes the
// subscription.
void AudioManager::OnEnable() {
    sceneToken_ = km::SceneManager::sceneLoaded.Add(this, [this](km::Scene* s, km::LoadMode) { OnSceneLoaded(s); });
}

// Clearing the token to 0 marks the component as unsubscribed, so the removal is not repeated.
void AudioManager::OnDisable() {
    if (sceneToken_) km::SceneManager::sceneLoaded.Remove(sceneToken_);
    sceneToken_ = 0;
}

void AudioManager::Start() {
    if (aud.get() == this) UpdateAudio();
}

void AudioManager::OnDestroy() {
    // A duplicate being destroyed must not clear the reference to the instance in use.
    if (aud.get() == this) aud.reset();
}

// Call this after a setting changes. The mixer receives the slider alone, so the pass over the
// ControlSFX objects is what brings the effects switch to their sources.
void AudioManager::UpdateAudio() {
    if (auto* src = menuAudioSource.get()) {
        float music = VGC::music.get();
        if (music != 0 && AudioSettings::MusicOn()) {
            src->volume = music / 6.f;
            src->mute = false;
        } else {
            // The source is silenced, not stopped, so turning the music up again does not start
            // the track over.
            src->volume = 0;
        }
    }
    if (_audioMaster) _audioMaster->SetFloat("SFXVolume", AudioSettings::SfxDecibels());
    for (auto* c : km::FindObjectsOfType<ControlSFX>(true)) c->UpdateVolume();
}

void AudioManager::MuteSfx(bool isOn) {
    km::Log::Info(std::string("Muting SFX ") + (isOn ? "True" : "False"));
    // This is a different mixer parameter from the SFXVolume written by UpdateAudio, so unmuting
    // returns to 0 dB here without losing the slider's level.
    if (_audioMaster) _audioMaster->SetFloat("SFXMasterVolume", isOn ? -80.f : 0.f);
}

void AudioManager::StartMenuMusic() {
    if (auto* l = gameObject()->GetComponent<km::AudioListener>()) l->SetEnabled(true);
    if (auto* src = menuAudioSource.get()) src->Play();
}

void AudioManager::OnSceneLoaded(km::Scene* scene) {
    if (!scene) return;
    auto* src = menuAudioSource.get();
    // Stopping comes before the isPlaying test below: a level silences the menu music first, then
    // falls through and finds no menu to start it for.
    if (src && AudioSettings::IsLevelBaseScene(scene->name())) src->Stop();
    if (src) {
        float music = VGC::music.get();
        src->volume = music != 0 && AudioSettings::MusicOn() ? music / 6.f : 0.f;
    }
    // Going from one menu to another keeps the track running instead of starting it again.
    if (src && src->isPlaying()) return;
    if (AudioSettings::IsMenuScene(scene->name())) StartMenuMusic();
}

// Losing focus stops the menu music in whatever scene it plays; regaining focus starts it again
// only on a menu screen.
void AudioManager::OnApplicationFocus(bool focused) {
    auto* src = menuAudioSource.get();
    if (!src) return;
    if (focused) {
        if (AudioSettings::IsMenuScene(ActiveSceneName()) && !src->isPlaying()) StartMenuMusic();
    } else if (src->isPlaying()) {
        src->Stop();
    }
}

// ---- GameplayAudio --------------------------------------------------------------------------

km::AudioSource* GameplayAudio::Source() const { return gameObject()->GetComponent<km::AudioSource>(); }

// The latest component to start takes over the reference, which is why OnDestroy clears it only
// when it still points to itself.
void GameplayAudio::Start() { instance = this; }

void GameplayAudio::OnEnable() {
    sceneToken_ = km::SceneManager::sceneLoaded.Add(this, [this](km::Scene* s, km::LoadMode) {
        if (s && AudioSettings::IsMenuScene(s->name()))
            if (auto* src = Source()) src->Pause();
    });
}

void GameplayAudio::OnDisable() {
    if (sceneToken_) km::SceneManager::sceneLoaded.Remove(sceneToken_);
    sceneToken_ = 0;
}

void GameplayAudio::OnDestroy() {
    if (instance.get() == this) instance.reset();
}

// Music already playing is left alone, volume included, so a repeated call neither restarts it nor
// undoes the silence set by muteMusicDuringAd.
void GameplayAudio::playAudio() {
    auto* src = Source();
    if (!src || src->isPlaying()) return;
    src->Play();
    src->volume = AudioSettings::MusicVolume();
}

// Unmuting reads the settings again instead of a remembered volume, so a change made meanwhile
// takes effect. The engine sound is switched along with the music when a level is linked.
void GameplayAudio::muteMusicDuringAd(bool mute) {
    if (auto* src = Source()) src->volume = mute ? 0.f : AudioSettings::MusicVolume();
    if (LevelRecord* level = StateLinks::level.get()) level->PlayerLowEngineSound(!mute);
}

// Unlike the menu music, level music is only turned down to 0 when focus is lost. On return a
// level gets the volume from the settings, a menu gets 0, and a scene in neither list keeps the
// volume it has.
void GameplayAudio::OnApplicationFocus(bool focused) {
    auto* src = Source();
    if (!src) return;
    if (focused) {
        std::string_view active = ActiveSceneName();
        if (AudioSettings::IsMenuScene(active)) src->volume = 0;
        if (AudioSettings::IsLevelBaseScene(active)) src->volume = AudioSettings::MusicVolume();
    } else if (src->isPlaying()) {
        src->volume = 0;
    }
}

// ---- per-source volumes ---------------------------------------------------------------------

void ControlMusic::UpdateVolume() {
    if (auto* src = gameObject()->GetComponent<km::AudioSource>()) src->volume = AudioSettings::MusicVolume();
}

void ControlSFX::UpdateVolume() {
    // The list is gathered anew on each call, so sources added to the object since the last one
    // get the volume too.
    myAudio = gameObject()->GetComponents<km::AudioSource>();
    float v = AudioSettings::SfxVolume();
    for (auto* src : myAudio) src->volume = v;
}
