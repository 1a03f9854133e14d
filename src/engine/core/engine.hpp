#pragma once
// The engine: owns the frame loop order, the update lists, routines, delayed calls, the destroy
// queue and the systems (physics, rendering, audio, UI) that plug into it.
//
// One frame (Tick):
//   0. systems' OnFrameBegin
//   1. time advances; pending scene loads/unloads run
//   2. the main-thread work queue drains
//   3. pending Start calls
//   4. fixed steps (0.02 s of scaled time each): FixedUpdate, systems' OnFixedStep, fixed-step routines
//   5. pending Start calls, Update, routines, delayed calls, LateUpdate, systems' OnFrameUpdate
//   6. systems' OnRender, end-of-frame routines
//   7. destroy queue, systems' OnFrameEnd
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"

namespace km {

class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    // The very start of the frame, before time advances (profilers time the frame from here).
    virtual void OnFrameBegin() {}
    virtual void OnFixedStep(float dt) {}
    virtual void OnFrameUpdate() {}
    virtual void OnRender() {}
    virtual void OnSceneUnloaded(Scene& scene) {}
    // The very end of the frame, after destruction: per-frame input flags reset here, so events
    // arriving between frames (window events, the driver's injections) count for the next one.
    virtual void OnFrameEnd() {}
    // Lower runs first.
    virtual int order() const { return 0; }
};

class Engine {
public:
    // Advances one frame by dt seconds of real time. With a simulated clock this is the only source
    // of time: nothing reads the wall clock.
    static void Tick(double realDt);
    // Advances n frames of dt each.
    static void Run(int frames, double dt = 1.0 / 60);
    // Advances frames of dt until at least seconds of real time have passed.
    static void RunSeconds(double seconds, double dt = 1.0 / 60);

    static void AddSystem(EngineSystem* system);   // not owned
    static void RemoveSystem(EngineSystem* system);
    static const std::vector<EngineSystem*>& systems();

    // Destroys every scene and object and resets time; tests call it between cases.
    static void Reset();
    static bool inFrame();

    // Application focus and pause, as the window or the driver reports them.
    static void SendApplicationFocus(bool focused);
    static void SendApplicationPause(bool paused);
    static void SendApplicationQuit();
    static inline bool quitRequested = false;
    static void Quit() { quitRequested = true; }

    // Internal hooks used by objects and components.
    static void ComponentEnabled(Component* c);
    static void ComponentDisabled(Component* c);
    static void QueueDestroy(Tracked* target, Object* obj, Component* comp, float delay);
    static void StopRoutinesOf(Component* c);
    static RoutineHandle Start(Component* owner, Routine r);
    static void Stop(const RoutineHandle& h);
    static void AddInvoke(Component* c, std::string method, float delay, float rate);
    static void CancelInvokes(Component* c, std::string_view method);   // empty: all
    static bool HasInvoke(const Component* c, std::string_view method);
    static void FlushStarts();
    static void DestroyNow(Object* obj);
    // Keeps objects already destroyed until the frame ends, then frees them (an unloading scene's roots).
    static void BuryRoots(std::vector<std::unique_ptr<Object>>& roots);
    static void DestroyComponentNow(Component* c);
};

}  // namespace km
