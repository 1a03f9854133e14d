/*
 * Shared set-up for animation tests: a component that notes the time and argument of the events it
 * receives, and a fixture that resets the engine and kills running tweens before and after each
 * test.
 */
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/tween.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/registry.hpp"

namespace kmtest {

// Receives animation events: records when each arrived and its argument.
class AnimProbe : public km::Component {
public:
    std::vector<double> halfTimes;
    std::vector<int> args;
    int ends = 0;
    void OnHalf(int arg) {
        halfTimes.push_back(km::Time::time());
        args.push_back(arg);
    }
    void OnEnd() { ++ends; }
};

struct AnimTest : ::testing::Test {
    void SetUp() override {
        km::Engine::Reset();
        km::Tween::KillAll();
    }
    void TearDown() override {
        km::Tween::KillAll();
        km::Engine::Reset();
    }
};

}  // namespace kmtest
