#pragma once
// The synthesiser's toolkit, shared by the files that make the named sounds: fixed-seed noise,
// decaying partials, plucks and bells, and the finishing steps of a clip.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/synth.hpp"

namespace km::synth_kit {

inline constexpr float kTau = 6.28318530718f;
inline constexpr int kRate = Synth::kSampleRate;

// Fixed-seed noise: every run sounds, and every test renders, the same.
struct Noise {
    uint32_t s;
    explicit Noise(uint32_t seed) : s(seed) {}
    float operator()() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(s) / 2147483648.f - 1.f;
    }
};

inline float Midi(int note) { return 440.f * std::pow(2.f, (note - 69) / 12.f); }

inline size_t Frames(float seconds) { return static_cast<size_t>(seconds * kRate); }

// A decaying sine partial starting at start, written with wrap-around when wrap is set (loops).
// The sine turns by a fixed rotation and the decay is one multiply a sample: music for the menu
// is made at start-up, so this has to be quick.
inline void Partial(std::vector<float>& b, size_t start, float freq, float amp, float attack, float tau,
             float length, bool wrap = false) {
    if (b.empty()) return;
    size_t n = std::min(Frames(length), wrap ? b.size() : b.size() - std::min(start, b.size()));
    const double w = kTau * static_cast<double>(freq) / kRate;
    const float cw = static_cast<float>(std::cos(w)), sw = static_cast<float>(std::sin(w));
    const float decay = static_cast<float>(std::exp(-1.0 / (static_cast<double>(tau) * kRate)));
    const size_t rampFrames = std::min(n, Frames(attack));
    float re = 1, im = 0, env = amp;
    size_t at = wrap ? start % b.size() : start;
    for (size_t i = 0; i < n && env > 3e-5f; ++i, ++at) {
        if (at == b.size()) at = 0;
        float ramp = i < rampFrames ? static_cast<float>(i) / rampFrames : 1.f;
        b[at] += env * ramp * im;
        const float r2 = re * cw - im * sw;
        im = re * sw + im * cw;
        re = r2;
        env *= decay;
    }
}

// A plucked note: a few harmonics, the higher ones dying sooner. Music repeats its notes, so each
// (pitch, length) is rendered once and copied in.
inline void Pluck(std::vector<float>& b, size_t start, float freq, float amp, float tau, bool wrap = false) {
    static std::map<std::pair<float, float>, std::vector<float>> rendered;
    auto& note = rendered[{freq, tau}];
    if (note.empty()) {
        note.assign(Frames(tau * 6), 0.f);
        for (int k = 1; k <= 4; ++k) Partial(note, 0, freq * k, 1.f / (k * k), 0.004f, tau / k, tau * 6);
    }
    size_t at = wrap ? start % b.size() : start;
    for (size_t i = 0; i < note.size(); ++i, ++at) {
        if (at == b.size()) {
            if (!wrap) return;
            at = 0;
        }
        b[at] += amp * note[i];
    }
}

// A bell: slightly inharmonic partials, ringing long.
inline void Bell(std::vector<float>& b, size_t start, float freq, float amp, float tau) {
    Partial(b, start, freq, amp, 0.002f, tau, tau * 6);
    Partial(b, start, freq * 2.01f, amp * 0.35f, 0.002f, tau * 0.5f, tau * 3);
    Partial(b, start, freq * 3.98f, amp * 0.12f, 0.002f, tau * 0.25f, tau * 2);
}

inline void Normalise(std::vector<float>& b, float peak) {
    float m = 0;
    for (float v : b) m = std::max(m, std::abs(v));
    if (m > 0)
        for (float& v : b) v *= peak / m;
}

inline std::shared_ptr<AudioClip> Mono(std::string_view name, std::vector<float> b, float peak) {
    Normalise(b, peak);
    return AudioClip::Create(std::string(Synth::kPrefix) + std::string(name), 1, kRate, std::move(b));
}


using Maker = std::function<std::shared_ptr<AudioClip>()>;
using Makers = std::map<std::string, Maker, std::less<>>;

// The sounds of the interface (synth_interface.cpp) and of the world (synth_world.cpp).
void AddInterfaceSounds(Makers& makers);
void AddWorldSounds(Makers& makers);

}  // namespace km::synth_kit
