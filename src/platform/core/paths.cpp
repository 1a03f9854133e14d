/*
 * Finds the asset and user data folders, checks relative names before joining them to those
 * folders, and reads or replaces whole files. Each folder is worked out on first use and then
 * kept, unless a setter has supplied one. Asset and Data return an empty path for a rejected name,
 * so callers must test for that.
 */
#include "platform/core/paths.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/core/log.hpp"

namespace fs = std::filesystem;

namespace km {
namespace {
// Empty means not chosen yet, so setting an empty path brings the default back on the next call.
fs::path assetsDir, dataDir;

fs::path ExeDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path{} : exe.parent_path();
}

fs::path DefaultAssets() {
    if (const char* env = std::getenv("KM_ASSETS_DIR"); env && *env) return env;
    fs::path installed = ExeDir() / "../share/kestrelmark/assets";
    std::error_code ec;
    // Requires the scenes folder, so a program run from anywhere but an installation falls through
    // to the source tree or the working directory.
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
    fs::create_directories(dataDir, ec);
    return dataDir;
}

void Paths::SetAssets(fs::path p) { assetsDir = std::move(p); }
void Paths::SetPersistentData(fs::path p) { dataDir = std::move(p); }

bool Paths::IsSafeFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    return name.find("..") == std::string_view::npos;
}

bool Paths::IsSafeRelativePath(std::string_view rel) {
    if (rel.empty() || rel.front() == '/' || rel.find('\\') != std::string_view::npos) return false;
    size_t start = 0;
    // The test is <= so that a trailing slash still yields a last, empty part: for "a/" start
    // becomes 2, equal to the size, and the empty part is rejected. Double slashes fail the same
    // way.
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
    ss << in.rdbuf();
    if (in.bad()) return false;
    // Assigned only once the read has worked, so out keeps its old content on failure.
    out = std::move(ss).str();
    return true;
}

bool WriteFileAtomic(const fs::path& p, std::string_view data) {
    std::error_code ec;
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    // Writing to a sibling file keeps the rename within one directory, where it replaces the
    // target in one step. The process id keeps two processes off the same temporary file.
    fs::path tmp = p;
    tmp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.flush();
        if (!out) {
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, p, ec);
    if (ec) {
        Log::Warning("could not replace " + p.string() + ": " + ec.message());
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace km
