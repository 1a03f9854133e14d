#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ctime>
#include <random>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/log.hpp"
#include "engine/prefs/prefs.hpp"
#include "fault_vfs.hpp"

namespace fs = std::filesystem;
using km::Prefs;

struct PrefsTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("km-prefs-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        km::Log::quietStderr = true;
    }
    void TearDown() override {
        Prefs::Close();
        fs::remove_all(dir);
        km::Log::quietStderr = false;
    }
    int AsideCount() const {
        int aside = 0;
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().find("prefs.db.corrupt-") == 0) ++aside;
        return aside;
    }
};

TEST_F(PrefsTest, TypedValuesRoundTripAndWrongTypeReadsDefault) {
    ASSERT_TRUE(Prefs::Open(dir / "prefs.db"));
    Prefs::SetInt("coinbalance", 250);
    Prefs::SetFloat("SFXVolume", 0.75f);
    Prefs::SetString("CurrentCar", "Mini_Cooper");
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
    Prefs::SetInt("after", 1);
    Prefs::Save();
    Prefs::Close();
    Prefs::Open(dir / "prefs.db");
    EXPECT_EQ(Prefs::All().size(), 1u);
    EXPECT_EQ(Prefs::GetInt("after"), 1);
}

TEST_F(PrefsTest, CorruptStoreIsMovedAsideAndFreshOneStarts) {
    {
        std::ofstream f(dir / "prefs.db", std::ios::binary);
        f << "this is not a database, just some bytes that happen to be here................";
        for (int i = 0; i < 200; ++i) f << "garbage";
    }
    km::LogCapture log;
    ASSERT_TRUE(Prefs::Open(dir / "prefs.db"));
    EXPECT_EQ(Prefs::All().size(), 0u);
    Prefs::SetInt("k", 1);
    EXPECT_TRUE(Prefs::Save());
    EXPECT_TRUE(log.Contains("is damaged"));
    EXPECT_TRUE(log.Contains("moved aside"));
    EXPECT_EQ(AsideCount(), 1);
}

namespace {
// Writes the player's store as a finished run leaves it.
void SeedStore(const fs::path& file) {
    ASSERT_TRUE(Prefs::Open(file));
    Prefs::SetInt("coinbalance", 250);
    Prefs::SetString("CurrentCar", "Mini_Cooper");
    ASSERT_TRUE(Prefs::Save());
    Prefs::Close();
}

void RawExec(sqlite3* db, const char* sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
}  // namespace

// A sound store that cannot take writes is read as it is, never moved aside, and every save
// fails with one line (not a second about a rollback), so nothing the player had is lost.
TEST_F(PrefsTest, SoundStoreThatCannotBeWrittenIsReadAsItIsAndNeverMoved) {
    const fs::path file = dir / "prefs.db";
    struct Case {
        const char* name;
        void (*arrange)(const fs::path& file, sqlite3** holder);
    };
    const Case cases[] = {
        {"read-only folder", [](const fs::path&, sqlite3**) { FaultVfs::folderReadOnly = true; }},
        // A store left in the older journal mode must write its header to change mode: on a full
        // disk that fails at the journal-mode pragma.
        {"full disk",
         [](const fs::path& f, sqlite3** holder) {
             ASSERT_EQ(sqlite3_open(f.c_str(), holder), SQLITE_OK);
             RawExec(*holder, "PRAGMA journal_mode=DELETE");
             sqlite3_close(*holder);
             *holder = nullptr;
             FaultVfs::diskFull = true;
         }},
        // Another program holds the store past the busy time-out (the fault layer's sleeps are
        // instant, so the wait costs nothing here).
        {"locked by another program",
         [](const fs::path& f, sqlite3** holder) {
             ASSERT_EQ(sqlite3_open(f.c_str(), holder), SQLITE_OK);
             RawExec(*holder, "PRAGMA locking_mode=EXCLUSIVE");
             RawExec(*holder, "BEGIN EXCLUSIVE");
             RawExec(*holder, "UPDATE prefs SET ival=1 WHERE key='nothing'");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        SeedStore(file);
        FaultVfs faults;
        sqlite3* holder = nullptr;
        c.arrange(file, &holder);
        km::LogCapture log;
        EXPECT_FALSE(Prefs::Open(file));
        EXPECT_TRUE(Prefs::isOpen());
        EXPECT_FALSE(Prefs::isWritable());
        EXPECT_EQ(Prefs::GetInt("coinbalance"), 250);
        EXPECT_EQ(Prefs::GetString("CurrentCar"), "Mini_Cooper");
        EXPECT_EQ(log.Count("cannot be written", km::LogLevel::Error), 1);
        EXPECT_EQ(AsideCount(), 0);
        log.Clear();
        Prefs::SetInt("coinbalance", 300);
        EXPECT_FALSE(Prefs::Save());
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.Contains("save failed"));
        EXPECT_FALSE(log.Contains("rollback"));
        Prefs::SetInt("coinbalance", 310);
        EXPECT_FALSE(Prefs::Save()) << "still not written";
        EXPECT_EQ(log.lines().size(), 1u) << "said once, not at every save";
        Prefs::Close();
        if (holder) sqlite3_close(holder);
        FaultVfs::diskFull = FaultVfs::folderReadOnly = false;
        ASSERT_TRUE(Prefs::Open(file));
        EXPECT_EQ(Prefs::GetInt("coinbalance"), 250);
        Prefs::Close();
    }
}

// A disk that fills during play: the save fails with one line, the change stays pending, and
// the next save after space frees up stores it.
TEST_F(PrefsTest, SaveOnAFullDiskFailsOnceAndLaterSavesTheChange) {
    const fs::path file = dir / "prefs.db";
    SeedStore(file);
    FaultVfs faults;
    ASSERT_TRUE(Prefs::Open(file));
    km::LogCapture log;
    FaultVfs::diskFull = true;
    Prefs::SetInt("coinbalance", 400);
    EXPECT_FALSE(Prefs::Save());
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.Contains("save failed (database or disk is full)"));
    FaultVfs::diskFull = false;
    EXPECT_TRUE(Prefs::Save());
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(file));
    EXPECT_EQ(Prefs::GetInt("coinbalance"), 400);
    Prefs::Close();   // before the fault layer goes
}

// When a damaged store cannot be renamed, it stays as it was and the log does not claim a move.
TEST_F(PrefsTest, DamagedStoreThatCannotBeMovedIsLeftAndSaidSo) {
    const fs::path file = dir / "prefs.db";
    const std::string junk(4096, 'j');
    {
        std::ofstream f(file, std::ios::binary);
        f << junk;
    }
    // Every name the move could pick in the next seconds is taken by a folder that is not empty.
    for (int ahead = 0; ahead < 10; ++ahead) {
        std::time_t t = std::time(nullptr) + ahead;
        std::tm tm{};
        gmtime_r(&t, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
        fs::create_directories(dir / ("prefs.db.corrupt-" + std::string(stamp)) / "taken");
    }
    km::LogCapture log;
    EXPECT_FALSE(Prefs::Open(file));
    EXPECT_FALSE(log.Contains("moved aside as"));
    EXPECT_TRUE(log.Contains("could not be moved aside"));
    std::string left;
    std::ifstream in(file, std::ios::binary);
    left.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(left, junk);
}

TEST_F(PrefsTest, DataFolderThatIsAFileIsReportedAsSuch) {
    { std::ofstream(dir / "data") << "not a folder"; }
    km::LogCapture log;
    EXPECT_FALSE(Prefs::Open(dir / "data" / "prefs.db"));
    EXPECT_TRUE(log.Contains("is a file, not a folder"));
    Prefs::SetInt("k", 1);
    EXPECT_FALSE(Prefs::Save());
    EXPECT_EQ(Prefs::GetInt("k"), 1);   // the run goes on with the value in memory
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
    std::mt19937 rng(12345);
    for (int round = 0; round < 3; ++round) {
        fs::path file = dir / ("kill" + std::to_string(round) + ".db");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            Prefs::Open(file);
            for (int i = 0;; ++i) {
                Prefs::SetInt("key" + std::to_string(i), i);
                Prefs::SetString("text" + std::to_string(i), std::string(100, 'x'));
                if (Prefs::Save()) {
                    if (write(fds[1], &i, sizeof i) != sizeof i) _exit(1);
                }
            }
        }
        close(fds[1]);
        // Let it write for a while (counted in acknowledged saves, not wall time).
        int target = 50 + static_cast<int>(rng() % 400), last = -1, v;
        while (last < target && read(fds[0], &v, sizeof v) == sizeof v) last = v;
        kill(pid, SIGKILL);
        while (read(fds[0], &v, sizeof v) == sizeof v) last = v;   // acknowledgements already sent
        close(fds[0]);
        waitpid(pid, nullptr, 0);
        ASSERT_TRUE(Prefs::Open(file));
        for (int i = 0; i <= last; ++i) ASSERT_EQ(Prefs::GetInt("key" + std::to_string(i), -1), i) << "round " << round;
        Prefs::Close();
    }
}
