/*
 * Makes uniquely named data folders and later sweeps the ones left behind. RemoveStale looks at
 * the direct entries of tmp and puts each through the checks in turn, name, type and owner, age,
 * then InstanceLock, and deletes only a folder that passes them all. A failed check skips that
 * entry and the sweep goes on.
 */
#include "engine/app/temp_data_dirs.hpp"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/app/instance_lock.hpp"
#include "engine/core/log.hpp"

namespace fs = std::filesystem;

namespace km {
namespace {
// Exactly what mkdtemp makes from the prefix: six letters or digits.
bool IsTempName(const std::string& name) {
    const std::string prefix = TempDataDirs::kPrefix;
    // The prefix has 12 characters, so a matching name has exactly 18.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        char c = name[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}
}  // namespace

fs::path TempDataDirs::Create(const fs::path& tmp) {
    std::string tmpl = (tmp / (std::string(kPrefix) + "XXXXXX")).string();
    // mkdtemp fills in the X's inside tmpl itself, so the result is copied into a path before tmpl
    // goes away.
    if (char* d = ::mkdtemp(tmpl.data())) return fs::path(d);
    return {};
}

int TempDataDirs::RemoveStale(const fs::path& tmp, std::chrono::seconds minAge) {
    std::error_code ec;
    fs::directory_iterator it(tmp, ec), end;
    if (ec) return 0;
    const auto now = fs::file_time_type::clock::now();
    int removed = 0;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path dir = it->path();
        if (!IsTempName(dir.filename().string())) continue;
        // A real folder of our own, never a link to somewhere else.
        struct stat st{};
        if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        std::error_code tec;
        auto written = fs::last_write_time(dir, tec);
        // Read before the lock is tried, since creating a lock file would make the folder look
        // freshly written.
        if (tec || now - written < minAge) continue;
        InstanceLock lock;
        std::string why;
        if (lock.Acquire(dir, why) != InstanceLock::Result::Held) continue;   // a live game, or not ours to judge
        lock.Release();
        std::error_code rec;
        fs::remove_all(dir, rec);
        if (!rec) ++removed;
    }
    if (removed > 0) Log::Info("removed " + std::to_string(removed) + " data folder(s) left by killed test runs");
    return removed;
}

}  // namespace km
