#pragma once
// Value tweens: a property goes from its value when the tween starts (after its delay) to an end
// value over a duration, with an easing curve, loops, callbacks and kill; on scaled game time or on
// unscaled time. Tweens advance once per frame after every LateUpdate; a tween made during a frame
// takes its first step in the next frame. A tween linked to an object or component (every tween
// made on a transform is) dies silently with it.
//
//   km::Tween::Scale(star->transform(), 1.f, 0.375f).SetDelay(0.375f).SetEase(km::Ease::OutCubic);
//   km::Tween::Value(0, 1, 2.f, [&](float v) { bar->fillAmount = v; }).OnComplete([&] { Done(); });
#include <functional>
#include <memory>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/easing.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/value.hpp"

namespace km {

class Transform;
struct TweenCore;
class Sequence;

enum class LoopType { Restart, Yoyo, Incremental };
// Fast: the shortest way to the end rotation. FastBeyond360: Euler angles lerp, so 720 turns
// twice. LocalAxisAdd: the Euler end value is added to the local rotation about the local axes.
enum class RotateMode { Fast, FastBeyond360, LocalAxisAdd };

class Tween {
public:
    static constexpr Ease kDefaultEase = Ease::OutQuad;

    Tween() = default;
    explicit Tween(std::shared_ptr<TweenCore> core) : core_(std::move(core)) {}

    // Settings; call them before the tween starts.
    Tween& SetDelay(float seconds);
    Tween& SetEase(Ease ease);
    // loops -1 repeats without end.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    // true: unscaled time, so the tween runs while the game is paused.
    Tween& SetUnscaled(bool unscaled = true);
    // The end value is an offset from the start value.
    Tween& SetRelative(bool relative = true);
    // Dies silently when owner is destroyed.
    Tween& SetLink(const Tracked* owner);
    Tween& OnStart(std::function<void()> fn);
    Tween& OnUpdate(std::function<void()> fn);
    Tween& OnStepComplete(std::function<void()> fn);   // every loop end
    Tween& OnComplete(std::function<void()> fn);
    Tween& OnKill(std::function<void()> fn);

    // Control.
    void Kill(bool complete = false);
    void Complete();   // jumps to the end (of the last loop) and completes
    void Pause();
    void Play();
    bool IsActive() const;
    bool IsPlaying() const;
    bool IsComplete() const;
    float Duration(bool includeLoops = true) const;
    float Elapsed(bool includeLoops = true) const;   // s, after the delay
    int CompletedLoops() const;
    explicit operator bool() const { return IsActive(); }
    const std::shared_ptr<TweenCore>& core() const { return core_; }

    // Generic property tweens: get reads the start value when the tween starts.
    static Tween To(std::function<float()> get, std::function<void(float)> set, float end, float duration);
    static Tween To(std::function<glm::vec2()> get, std::function<void(glm::vec2)> set, glm::vec2 end, float duration);
    static Tween To(std::function<glm::vec3()> get, std::function<void(glm::vec3)> set, glm::vec3 end, float duration);
    static Tween To(std::function<glm::vec4()> get, std::function<void(glm::vec4)> set, glm::vec4 end, float duration);
    static Tween To(std::function<Color()> get, std::function<void(Color)> set, Color end, float duration);
    // Value-to: from and to are fixed; onValue receives each step's value.
    static Tween Value(float from, float to, float duration, std::function<void(float)> onValue);

    // Transforms (linked to the transform's object).
    static Tween Move(Transform& t, glm::vec3 end, float duration);
    static Tween LocalMove(Transform& t, glm::vec3 end, float duration);
    static Tween Scale(Transform& t, glm::vec3 end, float duration);
    static Tween Scale(Transform& t, float end, float duration) { return Scale(t, glm::vec3(end), duration); }
    static Tween Rotate(Transform& t, glm::vec3 endEuler, float duration, RotateMode mode = RotateMode::Fast);
    static Tween LocalRotate(Transform& t, glm::vec3 endEuler, float duration, RotateMode mode = RotateMode::Fast);

    // Calls fn after delay seconds.
    static Tween DelayedCall(float delay, std::function<void()> fn, bool unscaled = false);
    static Sequence NewSequence();

    // Kills every tween linked to target; returns how many.
    static int Kill(const Tracked* target, bool complete = false);
    static void KillAll(bool complete = false);
    static int ActiveCount();
    // Advances every running tween; the engine calls it each frame.
    static void UpdateAll(float scaledDt, float unscaledDt);

protected:
    std::shared_ptr<TweenCore> core_;
};

// Tweens on one timeline: Append places after the end, Join beside the last appended, Insert at a
// time. The children are owned by the sequence and run only as part of it.
class Sequence : public Tween {
public:
    using Tween::Tween;
    Sequence& Append(Tween t);
    Sequence& Join(Tween t);
    Sequence& Insert(float atSeconds, Tween t);
    Sequence& AppendInterval(float seconds);
    Sequence& AppendCallback(std::function<void()> fn);
    Sequence& InsertCallback(float atSeconds, std::function<void()> fn);
};

}  // namespace km
