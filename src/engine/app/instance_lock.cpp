/*
 * Takes and frees an exclusive lock on one file inside the data folder, and words the reason when
 * that fails. Acquire opens or creates the file, tries the lock without waiting, and on success
 * keeps the descriptor in fd_, which Release later closes. The file itself stays on disk
 * afterwards, so its mere presence says nothing about whether a game is running.
 */
#include "engine/app/instance_lock.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace km {

InstanceLock::Result InstanceLock::Acquire(const fs::path& dir, std::string& why) {
    Release();
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
        why = "the data folder " + dir.string() + " is a file, not a folder";
        return Result::Unavailable;
    }
    const fs::path file = dir / kFileName;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        why = "cannot create " + file.string() + ": " + std::strerror(errno);
        return Result::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, because pread and close may change errno before it is tested below.
        int err = errno;
        char pid[32] = {};
        ssize_t n = ::pread(fd, pid, sizeof pid - 1, 0);
        ::close(fd);
        if (err != EWOULDBLOCK) {
            why = "cannot lock " + file.string() + ": " + std::strerror(err);
            return Result::Unavailable;
        }
        std::string holder(pid, n > 0 ? static_cast<size_t>(n) : 0);
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == 0)) holder.pop_back();
        why = "another game is running on the data folder " + dir.string() +
              (holder.empty() ? std::string() : " (process " + holder + ")");
        return Result::Taken;
    }
    // The holder's process id, for the message a second game prints.
    std::string pid = std::to_string(::getpid()) + "\n";
    // The file is emptied only after the lock is won, so a losing process cannot wipe the holder's
    // id.
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        // The lock holds without the note.
    }
    fd_ = fd;
    return Result::Held;
}

void InstanceLock::Release() {
    if (fd_ < 0) return;
    ::close(fd_);   // closing the file frees the lock
    fd_ = -1;
}

}  // namespace km
