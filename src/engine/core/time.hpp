#pragma once
// Game time. Scaled time stops at timeScale 0 (as do fixed steps); unscaled and real time go on.
#include <cstdint>

namespace km {

class Time {
public:
    static inline float timeScale = 1.f;
    static inline float fixedDeltaTime_ = 0.02f;     // s: the physics step
    static inline float maximumDeltaTime = 1.f / 3;  // s: a long frame is clamped to this
    // Fixed steps one frame may run (100 times the longest frame at the default 50 Hz).
    static inline int maxFixedStepsPerFrame = 1700;

    static float deltaTime() { return inFixedStep_ ? fixedDeltaTime_ * timeScale : delta_; }
    static float unscaledDeltaTime() { return unscaledDelta_; }
    static float fixedDeltaTime() { return fixedDeltaTime_; }
    static double time() { return inFixedStep_ ? fixedTime_ : time_; }
    static double fixedTime() { return fixedTime_; }
    static double unscaledTime() { return unscaledTime_; }
    static double realtimeSinceStartup() { return realtime_; }
    static int64_t frameCount() { return frameCount_; }
    static bool inFixedTimeStep() { return inFixedStep_; }

private:
    friend class Engine;
    static inline float delta_ = 0, unscaledDelta_ = 0;
    static inline double time_ = 0, fixedTime_ = 0, unscaledTime_ = 0, realtime_ = 0;
    static inline int64_t frameCount_ = 0;
    static inline bool inFixedStep_ = false;
};

}  // namespace km
