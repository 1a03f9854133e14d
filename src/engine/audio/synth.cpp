#include "engine/audio/synth.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>

#include "engine/audio/synth_kit.hpp"
#include "engine/core/log.hpp"

namespace km {
namespace {

using namespace synth_kit;

// Two-tone horn: a low and a high note a third apart, buzzy like a diaphragm horn. Each note's
// harmonics are summed once into a one-period table that the loop reads round.
std::shared_ptr<AudioClip> Horn() {
    const float len = 0.6f;
    constexpr int kTable = 1024;
    std::vector<float> b(Frames(len));
    for (float f : {415.f, 523.f}) {
        std::vector<float> table(kTable + 1);
        for (int i = 0; i <= kTable; ++i)
            for (int k = 1; k * f < 5000; ++k) table[i] += std::sin(kTau * k * i / kTable) / std::pow(k, 1.3f);
        double phase = 0, step = static_cast<double>(f) / kRate * kTable;
        for (size_t i = 0; i < b.size(); ++i) {
            int at = static_cast<int>(phase);
            float frac = static_cast<float>(phase - at);
            b[i] += table[at] + (table[at + 1] - table[at]) * frac;
            phase += step;
            if (phase >= kTable) phase -= kTable;
        }
    }
    for (size_t i = 0; i < b.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        float env = std::min(1.f, t / 0.012f) * std::min(1.f, (len - t) / 0.06f);
        b[i] = std::tanh(b[i] * 0.9f) * env;
    }
    return Mono("horn", std::move(b), 0.7f);
}

// Relay click of the indicator: a short bright tick with a little body.
std::shared_ptr<AudioClip> Indicator() {
    std::vector<float> b(Frames(0.05f));
    Noise noise(7);
    for (size_t i = 0; i < b.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        b[i] = noise() * std::exp(-t / 0.0015f) * 0.6f;
    }
    Partial(b, 0, 2300, 0.5f, 0.0003f, 0.004f, 0.05f);
    Partial(b, 0, 520, 0.4f, 0.0005f, 0.008f, 0.05f);
    return Mono("indicator", std::move(b), 0.6f);
}

// Gear change: a dull mechanical clunk and a short rush of air.
std::shared_ptr<AudioClip> Gear() {
    std::vector<float> b(Frames(0.3f));
    Noise noise(11);
    float lp = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        lp += (noise() - lp) * 0.08f;
        b[i] = lp * std::exp(-t / 0.06f) * 1.5f;
    }
    Partial(b, 0, 95, 0.8f, 0.001f, 0.035f, 0.3f);
    Partial(b, Frames(0.012f), 180, 0.4f, 0.001f, 0.02f, 0.2f);
    return Mono("gear", std::move(b), 0.6f);
}

// Crash: a thump, a burst of crumpling noise and ringing sheet metal.
std::shared_ptr<AudioClip> Crash() {
    const float len = 1.4f;
    std::vector<float> b(Frames(len));
    Noise noise(23);
    float lp = 0, crackle = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        lp += (noise() - lp) * 0.25f;
        if (i % 240 == 0) crackle = std::abs(noise()) > 0.7f ? noise() : crackle * 0.5f;
        b[i] = lp * std::exp(-t / 0.18f) + crackle * 0.3f * std::exp(-t / 0.35f);
    }
    Partial(b, 0, 55, 1.2f, 0.002f, 0.12f, 0.8f);
    for (float f : {523.f, 1131.f, 1873.f, 2711.f, 3390.f})
        Partial(b, Frames(0.004f), f, 0.18f, 0.001f, 0.25f + 120.f / f, len);
    return Mono("crash", std::move(b), 0.85f);
}

std::shared_ptr<AudioClip> Coin() {
    std::vector<float> b(Frames(0.7f));
    Bell(b, 0, Midi(83), 0.6f, 0.05f);            // B5, short
    Bell(b, Frames(0.075f), Midi(88), 0.8f, 0.18f); // E6, ringing
    return Mono("coin", std::move(b), 0.6f);
}

std::shared_ptr<AudioClip> Reward() {
    std::vector<float> b(Frames(1.8f));
    const int notes[] = {72, 76, 79, 84, 88};    // a rising C major arpeggio
    for (int i = 0; i < 5; ++i) Bell(b, Frames(0.11f * i), Midi(notes[i]), i == 4 ? 0.9f : 0.6f, i == 4 ? 0.5f : 0.25f);
    Noise noise(5);
    for (size_t i = Frames(0.44f); i < b.size(); i += Frames(0.05f))   // a little sparkle on top
        Partial(b, i, 3000 + 1500 * std::abs(noise()), 0.05f, 0.001f, 0.03f, 0.15f);
    return Mono("reward", std::move(b), 0.65f);
}

// The engine: firing pulses of a four-cylinder four-stroke (two per turn of the crank), a
// half-rate rumble for unevenness, combustion noise, and a tone that brightens under load.
// One turn of the engine's firing tone, read by phase: the harmonics summed once, for a dull
// (idling, k^-1.7) and a bright (full load, k^-0.8) spectrum, each with 24, 12, 6, 3 and 1
// harmonics so a high tone never folds over. Made on the first engine that sounds.
struct EngineTables {
    static constexpr int kSize = 2048;
    static constexpr int kCounts[5] = {24, 12, 6, 3, 1};
    std::array<std::array<float, kSize + 1>, 10> tone;   // [band * 2 + bright]
    std::array<float, kSize + 1> half;                    // sin(theta / 2), 0..1 over a turn

    EngineTables() {
        for (int band = 0; band < 5; ++band)
            for (int bright = 0; bright < 2; ++bright) {
                const double tilt = bright ? 0.8 : 1.7;
                auto& t = tone[band * 2 + bright];
                t.fill(0.f);
                for (int k = 1; k <= kCounts[band]; ++k) {
                    const double w = std::pow(k, -tilt);
                    for (int i = 0; i <= kSize; ++i) t[i] += static_cast<float>(w * std::sin(6.283185307179586 * k * i / kSize));
                }
            }
        for (int i = 0; i <= kSize; ++i) half[i] = static_cast<float>(std::sin(3.14159265358979 * i / kSize));
    }
    static const EngineTables& Get() {
        static const EngineTables tables;
        return tables;
    }
    // The band whose top harmonic stays under cutoff for a fundamental of f Hz.
    static int Band(float f, float cutoff) {
        for (int b = 0; b < 4; ++b)
            if (kCounts[b] * f <= cutoff) return b;
        return 4;
    }
};

class EngineStream : public AudioStream {
public:
    EngineStream(float rpm, float load) : rpm_(rpm), load_(load), curRpm_(rpm), curLoad_(load) {}

    void SetParameter(std::string_view name, float value) override {
        if (!std::isfinite(value)) return;
        if (name == "rpm") rpm_ = std::clamp(value, 0.f, 12000.f);
        else if (name == "load") load_ = std::clamp(value, 0.f, 1.f);
        else if (name == "limiter") limiter_ = value > 0.5f;
    }

    void Render(float* out, int frames, int sampleRate, float pitch) override {
        const EngineTables& tables = EngineTables::Get();
        constexpr int N = EngineTables::kSize;
        // Slow controls (speed, load, filter, harmonic band) are updated every kSub frames;
        // only the waveform itself runs per frame, two table reads and a blend.
        constexpr int kSub = 32;
        const float smooth = 1.f - std::exp(-static_cast<float>(kSub) / (0.03f * sampleRate));
        for (int base = 0; base < frames; base += kSub) {
            curRpm_ += (rpm_ - curRpm_) * smooth;
            curLoad_ += (load_ - curLoad_) * smooth;
            const float f = curRpm_ / 60.f * 2.f * pitch;
            const double step = static_cast<double>(f) / sampleRate;
            const int band = EngineTables::Band(f, std::min(6000.f, 0.45f * sampleRate));
            const float* dull = tables.tone[band * 2].data();
            const float* bright = tables.tone[band * 2 + 1].data();
            const float* half = tables.half.data();
            const float load = curLoad_;
            const float pulseDecay = std::exp(-6.f * static_cast<float>(step));
            const float hissLevel = 0.05f + 0.25f * curLoad_;
            const float lpCoef = 1.f - std::exp(-kTau * (700.f + 3800.f * curLoad_) / sampleRate);
            // At the rev limiter the fuel is cut some sixteen times a second: the firing drops
            // away, then comes back with a crackle.
            const float cutStep = 16.f / sampleRate;
            const float gateCoef = 1.f - std::exp(-1.f / (0.002f * sampleRate));
            const int end = std::min(frames, base + kSub);
            for (int i = base; i < end; ++i) {
                phase_ += step;
                if (phase_ >= 1.0) {
                    phase_ -= std::floor(phase_);
                    jitter_ = 1.f + 0.08f * noise_();
                    crank_ = !crank_;
                    pulse_ = 1.f;
                }
                const float at = static_cast<float>(phase_) * N;
                const int i0 = std::min(static_cast<int>(at), N - 1);
                const float fr = at - static_cast<float>(i0);
                const float d = dull[i0] + (dull[i0 + 1] - dull[i0]) * fr;
                const float b = bright[i0] + (bright[i0 + 1] - bright[i0]) * fr;
                const float tone = d + (b - d) * load;
                // Half-rate rumble, sin(theta / 2) flipped every other turn: one crank revolution.
                const float h = half[i0] + (half[i0 + 1] - half[i0]) * fr;
                const float rumble = 0.35f * (crank_ ? -h : h);
                const float hiss = noise_() * hissLevel * pulse_;
                pulse_ *= pulseDecay;
                float gateTo = 1.f;
                if (limiter_ || cut_ > 0.f) {
                    cut_ += cutStep;
                    if (cut_ >= 1.f) cut_ = limiter_ ? cut_ - 1.f : 0.f;
                    if (cut_ > 0.6f) {
                        gateTo = 0.2f;
                        if (!cutting_) pulse_ = 2.f;   // the crackle as the fuel comes back
                        cutting_ = true;
                    } else {
                        cutting_ = false;
                    }
                }
                gate_ += (gateTo - gate_) * gateCoef;
                lp_ += ((tone * jitter_ + rumble) * gate_ + hiss - lp_) * lpCoef;
                // Soft ceiling for full-load peaks (a rational tanh, to 2% up to |x| = 3).
                const float x = std::clamp(lp_ * 0.5f, -3.f, 3.f);
                // Three layers play at once under the music and the world: each sits low.
                out[i] = x * (27.f + x * x) / (27.f + 9.f * x * x) * 0.24f;
            }
        }
    }

private:
    float rpm_, load_, curRpm_, curLoad_;
    double phase_ = 0;
    bool crank_ = false;
    float jitter_ = 1, lp_ = 0;
    Noise noise_{17};
    float pulse_ = 1;
    bool limiter_ = false, cutting_ = false;
    float cut_ = 0, gate_ = 1;
};

std::shared_ptr<AudioClip> Engine(std::string_view name, float rpm, float load) {
    return AudioClip::CreateProcedural(std::string(Synth::kPrefix) + std::string(name), 1,
                                       [rpm, load] { return Synth::NewEngineStream(rpm, load); });
}

const synth_kit::Makers& AllMakers() {
    static const synth_kit::Makers makers = [] {
        synth_kit::Makers m = {
        {"engine", [] { return Engine("engine", 800, 0.3f); }},
        {"engine_idle", [] { return Engine("engine_idle", 800, 0.1f); }},
        {"engine_low", [] { return Engine("engine_low", 1000, 0.4f); }},
        {"engine_high", [] { return Engine("engine_high", 1000, 1.0f); }},
        {"horn", Horn},
        {"indicator", Indicator},
        {"gear", Gear},
        {"crash", Crash},
        {"coin", Coin},
        {"reward", Reward},
        };
        AddInterfaceSounds(m);
        AddWorldSounds(m);
        return m;
    }();
    return makers;
}

}  // namespace

std::unique_ptr<AudioStream> Synth::NewEngineStream(float rpm, float load) {
    return std::make_unique<EngineStream>(rpm, load);
}

std::shared_ptr<AudioClip> Synth::Get(std::string_view name) {
    static std::map<std::string, std::shared_ptr<AudioClip>, std::less<>> made;
    if (auto it = made.find(name); it != made.end()) return it->second;
    auto& makers = AllMakers();
    auto m = makers.find(name);
    if (m == makers.end()) {
        Log::Error("no synthesised sound \"" + std::string(name) + "\"");
        return nullptr;
    }
    auto clip = m->second();
    made.emplace(std::string(name), clip);
    return clip;
}

std::vector<std::string> Synth::names() {
    std::vector<std::string> out;
    for (auto& [name, maker] : AllMakers()) out.push_back(name);
    return out;
}

}  // namespace km
