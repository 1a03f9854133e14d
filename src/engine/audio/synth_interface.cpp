// The interface's sounds: short, soft and pitched to sit together (the notes are of C major, as
// the menu's music is), so a screen full of taps never grates.
#include "engine/audio/synth_kit.hpp"

namespace km::synth_kit {
namespace {

// A button: a soft felt tap, a dull body and a faint bright edge.
std::shared_ptr<AudioClip> Press() {
    std::vector<float> b(Frames(0.06f));
    Noise noise(31);
    float lp = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        lp += (noise() - lp) * 0.3f;
        b[i] = lp * std::exp(-t / 0.004f) * 0.8f;
    }
    Partial(b, 0, Midi(79), 0.5f, 0.0005f, 0.012f, 0.06f);   // G5
    Partial(b, 0, Midi(67), 0.35f, 0.0008f, 0.02f, 0.06f);   // G4
    return Mono("ui_press", std::move(b), 0.5f);
}

// A page: a breath of paper, rising and falling over a fifth of a second.
std::shared_ptr<AudioClip> Page() {
    const float len = 0.22f;
    std::vector<float> b(Frames(len));
    Noise noise(41);
    float lp = 0, lp2 = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float x = t / len;
        // The band slides up as the page turns.
        const float c = 0.05f + 0.25f * x;
        lp += (noise() - lp) * c;
        lp2 += (lp - lp2) * 0.02f;
        const float env = std::sin(3.14159265f * std::min(1.f, x * 1.3f)) * (1.f - 0.5f * x);
        b[i] = (lp - lp2) * env;
    }
    return Mono("ui_page", std::move(b), 0.45f);
}

// A pop-up opening: two bell notes rising a fifth. Closing: the same falling, softer.
std::shared_ptr<AudioClip> Open() {
    std::vector<float> b(Frames(0.45f));
    Bell(b, 0, Midi(76), 0.5f, 0.08f);                // E5
    Bell(b, Frames(0.06f), Midi(83), 0.6f, 0.14f);    // B5
    return Mono("ui_open", std::move(b), 0.45f);
}

std::shared_ptr<AudioClip> Close() {
    std::vector<float> b(Frames(0.4f));
    Bell(b, 0, Midi(79), 0.5f, 0.06f);                // G5
    Bell(b, Frames(0.055f), Midi(72), 0.55f, 0.12f);  // C5
    return Mono("ui_close", std::move(b), 0.38f);
}

// One step of a coin count: a tiny bright ping, quick enough to play twenty times a second.
std::shared_ptr<AudioClip> CoinTick() {
    std::vector<float> b(Frames(0.09f));
    Bell(b, 0, Midi(88), 0.7f, 0.02f);                // E6
    return Mono("coin_tick", std::move(b), 0.4f);
}

// A star: a chord of bells with a shimmer that rises through it.
std::shared_ptr<AudioClip> Star() {
    std::vector<float> b(Frames(1.2f));
    const int chord[] = {79, 84, 88};                 // G5 C6 E6
    for (int k = 0; k < 3; ++k) Bell(b, Frames(0.02f * k), Midi(chord[k]), 0.5f, 0.35f);
    Noise noise(53);
    for (int k = 0; k < 10; ++k)
        Partial(b, Frames(0.03f + 0.045f * k), 3000.f + 250.f * k + 200.f * std::abs(noise()), 0.08f, 0.001f,
                0.04f, 0.2f);
    return Mono("star", std::move(b), 0.6f);
}

// An unlock: a rising arpeggio that lands on a held major chord, with a soft low swell under it.
std::shared_ptr<AudioClip> Unlock() {
    const float len = 2.0f;
    std::vector<float> b(Frames(len));
    const int run[] = {67, 72, 76, 79};               // G4 C5 E5 G5
    for (int k = 0; k < 4; ++k) Pluck(b, Frames(0.08f * k), Midi(run[k]), 0.5f, 0.3f);
    const size_t land = Frames(0.34f);
    for (int n : {72, 76, 79, 84}) Bell(b, land, Midi(n), 0.45f, 0.6f);
    for (int n : {48, 55}) Partial(b, land, Midi(n), 0.25f, 0.15f, 0.7f, len - 0.34f);
    return Mono("unlock", std::move(b), 0.65f);
}

// Not enough coins: two low buzzy notes falling, the sound of a closed door rather than a fault.
std::shared_ptr<AudioClip> Denied() {
    const float len = 0.42f;
    std::vector<float> b(Frames(len));
    const float notes[] = {Midi(57), Midi(53)};       // A3, F3
    for (int k = 0; k < 2; ++k) {
        const size_t start = Frames(0.16f * k);
        for (int h = 1; h <= 7; h += 2)               // odd harmonics: a soft square
            Partial(b, start, notes[k] * h, 0.4f / h, 0.004f, 0.09f, 0.22f);
    }
    return Mono("denied", std::move(b), 0.5f);
}

// A countdown tick: a wooden knock; the last seconds knock higher.
std::shared_ptr<AudioClip> Knock(const char* name, float freq, uint32_t seed) {
    std::vector<float> b(Frames(0.07f));
    Noise noise(seed);
    for (size_t i = 0; i < b.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        b[i] = noise() * std::exp(-t / 0.0015f) * 0.4f;
    }
    Partial(b, 0, freq, 0.8f, 0.0004f, 0.018f, 0.07f);
    Partial(b, 0, freq * 2.76f, 0.25f, 0.0004f, 0.008f, 0.07f);
    return Mono(name, std::move(b), 0.5f);
}

}  // namespace

void AddInterfaceSounds(Makers& m) {
    m.emplace("ui_press", Press);
    m.emplace("ui_page", Page);
    m.emplace("ui_open", Open);
    m.emplace("ui_close", Close);
    m.emplace("coin_tick", CoinTick);
    m.emplace("star", Star);
    m.emplace("unlock", Unlock);
    m.emplace("denied", Denied);
    m.emplace("tick", [] { return Knock("tick", 880.f, 61); });
    m.emplace("tick_last", [] { return Knock("tick_last", 1320.f, 67); });
}

}  // namespace km::synth_kit
