/*
 * Sums the registered voices into one stereo block and keeps its peaks under a ceiling. For each
 * block Render lays down the pending fade, adds each voice with the gains GainsFor derives from
 * listener, mixer group and distance, then runs the limiter over the sum. Fade position and
 * limiter gain carry over between blocks, so blocks of any size join up. Advance is the silent
 * counterpart and drops any pending fade.
 */
#include "engine/audio/audio_renderer.hpp"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_mixer.hpp"
#include "engine/audio/audio_voice.hpp"

namespace km {

// Clears the back pointers, so a voice that outlives the renderer is not left pointing at it.
AudioRenderer::~AudioRenderer() {
    for (auto* v : voices_) v->renderer_ = nullptr;
}

AudioRenderer& AudioRenderer::Shared() {
    static AudioRenderer shared;
    return shared;
}

void AudioRenderer::Add(AudioVoice* voice) {
    if (!voice || voice->renderer_ == this) return;
    if (voice->renderer_) voice->renderer_->Remove(voice);
    voice->renderer_ = this;
    voices_.push_back(voice);
}

void AudioRenderer::Remove(AudioVoice* voice) {
    if (!voice || voice->renderer_ != this) return;
    // Taken now, since Render no longer reaches the voice once it is off the list.
    FadeOut(*voice);
    voice->renderer_ = nullptr;
    voices_.erase(std::remove(voices_.begin(), voices_.end(), voice), voices_.end());
}

void AudioRenderer::SetListener(const glm::vec3& position, const glm::quat& rotation) {
    hasListener_ = true;
    listenerPos_ = position;
    listenerRight_ = rotation * glm::vec3(1, 0, 0);
}

// With minDistance 1 and maxDistance 5, a distance of 3 gives 0.5 in Linear mode and 1/3
// otherwise. Beyond 5 Linear is silent, while the other mode stays at 1/5.
float AudioRenderer::Rolloff(const AudioVoice& v, float distance) {
    float lo = std::max(v.minDistance, 0.f);
    float hi = std::max(v.maxDistance, lo);
    float d = std::clamp(distance, lo, hi);
    if (v.rolloffMode == AudioRolloffMode::Linear) return hi > lo ? (hi - d) / (hi - lo) : 1.f;
    return d > 0 ? std::min(1.f, lo / d) : 1.f;
}

void AudioRenderer::GainsFor(const AudioVoice& v, float& left, float& right) const {
    left = right = 0;
    if (!hasListener_ || v.mute) return;
    float gain = v.volume;
    if (v.outputAudioMixerGroup) gain *= v.outputAudioMixerGroup->gain();
    float blend = v.spatialBlend;
    float pan = 0;
    if (blend > 0) {
        glm::vec3 to = v.worldPosition() - listenerPos_;
        float d = glm::length(to);
        // Blend moves between no attenuation and the full rolloff: a rolloff of 0.2 at blend 0.5
        // gives 0.6.
        gain *= 1.f + (Rolloff(v, d) - 1.f) * blend;
        // Nearly on top of the listener there is no usable direction to divide out, so the pan
        // stays centred.
        if (d > 1e-4f) pan = glm::dot(to / d, listenerRight_) * blend * kPanWidth;
    }
    left = gain * (1.f - std::max(0.f, pan));
    right = gain * (1.f - std::max(0.f, -pan));
}

void AudioRenderer::FadeOut(AudioVoice& v) {
    if (!heard_ || !hasListener_ || !v.isPlaying()) return;
    if (fade_.empty()) fade_.assign(static_cast<size_t>(kFadeFrames) * kChannels, 0.f);
    if (fadeAt_ > 0) {   // what is left of an earlier fade moves to the front
        const auto played = fade_.begin() + static_cast<std::ptrdiff_t>(fadeAt_) * kChannels;
        // With 100 of 256 frames played, the other 156 move to the front and the last 100 are
        // zeroed, so the new fade adds to what remains.
        std::fill(std::move(played, fade_.end(), fade_.begin()), fade_.end(), 0.f);
        fadeAt_ = 0;
    }
    v.Mix(fade_.data(), kFadeFrames, kSampleRate, 0.f, 0.f, scratch_);
    fading_ = true;
}

void AudioRenderer::Render(float* out, int frames) {
    if (frames <= 0) return;
    heard_ = true;
    std::fill(out, out + frames * kChannels, 0.f);
    if (fading_) {
        const int n = std::min(frames, kFadeFrames - fadeAt_);
        const float* from = fade_.data() + static_cast<size_t>(fadeAt_) * kChannels;
        for (int i = 0; i < n * kChannels; ++i) out[i] = from[i];
        fadeAt_ += n;
        if (fadeAt_ == kFadeFrames) {
            std::fill(fade_.begin(), fade_.end(), 0.f);
            fadeAt_ = 0;
            fading_ = false;
        }
    }
    // A voice's Mix never calls game code, so the list cannot change under us.
    for (AudioVoice* v : voices_) {
        float l, r;
        GainsFor(*v, l, r);
        v->Mix(out, frames, kSampleRate, l, r, scratch_);
    }
    static const float release = std::exp(-1.f / (kLimiterRelease * kSampleRate));
    float g = limiterGain_;
    for (int i = 0; i < frames; ++i) {
        float& l = out[2 * i];
        float& r = out[2 * i + 1];
        // An infinite sample would drive the gain to 0 and become NaN when multiplied by it.
        if (!std::isfinite(l)) l = 0.f;
        if (!std::isfinite(r)) r = 0.f;
        // Recovery comes before the peak test, so the gain applied already fits this frame: a peak
        // of 1.782 at gain 1 halves it, giving 0.891.
        g = 1.f - (1.f - g) * release;
        const float peak = std::max(std::abs(l), std::abs(r)) * g;
        if (peak > kLimiterCeiling) g *= kLimiterCeiling / peak;
        l *= g;
        r *= g;
    }
    limiterGain_ = g;
}

void AudioRenderer::Advance(int frames) {
    if (frames <= 0) return;
    heard_ = false;
    if (fading_) {
        std::fill(fade_.begin(), fade_.end(), 0.f);
        fadeAt_ = 0;
        fading_ = false;
    }
    for (AudioVoice* v : voices_) v->Advance(frames, kSampleRate);
}

}  // namespace km
