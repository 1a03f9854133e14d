// A car pack from disk to a model: checking it against its manifest entry (size and SHA-256) and
// reading its binary glTF, as the pack manager does before a pack car reaches the garage or a
// level; and the manifest read. Budget: a pack load well under a frame's worth of the loading
// screen (16 ms), so the garage keeps animating while a car comes in. Putting the loaded model on a
// car the world kit built (what a level, the garage and the offers do) has the same budget.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "content/packs/pack_manifest.hpp"
#include "content/packs/pack_model.hpp"
#include "content/packs/sha256.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/render/gltf.hpp"
#include "world/cars/car_model.hpp"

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

void BM_PackModelDress(benchmark::State& state) {
    km::Log::quietStderr = true;
    const auto model = km::ParseGltf(Pack(), {}, "hm_sed_001");
    if (!model) {
        state.SkipWithError("the served pack does not read");
        return;
    }
    km::Object* car = km::CreateObject("hm_sed_001");
    world::BuildCarModel("hm_sed_001", car);
    for (auto _ : state) benchmark::DoNotOptimize(packs::DressWithModel(car, *model));
    km::DestroyImmediate(car);
}
BENCHMARK(BM_PackModelDress)->Unit(benchmark::kMicrosecond);

void BM_ManifestRead(benchmark::State& state) {
    const std::string& m = Manifest();
    for (auto _ : state) benchmark::DoNotOptimize(packs::ParseManifest(m));
}
BENCHMARK(BM_ManifestRead)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
