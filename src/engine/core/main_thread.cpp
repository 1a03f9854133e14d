/*
 * Carries work from other threads to the main thread through one mutex-guarded queue. Post appends
 * from any thread, and Drain takes the whole queue at once and runs it in posting order.
 */
#include "engine/core/main_thread.hpp"

#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "engine/core/log.hpp"

namespace km {
namespace {
std::mutex queueMutex;
std::deque<std::function<void()>> queue;
// Starts as the thread that runs static initialization; BindToCurrentThread replaces it.
std::thread::id mainId = std::this_thread::get_id();
}  // namespace

void MainThread::Post(std::function<void()> action) {
    std::lock_guard lock(queueMutex);
    queue.push_back(std::move(action));
}

void MainThread::Drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(queueMutex);
        // Swapping lets the actions run unlocked, so an action may call Post itself; what it posts
        // waits for the next Drain.
        batch.swap(queue);
    }
    for (auto& a : batch) {
        try {
            a();
        } catch (const std::exception& e) {
            // A failed action is logged and the rest of the batch still runs.
            Log::Error(std::string("main-thread action failed: ") + e.what());
        }
    }
}

bool MainThread::IsMainThread() { return std::this_thread::get_id() == mainId; }
void MainThread::BindToCurrentThread() { mainId = std::this_thread::get_id(); }
size_t MainThread::pending() {
    std::lock_guard lock(queueMutex);
    return queue.size();
}

}  // namespace km
