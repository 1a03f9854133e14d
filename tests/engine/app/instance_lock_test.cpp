/*
 * Checks that a data folder can be held by one game at a time, both through InstanceLock itself
 * and through a whole start of App::Main. Acquire returns how it went and explains a refusal in
 * its second argument; Release frees the folder for the next taker.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/app/app.hpp"
#include "engine/app/instance_lock.hpp"

namespace fs = std::filesystem;
using km::InstanceLock;

namespace {
// Gives each test an empty folder of its own; the removal clears what an earlier run with the same
// process id may have left.
fs::path Scratch() {
    fs::path d = fs::temp_directory_path() /
                 ("km-lock-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}
}  // namespace

// A second game on the same data folder is refused while the first runs, and may start once the
// first has gone.
TEST(InstanceLockTest, OneGamePerDataFolder) {
    const fs::path dir = Scratch();
    // Both locks live in one process, so the lock must conflict between objects; one owned by the
    // process as a whole would let the second in.
    InstanceLock first, second;
    std::string why;
    ASSERT_EQ(first.Acquire(dir, why), InstanceLock::Result::Held) << why;
    EXPECT_EQ(second.Acquire(dir, why), InstanceLock::Result::Taken);
    EXPECT_NE(why.find("another game is running"), std::string::npos) << why;
    EXPECT_NE(why.find(std::to_string(::getpid())), std::string::npos) << why;

    // The whole game start refuses too, before it touches the store.
    std::string dataDir = dir.string();
    // argv points into dataDir, which must stay alive and unchanged until Main returns.
    const char* argv[] = {"kestrelmark", "--headless", "--data-dir", dataDir.c_str(), "--frames", "1"};
    testing::internal::CaptureStderr();
    int rc = km::App::Main(6, const_cast<char**>(argv));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 3);
    EXPECT_NE(err.find("another game is running"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "prefs.db"));

    first.Release();
    EXPECT_EQ(second.Acquire(dir, why), InstanceLock::Result::Held) << why;
    fs::remove_all(dir);
}

TEST(InstanceLockTest, DataFolderThatIsAFileIsSaidSo) {
    const fs::path dir = Scratch();
    std::ofstream(dir / "data") << "not a folder";
    InstanceLock lock;
    std::string why;
    // Unavailable is kept apart from Taken, as waiting for another game to end would not help
    // here.
    EXPECT_EQ(lock.Acquire(dir / "data", why), InstanceLock::Result::Unavailable);
    EXPECT_NE(why.find("is a file, not a folder"), std::string::npos) << why;
    fs::remove_all(dir);
}
