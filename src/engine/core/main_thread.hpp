#pragma once
// The main-thread work queue: worker threads (network, service checks) post results here; the
// engine runs them at the start of the next frame, before any component updates.
#include <functional>

namespace km {

class MainThread {
public:
    static void Post(std::function<void()> action);   // any thread
    static void Drain();                              // main thread, once per frame
    static bool IsMainThread();
    static void BindToCurrentThread();
    static size_t pending();
};

}  // namespace km
