#include "engine/anim/anim_system.hpp"

#include <algorithm>

#include "engine/anim/tween.hpp"
#include "engine/core/engine.hpp"

namespace km {
namespace {

class AnimEngineSystem : public EngineSystem {
public:
    std::vector<AnimationDriven*> driven;

    int order() const override { return -100; }
    void OnFrameUpdate() override {
        float dt = Time::deltaTime(), udt = Time::unscaledDeltaTime();
        // A handler run by an animation event may enable or disable animators.
        auto copy = driven;
        for (auto* a : copy)
            if (std::find(driven.begin(), driven.end(), a) != driven.end()) a->StepAnimation(dt, udt);
        Tween::UpdateAll(dt, udt);
    }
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

void AnimSystem::Remove(AnimationDriven* a) { std::erase(Sys().driven, a); }

}  // namespace km
