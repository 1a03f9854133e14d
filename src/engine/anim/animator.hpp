#pragma once
// The animator component: runs a controller's state machine on its object. Each frame (after
// LateUpdate) it advances the current state by the frame's time (scaled, or unscaled with
// UpdateMode::UnscaledTime) times the state's and the animator's speed, fires the animation events
// that time crossed, takes the first transition whose conditions and exit time hold, blends
// states during a transition and writes the animated properties.
//
// Scene field "controller": assets-relative controller file.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/anim_system.hpp"
#include "engine/anim/animator_controller.hpp"
#include "engine/core/component.hpp"

namespace km {

enum class AnimatorUpdateMode { Normal, UnscaledTime };

struct AnimatorStateInfo {
    int32_t fullPathHash = 0;
    int32_t shortNameHash = 0;
    int32_t tagHash = 0;
    float normalizedTime = 0;   // whole part: completed loops
    float length = 0;           // s
    float speed = 1;
    bool loop = false;
    bool IsName(std::string_view name) const;
    bool IsTag(std::string_view tag) const;
};

class Animator : public Component, public AnimationDriven {
public:
    std::string controller;   // assets-relative path
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
    float speed = 1;

    static int32_t StringToHash(std::string_view name) { return HashName(name); }

    void SetController(std::shared_ptr<AnimatorController> c);
    const std::shared_ptr<AnimatorController>& runtimeController() const { return controller_; }

    // Plays a state by name ("Run" or "Base Layer.Run") or hash. layer -1: the first layer having
    // it. normalizedTime < 0 keeps a state that is already playing where it is; >= 0 starts there.
    void Play(std::string_view stateName, int layer = -1, float normalizedTime = -1);
    void Play(int32_t stateHash, int layer = -1, float normalizedTime = -1);
    // Blends into a state over duration seconds.
    void CrossFade(std::string_view stateName, float duration, int layer = -1);
    void CrossFade(int32_t stateHash, float duration, int layer = -1);
    bool HasState(int layer, int32_t stateHash) const;

    void SetTrigger(std::string_view name) { SetTrigger(HashName(name)); }
    void SetTrigger(int32_t hash);
    void ResetTrigger(std::string_view name) { ResetTrigger(HashName(name)); }
    void ResetTrigger(int32_t hash);
    void SetBool(std::string_view name, bool v) { SetBool(HashName(name), v); }
    void SetBool(int32_t hash, bool v);
    bool GetBool(std::string_view name) const { return GetBool(HashName(name)); }
    bool GetBool(int32_t hash) const;
    void SetInteger(std::string_view name, int v) { SetInteger(HashName(name), v); }
    void SetInteger(int32_t hash, int v);
    int GetInteger(std::string_view name) const { return GetInteger(HashName(name)); }
    int GetInteger(int32_t hash) const;
    void SetFloat(std::string_view name, float v) { SetFloat(HashName(name), v); }
    void SetFloat(int32_t hash, float v);
    float GetFloat(std::string_view name) const { return GetFloat(HashName(name)); }
    float GetFloat(int32_t hash) const;

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0) const;
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer = 0) const;
    bool IsInTransition(int layer = 0) const;
    int layerCount() const { return static_cast<int>(layers_.size()); }

    // Back to the default states and parameter values, bindings resolved again.
    void Rebind();
    // Advances by deltaTime seconds now (tools and tests; the engine steps enabled animators).
    // Events, parameters and transitions run at every step; the pose of animated transforms is
    // written when something looks at them (see AnimationSampler::ApplyLater), or by SettlePose.
    void Update(float deltaTime);
    void SettlePose() { sampler_.Settle(); }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void StepAnimation(float scaledDt, float unscaledDt) override;

private:
    struct LayerRun {
        int state = -1;
        double time = 0;          // s into the state, unwrapped
        bool entered = true;      // events at the state's start time are still due
        int next = -1;            // destination during a transition
        double nextTime = 0;
        bool nextEntered = true;
        float transitionElapsed = 0, transitionDuration = 0;
    };
    struct ParamValue {
        float f = 0;
        int i = 0;
        bool b = false;
    };
    // Loads the controller named by `controller` when it is not the one loaded (the field may be
    // set at any time); inline, as every parameter call asks.
    void EnsureController() {
        if (!controller_ || loadedPath_ != controller) LoadController();
    }
    void LoadController();
    // The first layer (or the given one) holding the state; false when none does.
    bool FindState(int32_t hash, int layer, int& li, int& s);
    void ResetRuntime();
    int ParamIndex(int32_t hash, AnimatorParameterType expected) const;
    float StateSpeed(const AnimatorState& s) const;
    bool ConditionsHold(const AnimatorTransition& t) const;
    void ConsumeTriggers(const AnimatorTransition& t);
    void StartTransition(LayerRun& run, const AnimatorLayer& layer, int to, float duration, float offsetNorm);
    const AnimatorTransition* PickTransition(const LayerRun& run, const AnimatorLayer& layer, double prevTime) const;
    void Advance(const AnimatorState& s, double& time, bool& entered, float dt);
    void JumpTo(int layer, int state, float normalizedTime, float fade);

    std::shared_ptr<AnimatorController> controller_;
    std::string loadedPath_;
    std::vector<LayerRun> layers_;
    std::vector<ParamValue> params_;
    // The controller's parameters' hashes and types, in its order, for the look-ups by hash.
    std::vector<int32_t> paramHashes_;
    std::vector<AnimatorParameterType> paramTypes_;
    AnimationSampler sampler_;
    bool registered_ = false;
};

}  // namespace km
