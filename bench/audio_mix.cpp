// Cost of mixing: one frame's worth of audio (800 frames, 1/60 s at 48 kHz) for a level's worth
// of voices; the engine tone, a music track and a place's bed alone; and the same voices unheard.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_mixer.hpp"
#include "engine/audio/audio_renderer.hpp"
#include "engine/audio/audio_voice.hpp"
#include "engine/audio/synth.hpp"

using namespace km;

namespace {

constexpr int kFramesPerGameFrame = 800;

std::shared_ptr<AudioClip> Loop(int rate) {
    std::vector<float> s(static_cast<size_t>(rate));
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.2f * std::sin(6.2831853f * 220.f * i / rate);
    return AudioClip::Create("loop", 1, rate, std::move(s));
}

// n looping 3D voices at 44.1 kHz (resampled, pitched), plus three engine tones per player car.
struct LevelVoices {
    std::unique_ptr<AudioMixer> mixer = AudioMixer::BuiltIn();
    AudioRenderer r;
    std::vector<std::unique_ptr<AudioVoice>> voices;

    explicit LevelVoices(int n) {
        r.SetListener({0, 0, 0}, glm::quat(1, 0, 0, 0));
        auto clip = Loop(44100);
        for (int i = 0; i < n; ++i) {
            auto v = std::make_unique<AudioVoice>();
            v->clip = clip;
            v->loop = true;
            v->pitch = 0.8f + 0.01f * i;
            v->spatialBlend = 1;
            v->position = {static_cast<float>(i % 7) * 3 - 9, 0, static_cast<float>(i)};
            v->outputAudioMixerGroup = mixer->FindGroup("SFXInGame");
            r.Add(v.get());
            v->Play();
            voices.push_back(std::move(v));
        }
        for (const char* layer : {"engine_idle", "engine_low", "engine_high"}) {
            auto v = std::make_unique<AudioVoice>();
            v->clip = Synth::Get(layer);
            v->pitch = 1.6f;
            r.Add(v.get());
            v->Play();
            voices.push_back(std::move(v));
        }
    }
};

void BM_MixLevelFrame(benchmark::State& state) {
    LevelVoices level(static_cast<int>(state.range(0)));
    std::vector<float> out(kFramesPerGameFrame * 2);
    for (auto _ : state) {
        level.r.Render(out.data(), kFramesPerGameFrame);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFramesPerGameFrame);
}
BENCHMARK(BM_MixLevelFrame)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

// The same voices where no device or capture hears them (headless): time moves on, nothing mixes.
void BM_AdvanceUnheardLevelFrame(benchmark::State& state) {
    LevelVoices level(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        level.r.Advance(kFramesPerGameFrame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AdvanceUnheardLevelFrame)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_EngineTone(benchmark::State& state) {
    auto s = Synth::NewEngineStream(2500, 0.7f);
    std::vector<float> out(kFramesPerGameFrame);
    for (auto _ : state) {
        s->Render(out.data(), kFramesPerGameFrame, 48000, 1.2f);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_EngineTone)->Unit(benchmark::kMicrosecond);

// A music track as the menu or a level plays it, one game frame at a time, from a stretch of the
// track with every instrument in.
void BM_MusicTrack(benchmark::State& state) {
    static const char* kTracks[] = {"audio/music/menu.json", "audio/music/day.json", "audio/music/night.json",
                                    "audio/music/rain.json"};
    auto clip = AudioClip::Find(kTracks[state.range(0)]);
    if (!clip) {
        state.SkipWithError("no track");
        return;
    }
    auto s = clip->NewStream();
    std::vector<float> out(kFramesPerGameFrame * 2);
    for (int i = 0; i < 60 * 40; ++i) s->Render(out.data(), kFramesPerGameFrame, 48000, 1.f);   // into the first verse
    for (auto _ : state) {
        s->Render(out.data(), kFramesPerGameFrame, 48000, 1.f);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MusicTrack)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// A place's endless bed (the city's traffic, the car park's echo).
void BM_PlaceBed(benchmark::State& state) {
    auto clip = Synth::Get(state.range(0) == 0 ? "city" : "carpark");
    auto s = clip->NewStream();
    std::vector<float> out(kFramesPerGameFrame * 2);
    for (auto _ : state) {
        s->Render(out.data(), kFramesPerGameFrame, 48000, 1.f);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlaceBed)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
