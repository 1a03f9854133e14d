// A car pack from disk to a model: checking it against its manifest entry (size and SHA-256) and
// reading its binary glTF, as the pack manager does before a pack car reaches the garage or a
// level; and the manifest read. Budget: a pack load well under a frame's worth of the loading
// screen (16 ms), so the garage keeps animating while a car comes in.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "content/packs/pack_manifest.hpp"
#include "content/packs/sha256.hpp"
#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/render/gltf.hpp"

namespace {

// A served file of the pack folder, read once.
const std::string& Served(const char* name) {
    static std::map<std::string, std::string> files;
    auto [it, fresh] = files.try_emplace(name);
    if (fresh) km::ReadFile(std::string(KM_SOURCE_ASSETS) + "/remote/packs/" + name, it->second);
    return it->second;
}
const std::string& Pack() { return Served("hm_sed_001"); }
const std::string& Manifest() { return Served("Android"); }

void BM_PackVerify(benchmark::State& state) {
    const std::string& p = Pack();
    for (auto _ : state) benchmark::DoNotOptimize(packs::Sha256::Hex(p));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(p.size()));
}
BENCHMARK(BM_PackVerify)->Unit(benchmark::kMillisecond);

void BM_PackModelRead(benchmark::State& state) {
    km::Log::quietStderr = true;
    const std::string& p = Pack();
    for (auto _ : state) benchmark::DoNotOptimize(km::ParseGltf(p, {}, "hm_sed_001"));
}
BENCHMARK(BM_PackModelRead)->Unit(benchmark::kMillisecond);

void BM_ManifestRead(benchmark::State& state) {
    const std::string& m = Manifest();
    for (auto _ : state) benchmark::DoNotOptimize(packs::ParseManifest(m));
}
BENCHMARK(BM_ManifestRead)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
