#pragma once
// Clips and measurements shared by the audio tests.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_renderer.hpp"

namespace audiotest {

inline std::shared_ptr<km::AudioClip> Sine(float freq, float seconds, float amp = 0.5f, int rate = 48000) {
    std::vector<float> s(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i) s[i] = amp * std::sin(6.2831853f * freq * i / rate);
    return km::AudioClip::Create("sine", 1, rate, std::move(s));
}

// A constant level: makes gains readable straight off the output.
inline std::shared_ptr<km::AudioClip> Dc(float seconds, float level = 0.5f, int rate = 48000) {
    return km::AudioClip::Create("dc", 1, rate, std::vector<float>(static_cast<size_t>(seconds * rate), level));
}

// A mono procedural clip of a constant 0.25 that counts how often it is asked to render.
inline std::shared_ptr<km::AudioClip> CountingClip(int* renders) {
    struct Counting : km::AudioStream {
        int* calls;
        explicit Counting(int* c) : calls(c) {}
        void Render(float* out, int frames, int, float) override {
            ++*calls;
            std::fill(out, out + frames, 0.25f);
        }
    };
    return km::AudioClip::CreateProcedural("counting", 1, [renders] { return std::make_unique<Counting>(renders); });
}

inline float Peak(const std::vector<float>& b, size_t from = 0, size_t to = SIZE_MAX) {
    float m = 0;
    for (size_t i = from; i < std::min(to, b.size()); ++i) m = std::max(m, std::abs(b[i]));
    return m;
}

// One channel (0 left, 1 right) of interleaved stereo.
inline std::vector<float> Channel(const std::vector<float>& b, int c) {
    std::vector<float> out(b.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = b[2 * i + c];
    return out;
}

inline int ZeroCrossings(const std::vector<float>& mono) {
    int n = 0;
    for (size_t i = 1; i < mono.size(); ++i) n += (mono[i - 1] < 0) != (mono[i] < 0);
    return n;
}

inline std::vector<float> Render(km::AudioRenderer& r, int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    r.Render(out.data(), frames);
    return out;
}

}  // namespace audiotest
