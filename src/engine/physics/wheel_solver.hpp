#pragma once
// Wheels of one body, solved once per step before the rigid-body step: a ray cast per wheel,
// suspension, tyre friction and the wheel's own spin. See docs/physics.md for the model.
#include "engine/physics/world_impl.hpp"

namespace km {

struct WheelSolver {
    static constexpr float kRollingResistance = 0.015f;  ///< rolling-resistance coefficient (torque = c * load * r)
    static constexpr float kStiffSpeed = 5.f;            ///< m/s: below this the tyre stiffens as 1/speed
    static constexpr float kBumpStopBias = 0.3f;         ///< share of an over-compression removed per step
    static constexpr float kMinCompliance = 0.01f;       ///< least give of a tyre, of its row's inverse effective mass
    static constexpr int kSuspensionIterations = 4;

    static void StepBody(WorldImpl& impl, PhysicsBody& body, float dt);
};

}  // namespace km
