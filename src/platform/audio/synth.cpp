#include "platform/audio/synth.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>

#include "platform/core/log.hpp"

namespace km {
namespace {

constexpr float kTau = 6.28318530718f;
constexpr int kRate = Synth::kSampleRate;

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

float Midi(int note) { return 440.f * std::pow(2.f, (note - 69) / 12.f); }

size_t Frames(float seconds) { return static_cast<size_t>(seconds * kRate); }

// A decaying sine partial starting at start, written with wrap-around when wrap is set (loops).
// The sine turns by a fixed rotation and the decay is one multiply a sample: music for the menu
// is made at start-up, so this has to be quick.
void Partial(std::vector<float>& b, size_t start, float freq, float amp, float attack, float tau,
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
void Pluck(std::vector<float>& b, size_t start, float freq, float amp, float tau, bool wrap = false) {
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
void Bell(std::vector<float>& b, size_t start, float freq, float amp, float tau) {
    Partial(b, start, freq, amp, 0.002f, tau, tau * 6);
    Partial(b, start, freq * 2.01f, amp * 0.35f, 0.002f, tau * 0.5f, tau * 3);
    Partial(b, start, freq * 3.98f, amp * 0.12f, 0.002f, tau * 0.25f, tau * 2);
}

void Normalise(std::vector<float>& b, float peak) {
    float m = 0;
    for (float v : b) m = std::max(m, std::abs(v));
    if (m > 0)
        for (float& v : b) v *= peak / m;
}

std::shared_ptr<AudioClip> Mono(std::string_view name, std::vector<float> b, float peak) {
    Normalise(b, peak);
    return AudioClip::Create(std::string(Synth::kPrefix) + std::string(name), 1, kRate, std::move(b));
}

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

// Menu music: four bars (C, Am, F, G) at 96 beats a minute of soft pad, picked arpeggio, bass
// and a quiet hat. Note tails wrap to the start, so the loop has no seam.
std::shared_ptr<AudioClip> MenuMusic() {
    const float beat = 60.f / 96.f;
    const int bars = 4;
    const size_t n = Frames(beat * 4 * bars);
    std::vector<float> left(n, 0.f), right(n, 0.f), arpLeft(n, 0.f), arpRight(n, 0.f), bass(n, 0.f);
    struct Chord {
        int bass;
        std::array<int, 4> tones;   // arpeggio tones, low to high
    };
    const Chord chords[bars] = {{48, {72, 76, 79, 84}}, {45, {69, 72, 76, 81}},
                                {41, {65, 69, 72, 77}}, {43, {67, 71, 74, 79}}};
    const int pattern[8] = {0, 2, 1, 2, 3, 2, 1, 2};
    Noise noise(3);
    for (int bar = 0; bar < bars; ++bar) {
        const Chord& c = chords[bar];
        size_t barStart = Frames(bar * 4 * beat);
        // Pad: the three lower chord tones an octave down, a hair detuned between the ears.
        for (int k = 0; k < 3; ++k) {
            float f = Midi(c.tones[k] - 12);
            Partial(left, barStart, f * 0.999f, 0.05f, 0.35f, 3.0f, beat * 4.6f, true);
            Partial(right, barStart, f * 1.001f, 0.05f, 0.35f, 3.0f, beat * 4.6f, true);
        }
        for (int e = 0; e < 8; ++e)   // alternate notes lean to alternate sides
            Pluck(e % 2 ? arpRight : arpLeft, barStart + Frames(e * beat / 2), Midi(c.tones[pattern[e]]), 0.11f, 0.35f, true);
        for (int q = 0; q < 4; ++q) {
            size_t at = barStart + Frames(q * beat);
            Pluck(bass, at, Midi(c.bass), q == 0 ? 0.22f : 0.15f, 0.45f, true);
            // Hat on the off-beat.
            size_t hat = at + Frames(beat / 2);
            float prev = 0;
            for (size_t i = 0; i < Frames(0.03f); ++i) {
                float x = noise();
                bass[(hat + i) % n] += (x - prev) * 0.02f * std::exp(-static_cast<float>(i) / (0.008f * kRate));
                prev = x;
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        left[i] += bass[i] + arpLeft[i] + 0.7f * arpRight[i];
        right[i] += bass[i] + arpRight[i] + 0.7f * arpLeft[i];
    }
    std::vector<float> both(n * 2);
    float peak = 0;
    for (size_t i = 0; i < n; ++i) peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
    float g = peak > 0 ? 0.6f / peak : 1.f;
    for (size_t i = 0; i < n; ++i) {
        both[2 * i] = left[i] * g;
        both[2 * i + 1] = right[i] * g;
    }
    return AudioClip::Create("synth:menu_music", 2, kRate, std::move(both));
}

// The engine: firing pulses of a four-cylinder four-stroke (two per turn of the crank), a
// half-rate rumble for unevenness, combustion noise, and a tone that brightens under load.
class EngineStream : public AudioStream {
public:
    EngineStream(float rpm, float load) : rpm_(rpm), load_(load), curRpm_(rpm), curLoad_(load) {}

    void SetParameter(std::string_view name, float value) override {
        if (!std::isfinite(value)) return;
        if (name == "rpm") rpm_ = std::clamp(value, 0.f, 12000.f);
        else if (name == "load") load_ = std::clamp(value, 0.f, 1.f);
    }

    void Render(float* out, int frames, int sampleRate, float pitch) override {
        // Slow controls (speed, load, filter, harmonic count) are updated every kSub frames;
        // only the waveform itself runs per frame.
        constexpr int kSub = 32;
        const float smooth = 1.f - std::exp(-static_cast<float>(kSub) / (0.03f * sampleRate));
        for (int base = 0; base < frames; base += kSub) {
            curRpm_ += (rpm_ - curRpm_) * smooth;
            curLoad_ += (load_ - curLoad_) * smooth;
            if (std::abs(curLoad_ - weightsLoad_) > 0.01f) Reweigh();
            const float f = curRpm_ / 60.f * 2.f * pitch;
            const double step = static_cast<double>(f) / sampleRate;
            const int harmonics = std::clamp(static_cast<int>(6000.f / std::max(f, 1.f)), 1, kHarmonics);
            const float pulseDecay = std::exp(-6.f * static_cast<float>(step));
            const float hissLevel = 0.05f + 0.25f * curLoad_;
            const float lpCoef = 1.f - std::exp(-kTau * (700.f + 3800.f * curLoad_) / sampleRate);
            const int end = std::min(frames, base + kSub);
            for (int i = base; i < end; ++i) {
                phase_ += step;
                if (phase_ >= 1.0) {
                    phase_ -= std::floor(phase_);
                    jitter_ = 1.f + 0.08f * noise_();
                    crank_ = !crank_;
                    pulse_ = 1.f;
                }
                const float theta = kTau * static_cast<float>(phase_);
                // sin(k theta) by the Chebyshev recurrence: one sin and one cos a frame.
                const float s1 = std::sin(theta), c1 = std::cos(theta), c2 = 2.f * c1;
                float prev = 0, cur = s1, tone = 0;
                for (int k = 1; k <= harmonics; ++k) {
                    tone += cur * weights_[k];
                    const float next = c2 * cur - prev;
                    prev = cur;
                    cur = next;
                }
                // Half-rate rumble, sin(theta / 2) flipped every other turn: one crank revolution.
                const float half = std::sqrt(std::max(0.f, 0.5f * (1.f - c1)));
                const float rumble = 0.35f * (crank_ ? -half : half);
                const float hiss = noise_() * hissLevel * pulse_;
                pulse_ *= pulseDecay;
                lp_ += (tone * jitter_ + rumble + hiss - lp_) * lpCoef;
                // Soft ceiling for full-load peaks (a rational tanh, to 2% up to |x| = 3).
                const float x = std::clamp(lp_ * 0.5f, -3.f, 3.f);
                out[i] = x * (27.f + x * x) / (27.f + 9.f * x * x) * 0.7f;
            }
        }
    }

    // Harmonic k at k^-tilt: steep (dull) when idling, flatter (brighter) under load.
    void Reweigh() {
        weightsLoad_ = curLoad_;
        const float tilt = 1.7f - 0.9f * curLoad_;
        for (int k = 1; k <= kHarmonics; ++k) weights_[k] = std::pow(static_cast<float>(k), -tilt);
    }

private:
    float rpm_, load_, curRpm_, curLoad_;
    double phase_ = 0;
    bool crank_ = false;
    float jitter_ = 1, lp_ = 0;
    Noise noise_{17};
    static constexpr int kHarmonics = 24;
    std::array<float, kHarmonics + 1> weights_{};
    float pulse_ = 1;
    float weightsLoad_ = -1;
};

std::shared_ptr<AudioClip> Engine(std::string_view name, float rpm, float load) {
    return AudioClip::CreateProcedural(std::string(Synth::kPrefix) + std::string(name), 1,
                                       [rpm, load] { return Synth::NewEngineStream(rpm, load); });
}

using Maker = std::function<std::shared_ptr<AudioClip>()>;
const std::map<std::string, Maker, std::less<>>& Makers() {
    static const std::map<std::string, Maker, std::less<>> makers = {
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
        {"menu_music", MenuMusic},
    };
    return makers;
}

}  // namespace

std::unique_ptr<AudioStream> Synth::NewEngineStream(float rpm, float load) {
    return std::make_unique<EngineStream>(rpm, load);
}

std::shared_ptr<AudioClip> Synth::Get(std::string_view name) {
    static std::map<std::string, std::shared_ptr<AudioClip>, std::less<>> made;
    if (auto it = made.find(name); it != made.end()) return it->second;
    auto& makers = Makers();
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
    for (auto& [name, maker] : Makers()) out.push_back(name);
    return out;
}

}  // namespace km
