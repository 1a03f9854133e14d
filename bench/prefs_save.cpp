// Cost of a preference save: one changed key committed to the store.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "engine/prefs/prefs.hpp"

namespace {
void BM_PrefsSaveOneKey(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / ("km-bench-prefs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    km::Prefs::Open(dir / "prefs.db");
    for (int i = 0; i < 300; ++i) km::Prefs::SetInt("key" + std::to_string(i), i);   // a typical save's size
    km::Prefs::Save();
    int n = 0;
    for (auto _ : state) {
        km::Prefs::SetInt("coinbalance", ++n);
        km::Prefs::Save();
    }
    km::Prefs::Close();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PrefsSaveOneKey)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
