/*
 * Keeps one shared generator, built on first use, beside the seed last set. Both Range forms draw
 * from it, so one extra draw shifts the results after it.
 */
#include "engine/core/random.hpp"

namespace km {
namespace {
struct State {
    std::uint32_t seed = Random::kDefaultSeed;
    std::mt19937 engine{Random::kDefaultSeed};
};
State& S() {
    static State s;
    return s;
}
}  // namespace

std::mt19937& Random::Engine() { return S().engine; }

void Random::Seed(std::uint32_t seed) {
    S().seed = seed;
    S().engine.seed(seed);
}

std::uint32_t Random::seed() { return S().seed; }

int Random::Range(int lo, int hi) {
    if (hi <= lo) return lo;
    return std::uniform_int_distribution<int>(lo, hi)(Engine());
}

float Random::Range(float lo, float hi) {
    // The negated test also catches a NaN bound and returns lo.
    if (!(hi > lo)) return lo;
    return std::uniform_real_distribution<float>(lo, hi)(Engine());
}

}  // namespace km
