// The interim screen's rules that need no screen: the last-unlocked records (never down, capped
// by the chapter's own size), the ad-free button text, the grace-play limit, the coin count-up
// step, and the chapter-unlock pop-up's choice and checked spend.
#include <gtest/gtest.h>

#include "interim/interim_screen.hpp"
#include "interim/interim_xp_panel.hpp"
#include "interim_fixture.hpp"
#include "engine/core/object.hpp"
#include "engine/prefs/prefs.hpp"
#include "state/score_manager.hpp"

using interimtest::InterimTest;
using VGC = VrelGameConstants;

using InterimRules = InterimTest;

TEST_F(InterimRules, LevelRecordsNeverFallAndStopAtTheChaptersSize) {
    struct Case { const char* mode; int stored; int played; int record; };
    for (Case c : {Case{"License", 1, 3, 4}, Case{"License", 10, 3, 10}, Case{"License", 200, 239, 240},
                   Case{"License", 240, 240, 240}, Case{"RoadSigns", 10, 3, 10}, Case{"RoadSigns", 1, 20, 20},
                   Case{"Weather", 5, 50, 50}, Case{"ParkingGarage", 1, 85, 80}}) {
        VGC::GameMode = std::string(c.mode);
        km::Prefs::SetInt(std::string("LastUnlockedLevel") + c.mode, c.stored);
        InterimScreen::WriteLevelRecords(c.played);
        EXPECT_EQ(km::Prefs::GetInt(std::string("LastUnlockedLevel") + c.mode, 0), c.record) << c.mode << " " << c.played;
        EXPECT_EQ(km::Prefs::GetString("LastUnlockedLevel", ""), std::to_string(c.record));
    }
    VGC::GameMode = std::string("FreeDrive");
    InterimScreen::WriteLevelRecords(7);
    EXPECT_EQ(km::Prefs::GetString("LastUnlockedLevel", ""), "8");
}

TEST_F(InterimRules, AdFreeTextGraceLimitAndCountStep) {
    EXPECT_EQ(InterimScreen::AdFreeButtonText(120), "GO AD FREE \nFOR 2 MINS");
    EXPECT_EQ(InterimScreen::AdFreeButtonText(119), "GO AD FREE \nFOR 1 MIN");
    EXPECT_EQ(InterimScreen::AdFreeButtonText(59), "GO AD FREE \nFOR 0 MIN");
    EXPECT_EQ(InterimScreenXPManager::CountStep(150), 5);
    EXPECT_EQ(InterimScreenXPManager::CountStep(187), 6);
    EXPECT_EQ(InterimScreenXPManager::CountStep(20), 1);
    EXPECT_EQ(InterimScreenXPManager::CountStep(0), 1);
}

// The first affordable, locked, never offered chapter in the pop-up's order; a balance equal to
// the price is not enough; an unlock spends through the checked wallet and never goes negative.
TEST_F(InterimRules, ChapterPopupOffersEachChapterOnceAndSpendsChecked) {
    auto* o = km::CreateObject("Interim");
    auto* screen = o->AddComponent<InterimScreen>();
    km::Prefs::SetInt("coinbalance", 20000);
    screen->ShowChapterUnlockPopup();
    EXPECT_EQ(screen->chapterToUnlock, 0);

    km::Prefs::SetInt("coinbalance", 50000);
    std::vector<int> offered;
    for (int i = 0; i < 6; ++i) {
        screen->chapterToUnlock = 0;
        screen->ShowChapterUnlockPopup();
        offered.push_back(screen->chapterToUnlock);
    }
    EXPECT_EQ(offered, (std::vector<int>{7, 6, 4, 3, 2, 0}));

    // Unlocking Night: the balance no longer covers it, so nothing is taken.
    km::Prefs::SetInt("coinbalance", 100);
    screen->chapterToUnlock = 6;
    screen->UnlockChapter();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 100);
    EXPECT_EQ(VGC::IsNightUnlocked.get(), 0);
    km::Prefs::SetInt("coinbalance", 45000);
    screen->UnlockChapter();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 5000);
    EXPECT_EQ(VGC::IsNightUnlocked.get(), 1);
}
