#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/app/instance_lock.hpp"
#include "engine/app/temp_data_dirs.hpp"

namespace fs = std::filesystem;
using km::InstanceLock;
using km::TempDataDirs;

namespace {
fs::path Scratch() {
    fs::path d = fs::temp_directory_path() / ("km-sweep-" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

void Age(const fs::path& p, std::chrono::minutes by) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - by);
}
}  // namespace

// Leftovers of killed runs are swept; a running game's folder, a folder made a moment ago, other
// names and links are never touched.
TEST(TempDataDirsTest, SweepsOnlyStaleUnlockedFoldersOfOurOwn) {
    const fs::path tmp = Scratch();
    const fs::path elsewhere = tmp / "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "keep.txt") << "not ours";

    struct Case {
        const char* name;
        bool locked, fresh, link;
        bool removed;
    } cases[] = {
        {"kestrelmark-abc123", false, false, false, true},    // killed run: swept
        {"kestrelmark-Lock3d", true, false, false, false},    // a live game holds it
        {"kestrelmark-new000", false, true, false, false},    // just made, maybe not locked yet
        {"kestrelmark-linkzz", false, false, true, false},    // a link, not a folder of ours
        {"kestrelmark-toolong1", false, false, false, false}, // not a name mkdtemp makes
        {"other-abc123", false, false, false, false},
    };
    InstanceLock live;
    for (const Case& c : cases) {
        const fs::path p = tmp / c.name;
        if (c.link) {
            fs::create_directory_symlink(elsewhere, p);
            continue;
        }
        fs::create_directories(p);
        std::ofstream(p / "prefs.db") << "x";
        if (c.locked) {
            std::string why;
            ASSERT_EQ(live.Acquire(p, why), InstanceLock::Result::Held) << why;
        }
        if (!c.fresh) Age(p, std::chrono::minutes(30));
    }

    EXPECT_EQ(TempDataDirs::RemoveStale(tmp, std::chrono::minutes(10)), 1);
    for (const Case& c : cases) EXPECT_EQ(!fs::exists(tmp / c.name), c.removed) << c.name;
    EXPECT_TRUE(fs::exists(elsewhere / "keep.txt"));

    // Once the game has gone, its folder goes at the next sweep.
    live.Release();
    EXPECT_EQ(TempDataDirs::RemoveStale(tmp, std::chrono::minutes(10)), 1);
    EXPECT_FALSE(fs::exists(tmp / "kestrelmark-Lock3d"));

    const fs::path made = TempDataDirs::Create(tmp);
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_EQ(made.filename().string().rfind(TempDataDirs::kPrefix, 0), 0u);
    fs::remove_all(tmp);
}
