/*
 * Exercises the coin balance, the earned-coins counter and the level records that ScoreManager
 * keeps in Prefs. A balance change is kept within 0 and kMaxBalance, saved, and announced through
 * the balance events, while a refused one leaves the values and the listeners alone. Many tests
 * write the stored keys directly to set up a state, then read it back through ScoreManager, so the
 * key names are part of what is checked. Listeners are static state shared between tests and have
 * to be removed by the test that adds them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "state/score_manager.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"
#include "support/state_fixture.hpp"
#include "support/state_fakes.hpp"

using statetest::StateTest;
using VGC = VrelGameConstants;
using km::Prefs;

using WalletTest = StateTest;

TEST_F(WalletTest, BalanceUpdatesSaveAndRaiseBothEventsInOrder) {
    std::vector<std::string> order;
    auto a = VGC::coinBalanceUpdateEvent.Add([&] { order.push_back("game state " + std::to_string(ScoreManager::GetCoinBalance())); });
    auto b = ScoreManager::OnCoinBalanceUpdate.Add([&] { order.push_back("wallet " + std::to_string(ScoreManager::GetCoinBalance())); });

    Prefs::SetInt("coinbalance", 80);
    int64_t saves = Prefs::saveCount();
    ScoreManager::UpdateCoinBalance(-50);
    EXPECT_EQ(Prefs::saveCount(), saves + 1);
    ScoreManager::UpdateCoinBalance(0);
    // 80 - 50 leaves 30, and the change of 0 raises both events again, so listeners may be called
    // with an unchanged balance. Each listener reads the balance itself, which shows that the new
    // value is already in place when the events fire.
    EXPECT_EQ(order, (std::vector<std::string>{"game state 30", "wallet 30", "game state 30", "wallet 30"}));
    ScoreManager::UpdateCoinBalance(-100);
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 0) << "spenders check first; the balance never goes below zero";
    ScoreManager::UpdateCoinBalance(70);

    // The stored balance survives a restart of the store.
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(dir / "prefs.db"));
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 70);
    // The listeners capture the local vector by reference while the events outlive this test, so
    // they must not stay registered past its end.
    VGC::coinBalanceUpdateEvent.Remove(a);
    ScoreManager::OnCoinBalanceUpdate.Remove(b);
}

// A store that cannot save tells the caller: the coin change, the star record and a flushed
// setting each report the failed save, and the values stand in memory for this run.
// Every wallet change saturates instead of wrapping, and a credit past one reward's bound is
// refused whole: neither the balance nor the earned-coins counter moves, and no event is raised.
TEST_F(WalletTest, ChangesSaturateAndOversizedCreditsAreRefused) {
    const int top = ScoreManager::kMaxBalance;
    const struct {
        const char* what;
        int balance, earned, credit;
        // Only EarnCoins moves the earned counter; in the UpdateCoinBalance cases it is expected
        // to keep its value.
        bool earn;        // EarnCoins rather than UpdateCoinBalance
        // Stands for both the returned result and the single event. Acceptance depends on the size
        // of the credit, not on whether the result was clamped: a change cut off at the top or at
        // 0 still counts as accepted.
        bool accepted;
        int balanceAfter, earnedAfter;
    } cases[] = {
        {"a plain credit", 100, 5, 350, true, true, 450, 355},
        {"a video of 2^31-1 coins", 100, 5, 2147483647, false, false, 100, 5},
        {"an earned credit past the bound", 100, 5, ScoreManager::kMaxCredit + 1, true, false, 100, 5},
        {"the largest credit", 100, 5, ScoreManager::kMaxCredit, true, true, 100 + ScoreManager::kMaxCredit, 5 + ScoreManager::kMaxCredit},
        {"near the top", top - 10, top - 3, 500, true, true, top, top},
        {"a stored balance past the top", 2147483000, 0, 1000, false, true, top, 0},
        {"a debit past the balance", 30, 0, -2147483647 - 1, false, true, 0, 0},
        {"a stored negative balance", -500, 0, 200, false, true, 0, 0},
    };
    // The sum is clamped, not the stored value beforehand: -500 + 200 is -300 and gives 0, where
    // clamping first would give 200. At the other end 2147483000 + 1000 exceeds the int range, so
    // the addition has to be guarded against overflow before the limit can apply.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Prefs::SetInt("coinbalance", k.balance);
        Prefs::SetInt("CoinsEarned", k.earned);
        int events = 0;
        auto t = ScoreManager::OnCoinBalanceUpdate.Add([&] { ++events; });
        const bool ok = k.earn ? ScoreManager::EarnCoins(k.credit) : ScoreManager::UpdateCoinBalance(k.credit);
        // Removed within each pass because the listener refers to this pass's counter.
        ScoreManager::OnCoinBalanceUpdate.Remove(t);
        EXPECT_EQ(ok, k.accepted);
        EXPECT_EQ(events, k.accepted ? 1 : 0);
        EXPECT_EQ(ScoreManager::GetCoinBalance(), k.balanceAfter);
        EXPECT_EQ(ScoreManager::CoinsEarned.get(), k.earnedAfter);
    }
    // The one-time grants keep the same bounds without the events.
    Prefs::SetInt("coinbalance", top - 1);
    EXPECT_TRUE(ScoreManager::GrantCoinsQuietly(50));
    EXPECT_EQ(ScoreManager::GetCoinBalance(), top);
    EXPECT_FALSE(ScoreManager::GrantCoinsQuietly(ScoreManager::kMaxCredit + 1));
}

TEST_F(WalletTest, FailedSavesReachTheCaller) {
    // An ordinary file named "data" takes the place of the folder that the next path needs, so the
    // database cannot be created there and saves fail.
    Prefs::Close();
    { std::ofstream(dir / "data") << "a file where the data folder should be"; }
    Prefs::Open(dir / "data" / "prefs.db");
    // False here means that the save failed, not that the change was refused: the balance below
    // has moved to 40. A caller cannot take false alone as proof that nothing changed.
    EXPECT_FALSE(ScoreManager::UpdateCoinBalance(40));
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 40);
    EXPECT_FALSE(ScoreManager::RecordStars(1, "License", 3));
    EXPECT_FALSE(VGC::CoinsEarned.set(5));
    EXPECT_EQ(VGC::CoinsEarned.get(), 5);
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(dir / "prefs.db"));
    EXPECT_TRUE(ScoreManager::UpdateCoinBalance(40));
    EXPECT_TRUE(VGC::CoinsEarned.set(5));
}

TEST_F(WalletTest, EarnedCoinsNeverGoNegative) {
    km::LogCapture log;
    ScoreManager::CoinsEarned = -5;
    // The default of 99 tells a stored 0 from a missing key: the negative value was replaced by 0
    // and written.
    EXPECT_EQ(Prefs::GetInt("CoinsEarned", 99), 0);
    EXPECT_TRUE(log.Contains("unlock_item_earned0"));
    ScoreManager::CoinsEarned = 40;
    // Asking leaves the counter at 40, so the query spends nothing.
    EXPECT_EQ(ScoreManager::IsCoinsBought(100), "Bought");
    EXPECT_EQ(ScoreManager::CoinsEarned.get(), 40);
    // Written under one name and read under the other: the counter goes from 40 to 0, so both
    // declarations reach the same record and neither lets a negative value show.
    VGC::CoinsEarned = -1;
    EXPECT_EQ(ScoreManager::CoinsEarned.get(), 0);
}

TEST_F(WalletTest, LevelRecordsUseTheirKeysAndStarsOnlyRise) {
    struct Case {
        const char* mode;
        int level;
        const char* key;   // unlock record that makes the level playable; empty: none can
        bool unlockedWithoutRecord;
    };
    // Only the first License level is open without a record; the first Parking Garage level needs
    // one. Free Drive and an unknown mode have no key to try, so for them only the locked answer
    // is checked.
    const Case cases[] = {
        {"License", 1, "", true},
        {"License", 12, "islevelunlocked_License_1_12", false},
        {"ParkingGarage", 1, "islevelunlocked_ParkingGarage_1_1", false},
        {"Night", 3, "islevelunlocked_Night_1_3", false},
        {"FreeDrive", 1, "", false},
        {"Nowhere", 1, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.level));
        Prefs::DeleteAll();
        VGC::GameMode = std::string(c.mode);
        EXPECT_EQ(ScoreManager::IsLevelUnlocked(c.level), c.unlockedWithoutRecord);
        if (*c.key) {
            Prefs::SetInt(c.key, 2);
            EXPECT_FALSE(ScoreManager::IsLevelUnlocked(c.level)) << "only 1 unlocks";
            Prefs::SetInt(c.key, 1);
            EXPECT_TRUE(ScoreManager::IsLevelUnlocked(c.level));
        }
    }

    VGC::GameMode = std::string("License");
    // The chapter argument decides where the record goes: GameMode is License here, yet the stars
    // land under Night.
    ScoreManager::RecordStars(3, "Night", 2);
    EXPECT_EQ(Prefs::GetInt("levelstars_Night_1_3"), 2);
    ScoreManager::RecordStars(3, "Night", 1);
    EXPECT_EQ(ScoreManager::GetStarsFor(3, "Night"), 2) << "stars only rise";
    ScoreManager::RecordStars(3, "Night", 3);
    EXPECT_EQ(ScoreManager::GetStarsFor(3, "Night"), 3);
    EXPECT_EQ(ScoreManager::GetStarsFor(3), 0) << "an empty chapter means the current GameMode";
    // Free Drive keeps no star records, so the call must leave no key behind at all.
    ScoreManager::RecordStars(1, "FreeDrive", 3);
    EXPECT_EQ(ScoreManager::GetStarsFor(1, "FreeDrive"), 0);
    EXPECT_FALSE(Prefs::HasKey("levelstars_FreeDrive_1_1"));

    // The next level is the level result record's, whatever the argument.
    statetest::LevelRecordOf record;
    record.next = 12;
    km::Bound<LevelRecord> bound(StateLinks::level, record);
    // Level 12 is the only one with an unlock record here. Neither 2 nor 100, the numbers after
    // the two arguments, has one, so a true result must come from record.next.
    Prefs::SetInt("islevelunlocked_License_1_12", 1);
    EXPECT_TRUE(ScoreManager::isNextLevelUnlocked(1));
    EXPECT_TRUE(ScoreManager::isNextLevelUnlocked(99));
}

// The checked spend debits only what the balance covers, with the balance events; a price it
// does not cover or a negative price changes nothing and raises nothing.
TEST_F(WalletTest, CheckedSpendNeverTakesTheBalanceBelowZero) {
    int raised = 0;
    auto a = ScoreManager::OnCoinBalanceUpdate.Add([&] { ++raised; });
    struct Case { int balance, price; bool paid; int after; };
    // A price equal to the balance is paid, one coin more is not. Price 0 counts as paid and
    // raises the event. The negative price has to be refused explicitly, since subtracting -10
    // from 50 would add coins.
    for (Case c : {Case{100, 100, true, 0}, Case{100, 40, true, 60}, Case{99, 100, false, 99},
                   Case{0, 1, false, 0}, Case{50, -10, false, 50}, Case{50, 0, true, 50}}) {
        Prefs::SetInt("coinbalance", c.balance);
        raised = 0;
        EXPECT_EQ(ScoreManager::SpendCoins(c.price), c.paid) << c.balance << " " << c.price;
        EXPECT_EQ(ScoreManager::GetCoinBalance(), c.after);
        EXPECT_EQ(raised, c.paid ? 1 : 0);
    }
    ScoreManager::OnCoinBalanceUpdate.Remove(a);
}
