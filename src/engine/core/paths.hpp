#pragma once
// Where the game's files live: the installed assets (read-only), the streaming assets
// (read-only, beside the assets) and the persistent data folder (per user, writable).
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace km {

class Paths {
public:
    static std::filesystem::path assets();
    static std::filesystem::path streamingAssets();
    static std::filesystem::path persistentData();
    // Where pictures named by a relative path go (the driver's `screenshot`): $KM_PICTURES_DIR, else
    // "pictures" beside the program in a build folder, else "pictures" in the data folder of an
    // installed game. Never the folder a script happens to run from, so no picture lands in a
    // source tree.
    static std::filesystem::path pictures();
    // A picture's file: absolute paths as given, relative ones inside pictures().
    static std::filesystem::path Picture(const std::filesystem::path& file);
    static void SetAssets(std::filesystem::path p);
    static void SetPersistentData(std::filesystem::path p);
    // Resolves an assets-relative path; refuses absolute paths and ".." so a name from a
    // document can never leave the assets folder. Empty on refusal.
    static std::filesystem::path Asset(std::string_view relative);
    // The same inside the persistent data folder.
    static std::filesystem::path Data(std::string_view relative);
    // True when name is one plain file name: no separators, no "..", not empty, no control chars.
    static bool IsSafeFileName(std::string_view name);
    static bool IsSafeRelativePath(std::string_view relative);
};

// Reads a whole file; false (and out untouched) when it cannot be read.
bool ReadFile(const std::filesystem::path& p, std::string& out);
// Writes through a temporary file, synced to disk before a rename, so neither a crash nor a power
// loss leaves half a file.
bool WriteFileAtomic(const std::filesystem::path& p, std::string_view data);
// A new file beside p under a fresh unique name, open for writing. It is created exclusively, so
// it is never an existing file or a link someone planted there. Null on failure (why says so).
std::FILE* CreateTempBeside(const std::filesystem::path& p, std::filesystem::path& tmp, std::string* why);
// Flushes and syncs f, closes it and renames tmp onto p, so p holds its old or its new content
// whatever happens. On failure tmp is removed and why says what failed.
bool CommitTemp(std::FILE* f, const std::filesystem::path& tmp, const std::filesystem::path& p, std::string* why);

}  // namespace km
