#pragma once
// The simple animation component: plays one of its clips at a time, without a state machine.
// Fields "clip" (the default clip's path) and "clips" (more paths); clips are addressed by the
// clip's name. It fires the clip's events like the animator does.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/anim_system.hpp"
#include "engine/anim/animation_clip.hpp"
#include "engine/core/component.hpp"

namespace km {

class Animation : public Component, public AnimationDriven {
public:
    std::string clip;                 // assets-relative path of the default clip
    std::vector<std::string> clips;   // more clips
    bool playAutomatically = true;
    bool unscaledTime = false;

    // Plays the named clip (the default clip when empty) from its start. False when absent.
    bool Play(std::string_view name = {});
    void Stop();
    bool isPlaying() const { return playing_ != nullptr; }
    bool IsPlaying(std::string_view name) const;
    // Adds a clip made in code, addressed by its name.
    void AddClip(std::shared_ptr<AnimationClip> c);
    float time() const { return static_cast<float>(time_); }   // s into the playing clip
    float speed = 1;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void StepAnimation(float scaledDt, float unscaledDt) override;

private:
    void LoadClips();
    std::vector<std::shared_ptr<AnimationClip>> loaded_;
    std::shared_ptr<AnimationClip> playing_;
    double time_ = 0;
    bool entered_ = true;
    bool loadedOnce_ = false;
    AnimationSampler sampler_;
};

}  // namespace km
