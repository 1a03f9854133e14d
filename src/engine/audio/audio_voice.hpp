#pragma once
// One sound player: a clip with its playback state, volume, pitch, loop, 3D settings and
// one-shots. The audio source component is a voice on a scene object; tests and tools use
// voices directly with a renderer of their own.
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.hpp"

namespace km {

class AudioMixerGroup;
class AudioRenderer;

enum class AudioRolloffMode { Logarithmic = 0, Linear = 1 };

// A 0..1 setting that clamps as it is written, so code that nudges a volume step by step (the
// engine layers blend toward targets outside 0..1) reads back what is really in force.
class Clamped01 {
public:
    Clamped01(float v = 0) { *this = v; }
    Clamped01& operator=(float v) {
        v_ = v >= 0.f ? (v <= 1.f ? v : 1.f) : 0.f;   // NaN reads as 0
        return *this;
    }
    Clamped01& operator+=(float d) { return *this = v_ + d; }
    Clamped01& operator-=(float d) { return *this = v_ - d; }
    Clamped01& operator*=(float f) { return *this = v_ * f; }
    operator float() const { return v_; }

private:
    float v_ = 0;
};

class AudioVoice {
public:
    static constexpr float kMaxPitch = 10.f;

    AudioVoice() = default;
    virtual ~AudioVoice();
    AudioVoice(const AudioVoice&) = delete;
    AudioVoice& operator=(const AudioVoice&) = delete;

    std::shared_ptr<AudioClip> clip;
    Clamped01 volume = 1.f;       // 0..1
    float pitch = 1;              // playback rate, 0..10 (1 = as recorded)
    bool loop = false;
    bool mute = false;
    bool playOnAwake = true;
    Clamped01 spatialBlend = 0.f; // 0 = flat (no distance or side), 1 = fully placed in the world
    float minDistance = 1;        // m: full volume inside this
    float maxDistance = 500;      // m: no further falloff beyond this (Linear: silent there)
    AudioRolloffMode rolloffMode = AudioRolloffMode::Logarithmic;
    AudioMixerGroup* outputAudioMixerGroup = nullptr;   // null: straight to the output
    glm::vec3 position{0.f};      // m, world; the component overrides worldPosition()

    // Play restarts a playing clip, resumes a paused one, and is refused (logged) while the
    // voice is not playable (a disabled source).
    void Play();
    void Pause();
    void UnPause();
    // Stops the clip and every one-shot; time goes back to 0.
    void Stop();
    // Plays clip once over whatever is playing, with this voice's settings, scaled by volumeScale.
    void PlayOneShot(std::shared_ptr<AudioClip> shot, float volumeScale = 1.f);
    bool isPlaying() const;
    bool isPaused() const { return state_ == State::Paused; }
    float time() const;           // s into the clip
    void SetTime(float seconds);
    // Controls of a procedural clip ("rpm", "load"); kept for the next Play as well.
    void SetParameter(std::string_view name, float value);

    virtual glm::vec3 worldPosition() const { return position; }
    virtual bool playable() const { return true; }
    virtual std::string describe() const { return "audio voice"; }

    // Renderer side: adds frames of stereo into out with per-channel gains (ramped from the
    // previous call's gains so volume changes do not click).
    void Mix(float* out, int frames, int sampleRate, float gainLeft, float gainRight, std::vector<float>& scratch);
    // Moves playback on by frames exactly as Mix would, without making a sound: clips end,
    // loops wrap and one-shots finish on time, but no sample is read and no stream renders.
    void Advance(int frames, int sampleRate);

private:
    friend class AudioRenderer;
    enum class State { Stopped, Playing, Paused };
    struct Shot {
        std::shared_ptr<AudioClip> clip;
        std::unique_ptr<AudioStream> stream;
        double pos = 0;           // frames of the clip
        float scale = 1;
    };
    // Renders one clip into scratch (stereo) and advances pos; false once a non-looping clip ended.
    static bool Pull(const AudioClip& c, AudioStream* stream, double& pos, bool looping, float rate,
                     int frames, int sampleRate, float* dst);
    // Advance's twin of Pull: moves pos on; false once a non-looping clip ended.
    static bool Skip(const AudioClip& c, double& pos, bool looping, float rate, int frames, int sampleRate);
    void SyncClip();

    AudioRenderer* renderer_ = nullptr;
    State state_ = State::Stopped;
    State resumeTo_ = State::Stopped;      // what UnPause returns to
    std::shared_ptr<AudioClip> playing_;   // the clip Play started; a changed clip stops playback
    std::unique_ptr<AudioStream> stream_;
    double pos_ = 0;
    std::vector<Shot> shots_;
    std::map<std::string, float, std::less<>> parameters_;
    float lastLeft_ = 0, lastRight_ = 0;
    bool hasLast_ = false;
};

}  // namespace km
