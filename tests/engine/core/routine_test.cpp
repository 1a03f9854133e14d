/*
 * Starts coroutines on a Recorder and steps the engine to see when they resume, stop or fail. A
 * routine runs up to its first wait inside StartRoutine, so counters already stand at one before a
 * frame passes. The helpers report through pointers to the test's locals, which must outlive the
 * routine. Delayed calls by method name and work posted from another thread are checked against
 * the same ticks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fixtures.hpp"
#include "engine/core/log.hpp"
#include "engine/core/main_thread.hpp"

using namespace km;
using kmtest::EngineTest;
using kmtest::Recorder;

namespace {

Routine WaitScaled(float s, bool* done) {
    co_await WaitSeconds{s};
    *done = true;
}
Routine WaitReal(float s, bool* done) {
    co_await WaitRealSeconds{s};
    *done = true;
}
// Counts before it waits, so after n frames the total is n + 1.
Routine CountFrames(int* n) {
    for (;;) {
        ++*n;
        co_await NextFrame{};
    }
}
Routine Child(int* steps) {
    ++*steps;
    co_await NextFrame{};
    ++*steps;
}
Routine Parent(int* steps, bool* after) {
    co_await Child(steps);
    *after = true;
}
Routine Throws(int* reached) {
    ++*reached;
    co_await NextFrame{};
    throw std::runtime_error("boom");
}

}  // namespace

TEST_F(EngineTest, WaitsUnderTimeScaleZero) {
    auto* r = CreateObject("A")->AddComponent<Recorder>();
    bool scaledDone = false, realDone = false;
    r->StartRoutine(WaitScaled(0.5f, &scaledDone));
    r->StartRoutine(WaitReal(0.5f, &realDone));
    Time::timeScale = 0;
    Engine::RunSeconds(1.0, 0.02);
    EXPECT_FALSE(scaledDone);
    EXPECT_TRUE(realDone);
    Time::timeScale = 1;
    // The scaled wait made no progress while time stood still, so it needs its 0.5 s now; 0.6 s
    // covers that.
    Engine::RunSeconds(0.6, 0.02);
    EXPECT_TRUE(scaledDone);
}

TEST_F(EngineTest, RoutineOfDeactivatedObjectStops) {
    auto* o = CreateObject("A");
    auto* r = o->AddComponent<Recorder>();
    int frames = 0;
    r->StartRoutine(CountFrames(&frames));
    Engine::Run(3);
    EXPECT_EQ(frames, 4);   // the first step runs at start
    o->SetActive(false);
    Engine::Run(3);
    o->SetActive(true);
    Engine::Run(3);
    // One step at start and three frames give 4. Reactivating the object doesn't revive a routine
    // that deactivation ended.
    EXPECT_EQ(frames, 4);
}

TEST_F(EngineTest, RoutineOfDestroyedComponentStopsAndStopRoutineWorks) {
    auto* o = CreateObject("A");
    auto* r = o->AddComponent<Recorder>();
    int a = 0, b = 0;
    auto ha = r->StartRoutine(CountFrames(&a));
    r->StartRoutine(CountFrames(&b));
    r->StopRoutine(ha);
    EXPECT_FALSE(ha.running());
    Engine::Run(2);
    EXPECT_EQ(a, 1);
    // One step at start plus two frames; stopping the first routine leaves its sibling running.
    EXPECT_EQ(b, 3);
    Destroy(o);   // takes effect at the end of the next frame, after one more step
    Engine::Run(3);
    EXPECT_EQ(b, 4);
}

TEST_F(EngineTest, NestedRoutineResumesParentAfterChild) {
    auto* r = CreateObject("A")->AddComponent<Recorder>();
    int steps = 0;
    bool after = false;
    r->StartRoutine(Parent(&steps, &after));
    EXPECT_EQ(steps, 1);
    EXPECT_FALSE(after);
    Engine::Run(2);
    // The child's second step ends it, and the parent goes on past its await within these frames.
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(after);
}

TEST_F(EngineTest, FailureEndsOnlyThatRoutine) {
    LogCapture log;
    // Keeps the expected error off the console; it is still captured in the log.
    Log::quietStderr = true;
    auto* r = CreateObject("A")->AddComponent<Recorder>();
    int reached = 0, frames = 0;
    r->StartRoutine(Throws(&reached));
    r->StartRoutine(CountFrames(&frames));
    Engine::Run(3);
    Log::quietStderr = false;
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(frames, 4);
    EXPECT_TRUE(log.Contains("boom"));
}

TEST_F(EngineTest, WaitUntilAndWhile) {
    auto* r = CreateObject("A")->AddComponent<Recorder>();
    bool flag = false, untilDone = false, whileDone = false;
    // The pointers are parameters, not captures: a coroutine copies its parameters into its frame,
    // while captures would die with the temporary lambda at the end of this statement.
    r->StartRoutine([](bool* f, bool* d) -> Routine {
        co_await WaitUntil{[f] { return *f; }};
        *d = true;
    }(&flag, &untilDone));
    r->StartRoutine([](bool* f, bool* d) -> Routine {
        // The condition is negated, so both routines wait for the same flag to turn true.
        co_await WaitWhile{[f] { return !*f; }};
        *d = true;
    }(&flag, &whileDone));
    Engine::Run(3);
    EXPECT_FALSE(untilDone || whileDone);
    flag = true;
    Engine::Run(1);
    EXPECT_TRUE(untilDone && whileDone);
}

TEST_F(EngineTest, DelayedCallsRunCancelAndRepeat) {
    auto* r = CreateObject("A")->AddComponent<Recorder>();
    r->Invoke("Ping", 0.5f);
    EXPECT_TRUE(r->IsInvoking("Ping"));
    // Stops just short of the 0.5 s delay; the next 0.1 s carries the clock past it.
    Engine::RunSeconds(0.45, 0.01);
    EXPECT_EQ(r->pings, 0);
    Engine::RunSeconds(0.1, 0.01);
    EXPECT_EQ(r->pings, 1);
    EXPECT_FALSE(r->IsInvoking("Ping"));

    r->Invoke("Ping", 0.2f);
    r->CancelInvoke("Ping");
    Engine::RunSeconds(0.5, 0.01);
    EXPECT_EQ(r->pings, 1) << "a cancelled call never runs";

    r->InvokeRepeating("Ping", 0.1f, 0.25f);
    Engine::RunSeconds(1.0, 0.01);   // at 0.1, 0.35, 0.6, 0.85
    // One ping from the first call plus four repeats.
    EXPECT_EQ(r->pings, 5);
    r->CancelInvoke();
    EXPECT_FALSE(r->IsInvoking());
}

TEST_F(EngineTest, WorkPostedFromAnotherThreadRunsOnMainThreadBeforeUpdate) {
    struct Probe : Component {
        bool* seen;
        bool sawBeforeUpdate = false;
        void Update() override { sawBeforeUpdate = sawBeforeUpdate || *seen; }
    };
    bool seen = false;
    auto* p = CreateObject("A")->AddComponent<Probe>();
    // Must be set before the first tick, because Update dereferences the pointer.
    p->seen = &seen;
    Engine::Tick(0.02);
    std::atomic<bool> onMain{false};
    std::thread worker([&] {
        MainThread::Post([&] {
            onMain = MainThread::IsMainThread();
            seen = true;
        });
    });
    // After the join the work is surely posted, yet the flag must stay false until the main thread
    // ticks.
    worker.join();
    EXPECT_FALSE(seen);
    Engine::Tick(0.02);
    EXPECT_TRUE(onMain);
    // Only one Update has run since the post, so it can have seen the flag only if the posted work
    // came first in that tick.
    EXPECT_TRUE(p->sawBeforeUpdate);
}
