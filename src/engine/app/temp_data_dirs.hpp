#pragma once
// Fresh data folders for --temp-data-dir runs. A run removes its folder at exit, but one that is
// killed cannot; the next run sweeps such leftovers so a day of test runs does not fill the temp
// folder. A folder is only swept when no live game holds its lock.
#include <chrono>
#include <filesystem>
#include <string>

namespace km {

struct TempDataDirs {
    static constexpr const char* kPrefix = "kestrelmark-";

    // Makes a new, empty folder <tmp>/kestrelmark-XXXXXX; empty on failure.
    static std::filesystem::path Create(const std::filesystem::path& tmp);

    // Removes the folders <tmp>/kestrelmark-XXXXXX that are ours, older than minAge (a run that
    // has just made its folder may not have locked it yet) and not locked by a running game.
    // Returns how many were removed.
    static int RemoveStale(const std::filesystem::path& tmp, std::chrono::seconds minAge);
};

}  // namespace km
