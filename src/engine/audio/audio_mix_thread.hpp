#pragma once
// A thread of its own for the mix. The game thread hands it one job at a time (Post) and takes
// the result back (Wait); in between, the job alone uses what it was handed. The audio system
// posts the mix once a frame's game code has run and waits for it before any can run again, so
// the voices and the renderer are never used from two threads at once, without a lock on them.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace km {

class AudioMixThread {
public:
    AudioMixThread();
    ~AudioMixThread();   // waits for a posted job, then ends the thread
    AudioMixThread(const AudioMixThread&) = delete;
    AudioMixThread& operator=(const AudioMixThread&) = delete;

    // Runs job on the thread. A job still running is waited for first.
    void Post(std::function<void()> job);
    // Until the posted job has run (at once when none is posted).
    void Wait();
    bool posted() const { return posted_; }   // game thread only

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::function<void()> job_;   // guarded by mutex_: set by Post, taken by the thread
    bool pending_ = false;        // guarded by mutex_: posted and not yet run to its end
    bool quit_ = false;           // guarded by mutex_
    bool posted_ = false;         // game thread's own record
    std::thread thread_;
};

}  // namespace km
