#pragma once
// The engine system that advances animators and tweens once per frame, after every LateUpdate and
// before the interface lays itself out and draws.
#include <vector>

namespace km {


// A component that the animation system steps every frame while it is active and enabled.
class AnimationDriven {
public:
    virtual ~AnimationDriven() = default;
    virtual void StepAnimation(float scaledDt, float unscaledDt) = 0;
};

class AnimSystem {
public:
    // Adds the system to the engine once.
    static void Ensure();
    static void Add(AnimationDriven* a);
    static void Remove(AnimationDriven* a);
};

}  // namespace km
