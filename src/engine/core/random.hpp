#pragma once
// The game's one source of chance: traffic picks, star spots, offers, loading tips. A player's run
// draws a fresh seed at start; everything else (headless scripts, tests, benches) starts from a
// fixed seed unless --seed names another, so a run plays the same every time it is repeated.
#include <cstdint>
#include <random>

namespace km {

class Random {
public:
    static constexpr std::uint32_t kDefaultSeed = 1;

    static std::mt19937& Engine();
    static void Seed(std::uint32_t seed);
    static std::uint32_t seed();
    // A whole number in [lo, hi]; lo when hi < lo.
    static int Range(int lo, int hi);
    // A number in [lo, hi).
    static float Range(float lo, float hi);
    static bool CoinFlip() { return (Engine()() & 1u) != 0; }
};

}  // namespace km
