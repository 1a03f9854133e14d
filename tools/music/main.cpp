// km-music SCORE.json OUT.wav [SECONDS]
// km-music synth:NAME OUT.wav [SECONDS]
// Renders a score, or one of the synthesised sounds, as the game plays it (48 kHz stereo, 16-bit
// WAV) and prints its length, its sections, its loudness and what rendering cost.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_renderer.hpp"
#include "engine/audio/audio_voice.hpp"
#include "engine/audio/music.hpp"
#include "engine/audio/synth.hpp"
#include "engine/core/paths.hpp"

namespace {

// Takes interleaved left and right samples. fclose writes out what is still buffered and can fail
// by itself, so its result counts too; it stands first in the test so that the file is closed even
// after a short write.
bool WriteWav(const char* path, const std::vector<float>& stereo, int rate) {
    const std::string wav = km::EncodeWav16(stereo, 2, rate);
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(wav.data(), 1, wav.size(), f) == wav.size();
    return std::fclose(f) == 0 && ok;
}

// cost is the seconds spent rendering all of out. 480000 frames at 48 kHz are 600 blocks of 800,
// so a cost of 0.3 s prints as 0.500 ms per game frame and 33x real time.
void Summarise(const std::vector<float>& out, int rate, int block, double cost) {
    double sum = 0, peak = 0;
    for (float s : out) {
        sum += static_cast<double>(s) * s;
        peak = std::max(peak, static_cast<double>(std::abs(s)));
    }
    const double frames = static_cast<double>(out.size()) / 2;
    // The mean square takes 10 * log10 where the peak, an amplitude, takes 20. The 1e-20 keeps the
    // logarithm finite on silence, which prints as -200 and -400 dBFS.
    std::printf("rms %.1f dBFS, peak %.1f dBFS; %.3f ms per game frame (%.0fx real time)\n",
                10 * std::log10(sum / out.size() + 1e-20), 20 * std::log10(peak + 1e-20),
                cost * 1000 / (frames / block), frames / rate / cost);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: km-music SCORE.json OUT.wav [SECONDS]\n");
        return 2;
    }
    const int rate = 48000;
    // 800 / 48000 is a sixtieth of a second.
    const int block = 800;   // one game frame
    if (std::string name = argv[1]; name.starts_with(km::Synth::kPrefix)) {
        auto clip = km::Synth::Get(name.substr(km::Synth::kPrefix.size()));
        if (!clip) return 1;
        // Seconds given on the command line win; otherwise a procedural clip gets 20 s and any
        // other clip its own length.
        const double seconds = argc > 3 ? std::atof(argv[3]) : clip->procedural() ? 20.0 : clip->length();
        km::AudioRenderer r;
        r.SetListener({0, 0, 0}, glm::quat(1, 0, 0, 0));
        km::AudioVoice v;
        r.Add(&v);
        v.clip = clip;
        v.Play();
        // Whole blocks at two floats a frame, plus one block so that rounding down cuts off no
        // tail: 0.51 s is 24480 frames, 30 full blocks and a part, and gets 31 blocks, 49600
        // floats.
        std::vector<float> out(static_cast<size_t>(seconds * rate) / block * block * 2 + block * 2);
        auto t0 = std::chrono::steady_clock::now();
        for (size_t at = 0; at < out.size(); at += block * 2) r.Render(out.data() + at, block);
        const double cost = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        Summarise(out, rate, block, cost);
        return WriteWav(argv[2], out, rate) ? 0 : 1;
    }
    std::string text;
    if (!km::ReadFile(argv[1], text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::string why;
    auto score = km::music::ParseScore(text, why);
    if (!score) {
        std::fprintf(stderr, "%s: %s\n", argv[1], why.c_str());
        return 1;
    }
    const double seconds = argc > 3 ? std::atof(argv[3]) : score->lengthSeconds();
    std::printf("%s: %.0f s at %.0f beats a minute, %zu notes, repeats from %.0f s\n", score->title.c_str(),
                score->lengthSeconds(), score->tempo, score->notes.size(), score->loopBeat * score->secondsPerBeat());
    for (auto& m : score->sections) std::printf("  %6.1f s  %s\n", m.beat * score->secondsPerBeat(), m.section.c_str());
    auto stream = km::music::NewStream(score);
    // Rounded down to whole blocks with none added: 0.51 s gives 30 blocks, 48000 floats. The loop
    // below hands Render one block at a time, so the size must stay a multiple of block * 2.
    std::vector<float> out(static_cast<size_t>(seconds * rate) / block * block * 2);
    auto t0 = std::chrono::steady_clock::now();
    for (size_t at = 0; at < out.size(); at += block * 2) stream->Render(out.data() + at, block, rate, 1.f);
    const double cost = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    Summarise(out, rate, block, cost);
    if (!WriteWav(argv[2], out, rate)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
