#pragma once
// One game per data folder: the running game holds an exclusive lock on a file in its data
// folder, so a second game started on the same folder cannot quietly overwrite the first one's
// saves. The lock belongs to the open file, so a game that dies (even by kill -9) frees it.
#include <filesystem>
#include <string>

namespace km {

class InstanceLock {
public:
    enum class Result { Held, Taken, Unavailable };

    InstanceLock() = default;
    ~InstanceLock() { Release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock in dir. Taken: another game holds it (why names it). Unavailable: the folder
    // cannot hold a lock file (why says so); the game runs on without one.
    Result Acquire(const std::filesystem::path& dir, std::string& why);
    void Release();
    bool held() const { return fd_ >= 0; }

    static constexpr const char* kFileName = "instance.lock";

private:
    int fd_ = -1;
};

}  // namespace km
