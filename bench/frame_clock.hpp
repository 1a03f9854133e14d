#pragma once
// Per-frame timing for the rendering benchmarks. The build machine is shared, so wall time swings
// with other jobs; the process's CPU time (every thread, the rasteriser's included) is the work a
// frame costs and stays put under load. Counters: median_ms (wall), cpu_ms (median CPU time of all
// threads per frame), main_ms (median CPU time of the calling thread, where llvmpipe runs vertex
// shading and binning for the rasteriser threads: the frame cannot be shorter), min_ms (the least
// loaded frame).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

class FrameClock {
public:
    void Start() {
        wall0_ = std::chrono::steady_clock::now();
        cpu0_ = CpuMs();
        main0_ = CpuMs(CLOCK_THREAD_CPUTIME_ID);
    }
    void Stop() {
        wall_.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0_).count());
        cpu_.push_back(CpuMs() - cpu0_);
        main_.push_back(CpuMs(CLOCK_THREAD_CPUTIME_ID) - main0_);
    }
    void Report(benchmark::State& state) {
        state.counters["median_ms"] = Median(wall_);
        state.counters["cpu_ms"] = Median(cpu_);
        state.counters["main_ms"] = Median(main_);
        state.counters["min_ms"] = wall_.empty() ? 0 : *std::min_element(wall_.begin(), wall_.end());
    }

private:
    static double CpuMs(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
        timespec t{};
        clock_gettime(clock, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
    }
    static double Median(std::vector<double> v) {
        if (v.empty()) return 0;
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    }
    std::chrono::steady_clock::time_point wall0_;
    double cpu0_ = 0, main0_ = 0;
    std::vector<double> wall_, cpu_, main_;
};

}  // namespace bench
