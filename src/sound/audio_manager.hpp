#pragma once
// Music and sound volumes. Two on/off settings and two sliders (0..6; volume = slider / 6) drive:
//  AudioManager   persistent: menu music on menu screens, the effects level on the mixer
//  GameplayAudio  a level's music: plays in levels, pauses on menus, silent under interstitials
//  ControlMusic   one music source's volume
//  ControlSFX     every effects source on its object
#include <memory>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_mixer.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/scene.hpp"
#include "state/setting.hpp"

struct AudioSettings {
    // On when not 0; a stored 2 counts as on.
    static inline const Setting<int> MUSIC_STATE{.key = "MUSIC_STATE", .def = 1};
    static inline const Setting<int> SFX_STATE{.key = "SFX_STATE", .def = 1};
    static bool MusicOn() { return MUSIC_STATE.get() != 0; }
    static bool SfxOn() { return SFX_STATE.get() != 0; }
    // Source volume of music: music / 6 while music is on, else 0.
    static float MusicVolume();
    // Source volume of effects: sfx / 6 while effects are on, else 0.
    static float SfxVolume();
    // dB of the effects slider on the mixer: 20 log10(sfx / 6).
    static float SfxDecibels();
    static bool IsMenuScene(std::string_view name);
    static bool IsLevelBaseScene(std::string_view name);
};

class AudioManager : public km::Component {
public:
    static inline km::Ref<AudioManager> aud;

    std::vector<std::shared_ptr<km::AudioClip>> BGAudio;   // in-level music clips
    std::shared_ptr<km::AudioClip> honkAudio, blipAudio, menuBgAudio;
    km::Ref<km::AudioSource> menuAudioSource;
    km::AudioMixer* _audioMaster = nullptr;   // the game's mixer unless the scene gives another
    km::AudioMixerGroup* SFXAudioMixerGroup = nullptr;
    km::AudioMixerGroup* MenuMusicAudioMixerGroup = nullptr;
    km::AudioMixerGroup* SFXInGameAudioMixerGroup = nullptr;
    km::AudioMixerGroup* GameplayMusicAudioMixerGroup = nullptr;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void OnDestroy() override;
    void OnApplicationFocus(bool focused) override;

    void UpdateAudio();
    void MuteSfx(bool isOn);
    void AudioDefaultValuesSetForFadeInSFX() {}
    void enableCarAudio() {}

private:
    void OnSceneLoaded(km::Scene* scene);
    void StartMenuMusic();
    km::Event<km::Scene*, km::LoadMode>::Token sceneToken_ = 0;
};

class GameplayAudio : public km::Component {
public:
    static inline km::Ref<GameplayAudio> instance;

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationFocus(bool focused) override;

    void playAudio();
    void muteMusicDuringAd(bool mute);

private:
    km::AudioSource* Source() const;
    km::Event<km::Scene*, km::LoadMode>::Token sceneToken_ = 0;
};

class ControlMusic : public km::Component {
public:
    void Start() override { UpdateVolume(); }
    void UpdateVolume();
};

class ControlSFX : public km::Component {
public:
    std::vector<km::AudioSource*> myAudio;
    void Start() override { UpdateVolume(); }
    void UpdateVolume();
};
