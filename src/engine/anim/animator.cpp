/*
 * Drives one object's animation from a controller: its layers each run a current state and, while
 * blending, a next one, and their poses are gathered into one sampler. Controller data is read
 * only; what changes at run time lives in layers_ and params_, which run parallel to the
 * controller's lists and are rebuilt by ResetRuntime. Mutating calls go through EnsureController
 * first, so a changed controller path is picked up on the next use. A step advances state time,
 * fires events, then takes at most one transition per layer, and finally samples. Events run game
 * code in the middle of that step, so the component or its controller may be gone when they
 * return.
 */
#include "engine/anim/animator.hpp"

#include <cmath>
#include <set>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"

namespace km {

// Compares hashes only, so "Run" and "Base Layer.Run" both match the same state.
bool AnimatorStateInfo::IsName(std::string_view name) const {
    int32_t h = HashName(name);
    return h == shortNameHash || h == fullPathHash;
}
bool AnimatorStateInfo::IsTag(std::string_view tag) const { return HashName(tag) == tagHash; }

namespace {
// A look at a transform an animator owes a pose: every animator on it or above it that owes one
// writes it now (only those can have marked it).
void SettleOwedPoses(const Transform& t) {
    for (const Transform* a = &t; a; a = a->parent())
        for (auto& c : a->gameObject()->components())
            if (auto* animator = dynamic_cast<Animator*>(c.get())) animator->SettlePose();
}
}  // namespace

void Animator::Awake() { EnsureController(); }

void Animator::OnEnable() {
    Transform::poseHook = &SettleOwedPoses;
    AnimSystem::Add(this);
    // Like a freshly shown object: start again from the default states.
    if (registered_) ResetRuntime();
    // Stays true through a disable. The first enable therefore keeps states and parameters set
    // before it, while later ones start over.
    registered_ = true;
}

void Animator::OnDisable() {
    // As it stops, it leaves its last pose written.
    sampler_.Settle();
    AnimSystem::Remove(this);
}

void Animator::StepAnimation(float scaledDt, float unscaledDt) {
    if (!isActiveAndEnabled()) return;
    Update(updateMode == AnimatorUpdateMode::UnscaledTime ? unscaledDt : scaledDt);
}

void Animator::SetController(std::shared_ptr<AnimatorController> c) {
    controller_ = std::move(c);
    // Marks the path as loaded, so EnsureController keeps the controller handed in here instead of
    // loading the one the field names. Changing the field afterwards still replaces it.
    loadedPath_ = controller;
    ResetRuntime();
}

void Animator::LoadController() {
    if (controller.empty()) return;
    loadedPath_ = controller;
    controller_ = AnimatorController::Load(controller);
    if (!controller_) Log::Error("animator on " + (gameObject() ? gameObject()->path() : std::string()) +
                                 ": controller '" + controller + "' could not be loaded");
    ResetRuntime();
}

// Rebuilds the run-time lists in the controller's own order, because transitions, conditions and
// speed parameters address them by index. Current states, running blends and parameter values are
// lost. Without a controller the lists stay empty, which the other methods take as nothing to do.
void Animator::ResetRuntime() {
    layers_.clear();
    params_.clear();
    paramHashes_.clear();
    paramTypes_.clear();
    sampler_.SetRoot(gameObject());
    if (!controller_) return;
    for (auto& l : controller_->layers) {
        LayerRun r;
        // A layer without states gets -1, which Update skips and the state queries answer with
        // default info.
        r.state = l.states.empty() ? -1 : l.defaultState;
        layers_.push_back(r);
    }
    for (auto& p : controller_->parameters) {
        params_.push_back({p.defaultFloat, p.defaultInt, p.defaultBool});
        paramHashes_.push_back(p.nameHash);
        paramTypes_.push_back(p.type);
    }
}

void Animator::Rebind() {
    EnsureController();
    ResetRuntime();
}

// Parameters -----------------------------------------------------------------------------------

int Animator::ParamIndex(int32_t hash, AnimatorParameterType expected) const {
    // The first parameter of that name, as the controller's own search finds it.
    int i = -1;
    for (size_t k = 0; k < paramHashes_.size(); ++k)
        if (paramHashes_[k] == hash) {
            i = static_cast<int>(k);
            break;
        }
    // A parameter of another type counts as missing: GetInteger on a Float parameter returns 0.
    // Callers index params_ only with a result of 0 or more.
    if (i < 0 || paramTypes_[i] != expected) {
        // Remembers animator and hash, so a call repeated each frame logs once.
        static std::set<std::pair<const void*, int32_t>> warned;
        if (warned.insert({this, hash}).second)
            Log::Warning("animator on " + (gameObject() ? gameObject()->path() : std::string()) + ": parameter " +
                         std::to_string(hash) + " does not exist or has another type");
        return -1;
    }
    return i;
}

void Animator::SetTrigger(int32_t h) {
    EnsureController();
    // A trigger is a flag that stays up until a transition using it starts, ResetTrigger clears it
    // or the runtime is reset. Setting it twice before that counts once.
    if (int i = ParamIndex(h, AnimatorParameterType::Trigger); i >= 0) params_[i].b = true;
}
void Animator::ResetTrigger(int32_t h) {
    EnsureController();
    if (int i = ParamIndex(h, AnimatorParameterType::Trigger); i >= 0) params_[i].b = false;
}
void Animator::SetBool(int32_t h, bool v) {
    EnsureController();
    if (int i = ParamIndex(h, AnimatorParameterType::Bool); i >= 0) params_[i].b = v;
}
// The getters are const and do not load the controller; before one is loaded they find no
// parameter and return false or 0.
bool Animator::GetBool(int32_t h) const {
    int i = ParamIndex(h, AnimatorParameterType::Bool);
    return i >= 0 && params_[i].b;
}
void Animator::SetInteger(int32_t h, int v) {
    EnsureController();
    if (int i = ParamIndex(h, AnimatorParameterType::Int); i >= 0) params_[i].i = v;
}
int Animator::GetInteger(int32_t h) const {
    int i = ParamIndex(h, AnimatorParameterType::Int);
    return i >= 0 ? params_[i].i : 0;
}
void Animator::SetFloat(int32_t h, float v) {
    EnsureController();
    if (int i = ParamIndex(h, AnimatorParameterType::Float); i >= 0) params_[i].f = v;
}
float Animator::GetFloat(int32_t h) const {
    int i = ParamIndex(h, AnimatorParameterType::Float);
    return i >= 0 ? params_[i].f : 0.f;
}

// States -----------------------------------------------------------------------------------------

bool Animator::HasState(int layer, int32_t hash) const {
    if (!controller_ || layer < 0 || layer >= static_cast<int>(controller_->layers.size())) return false;
    return controller_->layers[layer].FindState(hash) >= 0;
}

// Expects a layer and state index that FindState confirmed, as it checks neither. A positive fade
// keeps the current state and blends; otherwise the state changes at once and a running transition
// is dropped. A normalizedTime of 0.5 in a 2 s state starts at 1 s.
void Animator::JumpTo(int li, int state, float normalizedTime, float fade) {
    LayerRun& run = layers_[li];
    const AnimatorLayer& layer = controller_->layers[li];
    if (fade > 0) {
        StartTransition(run, layer, state, fade, normalizedTime);
        return;
    }
    run.state = state;
    run.time = static_cast<double>(normalizedTime) * layer.states[state].length();
    // Makes the next Advance include events lying exactly on the start time, such as one at 0.
    run.entered = true;
    run.next = -1;
}

void Animator::Play(std::string_view name, int layer, float t) { Play(HashName(name), layer, t); }

// EnsureController comes first because loading rebuilds layers_. With a negative layer the search
// takes the first layer that has the state. The outputs are meaningful only when it returns true.
bool Animator::FindState(int32_t hash, int layer, int& li, int& s) {
    EnsureController();
    if (!controller_) return false;
    for (li = 0; li < static_cast<int>(layers_.size()); ++li) {
        if (layer >= 0 && li != layer) continue;
        s = controller_->layers[li].FindState(hash);
        if (s >= 0) return true;
    }
    return false;
}

void Animator::Play(int32_t hash, int layer, float t) {
    int li, s;
    if (!FindState(hash, layer, li, s)) {
        if (controller_)
            Log::Warning("animator on " + (gameObject() ? gameObject()->path() : std::string()) + ": no state " +
                         std::to_string(hash) + " to play");
        return;
    }
    // Holds only outside a transition: playing the current state while it is blending away cancels
    // the blend and restarts it at 0.
    if (t < 0 && layers_[li].state == s && layers_[li].next < 0) return;   // already playing
    JumpTo(li, s, std::max(t, 0.f), 0);
}

void Animator::CrossFade(std::string_view name, float d, int layer) { CrossFade(HashName(name), d, layer); }

void Animator::CrossFade(int32_t hash, float d, int layer) {
    int li, s;
    // Unlike Play, an unknown state is passed over without a log, and naming the current state
    // blends it into itself from the start. A duration of 0 or less switches at once.
    if (FindState(hash, layer, li, s)) JumpTo(li, s, 0, d);
}

namespace {
AnimatorStateInfo InfoOf(const AnimatorState& s, double time) {
    AnimatorStateInfo info;
    info.fullPathHash = s.fullPathHash;
    info.shortNameHash = s.nameHash;
    info.tagHash = s.tagHash;
    info.length = s.length();
    // Not wrapped: 2.5 s into a 1 s state gives 2.5, two full passes and half of the third.
    info.normalizedTime = static_cast<float>(time / s.length());
    info.speed = s.speed;
    info.loop = s.loop();
    return info;
}
}  // namespace

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int li) const {
    if (!controller_ || li < 0 || li >= static_cast<int>(layers_.size()) || layers_[li].state < 0) return {};
    return InfoOf(controller_->layers[li].states[layers_[li].state], layers_[li].time);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int li) const {
    if (!controller_ || li < 0 || li >= static_cast<int>(layers_.size()) || layers_[li].next < 0) return {};
    return InfoOf(controller_->layers[li].states[layers_[li].next], layers_[li].nextTime);
}

bool Animator::IsInTransition(int li) const {
    return li >= 0 && li < static_cast<int>(layers_.size()) && layers_[li].next >= 0;
}

// Stepping -------------------------------------------------------------------------------------

float Animator::StateSpeed(const AnimatorState& s) const {
    // A state speed of 2 with a parameter at 0.5 plays at 1. A negative product runs the state's
    // time backwards.
    float k = s.speed;
    if (s.speedParameter >= 0) k *= params_[s.speedParameter].f;
    return k;
}

// All conditions must hold, and an empty list does, which lets a transition go by its exit time
// alone. It changes nothing: triggers are cleared by ConsumeTriggers once a transition is chosen,
// so a candidate that fails does not use them up.
bool Animator::ConditionsHold(const AnimatorTransition& t) const {
    for (auto& c : t.conditions) {
        const ParamValue& v = params_[c.parameter];
        auto type = controller_->parameters[c.parameter].type;
        float num = type == AnimatorParameterType::Int ? static_cast<float>(v.i) : v.f;
        bool ok = false;
        switch (c.mode) {
            case AnimatorConditionMode::If: ok = v.b; break;
            case AnimatorConditionMode::IfNot: ok = !v.b; break;
            case AnimatorConditionMode::Greater: ok = num > c.threshold; break;
            case AnimatorConditionMode::Less: ok = num < c.threshold; break;
            // Equality is tested on the integer value, with the threshold cut to a whole number:
            // 2.9 compares as 2.
            case AnimatorConditionMode::Equals: ok = v.i == static_cast<int>(c.threshold); break;
            case AnimatorConditionMode::NotEqual: ok = v.i != static_cast<int>(c.threshold); break;
        }
        if (!ok) return false;
    }
    return true;
}

void Animator::ConsumeTriggers(const AnimatorTransition& t) {
    for (auto& c : t.conditions)
        if (controller_->parameters[c.parameter].type == AnimatorParameterType::Trigger) params_[c.parameter].b = false;
}

// Returns the first transition that may start, or null. prevTime is the state's time before this
// step, needed to tell whether the step passed an exit mark.
const AnimatorTransition* Animator::PickTransition(const LayerRun& run, const AnimatorLayer& layer, double prevTime) const {
    const AnimatorState& s = layer.states[run.state];
    double len = s.length();
    double cur = run.time / len, prev = prevTime / len;
    auto exitOk = [&](const AnimatorTransition& t) {
        if (!t.hasExitTime) return true;
        // Here the time is not wrapped, so an exit time of 2 on a looping state waits for two full
        // passes. Once reached it stays open until the conditions hold.
        if (t.exitTime >= 1 || !s.loop()) return cur >= t.exitTime;
        // Below 1 on a looping state: checked once per loop, as the time passes the mark.
        return std::floor(cur - t.exitTime) > std::floor(prev - t.exitTime) && cur >= t.exitTime;
    };
    // Any-state transitions go before the state's own, and within a list the earlier one wins.
    for (auto& t : layer.anyStateTransitions) {
        // Without this, a condition that stays true would restart the state over and over.
        if (t.destination == run.state && !t.canTransitionToSelf) continue;
        if (exitOk(t) && ConditionsHold(t)) return &t;
    }
    for (auto& t : s.transitions)
        if (exitOk(t) && ConditionsHold(t)) return &t;
    return nullptr;
}

// offsetNorm is a fraction of the destination's length. With no duration, or no state to blend
// from, the switch is immediate. If a blend is already running, the new destination replaces the
// old one and the current state stays the one blended from.
void Animator::StartTransition(LayerRun& run, const AnimatorLayer& layer, int to, float duration, float offsetNorm) {
    double start = static_cast<double>(offsetNorm) * layer.states[to].length();
    if (duration <= 0 || run.state < 0) {
        run.state = to;
        run.time = start;
        run.entered = true;
        run.next = -1;
        return;
    }
    run.next = to;
    run.nextTime = start;
    run.nextEntered = true;
    run.transitionElapsed = 0;
    run.transitionDuration = duration;
}

// Moves a state's time by dt and sends the events passed on the way. time and entered refer into
// layers_, which a handler may rebuild, so both are updated before the first event and left alone
// afterwards.
void Animator::Advance(const AnimatorState& s, double& time, bool& entered, float dt) {
    double prev = time;
    time += static_cast<double>(dt) * StateSpeed(s);
    bool includeStart = entered;
    // Cleared after one step, so an event on the start time is not sent again.
    entered = false;
    if (!s.motion || s.motion->events.empty() || !gameObject()) return;
    auto life = liveness();
    auto clip = s.motion;   // an event may replace the controller
    clip->ForEachEventCrossed(prev, time, includeStart, [&](const AnimationEvent& e) {
        // Checked before each event, since the handler of an earlier one may have destroyed the
        // object.
        if (life->alive && gameObject() && !gameObject()->destroyed()) SendAnimationEvent(*gameObject(), *clip, e);
    });
}

void Animator::Update(float deltaTime) {
    EnsureController();
    if (!controller_ || layers_.empty()) return;
    auto life = liveness();
    auto ctrl = controller_;   // kept alive while events run
    float dt = deltaTime * speed;
    sampler_.Begin();
    for (size_t li = 0; li < layers_.size() && li < ctrl->layers.size(); ++li) {
        const AnimatorLayer& layer = ctrl->layers[li];
        if (layers_[li].state < 0) continue;
        double prev = layers_[li].time;
        Advance(layer.states[layers_[li].state], layers_[li].time, layers_[li].entered, dt);
        // The liveness test must come first, as reading controller_ needs a living component.
        // Leaving here gives up the rest of the step, and nothing gathered in it is applied.
        if (!life->alive || controller_ != ctrl) return;
        LayerRun& run = layers_[li];
        if (run.next >= 0) {
            Advance(layer.states[run.next], run.nextTime, run.nextEntered, dt);
            if (!life->alive || controller_ != ctrl) return;
            // The blend runs on the animator's clock, not the states' speeds, and the absolute
            // value lets it finish when speed is negative.
            run.transitionElapsed += std::abs(dt);
            if (run.transitionElapsed >= run.transitionDuration) {
                // The destination takes over with the time it has already played. Transitions are
                // not looked for while blending or in the step that ends it.
                run.state = run.next;
                run.time = run.nextTime;
                run.entered = run.nextEntered;
                run.next = -1;
            }
        } else if (const AnimatorTransition* t = PickTransition(run, layer, prev)) {
            ConsumeTriggers(*t);
            // A duration that is not fixed is a fraction of the current state's length: 0.25 of a
            // 2 s state blends for 0.5 s.
            float d = t->hasFixedDuration ? t->duration : t->duration * layer.states[run.state].length();
            StartTransition(run, layer, t->destination, d, t->offset);
        }
        // Read after the transition step, so a state entered at once is already sampled in this
        // frame.
        const AnimatorState& cur = layer.states[run.state];
        float w = layer.weight;
        if (cur.motion) sampler_.SampleUnwrapped(*cur.motion, run.time, w);
        if (run.next >= 0) {
            const AnimatorState& nx = layer.states[run.next];
            // 0.1 s into a 0.4 s blend gives 0.25. The current state was sampled at full layer
            // weight first and the next one is laid over it, so the order of the two samples
            // matters.
            float k = run.transitionDuration > 0 ? run.transitionElapsed / run.transitionDuration : 1.f;
            if (nx.motion) sampler_.SampleUnwrapped(*nx.motion, run.nextTime, w * std::clamp(k, 0.f, 1.f));
        }
    }
    // Called once after all layers, so they are blended together before anything is written.
    sampler_.ApplyLater();
}

KM_COMPONENT(Animator) {
    t.Field("controller", &Animator::controller);
    t.Enum("updateMode", &Animator::updateMode,
           {{"Normal", AnimatorUpdateMode::Normal}, {"UnscaledTime", AnimatorUpdateMode::UnscaledTime}});
    t.Field("speed", &Animator::speed);
    // Runs with the default layer and time, so an event naming the state already playing leaves it
    // undisturbed.
    t.Handler("Play", [](Animator& a, const Arg& arg) { a.Play(ArgAs<std::string>(arg)); });
    t.Handler("SetTrigger", [](Animator& a, const Arg& arg) { a.SetTrigger(ArgAs<std::string>(arg)); });
    t.Handler("ResetTrigger", [](Animator& a, const Arg& arg) { a.ResetTrigger(ArgAs<std::string>(arg)); });
    t.Method("Rebind", &Animator::Rebind);
}

}  // namespace km
