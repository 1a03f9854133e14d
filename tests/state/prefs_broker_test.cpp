/*
 * Checks that preference writes queued from other threads stay out of the store until the engine
 * ticks, then land in queue order. PrefsBroker holds the queued values; ticking the engine with a
 * PrefsBroker component in the loaded scene moves them into Prefs.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/engine.hpp"
#include "state/prefs_broker.hpp"
#include "support/state_fixture.hpp"

using km::Prefs;
using PrefsBrokerTest = statetest::StateTest;

TEST_F(PrefsBrokerTest, WritesQueuedOnAnyThreadLandOnTheMainThreadInOrderWithoutASave) {
    km::SceneManager::RegisterBuilder("Fixture", [](km::Scene&) {});
    km::SceneManager::LoadSceneNow("Fixture");
    km::CreateObject("Broker")->AddComponent<PrefsBroker>();
    km::Engine::Tick(0.02);
    int64_t saves = Prefs::saveCount();
    km::Engine::Tick(0.02);
    EXPECT_EQ(Prefs::saveCount(), saves) << "an empty queue leaves the store untouched";

    std::thread first([] { PrefsBroker::SetInt("count", 1); });
    // Joining before the second thread starts fixes the queue order as 1, then 2, so the final
    // count does not depend on thread timing.
    first.join();
    std::thread second([] {
        PrefsBroker::SetInt("count", 2);
        PrefsBroker::SetFloat("ratio", 0.5f, false);
        PrefsBroker::SetString("name", "remote", false);
    });
    second.join();
    EXPECT_FALSE(Prefs::HasKey("count")) << "nothing is written off the main thread";
    km::Engine::Tick(0.02);
    EXPECT_EQ(Prefs::GetInt("count"), 2) << "the later write wins";
    EXPECT_FLOAT_EQ(Prefs::GetFloat("ratio"), 0.5f);
    EXPECT_EQ(Prefs::GetString("name"), "remote");
    EXPECT_EQ(PrefsBroker::pending(), 0u);
    EXPECT_EQ(Prefs::saveCount(), saves) << "draining does not save";
}
