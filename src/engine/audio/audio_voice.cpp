/*
 * Takes a clip and its one-shots through the stopped, playing and paused states and turns them
 * into stereo frames. Play, Pause, SetTime and the like change state and positions; the sound
 * itself comes from Mix, which has Pull resample one clip at a time into scratch and adds it to
 * the output under a gain ramp. Advance moves the same positions on silently through Skip, so Pull
 * and Skip must agree on where a clip ends or wraps. The clip field can be reassigned at any time,
 * so the methods compare it with playing_ before they rely on the position.
 */
#include "engine/audio/audio_voice.hpp"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_renderer.hpp"
#include "engine/core/log.hpp"

namespace km {

AudioVoice::~AudioVoice() {
    if (renderer_) renderer_->Remove(this);
}

void AudioVoice::SyncClip() {
    if (state_ != State::Stopped && clip != playing_) {
        state_ = State::Stopped;
        pos_ = 0;
        stream_.reset();
    }
}

void AudioVoice::Play() {
    if (!playable()) {
        Log::Warning("cannot play a disabled audio source (" + describe() + ")");
        return;
    }
    SyncClip();
    if (!clip) return;
    // A voice paused in mid-clip resumes at its position and returns here. One paused while only
    // one-shots ran goes back to Stopped, so Play carries on and starts the clip.
    if (state_ == State::Paused) {
        UnPause();
        if (state_ == State::Playing) return;
    }
    // A stopped voice keeps its position, so a SetTime made before Play decides where the clip
    // begins.
    if (state_ == State::Playing) pos_ = 0;
    playing_ = clip;
    state_ = State::Playing;
    // Without old gains the next Mix begins at its target gain instead of ramping from those of an
    // earlier sound.
    hasLast_ = false;
    stream_ = clip->NewStream();
    if (stream_)
        for (auto& [name, value] : parameters_) stream_->SetParameter(name, value);
}

void AudioVoice::Pause() {
    SyncClip();
    if (state_ == State::Paused || (state_ == State::Stopped && shots_.empty())) return;
    resumeTo_ = state_;
    state_ = State::Paused;
}

void AudioVoice::UnPause() {
    if (state_ != State::Paused) return;
    state_ = resumeTo_;
    // The clip may have been swapped during the pause; the state is restored first so that this
    // check can stop it.
    SyncClip();
}

void AudioVoice::Stop() {
    // FadeOut must come before the resets, while the voice still has its position, stream and
    // one-shots.
    if (renderer_) renderer_->FadeOut(*this);
    state_ = State::Stopped;
    pos_ = 0;
    stream_.reset();
    shots_.clear();
}

void AudioVoice::PlayOneShot(std::shared_ptr<AudioClip> shot, float volumeScale) {
    if (!playable()) {
        Log::Warning("cannot play a disabled audio source (" + describe() + ")");
        return;
    }
    if (!shot) return;
    // The ramp restarts only if nothing was sounding; otherwise the gain of the running sound
    // would jump.
    if (shots_.empty() && state_ != State::Playing) hasLast_ = false;
    Shot s;
    s.stream = shot->NewStream();
    s.clip = std::move(shot);
    s.scale = std::max(0.f, volumeScale);
    shots_.push_back(std::move(s));
}

bool AudioVoice::isPlaying() const {
    if (state_ == State::Paused) return false;
    // This method is const and cannot call SyncClip, so a swapped clip is counted as stopped by
    // comparison.
    return (state_ == State::Playing && clip == playing_) || !shots_.empty();
}

float AudioVoice::time() const {
    if (state_ != State::Stopped && clip != playing_) return 0;
    const AudioClip* c = state_ == State::Stopped ? clip.get() : playing_.get();
    if (!c || c->frequency() <= 0) return 0;
    return static_cast<float>(pos_ / c->frequency());
}

void AudioVoice::SetTime(float seconds) {
    SyncClip();
    const AudioClip* c = state_ == State::Stopped ? clip.get() : playing_.get();
    if (!c || c->procedural() || c->samples() == 0 || !std::isfinite(seconds)) return;
    double frames = static_cast<double>(seconds) * c->frequency();
    // Positions are clip frames: 5 s into a 48000-frame clip at 48 kHz asks for 240000 and lands
    // on 47999.
    pos_ = std::clamp(frames, 0.0, static_cast<double>(c->samples() - 1));
}

void AudioVoice::SetParameter(std::string_view name, float value) {
    auto it = parameters_.find(name);
    if (it == parameters_.end()) parameters_.emplace(std::string(name), value);
    else it->second = value;
    if (stream_) stream_->SetParameter(name, value);
}

bool AudioVoice::Pull(const AudioClip& c, AudioStream* stream, double& pos, bool looping, float rate,
                      int frames, int sampleRate, float* dst) {
    const int ch = c.channels();
    if (c.procedural()) {
        if (!stream) {
            std::fill(dst, dst + frames * 2, 0.f);
            return false;
        }
        stream->Render(dst, frames, sampleRate, rate);
        if (ch == 1)   // widen in place, from the back so nothing is overwritten before it is read
            for (int i = frames - 1; i >= 0; --i) dst[2 * i] = dst[2 * i + 1] = dst[i];
        pos += static_cast<double>(frames) * rate;
        return true;
    }
    const float* d = c.data().data();
    const int64_t n = c.samples();
    // Clip frames per output frame: a 22050 Hz clip at pitch 2 and 44100 Hz output steps by
    // exactly 1.
    const double step = static_cast<double>(rate) * c.frequency() / sampleRate;
    for (int i = 0; i < frames; ++i) {
        // Checked before reading as well, so that an empty clip ends here and no sample is
        // touched.
        if (pos >= n) {
            if (!looping || n == 0) {
                std::fill(dst + 2 * i, dst + frames * 2, 0.f);
                return false;
            }
            pos = std::fmod(pos, static_cast<double>(n));
        }
        const int64_t i0 = static_cast<int64_t>(pos);
        const float f = static_cast<float>(pos - i0);
        // At the end of a one-shot clip the last sample is held rather than faded to zero.
        const int64_t i1 = i0 + 1 < n ? i0 + 1 : looping ? 0 : i0;
        const float* a = d + i0 * ch;
        const float* b = d + i1 * ch;
        float l = a[0] + (b[0] - a[0]) * f;
        float r = ch == 2 ? a[1] + (b[1] - a[1]) * f : l;
        dst[2 * i] = l;
        dst[2 * i + 1] = r;
        pos += step;
        if (pos >= n) {
            if (!looping) {
                std::fill(dst + 2 * (i + 1), dst + frames * 2, 0.f);
                return false;
            }
            // One step can exceed a short clip, hence fmod: with 3 frames, position 2 plus a step
            // of 10 gives 12, which wraps to 0.
            pos = std::fmod(pos, static_cast<double>(n));
        }
    }
    return true;
}

bool AudioVoice::Skip(const AudioClip& c, double& pos, bool looping, float rate, int frames, int sampleRate) {
    if (c.procedural()) {
        pos += static_cast<double>(frames) * rate;
        return true;
    }
    const int64_t n = c.samples();
    if (n == 0) return false;
    // Pull reads frame i at pos + i * step and ends at the first frame that reaches n.
    pos += static_cast<double>(frames) * rate * c.frequency() / sampleRate;
    if (pos < n) return true;
    if (!looping) return false;
    pos = std::fmod(pos, static_cast<double>(n));
    return true;
}

void AudioVoice::Advance(int frames, int sampleRate) {
    SyncClip();
    // The next Mix starts its gain ramp afresh, as after a pause.
    hasLast_ = false;
    if (state_ == State::Paused || frames <= 0) return;
    const float rate = std::clamp(std::isfinite(pitch) ? pitch : 1.f, 0.f, kMaxPitch);
    if (state_ == State::Playing && playing_ && !Skip(*playing_, pos_, loop, rate, frames, sampleRate)) {
        state_ = State::Stopped;
        pos_ = 0;
        stream_.reset();
    }
    for (auto it = shots_.begin(); it != shots_.end();)
        it = Skip(*it->clip, it->pos, false, rate, frames, sampleRate) ? it + 1 : shots_.erase(it);
}

void AudioVoice::Mix(float* out, int frames, int sampleRate, float gainLeft, float gainRight,
                     std::vector<float>& scratch) {
    SyncClip();
    if (state_ == State::Paused || frames <= 0) return;
    if (state_ != State::Playing && shots_.empty()) {
        hasLast_ = false;
        return;
    }
    if (!hasLast_) {
        lastLeft_ = gainLeft;
        lastRight_ = gainRight;
        hasLast_ = true;
    }
    scratch.resize(static_cast<size_t>(frames) * 2);
    // A pitch that is not finite plays at 1, and a negative one becomes 0, which holds the
    // position still.
    const float rate = std::clamp(std::isfinite(pitch) ? pitch : 1.f, 0.f, kMaxPitch);
    const float inv = 1.f / frames;
    auto add = [&](float scale) {
        const float l0 = lastLeft_ * scale, r0 = lastRight_ * scale;
        // The ramp reaches the new gain on the last frame: from 0 to 1 over 4 frames it gives
        // 0.25, 0.5, 0.75 and 1.
        const float dl = (gainLeft * scale - l0) * inv, dr = (gainRight * scale - r0) * inv;
        const float* s = scratch.data();
        for (int i = 0; i < frames; ++i) {
            out[2 * i] += s[2 * i] * (l0 + dl * (i + 1));
            out[2 * i + 1] += s[2 * i + 1] * (r0 + dr * (i + 1));
        }
    };
    if (state_ == State::Playing && playing_) {
        bool more = Pull(*playing_, stream_.get(), pos_, loop, rate, frames, sampleRate, scratch.data());
        // Added even when the clip has just ended, since scratch holds its tail padded with zeros.
        // It must precede the next Pull, which overwrites scratch.
        add(1.f);
        if (!more) {
            state_ = State::Stopped;
            pos_ = 0;
            stream_.reset();
        }
    }
    for (auto it = shots_.begin(); it != shots_.end();) {
        bool more = Pull(*it->clip, it->stream.get(), it->pos, false, rate, frames, sampleRate, scratch.data());
        add(it->scale);
        it = more ? it + 1 : shots_.erase(it);
    }
    lastLeft_ = gainLeft;
    lastRight_ = gainRight;
}

}  // namespace km
