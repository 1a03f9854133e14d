/*
 * Drives the game frame by frame: Tick advances the clocks, calls the enabled components, resumes
 * waiting routines, makes delayed calls and carries out queued destructions. The lists behind this
 * live in one EngineData, reached through D(). Callbacks can enable, stop or destroy things while
 * a pass walks those lists, so the passes go by index up to a size taken at the start, removals
 * leave a null or a flag, and compaction waits until the walk is over. Destroyed objects are
 * marked dead at once, but their memory is kept until Tick or Reset clears it.
 */
#include "engine/core/engine.hpp"

#include "engine/core/activations.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/core/log.hpp"
#include "engine/core/main_thread.hpp"
#include "engine/core/registry.hpp"

namespace km {

// Shared by the engine's list and the handles given out, so a handle can still ask whether a
// routine is done after the list has dropped it. The coroutine frame itself is destroyed by Resume
// or Kill, which then empty the handle.
struct RoutineState {
    Ref<Component> owner;
    Routine::Handle handle;
    int64_t suspendFrame = -1;
    bool done = false;
    bool running = false;
    bool stopRequested = false;
};

bool RoutineHandle::running() const { return state_ && !state_->done; }

namespace {

struct DestroyEntry {
    Ref<Tracked> target;
    Object* obj;
    Component* comp;
    double at;   // scaled time; <0: end of this frame
};

struct InvokeEntry {
    Ref<Component> owner;
    // Compared by address only, to match entries to a component; calls go through owner instead.
    const Component* key;
    std::string method;
    double at;
    float rate;
    bool cancelled = false;
};

struct EngineData {
    std::vector<Component*> updateList;
    // The enabled components whose type answers a frame call, in the update list's order: the
    // frame's three passes walk these, not the scenery's thousands that answer none.
    std::vector<Component*> frameList;
    bool updateListDirty = false;
    std::vector<Ref<Component>> startQueue;
    std::vector<std::shared_ptr<RoutineState>> routines;
    std::vector<InvokeEntry> invokes;
    std::vector<DestroyEntry> destroys;
    std::vector<EngineSystem*> systems;
    double fixedAccumulator = 0;
    bool inFrame = false;
    // Destroyed objects and components wait here until the end of the frame, so a destruction
    // during a callback never frees what the caller is still iterating.
    std::vector<std::unique_ptr<Object>> deadObjects;
    std::vector<std::unique_ptr<Component>> deadComponents;
};

EngineData& D() {
    static EngineData d;
    return d;
}

// Runs a routine up to its next wait. The old wait is cleared first because the awaiters fill in
// the new one while the coroutine suspends. The running flag keeps a routine from being resumed or
// destroyed from inside itself, and a stop asked for meanwhile is carried out here once it has
// suspended.
void Resume(const std::shared_ptr<RoutineState>& st) {
    if (st->done || st->running) return;
    auto& p = st->handle.promise();
    p.wait = {};
    st->running = true;
    st->handle.resume();
    st->running = false;
    st->suspendFrame = Time::frameCount();
    if (st->handle.done() || st->stopRequested) {
        st->done = true;
        st->handle.destroy();
        st->handle = {};
    }
}

// Whether the component is enabled is not asked: disabling it leaves its routines running, while
// deactivating its object ends them.
bool OwnerLive(const RoutineState& st) {
    return st.owner && !st.owner->destroyRequested() && st.owner->gameObject()->activeInHierarchy();
}

// Destroys the coroutine frame together with its locals. The language allows that only while the
// coroutine is suspended, hence the detour for a running one.
void Kill(RoutineState& st) {
    if (st.done) return;
    if (st.running) {   // stopping itself: finish after it suspends
        st.stopRequested = true;
        return;
    }
    st.done = true;
    if (st.handle) st.handle.destroy();
    st.handle = {};
}

// Resumes every routine waiting for one of the given kinds whose wait is over.
void PumpRoutines(std::initializer_list<WaitKind> kinds) {
    auto& d = D();
    // Routines started during this pass are handled by the next one.
    size_t n = d.routines.size();
    for (size_t i = 0; i < n && i < d.routines.size(); ++i) {
        // A copy, not a reference: the resumed routine may start another, and that push can move
        // the vector's storage.
        auto st = d.routines[i];
        if (st->done) continue;
        if (!OwnerLive(*st)) {
            // The routine is ended, not paused, so activating the object again does not bring it
            // back.
            Kill(*st);
            continue;
        }
        if (st->running) continue;
        const RoutineWait& w = st->handle.promise().wait;
        if (std::find(kinds.begin(), kinds.end(), w.kind) == kinds.end()) continue;
        bool ready = false;
        switch (w.kind) {
            case WaitKind::None: ready = true; break;
            // A routine that suspended in frame 7 is ready from frame 8 on, so one started earlier
            // in this same frame is not resumed twice in it.
            case WaitKind::NextFrame: ready = st->suspendFrame < Time::frameCount(); break;
            case WaitKind::EndOfFrame: ready = true; break;
            case WaitKind::FixedStep: ready = true; break;
            case WaitKind::ScaledTime: ready = Time::time() >= w.until; break;
            case WaitKind::RealTime: ready = Time::realtimeSinceStartup() >= w.until; break;
            case WaitKind::Until: ready = w.predicate(); break;
            case WaitKind::While: ready = !w.predicate(); break;
            // A missing child counts as finished, so a parent whose child could not start goes on
            // instead of waiting forever.
            case WaitKind::Routine: ready = !w.child || w.child->done; break;
        }
        if (ready) Resume(st);
    }
    std::erase_if(d.routines, [](auto& s) { return s->done; });
}

// Most of a scene's components (meshes, colliders, lights, texts) have nothing to do each frame:
// they stay on the list (focus and pause reach them through it) but are not called.
bool Answers(const Component* c, uint8_t callback) {
    const TypeInfo* type = c->type();
    return !type || (type->frameCallbacks & callback);
}

// Components enabled during the pass land past n and wait for the next one. Those disabled during
// it become null in place, so the indexes of the others hold. A std::exception is caught per
// component, and the rest still get their call.
template <class Fn>
void ForEach(const std::vector<Component*>& list, Fn&& fn) {
    size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (!c || c->destroyRequested()) continue;
        try {
            fn(c);
        } catch (const std::exception& e) {
            Log::Error(std::string(c->typeName()) + " on '" + c->gameObject()->name + "' failed: " + e.what());
        }
    }
}

template <class Fn>
void ForEachUpdating(Fn&& fn) {
    ForEach(D().updateList, fn);
}

template <class Fn>
void ForEachWithFrameCalls(Fn&& fn) {
    ForEach(D().frameList, fn);
}

bool HasFrameCalls(const Component* c) { return Answers(c, kAllFrameCallbacks); }

// Makes the delayed calls that are due, at most one per entry in a pass. A called method may add
// entries and so move the vector, which is why entries are reached by index and the owner and name
// are copied before the call.
void RunInvokes() {
    auto& d = D();
    double now = Time::time();
    size_t n = d.invokes.size();
    for (size_t i = 0; i < n; ++i) {
        if (d.invokes[i].cancelled || d.invokes[i].at > now) continue;
        if (!d.invokes[i].owner) {
            d.invokes[i].cancelled = true;
            continue;
        }
        Ref<Component> owner = d.invokes[i].owner;
        std::string method = d.invokes[i].method;
        // The next time counts from the time due, not from now, so lateness does not add up: due
        // at 2.0 with rate 0.5 and run at 2.1, it is next due at 2.5. Doing this before the call
        // also lets the method cancel its own repetition.
        if (d.invokes[i].rate > 0) d.invokes[i].at += d.invokes[i].rate;
        else d.invokes[i].cancelled = true;
        // For an inactive object the call is skipped but the entry has already moved on, so a
        // single call falling due then is used up.
        if (owner->gameObject()->activeInHierarchy() && !owner->CallMethod(method))
            Log::Warning("Invoke: " + std::string(owner->typeName()) + " has no method '" + method + "'");
    }
    std::erase_if(d.invokes, [](auto& e) { return e.cancelled; });
}

void RunDestroys(bool endOfFrame) {
    auto& d = D();
    double now = Time::time();
    // Due entries are taken out before any is carried out, because OnDisable and OnDestroy may
    // queue more destructions. Those stay in the queue for the next frame's run.
    std::vector<DestroyEntry> due;
    std::erase_if(d.destroys, [&](DestroyEntry& e) {
        if (!e.target) return true;
        if (e.at < 0 || e.at <= now) {
            due.push_back(e);
            return true;
        }
        return false;
    });
    for (auto& e : due) {
        // Asked again, since an earlier entry of the batch may have destroyed this target along
        // with its parent.
        if (!e.target) continue;
        if (e.obj) Engine::DestroyNow(e.obj);
        else if (e.comp) Engine::DestroyComponentNow(e.comp);
    }
    (void)endOfFrame;
}

}  // namespace

// Rethrows the exception in flight to get at its message. Once this returns, the coroutine goes to
// its final suspend point and counts as done, so a routine waiting for it continues.
void Routine::promise_type::unhandled_exception() {
    failed = true;
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("routine failed: ") + e.what());
    } catch (...) {
        Log::Error("routine failed");
    }
}

// Awaiting a routine starts it as a separate one under the parent's owner, and it runs to its
// first wait at once. Stopping the parent later does not stop the child.
void Routine::await_suspend(std::coroutine_handle<promise_type> parent) {
    Component* owner = parent.promise().state ? parent.promise().state->owner.get() : nullptr;
    RoutineHandle child = owner ? Engine::Start(owner, std::move(*this)) : RoutineHandle{};
    parent.promise().wait = {WaitKind::Routine, 0, {}, child.state()};
}

void RoutineHandle::await_suspend(std::coroutine_handle<Routine::promise_type> parent) {
    parent.promise().wait = {WaitKind::Routine, 0, {}, state_};
}

void WaitSeconds::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    h.promise().wait = {WaitKind::ScaledTime, Time::time() + seconds};
}

void WaitRealSeconds::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    h.promise().wait = {WaitKind::RealTime, Time::realtimeSinceStartup() + seconds};
}

void LoadOperation::await_suspend(std::coroutine_handle<Routine::promise_type> h) {
    // The predicate holds this, so the operation has to outlive the wait.
    h.promise().wait = {WaitKind::Until, 0, [this] { return isDone; }};
}

RoutineHandle Engine::Start(Component* owner, Routine r) {
    if (!r.valid()) return {};
    auto st = std::make_shared<RoutineState>();
    st->owner = owner;
    st->handle = r.release();
    // A plain pointer back: the state already controls the frame that holds this promise.
    st->handle.promise().state = st.get();
    // Listed before its first run, so a StopAllRoutines made during that run finds it.
    D().routines.push_back(st);
    Resume(st);   // runs to its first wait at once
    return RoutineHandle(st);
}

void Engine::Stop(const RoutineHandle& h) {
    if (h.state()) Kill(*h.state());
}

void Engine::StopRoutinesOf(Component* c) {
    for (auto& st : D().routines)
        if (st->owner.identity() == c) Kill(*st);
}

void Engine::AddInvoke(Component* c, std::string method, float delay, float rate) {
    D().invokes.push_back({Ref<Component>(c), c, std::move(method), Time::time() + delay, rate});
}

// Entries are only flagged here, as this may be called from a method that RunInvokes is calling;
// it erases them after its loop.
void Engine::CancelInvokes(Component* c, std::string_view method) {
    for (auto& e : D().invokes)
        if (e.key == c && (method.empty() || e.method == method)) e.cancelled = true;
}

bool Engine::HasInvoke(const Component* c, std::string_view method) {
    for (auto& e : D().invokes)
        if (!e.cancelled && e.key == c && (method.empty() || e.method == method)) return true;
    return false;
}

// A slot of -1 means not listed, which keeps a component from being added twice. The start queue
// can hold it twice, if it was disabled and enabled again before a flush, and startCalled_ makes
// the second entry harmless.
void Engine::ComponentEnabled(Component* c) {
    auto& d = D();
    if (c->updateSlot_ < 0) {
        c->updateSlot_ = static_cast<int>(d.updateList.size());
        d.updateList.push_back(c);
        if (HasFrameCalls(c)) {
            c->frameSlot_ = static_cast<int>(d.frameList.size());
            d.frameList.push_back(c);
        }
    }
    if (!c->startCalled_) d.startQueue.emplace_back(c);
}

void Engine::ComponentDisabled(Component* c) {
    auto& d = D();
    // The slot is checked against the list before it is cleared, because Reset empties the lists
    // without touching the slots kept in components.
    if (c->updateSlot_ >= 0 && c->updateSlot_ < static_cast<int>(d.updateList.size()) &&
        d.updateList[c->updateSlot_] == c)
        d.updateList[c->updateSlot_] = nullptr;
    c->updateSlot_ = -1;
    if (c->frameSlot_ >= 0 && c->frameSlot_ < static_cast<int>(d.frameList.size()) && d.frameList[c->frameSlot_] == c)
        d.frameList[c->frameSlot_] = nullptr;
    c->frameSlot_ = -1;
    d.updateListDirty = true;
}

// Takes the queue in batches until it stays empty, so a component enabled by another's Start gets
// its own Start in the same flush.
void Engine::FlushStarts() {
    auto& d = D();
    while (!d.startQueue.empty()) {
        auto batch = std::move(d.startQueue);
        d.startQueue.clear();
        for (auto& r : batch) {
            // One that is inactive now simply leaves the queue; ComponentEnabled queues it again
            // when it comes back.
            if (!r || r->startCalled_ || !r->isActiveAndEnabled()) continue;
            r->startCalled_ = true;
            try {
                r->Start();
            } catch (const std::exception& e) {
                Log::Error(std::string(r->typeName()) + ".Start failed: " + e.what());
            }
        }
    }
}

void Engine::QueueDestroy(Tracked* target, Object* obj, Component* comp, float delay) {
    // A delay of zero or less is stored as -1, which RunDestroys takes as due at the end of the
    // frame.
    D().destroys.push_back({Ref<Tracked>(target), obj, comp, delay > 0 ? Time::time() + delay : -1.0});
}

// Destroys an object and its subtree in three walks: mark disables, finish sends OnDestroy, kill
// marks dead. Separate walks mean the whole subtree has been through OnDisable before the first
// OnDestroy, and nothing in it is marked dead while its callbacks are still running.
void Engine::DestroyNow(Object* obj) {
    if (!obj || !obj->alive() || obj->destroyRequested_) return;
    SceneTreeChanged();
    // Deactivate first so OnDisable runs for the whole subtree, then OnDestroy.
    std::function<void(Object*)> mark = [&](Object* o) {
        for (auto* ch : o->transform().children()) mark(ch->gameObject());
        for (auto& c : o->components_) {
            StopRoutinesOf(c.get());
            CancelInvokes(c.get(), {});
            if (c->enableCalled_) {
                c->enableCalled_ = false;
                ComponentDisabled(c.get());
                c->OnDisable();
            }
        }
        o->activeInHierarchy_ = false;
    };
    mark(obj);
    std::function<void(Object*)> finish = [&](Object* o) {
        o->destroyRequested_ = true;
        for (auto* ch : o->transform().children()) finish(ch->gameObject());
        for (auto& c : o->components_) {
            c->destroyRequested_ = true;
            // A component that never had Awake gets no OnDestroy either.
            if (c->awakeCalled_) {
                try {
                    c->OnDestroy();
                } catch (const std::exception& e) {
                    Log::Error(std::string(c->typeName()) + ".OnDestroy failed: " + e.what());
                }
            }
        }
    };
    finish(obj);
    std::function<void(Object*)> kill = [&](Object* o) {
        for (auto* ch : o->transform().children()) kill(ch->gameObject());
        for (auto& c : o->components_) c->MarkDead();
        o->MarkDead();
    };
    kill(obj);
    // Raised a second time because a callback above may have searched the scene and stored an
    // answer that still held these objects.
    SceneTreeChanged();
    // Release ownership: from the parent or the scene, into the graveyard.
    if (Transform* p = obj->transform().parent()) {
        // A child stands in two lists of its parent, the plain children and the owning one, and
        // must leave both. Only the top object moves to the graveyard; its descendants stay owned
        // within it.
        auto& own = p->gameObject()->ownedChildren_;
        auto& ch = const_cast<std::vector<Transform*>&>(p->children());
        ch.erase(std::remove(ch.begin(), ch.end(), &obj->transform()), ch.end());
        auto it = std::find_if(own.begin(), own.end(), [&](auto& q) { return q.get() == obj; });
        if (it != own.end()) {
            D().deadObjects.push_back(std::move(*it));
            own.erase(it);
        }
    } else if (Scene* s = obj->scene_; s && !s->unloading_) {
        // An unloading scene gives up all its roots at once when they are all destroyed.
        auto it = std::find_if(s->roots_.begin(), s->roots_.end(), [&](auto& q) { return q.get() == obj; });
        if (it != s->roots_.end()) {
            D().deadObjects.push_back(std::move(*it));
            s->roots_.erase(it);
        }
    }
}

void Engine::BuryRoots(std::vector<std::unique_ptr<Object>>& roots) {
    for (auto& r : roots)
        if (r) D().deadObjects.push_back(std::move(r));
    roots.clear();
}

// Removes one component from a living object, with its routines and delayed calls stopped before
// OnDisable and OnDestroy run. The component then waits in the graveyard, so a pass that is
// calling it can finish.
void Engine::DestroyComponentNow(Component* c) {
    if (!c || !c->alive()) return;
    Object* o = c->gameObject();
    StopRoutinesOf(c);
    CancelInvokes(c, {});
    auto& list = o->components_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; });
    if (it == list.end()) return;
    c->destroyRequested_ = true;
    SceneTreeChanged();
    if (c->enableCalled_) {
        c->enableCalled_ = false;
        ComponentDisabled(c);
        c->OnDisable();
    }
    if (c->awakeCalled_) c->OnDestroy();
    c->MarkDead();
    // OnDestroy may have changed the list: find it again.
    auto again = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; });
    if (again != list.end()) {
        D().deadComponents.push_back(std::move(*again));
        list.erase(again);
    }
}

void Engine::AddSystem(EngineSystem* system) {
    auto& v = D().systems;
    if (std::find(v.begin(), v.end(), system) != v.end()) return;
    v.push_back(system);
    // The stable sort keeps systems of equal order in the sequence they were added.
    std::stable_sort(v.begin(), v.end(), [](auto* a, auto* b) { return a->order() < b->order(); });
}

void Engine::RemoveSystem(EngineSystem* system) { std::erase(D().systems, system); }
const std::vector<EngineSystem*>& Engine::systems() { return D().systems; }
bool Engine::inFrame() { return D().inFrame; }

// Runs one frame in a fixed order: clocks, pending scene work, starts, fixed steps, Update,
// routines, delayed calls, LateUpdate, systems, and destructions last. The passes over systems
// walk a copy of the list, so a system may add or remove systems from its own callback.
void Engine::Tick(double realDt) {
    auto& d = D();
    for (auto* s : std::vector<EngineSystem*>(d.systems)) s->OnFrameBegin();
    if (realDt < 0) realDt = 0;
    Time::realtime_ += realDt;
    // Only the real clock takes the full time. If the maximum were 0.1 and the time scale 2, a
    // frame of 0.5 s would add 0.5 to real time, 0.1 to unscaled time and 0.2 to scaled time.
    Time::unscaledDelta_ = static_cast<float>(std::min<double>(realDt, Time::maximumDeltaTime));
    Time::delta_ = Time::unscaledDelta_ * Time::timeScale;
    Time::unscaledTime_ += Time::unscaledDelta_;
    Time::time_ += Time::delta_;
    ++Time::frameCount_;

    SceneManager::ProcessPending();
    d.inFrame = true;
    MainThread::Drain();
    FlushStarts();

    // Fixed steps run on scaled time: none at time scale 0. A frame runs at most
    // Time::maxFixedStepsPerFrame of them; past that the game falls behind its clock instead of
    // spending ever longer catching up (a huge time scale would otherwise never end a frame).
    d.fixedAccumulator += Time::delta_;
    const double step = Time::fixedDeltaTime_;
    int steps = 0;
    // With a step of 0.02, a frame of 0.05 runs two steps and carries 0.01 over. The small
    // tolerance keeps rounding from putting off a step that is just due, and a step of zero runs
    // none instead of looping forever.
    while (d.fixedAccumulator >= step - 1e-9 && step > 0) {
        if (++steps > Time::maxFixedStepsPerFrame) {
            // The backlog is dropped, so the next frame does not begin with it.
            d.fixedAccumulator = 0;
            break;
        }
        d.fixedAccumulator -= step;
        Time::fixedTime_ += step;
        Time::inFixedStep_ = true;
        ForEachWithFrameCalls([](Component* c) { if (c->startCalled_ && Answers(c, kFixedUpdate)) c->FixedUpdate(); });
        for (auto* s : std::vector<EngineSystem*>(d.systems)) s->OnFixedStep(static_cast<float>(step));
        PumpRoutines({WaitKind::FixedStep});
        Time::inFixedStep_ = false;
        // Components enabled during this step get Start now and take part from the next step on.
        FlushStarts();
    }

    FlushStarts();
    ForEachWithFrameCalls([](Component* c) { if (c->startCalled_ && Answers(c, kUpdate)) c->Update(); });
    PumpRoutines({WaitKind::NextFrame, WaitKind::ScaledTime, WaitKind::RealTime, WaitKind::Until, WaitKind::While,
                  WaitKind::Routine, WaitKind::None});
    RunInvokes();
    ForEachWithFrameCalls([](Component* c) { if (c->startCalled_ && Answers(c, kLateUpdate)) c->LateUpdate(); });
    for (auto* s : std::vector<EngineSystem*>(d.systems)) s->OnFrameUpdate();
    for (auto* s : std::vector<EngineSystem*>(d.systems)) s->OnRender();
    PumpRoutines({WaitKind::EndOfFrame});
    RunDestroys(true);
    // Freed only here, when the frame's passes over components and routines are over.
    d.deadObjects.clear();
    d.deadComponents.clear();
    if (d.updateListDirty) {
        // Taking out the nulls shifts what follows, so the slots are numbered afresh; a stale one
        // would keep ComponentDisabled from clearing its entry.
        std::erase(d.updateList, nullptr);
        for (size_t i = 0; i < d.updateList.size(); ++i) d.updateList[i]->updateSlot_ = static_cast<int>(i);
        std::erase(d.frameList, nullptr);
        for (size_t i = 0; i < d.frameList.size(); ++i) d.frameList[i]->frameSlot_ = static_cast<int>(i);
        d.updateListDirty = false;
    }
    for (auto* s : std::vector<EngineSystem*>(d.systems)) s->OnFrameEnd();
    d.inFrame = false;
}

void Engine::Run(int frames, double dt) {
    for (int i = 0; i < frames && !quitRequested; ++i) Tick(dt);
}

void Engine::RunSeconds(double seconds, double dt) {
    if (dt <= 0 || seconds <= 0) return;
    // Counted in frames, so rounding in the summed clock never adds a frame.
    double n = std::ceil(seconds / dt - 1e-6);
    // Capped before the cast, since a double beyond the range of int cannot be converted.
    int frames = n > 1e9 ? 1000000000 : static_cast<int>(n);
    Run(frames, dt);
}

void Engine::SendApplicationFocus(bool focused) {
    ForEachUpdating([&](Component* c) { c->OnApplicationFocus(focused); });
}
void Engine::SendApplicationPause(bool paused) {
    ForEachUpdating([&](Component* c) { c->OnApplicationPause(paused); });
}
void Engine::SendApplicationQuit() {
    ForEachUpdating([](Component* c) { c->OnApplicationQuit(); });
}

void Engine::Reset() {
    auto& d = D();
    // The scenes go first, so whatever their teardown adds to the lists is cleared below.
    SceneManager::Reset();
    // Clearing the list alone would not destroy the coroutine frames, as RoutineState has no
    // destructor that does it.
    for (auto& st : d.routines) Kill(*st);
    d.routines.clear();
    d.invokes.clear();
    d.destroys.clear();
    d.startQueue.clear();
    d.updateList.clear();
    d.frameList.clear();
    d.updateListDirty = false;
    d.fixedAccumulator = 0;
    d.deadObjects.clear();
    d.deadComponents.clear();
    Time::timeScale = 1;
    Time::delta_ = Time::unscaledDelta_ = 0;
    Time::time_ = Time::fixedTime_ = Time::unscaledTime_ = Time::realtime_ = 0;
    Time::frameCount_ = 0;
    quitRequested = false;
    MainThread::Drain();
}

}  // namespace km
