/*
 * Checks that stored preferences survive closing, damage and a killed process. Prefs is used
 * through static calls, so a test opens it on a file in the fixture's folder, and what it reads
 * after a close and a second open must have come from that file. Two tests prepare the file by
 * hand before the first open. The last one writes from a forked child and reads the result in the
 * parent.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/log.hpp"
#include "platform/prefs/prefs.hpp"

namespace fs = std::filesystem;
using km::Prefs;

struct PrefsTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("km-prefs-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a folder left by an earlier run is cleared first.
        fs::remove_all(dir);
        fs::create_directories(dir);
        km::Log::quietStderr = true;
    }
    void TearDown() override {
        // Closed before the folder is deleted, so no open store is carried into the next test.
        Prefs::Close();
        fs::remove_all(dir);
        km::Log::quietStderr = false;
    }
};

TEST_F(PrefsTest, TypedValuesRoundTripAndWrongTypeReadsDefault) {
    ASSERT_TRUE(Prefs::Open(dir / "prefs.db"));
    Prefs::SetInt("coinbalance", 250);
    Prefs::SetFloat("SFXVolume", 0.75f);
    Prefs::SetString("CurrentCar", "Mini_Cooper");
    // The smallest normal float: comparing it exactly shows that nothing is rounded or flushed to
    // zero on the way to the file and back.
    Prefs::SetFloat("tiny", 1.17549435e-38f);
    ASSERT_TRUE(Prefs::Save());
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(dir / "prefs.db"));
    EXPECT_EQ(Prefs::GetInt("coinbalance"), 250);
    EXPECT_EQ(Prefs::GetFloat("SFXVolume"), 0.75f);
    EXPECT_EQ(Prefs::GetFloat("tiny"), 1.17549435e-38f);
    EXPECT_EQ(Prefs::GetString("CurrentCar"), "Mini_Cooper");
    // Wrong type or missing: the default.
    EXPECT_EQ(Prefs::GetInt("CurrentCar", 7), 7);
    EXPECT_EQ(Prefs::GetString("coinbalance", "x"), "x");
    EXPECT_EQ(Prefs::GetFloat("nothing", 2.5f), 2.5f);
    Prefs::DeleteKey("coinbalance");
    EXPECT_FALSE(Prefs::HasKey("coinbalance"));
    Prefs::Save();
    Prefs::DeleteAll();
    // Written by the same save as the deletion, so a single key after reopening means the old ones
    // left the file, not only memory.
    Prefs::SetInt("after", 1);
    Prefs::Save();
    Prefs::Close();
    Prefs::Open(dir / "prefs.db");
    EXPECT_EQ(Prefs::All().size(), 1u);
    EXPECT_EQ(Prefs::GetInt("after"), 1);
}

TEST_F(PrefsTest, CorruptStoreIsMovedAsideAndFreshOneStarts) {
    {
        // The inner block closes the stream, so all the bytes are in the file before the store
        // opens it.
        std::ofstream f(dir / "prefs.db", std::ios::binary);
        f << "this is not a database, just some bytes that happen to be here................";
        for (int i = 0; i < 200; ++i) f << "garbage";
    }
    km::LogCapture log;
    ASSERT_TRUE(Prefs::Open(dir / "prefs.db"));
    EXPECT_EQ(Prefs::All().size(), 0u);
    Prefs::SetInt("k", 1);
    EXPECT_TRUE(Prefs::Save());
    EXPECT_TRUE(log.Contains("moved aside"));
    int aside = 0;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find("prefs.db.corrupt-") == 0) ++aside;
    EXPECT_EQ(aside, 1);
}

// A readable store can still hold rows no save of ours writes: a NULL key (SQLite allows it in a
// text primary key). Such rows are skipped; every other key loads and saving goes on.
TEST_F(PrefsTest, RowsWithoutAKeyAreSkipped) {
    const fs::path file = dir / "prefs.db";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE prefs (key TEXT PRIMARY KEY, type INTEGER NOT NULL, ival INTEGER, "
                               "fval REAL, sval TEXT);"
                               "INSERT INTO prefs VALUES (NULL, 0, 5, NULL, NULL);"
                               "INSERT INTO prefs VALUES ('coinbalance', 0, 77, NULL, NULL);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    km::LogCapture log;
    ASSERT_TRUE(Prefs::Open(file));
    EXPECT_EQ(Prefs::All().size(), 1u);
    EXPECT_EQ(Prefs::GetInt("coinbalance"), 77);
    EXPECT_TRUE(log.Contains("without a key"));
    Prefs::SetInt("coinbalance", 78);
    EXPECT_TRUE(Prefs::Save());
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(file));
    EXPECT_EQ(Prefs::GetInt("coinbalance"), 78);
}

// A writer process saves keys one by one and reports each returned save through a pipe; it is
// killed at a random moment. Every key it reported must be in the store afterwards.
TEST_F(PrefsTest, SurvivesKillNine) {
    // A fixed seed gives the same three targets each run, from 50 to 449; the exact moment of the
    // kill still varies.
    std::mt19937 rng(12345);
    for (int round = 0; round < 3; ++round) {
        fs::path file = dir / ("kill" + std::to_string(round) + ".db");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // Prefs is closed at this point, as an SQLite connection must not be carried across a
        // fork.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            Prefs::Open(file);
            for (int i = 0;; ++i) {
                Prefs::SetInt("key" + std::to_string(i), i);
                Prefs::SetString("text" + std::to_string(i), std::string(100, 'x'));
                if (Prefs::Save()) {
                    // Reported only after Save returned true. _exit skips the exit handlers copied
                    // from the parent.
                    if (write(fds[1], &i, sizeof i) != sizeof i) _exit(1);
                }
            }
        }
        // The parent must drop its copy of the write end, or the draining read after the kill
        // would never see end of file.
        close(fds[1]);
        // Let it write for a while (counted in acknowledged saves, not wall time).
        int target = 50 + static_cast<int>(rng() % 400), last = -1, v;
        while (last < target && read(fds[0], &v, sizeof v) == sizeof v) last = v;
        kill(pid, SIGKILL);
        while (read(fds[0], &v, sizeof v) == sizeof v) last = v;   // acknowledgements already sent
        close(fds[0]);
        // The child must be gone, and its hold on the file with it, before the parent opens the
        // store.
        waitpid(pid, nullptr, 0);
        ASSERT_TRUE(Prefs::Open(file));
        // With last at 120, keys 0 to 120 must hold their own number; -1 marks a missing one.
        // Later keys may or may not be there and aren't checked.
        for (int i = 0; i <= last; ++i) ASSERT_EQ(Prefs::GetInt("key" + std::to_string(i), -1), i) << "round " << round;
        Prefs::Close();
    }
}
