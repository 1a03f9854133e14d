/*
 * Runs tweens as shared TweenCore records kept in one active list. A factory builds a core with a
 * setup closure that reads the start value and an apply closure that writes the current one, and
 * the Tween setters then adjust it. UpdateAll steps each listed core: it uses up the delay, calls
 * Start once, moves the position with Goto, and at the end calls Finish and kills it. A sequence
 * is itself a core, whose apply places its children on a timeline; adopted children leave the
 * active list. Killed cores stay listed until the sweep that ends UpdateAll.
 */
#include "engine/anim/tween.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/anim/anim_system.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"

namespace km {

// The state behind Tween handles, which share it with the active list or with a parent sequence.
// The order is Start, any number of Goto calls, Finish, then KillCore.
struct TweenCore {
    // Settings.
    float delay = 0, duration = 0;
    // Negative means endless; SetLoops stores 0 as 1.
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    Ease ease = Tween::kDefaultEase;
    bool unscaled = false, relative = false;
    std::shared_ptr<Liveness> link;
    // Only compared as an address by Kill(target), never dereferenced.
    const void* linkId = nullptr;
    std::function<void()> onStart, onUpdate, onStepComplete, onComplete, onKill;
    // What it animates: setup reads the start value, apply writes the value at eased progress e of
    // loop number loop.
    std::function<void(TweenCore&)> setup;
    std::function<void(float e, int loop)> apply;

    // Sequences.
    struct Child {
        // Start is measured on the sequence's timeline and already includes the delay the child
        // had when it was adopted.
        std::shared_ptr<TweenCore> tween;
        float start = 0;
    };
    struct Callback {
        float at;
        std::function<void()> fn;
    };
    bool isSequence = false;
    std::vector<Child> children;
    std::vector<Callback> callbacks;
    // Where the latest Append placed its tween, so that Join can start alongside it.
    float lastAppendStart = 0;
    // Timeline position at the previous apply; callbacks between it and the new position are due.
    float timelineTime = 0;

    // State.
    bool inSequence = false;
    bool started = false, complete = false, killed = false, paused = false;
    float delayLeft = 0;
    float position = 0;   // s into the loops, after the delay
    // Highest loop index already reported through onStepComplete, so no boundary is reported
    // twice.
    int lastLoop = 0;
    int64_t bornFrame = -1;

    bool Infinite() const { return loops < 0; }
    float FullDuration() const {
        return Infinite() ? std::numeric_limits<float>::infinity() : duration * static_cast<float>(std::max(loops, 1));
    }
    bool LinkDead() const { return link && !link->alive; }

    // The start value is read here, after the delay, rather than at creation, so changes made to
    // the target in between are respected. The flag is set before the callbacks, so a nested call
    // returns at once.
    void Start() {
        if (started) return;
        started = true;
        if (setup) setup(*this);
        if (onStart) onStart();
    }

    // Places the tween at pos seconds (clamped to its full duration) and applies the value.
    void Goto(float pos) {
        float full = FullDuration();
        pos = std::clamp(pos, 0.f, full);
        position = pos;
        int loop;
        float local;
        // With no length there is nothing to divide by, so the tween jumps to the end of its last
        // loop: 3 loops give loop 2 with t = 1.
        if (duration <= 0) {
            loop = Infinite() ? 0 : std::max(loops, 1) - 1;
            local = 1;
        } else if (!Infinite() && pos >= full) {
            // The exact end needs its own case: with 3 loops of 0.5 s, 1.5 / 0.5 would name loop 3
            // at t = 0, whereas this holds loop 2 at t = 1.
            loop = std::max(loops, 1) - 1;
            local = duration;
        } else {
            // With a duration of 0.5 s, position 1.2 is loop 2 with 0.2 s local, so t is 0.4.
            loop = static_cast<int>(std::floor(pos / duration));
            local = pos - static_cast<float>(loop) * duration;
        }
        float t = duration <= 0 ? 1.f : local / duration;
        // Odd loops run backwards. The flip comes before easing, so the way back retraces the same
        // curve, and an even number of loops ends on the start value.
        if (loopType == LoopType::Yoyo && (loop % 2) == 1) t = 1 - t;
        float e = EaseValue(ease, t);
        if (apply) apply(e, loopType == LoopType::Incremental ? loop : 0);
        if (onUpdate) onUpdate();
        // One long step may cross several boundaries, and each gets its own call. The end of the
        // final loop is reported by Finish, since loop never goes past the last index.
        while (lastLoop < loop) {
            ++lastLoop;
            if (onStepComplete) onStepComplete();
        }
    }

    void Finish() {
        // Makes completion a one-time event, which sequences rely on: they call this on every step
        // where a child is at its end.
        if (complete) return;
        complete = true;
        if (onStepComplete && !Infinite()) onStepComplete();
        if (onComplete) onComplete();
    }
};

namespace {

std::vector<std::shared_ptr<TweenCore>>& Active() {
    static std::vector<std::shared_ptr<TweenCore>> v;
    return v;
}

// Marks the core before calling onKill, so a Kill from inside that callback does nothing. The list
// is not touched here, because callers may be walking it.
void KillCore(TweenCore& c) {
    if (c.killed) return;
    c.killed = true;
    if (c.onKill) c.onKill();
}

// The engine was reset (tests) since tweens last ran or were made: tweens of the old world must
// never touch the new one.
void ForgetOldWorld() {
    // A frame counter lower than last seen means the engine restarted. The old cores are flagged
    // directly, without onKill, so no callback runs.
    static int64_t lastFrame = 0;
    if (Time::frameCount() < lastFrame) {
        for (auto& c : Active()) c->killed = true;
        Active().clear();
    }
    lastFrame = Time::frameCount();
}

std::shared_ptr<TweenCore> NewCore(float duration) {
    AnimSystem::Ensure();
    ForgetOldWorld();
    auto c = std::make_shared<TweenCore>();
    c->duration = std::max(duration, 0.f);
    // Born inside a frame: first step next frame, so the tween never advances by time it did not live.
    c->bornFrame = Engine::inFrame() ? Time::frameCount() : -1;
    // The list shares ownership, so a tween keeps running even if the caller drops the returned
    // handle.
    Active().push_back(c);
    return c;
}

Color Add(const Color& a, const Color& b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
Color Sub(const Color& a, const Color& b) { return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}; }
// The generic forms use the type's operators; the Color specialisations work per channel, alpha
// included.
template <class T> T AddV(const T& a, const T& b) { return a + b; }
template <> Color AddV(const Color& a, const Color& b) { return Add(a, b); }
template <class T> T SubV(const T& a, const T& b) { return a - b; }
template <> Color SubV(const Color& a, const Color& b) { return Sub(a, b); }
template <class T> T Mul(const T& a, float k) { return a * k; }
template <> Color Mul(const Color& a, float k) { return {a.r * k, a.g * k, a.b * k, a.a * k}; }

template <class T>
Tween MakeTo(std::function<T()> get, std::function<void(T)> set, T end, float duration) {
    auto c = NewCore(duration);
    struct Values {
        T start{}, end{};
    };
    // Shared because setup fills these values and apply, a separate closure, reads them later.
    auto v = std::make_shared<Values>();
    v->end = end;
    c->setup = [v, get, end](TweenCore& core) {
        v->start = get();
        v->end = core.relative ? AddV(v->start, end) : end;
    };
    c->apply = [v, set](float e, int loop) {
        // Incremental loops continue from where the last ended: with a change of 10, loop 2 at e =
        // 0.5 writes start + 25. Other loop types pass loop 0.
        T change = SubV(v->end, v->start);
        set(AddV(v->start, Mul(change, static_cast<float>(loop) + e)));
    };
    return Tween(c);
}

// q and -q are the same rotation, but a negative dot product means interpolation would take the
// long arc, so one end is negated.
glm::quat Slerp(const glm::quat& a, const glm::quat& b, float t) {
    glm::quat bb = glm::dot(a, b) < 0 ? -b : b;   // the shortest way
    return glm::slerp(a, bb, t);
}

Tween MakeRotate(Transform& t, glm::vec3 endEuler, float duration, RotateMode mode, bool local) {
    Object* obj = t.gameObject();
    Transform* tr = &t;
    auto c = NewCore(duration);
    // The closures keep a raw Transform pointer, so the link to its object must be set: once the
    // object dies, UpdateAll and Complete stop before using the pointer.
    c->link = obj->liveness();
    c->linkId = obj;
    struct Values {
        glm::quat startQ{1, 0, 0, 0}, endQ{1, 0, 0, 0};
        glm::vec3 startE{0}, endE{0};
    };
    auto v = std::make_shared<Values>();
    c->setup = [v, tr, endEuler, mode, local](TweenCore& core) {
        v->startQ = local ? tr->localRotation() : tr->rotation();
        v->startE = local ? tr->localEulerAngles() : tr->eulerAngles();
        v->endE = (core.relative || mode == RotateMode::LocalAxisAdd) ? v->startE + endEuler : endEuler;
        // Multiplying on the right applies a relative turn in the object's own starting frame.
        v->endQ = core.relative ? v->startQ * EulerToQuat(endEuler) : EulerToQuat(endEuler);
    };
    c->apply = [v, tr, endEuler, mode, local](float e, int loop) {
        float k = static_cast<float>(loop) + e;
        glm::quat q;
        switch (mode) {
            case RotateMode::Fast: q = loop ? v->endQ : Slerp(v->startQ, v->endQ, e); break;
            // Interpolates angles, not orientations, so going from 0 to 720 degrees makes two full
            // turns, where Fast would see equal end points.
            case RotateMode::FastBeyond360: q = EulerToQuat(v->startE + (v->endE - v->startE) * k); break;
            // Turns from the starting orientation about its own axes, by the given angles scaled
            // with progress.
            case RotateMode::LocalAxisAdd: q = v->startQ * EulerToQuat(endEuler * k); break;
        }
        if (local) tr->SetLocalRotation(q);
        else tr->SetRotation(q);
    };
    return Tween(c);
}

}  // namespace

// Settings ----------------------------------------------------------------------------------

Tween& Tween::SetDelay(float s) {
    // Sets the remaining wait too, so calling this again starts the wait afresh. Negative values
    // become 0.
    if (core_) core_->delay = core_->delayLeft = std::max(s, 0.f);
    return *this;
}
Tween& Tween::SetEase(Ease e) {
    if (core_) core_->ease = e;
    return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
    if (core_) {
        core_->loops = loops == 0 ? 1 : loops;
        core_->loopType = type;
    }
    return *this;
}
Tween& Tween::SetUnscaled(bool u) {
    if (core_) core_->unscaled = u;
    return *this;
}
Tween& Tween::SetRelative(bool r) {
    // Read when setup runs, so it has no effect on the end value once the tween has started.
    if (core_) core_->relative = r;
    return *this;
}
Tween& Tween::SetLink(const Tracked* owner) {
    if (core_ && owner) {
        core_->link = owner->liveness();
        core_->linkId = owner;
    }
    return *this;
}
Tween& Tween::OnStart(std::function<void()> fn) {
    if (core_) core_->onStart = std::move(fn);
    return *this;
}
Tween& Tween::OnUpdate(std::function<void()> fn) {
    if (core_) core_->onUpdate = std::move(fn);
    return *this;
}
Tween& Tween::OnStepComplete(std::function<void()> fn) {
    if (core_) core_->onStepComplete = std::move(fn);
    return *this;
}
Tween& Tween::OnComplete(std::function<void()> fn) {
    if (core_) core_->onComplete = std::move(fn);
    return *this;
}
Tween& Tween::OnKill(std::function<void()> fn) {
    if (core_) core_->onKill = std::move(fn);
    return *this;
}

// Control -----------------------------------------------------------------------------------

void Tween::Kill(bool complete) {
    if (!IsActive()) return;
    // Complete already kills a finite tween, which makes the next line a no-op; an endless one
    // ignores Complete and is killed there.
    if (complete) Complete();
    KillCore(*core_);
}

void Tween::Complete() {
    // An endless tween has no final value to jump to.
    if (!IsActive() || core_->Infinite()) return;
    core_->delayLeft = 0;
    // Must precede Goto, or apply would work from a start value that was never read.
    core_->Start();
    core_->Goto(core_->FullDuration());
    core_->Finish();
    KillCore(*core_);
}

void Tween::Pause() {
    // Also freezes the delay, since UpdateAll skips paused tweens before counting it down.
    if (core_) core_->paused = true;
}
void Tween::Play() {
    if (core_) core_->paused = false;
}
bool Tween::IsActive() const { return core_ && !core_->killed && !core_->LinkDead(); }
bool Tween::IsPlaying() const { return IsActive() && !core_->paused && !core_->complete; }
bool Tween::IsComplete() const { return core_ && core_->complete; }
float Tween::Duration(bool includeLoops) const {
    if (!core_) return 0;
    return includeLoops ? core_->FullDuration() : core_->duration;
}
float Tween::Elapsed(bool includeLoops) const {
    if (!core_) return 0;
    if (includeLoops || core_->duration <= 0) return core_->position;
    return std::fmod(core_->position, core_->duration);
}
int Tween::CompletedLoops() const {
    if (!core_) return 0;
    // lastLoop stops one short of the total, as Finish reports the final loop: 3 finished loops
    // leave it at 2.
    return core_->complete ? std::max(core_->loops, 1) : core_->lastLoop;
}

// Factories -----------------------------------------------------------------------------------

Tween Tween::To(std::function<float()> g, std::function<void(float)> s, float e, float d) { return MakeTo<float>(g, s, e, d); }
Tween Tween::To(std::function<glm::vec2()> g, std::function<void(glm::vec2)> s, glm::vec2 e, float d) {
    return MakeTo<glm::vec2>(g, s, e, d);
}
Tween Tween::To(std::function<glm::vec3()> g, std::function<void(glm::vec3)> s, glm::vec3 e, float d) {
    return MakeTo<glm::vec3>(g, s, e, d);
}
Tween Tween::To(std::function<glm::vec4()> g, std::function<void(glm::vec4)> s, glm::vec4 e, float d) {
    return MakeTo<glm::vec4>(g, s, e, d);
}
Tween Tween::To(std::function<Color()> g, std::function<void(Color)> s, Color e, float d) { return MakeTo<Color>(g, s, e, d); }

Tween Tween::Value(float from, float to, float duration, std::function<void(float)> onValue) {
    return MakeTo<float>([from] { return from; }, std::move(onValue), to, duration);
}

Tween Tween::Move(Transform& t, glm::vec3 end, float duration) {
    Transform* tr = &t;
    return To([tr] { return tr->position(); }, [tr](glm::vec3 p) { tr->SetPosition(p); }, end, duration)
        .SetLink(t.gameObject());
}
Tween Tween::LocalMove(Transform& t, glm::vec3 end, float duration) {
    Transform* tr = &t;
    return To([tr] { return tr->localPosition(); }, [tr](glm::vec3 p) { tr->SetLocalPosition(p); }, end, duration)
        .SetLink(t.gameObject());
}
Tween Tween::Scale(Transform& t, glm::vec3 end, float duration) {
    Transform* tr = &t;
    return To([tr] { return tr->localScale(); }, [tr](glm::vec3 s) { tr->SetLocalScale(s); }, end, duration)
        .SetLink(t.gameObject());
}
Tween Tween::Rotate(Transform& t, glm::vec3 e, float d, RotateMode m) { return MakeRotate(t, e, d, m, false); }
Tween Tween::LocalRotate(Transform& t, glm::vec3 e, float d, RotateMode m) { return MakeRotate(t, e, d, m, true); }

Tween Tween::DelayedCall(float delay, std::function<void()> fn, bool unscaled) {
    // A tween of zero length: the first update after the delay places it at its end and finishes
    // it, which runs fn.
    auto c = NewCore(0);
    c->ease = Ease::Linear;
    c->onComplete = std::move(fn);
    Tween t(c);
    t.SetDelay(delay).SetUnscaled(unscaled);
    return t;
}

Sequence Tween::NewSequence() {
    auto c = NewCore(0);
    c->isSequence = true;
    c->ease = Ease::Linear;
    // A raw pointer, because a shared one held by the core's own apply would keep the core alive
    // forever.
    auto* raw = c.get();
    c->apply = [raw](float e, int) {
        TweenCore& s = *raw;
        float t = e * s.duration;
        float before = s.timelineTime;
        s.timelineTime = t;
        for (auto& ch : s.children) {
            TweenCore& k = *ch.tween;
            // A child waits until the timeline reaches it. Once started it is placed on every
            // step, also when time runs backwards.
            if (k.killed || (!k.started && t < ch.start)) continue;
            // Start values are read at this moment, so a child that follows another on the same
            // property begins where that one left it.
            k.Start();
            // Before its start (a yoyo on its way back) a part rests at its start value.
            float local = std::clamp(t - ch.start, 0.f, k.FullDuration());
            k.Goto(local);
            // Finished but not killed, so a later loop can place the child again.
            if (local >= k.FullDuration()) k.Finish();
        }
        // The lower bound is excluded and the upper included, so a callback fires once per pass:
        // stepping 0.9 to 1.0 fires one at 1.0, and 1.0 to 1.1 does not.
        auto fire = [&](float from, float to) {
            for (auto& cb : s.callbacks)
                if (cb.at > from && cb.at <= to && cb.fn) cb.fn();
        };
        if (t >= before) fire(before, t);
        else if (s.loopType == LoopType::Restart) {
            // Wrapped into the next loop: the rest of the old one, then the start of the new.
            fire(before, s.duration);
            // The bound of -1 lets callbacks at 0 fire in later loops, as setup runs only once.
            // With a length of 2, going from 1.9 to 0.1 fires those up to 2, then those from 0 to
            // 0.1.
            fire(-1.f, t);
        }
    };
    c->setup = [](TweenCore& s) {
        // Callbacks at time 0 fire as the sequence starts.
        for (auto& cb : s.callbacks)
            if (cb.at <= 0 && cb.fn) cb.fn();
    };
    return Sequence(c);
}

// Sequences ---------------------------------------------------------------------------------

namespace {
void Adopt(TweenCore& seq, const std::shared_ptr<TweenCore>& child, float start) {
    if (!child || child.get() == &seq) return;
    // From here the sequence alone steps the child; left in the list, it would also advance on its
    // own.
    std::erase(Active(), child);
    child->inSequence = true;
    // The delay becomes part of the position: start 1 with delay 0.5 gives 1.5. It is then cleared
    // so it is not counted twice.
    float at = start + child->delay;
    child->delay = child->delayLeft = 0;
    seq.children.push_back({child, at});
    if (!child->Infinite()) seq.duration = std::max(seq.duration, at + child->FullDuration());
    else Log::Warning("tween: an endless tween in a sequence runs only as long as the sequence");
}
}  // namespace

Sequence& Sequence::Append(Tween t) {
    if (!core_) return *this;
    // Saved before Adopt extends the duration, as a following Join needs the old end.
    core_->lastAppendStart = core_->duration;
    Adopt(*core_, t.core(), core_->duration);
    return *this;
}
Sequence& Sequence::Join(Tween t) {
    if (core_) Adopt(*core_, t.core(), core_->lastAppendStart);
    return *this;
}
Sequence& Sequence::Insert(float at, Tween t) {
    if (core_) Adopt(*core_, t.core(), std::max(at, 0.f));
    return *this;
}
Sequence& Sequence::AppendInterval(float s) {
    // Leaves lastAppendStart alone, so a Join after an interval still pairs with the previous
    // Append.
    if (core_) core_->duration += std::max(s, 0.f);
    return *this;
}
Sequence& Sequence::AppendCallback(std::function<void()> fn) {
    if (core_) core_->callbacks.push_back({core_->duration, std::move(fn)});
    return *this;
}
Sequence& Sequence::InsertCallback(float at, std::function<void()> fn) {
    if (core_) {
        core_->callbacks.push_back({std::max(at, 0.f), std::move(fn)});
        // Extends the timeline if needed, so that it reaches the callback.
        core_->duration = std::max(core_->duration, at);
    }
    return *this;
}

// Running -----------------------------------------------------------------------------------

int Tween::Kill(const Tracked* target, bool complete) {
    int n = 0;
    // Walks a copy, because the callbacks run by Kill may create tweens and change the list.
    // Children of a sequence are not in it and are not matched.
    for (auto& c : std::vector<std::shared_ptr<TweenCore>>(Active()))
        if (c->linkId == target && !c->killed) {
            Tween(c).Kill(complete);
            ++n;
        }
    return n;
}

void Tween::KillAll(bool complete) {
    for (auto& c : std::vector<std::shared_ptr<TweenCore>>(Active())) Tween(c).Kill(complete);
    Active().clear();
}

int Tween::ActiveCount() {
    int n = 0;
    // Dead entries can remain until the next sweep, so they are filtered out here.
    for (auto& c : Active())
        if (!c->killed && !c->LinkDead()) ++n;
    return n;
}

void Tween::UpdateAll(float scaledDt, float unscaledDt) {
    ForgetOldWorld();
    // Callbacks may create or kill tweens: step a snapshot.
    auto snapshot = Active();
    for (auto& c : snapshot) {
        TweenCore& k = *c;
        if (k.killed || k.paused) continue;
        if (k.LinkDead()) {
            k.killed = true;   // the target is gone: no callbacks into it
            continue;
        }
        if (k.bornFrame >= 0 && k.bornFrame == Time::frameCount()) continue;
        float dt = k.unscaled ? unscaledDt : scaledDt;
        if (k.delayLeft > 0) {
            // With 0.01 s left and a step of 0.016 s, this leaves -0.006, and the tween runs for
            // the remaining 0.006 s.
            k.delayLeft -= dt;
            if (k.delayLeft > 0) continue;
            dt = -k.delayLeft;   // the rest of this frame runs the tween
            k.delayLeft = 0;
        }
        k.Start();
        // setup or onStart may have killed the tween, in which case no value is written.
        if (k.killed) continue;
        k.Goto(k.position + dt);
        // Goto clamps the position to the full duration, so reaching the end compares as equal.
        if (!k.Infinite() && k.position >= k.FullDuration()) {
            k.Finish();
            KillCore(k);
        }
    }
    // Removal waits until the loop is done, and catches tweens killed by others' callbacks as
    // well.
    std::erase_if(Active(), [](const std::shared_ptr<TweenCore>& c) { return c->killed || c->LinkDead(); });
}

}  // namespace km
