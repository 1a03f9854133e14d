/*
 * Chooses the game's folders, checks relative names before joining them to those folders, and
 * reads or replaces whole files. The assets and data folders are picked on first use and kept in
 * two file-level variables, which the setters overwrite for later calls. A write goes through a
 * temporary in the destination's own folder: CreateTempBeside opens it, the caller fills it, and
 * CommitTemp closes it and renames it into place.
 */
#include "engine/core/paths.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "engine/core/log.hpp"

namespace fs = std::filesystem;

namespace km {
namespace {
fs::path assetsDir, dataDir;

// Empty when the link cannot be read, which pictures() tests for before it uses the result.
fs::path ExeDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path{} : exe.parent_path();
}

fs::path DefaultAssets() {
    if (const char* env = std::getenv("KM_ASSETS_DIR"); env && *env) return env;
    fs::path installed = ExeDir() / "../share/kestrelmark/assets";
    std::error_code ec;
    // The scenes folder is the sign of an installed game. Without it the path compiled in is used,
    // or else "assets" under the working directory.
    if (fs::exists(installed / "scenes", ec)) return fs::weakly_canonical(installed, ec);
#ifdef KM_SOURCE_ASSETS
    return KM_SOURCE_ASSETS;
#else
    return "assets";
#endif
}

fs::path DefaultData() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "kestrelmark";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local/share/kestrelmark";
    return fs::temp_directory_path() / "kestrelmark";
}
}  // namespace

fs::path Paths::assets() {
    if (assetsDir.empty()) assetsDir = DefaultAssets();
    return assetsDir;
}

fs::path Paths::streamingAssets() { return assets() / "streaming"; }

fs::path Paths::persistentData() {
    if (dataDir.empty()) dataDir = DefaultData();
    std::error_code ec;
    // Done on every call, so a folder removed while the game runs comes back. An error is dropped
    // and the path is returned all the same.
    fs::create_directories(dataDir, ec);
    return dataDir;
}

fs::path Paths::pictures() {
    if (const char* env = std::getenv("KM_PICTURES_DIR"); env && *env) return env;
    std::error_code ec;
    const fs::path exe = ExeDir();
    const bool installed = fs::exists(exe / "../share/kestrelmark/assets/scenes", ec);
    // Write access alone does not prove a build folder, since a game can be installed where the
    // user may write, so installed assets beside the program rule it out.
    if (!exe.empty() && !installed && ::access(exe.c_str(), W_OK) == 0) return exe / "pictures";
    return persistentData() / "pictures";
}

fs::path Paths::Picture(const fs::path& file) {
    if (file.is_absolute()) return file;
    return pictures() / file;
}

// Setting an empty path brings the default back on the next call, because empty means not chosen
// yet.
void Paths::SetAssets(fs::path p) { assetsDir = std::move(p); }
void Paths::SetPersistentData(fs::path p) { dataDir = std::move(p); }

bool Paths::IsSafeFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    // This refuses two dots anywhere in the name, so "a..b" is turned down as well.
    return name.find("..") == std::string_view::npos;
}

bool Paths::IsSafeRelativePath(std::string_view rel) {
    if (rel.empty() || rel.front() == '/' || rel.find('\\') != std::string_view::npos) return false;
    size_t start = 0;
    // The bound includes rel.size() so that a trailing slash yields an empty last part, which is
    // refused: "a/" fails just as "a//b" does.
    while (start <= rel.size()) {
        size_t slash = rel.find('/', start);
        std::string_view part = rel.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!IsSafeFileName(part)) return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

fs::path Paths::Asset(std::string_view relative) {
    if (!IsSafeRelativePath(relative)) return {};
    return assets() / fs::path(relative);
}

fs::path Paths::Data(std::string_view relative) {
    if (!IsSafeRelativePath(relative)) return {};
    return persistentData() / fs::path(relative);
}

bool ReadFile(const fs::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    // An empty file sets the fail bit on ss and not on in, so it still counts as read and gives an
    // empty string.
    ss << in.rdbuf();
    if (in.bad()) return false;
    out = std::move(ss).str();
    return true;
}

std::FILE* CreateTempBeside(const fs::path& p, fs::path& tmp, std::string* why) {
    std::error_code ec;
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    // The temporary shares p's folder because a rename cannot cross file systems. mkostemp
    // replaces the X's in place, so name then holds the real path.
    std::string name = p.string() + ".tmp-XXXXXX";
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = "cannot create a file beside " + p.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    ::fchmod(fd, 0644);   // as any other file the game writes, not the private mode of a temporary
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        // The message is built before the clean-up calls, which may change errno.
        if (why) *why = std::string("cannot write: ") + std::strerror(errno);
        ::close(fd);
        fs::remove(name, ec);
        return nullptr;
    }
    tmp = name;
    return f;
}

// Takes over f: it is closed on success and on failure, so the caller must not use it again.
bool CommitTemp(std::FILE* f, const fs::path& tmp, const fs::path& p, std::string* why) {
    std::error_code ec;
    bool ok = std::fflush(f) == 0;
    if (!ok && why) *why = std::string("write failed: ") + std::strerror(errno);
    // The data reaches the disk before the name does, or a power loss could leave an empty file.
    if (ok && ::fsync(::fileno(f)) != 0) {
        ok = false;
        if (why) *why = std::string("sync failed: ") + std::strerror(errno);
    }
    // The close runs even after an earlier failure, but why keeps the first cause.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        if (why) *why = std::string("write failed: ") + std::strerror(errno);
    }
    if (ok) {
        fs::rename(tmp, p, ec);
        if (ec) {
            ok = false;
            if (why) *why = "cannot replace " + p.string() + ": " + ec.message();
        }
    }
    if (!ok) {
        fs::remove(tmp, ec);
        return false;
    }
    // The rename itself is made durable by syncing the folder that holds the name.
    int dir = ::open(p.has_parent_path() ? p.parent_path().c_str() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // By now p has its new content, so a folder that cannot be opened does not fail the commit.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool WriteFileAtomic(const fs::path& p, std::string_view data) {
    fs::path tmp;
    std::string why;
    std::FILE* f = CreateTempBeside(p, tmp, &why);
    bool ok = f && (data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size());
    if (f && !ok) why = std::string("write failed: ") + std::strerror(errno);
    // Only a short write is cleaned up here, since CommitTemp closes f and removes tmp itself.
    if (f && !ok) {
        std::fclose(f);
        std::error_code ec;
        fs::remove(tmp, ec);
    }
    if (ok) ok = CommitTemp(f, tmp, p, &why);
    if (!ok) Log::Warning("could not write " + p.string() + ": " + why);
    return ok;
}

}  // namespace km
