#include "engine/audio/audio_mix_thread.hpp"

#include <utility>

namespace km {

AudioMixThread::AudioMixThread() : thread_([this] { Loop(); }) {}

AudioMixThread::~AudioMixThread() {
    Wait();
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void AudioMixThread::Post(std::function<void()> job) {
    Wait();
    {
        std::lock_guard lock(mutex_);
        job_ = std::move(job);
        pending_ = true;
    }
    posted_ = true;
    wake_.notify_one();
}

void AudioMixThread::Wait() {
    if (!posted_) return;
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return !pending_; });
    posted_ = false;
}

void AudioMixThread::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || pending_; });
        if (!pending_) return;   // quit with nothing left to run
        // The job runs unlocked: the game thread does not touch what it was handed until Wait
        // has seen it done, under the lock.
        std::function<void()> job = std::move(job_);
        job_ = nullptr;
        lock.unlock();
        job();
        lock.lock();
        pending_ = false;
        done_.notify_one();
    }
}

}  // namespace km
