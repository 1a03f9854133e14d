/*
 * Loads the component's clips once, plays one at a time and moves its time on in StepAnimation,
 * which the animation system calls between OnEnable and OnDisable. Each step sends the events the
 * time passed, writes the sampled values and drops a clip that does not loop once it has run out.
 */
#include "engine/anim/animation.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"

namespace km {

void Animation::LoadClips() {
    // Play and AddClip may come before Awake, so they load first, and the flag keeps the clips
    // from being listed twice.
    if (loadedOnce_) return;
    loadedOnce_ = true;
    sampler_.SetRoot(gameObject());
    auto add = [&](const std::string& path) {
        if (path.empty()) return;
        if (auto c = AnimationClip::Load(path)) loaded_.push_back(c);
    };
    add(clip);
    for (auto& p : clips) add(p);
}

void Animation::Awake() { LoadClips(); }

void Animation::Start() {
    // A clip started before Start is left running rather than replaced by the default one.
    if (playAutomatically && !loaded_.empty() && !playing_) Play();
}

void Animation::OnEnable() { AnimSystem::Add(this); }
void Animation::OnDisable() { AnimSystem::Remove(this); }

void Animation::AddClip(std::shared_ptr<AnimationClip> c) {
    LoadClips();
    if (c) loaded_.push_back(std::move(c));
}

bool Animation::Play(std::string_view name) {
    LoadClips();
    std::shared_ptr<AnimationClip> found;
    if (name.empty()) {
        if (!loaded_.empty()) found = loaded_.front();
    } else {
        // Of several clips with one name, the last in the list is taken.
        for (auto& c : loaded_)
            if (c->name == name) found = c;
    }
    if (!found) {
        Log::Warning("animation on " + gameObject()->path() + ": no clip '" + std::string(name) + "'");
        return false;
    }
    playing_ = found;
    time_ = 0;
    entered_ = true;
    return true;
}

void Animation::Stop() { playing_.reset(); }

bool Animation::IsPlaying(std::string_view name) const { return playing_ && playing_->name == name; }

void Animation::StepAnimation(float scaledDt, float unscaledDt) {
    if (!playing_ || !isActiveAndEnabled()) return;
    // An event handler may stop the clip or destroy this component, so the clip is held here and
    // the liveness token is asked before members are touched again.
    auto clipNow = playing_;
    auto life = liveness();
    double prev = time_;
    time_ += static_cast<double>(unscaledTime ? unscaledDt : scaledDt) * speed;
    bool includeStart = entered_;
    entered_ = false;
    clipNow->ForEachEventCrossed(prev, time_, includeStart, [&](const AnimationEvent& e) {
        if (life->alive && !gameObject()->destroyed()) SendAnimationEvent(*gameObject(), *clipNow, e);
    });
    if (!life->alive) return;
    sampler_.Begin();
    sampler_.Sample(*clipNow, clipNow->LocalTime(time_));
    sampler_.Apply();
    if (!clipNow->loop && time_ >= clipNow->length && playing_ == clipNow) playing_.reset();
}

KM_COMPONENT(Animation) {
    t.Field("clip", &Animation::clip);
    t.Field("clips", &Animation::clips);
    t.Field("playAutomatically", &Animation::playAutomatically);
    t.Field("unscaledTime", &Animation::unscaledTime);
    t.Field("speed", &Animation::speed);
    t.Handler("Play", [](Animation& a, const Arg& arg) { a.Play(ArgAs<std::string>(arg)); });
    t.Method("Stop", &Animation::Stop);
}

}  // namespace km
