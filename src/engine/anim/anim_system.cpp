#include "engine/anim/anim_system.hpp"

#include <algorithm>
#include <cstdint>

#include "engine/anim/tween.hpp"
#include "engine/core/engine.hpp"

namespace km {
namespace {

class AnimEngineSystem : public EngineSystem {
public:
    std::vector<AnimationDriven*> driven;
    uint64_t removals = 0;   // grows with every one taken out of `driven`

    int order() const override { return -100; }
    void OnFrameUpdate() override {
        float dt = Time::deltaTime(), udt = Time::unscaledDeltaTime();
        // A handler run by an animation event may enable or disable animators: those taken out
        // meanwhile are passed over, those added wait for the next frame.
        step_ = driven;
        const uint64_t before = removals;
        for (auto* a : step_)
            if (removals == before || std::find(driven.begin(), driven.end(), a) != driven.end()) a->StepAnimation(dt, udt);
        Tween::UpdateAll(dt, udt);
    }

private:
    std::vector<AnimationDriven*> step_;
};

AnimEngineSystem& Sys() {
    static AnimEngineSystem s;
    return s;
}

}  // namespace

void AnimSystem::Ensure() { Engine::AddSystem(&Sys()); }

void AnimSystem::Add(AnimationDriven* a) {
    Ensure();
    auto& v = Sys().driven;
    if (std::find(v.begin(), v.end(), a) == v.end()) v.push_back(a);
}

void AnimSystem::Remove(AnimationDriven* a) {
    if (std::erase(Sys().driven, a)) ++Sys().removals;
}

}  // namespace km
