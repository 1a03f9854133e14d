#pragma once
// Routines: C++20 coroutines that a component starts and the engine resumes on the main thread.
//
//   km::Routine Blink() {
//       for (;;) { light->SetEnabled(!light->enabled()); co_await km::WaitSeconds{0.5f}; }
//   }
//   StartRoutine(Blink());
//
// A routine ends when it returns, when it is stopped, when its component is destroyed or its
// object is deactivated, and when it throws (the failure is logged and ends that routine only).
#include <coroutine>
#include <functional>
#include <memory>

namespace km {

class Component;
struct RoutineState;

enum class WaitKind { None, NextFrame, EndOfFrame, FixedStep, ScaledTime, RealTime, Until, While, Routine };

struct RoutineWait {
    WaitKind kind = WaitKind::None;
    double until = 0;                       // ScaledTime: Time::time target; RealTime: realtime target
    std::function<bool()> predicate;        // Until / While
    std::shared_ptr<RoutineState> child;    // Routine
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        RoutineState* state = nullptr;   // set when the engine starts the routine
        bool failed = false;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = o.h_;
            o.h_ = {};
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }
    Handle release() {
        auto h = h_;
        h_ = {};
        return h;
    }
    bool valid() const { return static_cast<bool>(h_); }

    // co_await on a Routine runs it as a child of the awaiting routine and resumes the parent
    // once the child has finished.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<promise_type> parent);
    void await_resume() const noexcept {}

private:
    Handle h_;
};

// Handle to a started routine, for StopRoutine and for waiting on it.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<RoutineState> s) : state_(std::move(s)) {}
    bool running() const;
    explicit operator bool() const { return running(); }
    const std::shared_ptr<RoutineState>& state() const { return state_; }

    bool await_ready() const noexcept { return !running(); }
    void await_suspend(std::coroutine_handle<Routine::promise_type> parent);
    void await_resume() const noexcept {}

private:
    std::shared_ptr<RoutineState> state_;
};

// Awaitables. Each sets what the routine waits for and suspends it.
template <WaitKind K>
struct SimpleWait {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) noexcept { h.promise().wait = {K}; }
    void await_resume() const noexcept {}
};
using NextFrame = SimpleWait<WaitKind::NextFrame>;
using EndOfFrame = SimpleWait<WaitKind::EndOfFrame>;
using NextFixedStep = SimpleWait<WaitKind::FixedStep>;

struct WaitSeconds {          // scaled time; stops while Time::timeScale is 0
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
    void await_resume() const noexcept {}
};
struct WaitRealSeconds {      // unscaled real time; goes on while the game is paused
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
    void await_resume() const noexcept {}
};
// With GCC 12, a condition lambda that captures values with destructors (strings, shared
// pointers) must not be written as a temporary inside co_await: the compiler may destroy the
// captures early. Name the awaiter instead:  km::WaitUntil ready{[=] { ... }}; co_await ready;
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) { h.promise().wait = {WaitKind::Until, 0, condition}; }
    void await_resume() const noexcept {}
};
struct WaitWhile {
    std::function<bool()> condition;
    bool await_ready() const { return !condition(); }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) { h.promise().wait = {WaitKind::While, 0, condition}; }
    void await_resume() const noexcept {}
};

}  // namespace km
