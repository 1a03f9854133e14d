#pragma once
// Mixes every registered voice into float stereo at 48 kHz, as heard by one listener, through the
// mixer groups the voices route to. Main thread only: the audio system renders ahead of the
// device from the frame loop, so nothing here is shared with the device thread.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

namespace km {

class AudioVoice;

class AudioRenderer {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    // A source straight to one side still reaches the far ear at 1 - kPanWidth.
    static constexpr float kPanWidth = 0.8f;
    // A voice cut off while heard (stopped, disabled, its scene unloaded) fades out over this
    // many frames (5 ms) instead of leaving the wave in mid-swing, which clicks.
    static constexpr int kFadeFrames = 256;
    // The mix never goes past this (-1 dBFS): a louder moment (the horn over a rain level's full
    // mix) is turned down at once and let back up over kLimiterRelease seconds, instead of being
    // clipped flat at full scale.
    static constexpr float kLimiterCeiling = 0.891f;
    static constexpr float kLimiterRelease = 0.15f;

    AudioRenderer() = default;
    ~AudioRenderer();
    AudioRenderer(const AudioRenderer&) = delete;
    AudioRenderer& operator=(const AudioRenderer&) = delete;

    // The renderer the audio source components join; the audio system plays it.
    static AudioRenderer& Shared();

    void Add(AudioVoice* voice);
    void Remove(AudioVoice* voice);
    const std::vector<AudioVoice*>& voices() const { return voices_; }

    // Where the sound is heard from. With no listener, voices go on playing but nothing is heard.
    void SetListener(const glm::vec3& position, const glm::quat& rotation);
    void ClearListener() { hasListener_ = false; }
    bool hasListener() const { return hasListener_; }

    // Overwrites out with frames of interleaved stereo, the fades of voices cut off since the
    // last block first, kept under kLimiterCeiling.
    void Render(float* out, int frames);
    // Moves every voice on by frames without mixing anything: where nobody can hear the mix
    // (no device, no capture), clips still end and loops still turn at the same moments.
    void Advance(int frames);

    // Gains of a voice for the current listener, before its ramp: exposed for tests.
    void GainsFor(const AudioVoice& v, float& left, float& right) const;
    // Distance attenuation alone (1 inside minDistance).
    static float Rolloff(const AudioVoice& v, float distance);

private:
    friend class AudioVoice;
    // Called by a voice about to fall silent at once: mixes its next kFadeFrames ramped down to
    // nothing into the fade that the next Render plays. Nothing while nobody hears the mix.
    void FadeOut(AudioVoice& v);

    std::vector<AudioVoice*> voices_;
    std::vector<float> scratch_;
    std::vector<float> fade_;   // kFadeFrames of stereo still to play, from fadeAt_
    int fadeAt_ = 0;
    bool fading_ = false;
    bool heard_ = false;        // the last block was rendered, not only advanced
    float limiterGain_ = 1.f;
    bool hasListener_ = false;
    glm::vec3 listenerPos_{0.f};
    glm::vec3 listenerRight_{1, 0, 0};
};

}  // namespace km
