// Cost of the promotion video on the level-end screen: one frame of playback of a built-in clip
// (320 x 180, 12 frames a second) decoded and converted into its texture, and a whole preparation
// (opening the file and its decoder).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/video/clip_writer.hpp"
#include "engine/video/video_player.hpp"

namespace {
const std::string& Clip() {
    static const std::string path = [] {
        auto p = (std::filesystem::temp_directory_path() / "km-bench-promo.mp4").string();
        km::WriteGeneratedClip(p, {.width = 320, .height = 180, .frames = 24, .fps = 12});
        return p;
    }();
    return path;
}
}  // namespace

// One engine frame of 1/12 s: the frame that is due is decoded and uploaded to the CPU copy.
static void BM_VideoFramePlayback(benchmark::State& state) {
    km::Log::quietStderr = true;
    km::Engine::Reset();
    auto* p = km::CreateObject("Video")->AddComponent<km::VideoPlayer>();
    p->url = Clip();
    p->isLooping = true;
    p->Play();
    km::Engine::Tick(1.0 / 12);
    for (auto _ : state) km::Engine::Tick(1.0 / 12);
    state.counters["frames"] = p->framesDecoded();
    km::Engine::Reset();
}
BENCHMARK(BM_VideoFramePlayback)->Unit(benchmark::kMicrosecond);

static void BM_VideoPrepare(benchmark::State& state) {
    km::Log::quietStderr = true;
    km::Engine::Reset();
    auto* p = km::CreateObject("Video")->AddComponent<km::VideoPlayer>();
    p->url = Clip();
    for (auto _ : state) p->Prepare();
    km::Engine::Reset();
}
BENCHMARK(BM_VideoPrepare)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
