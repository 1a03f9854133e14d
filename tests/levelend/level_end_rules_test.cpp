// The level-end screen's rules: the chapter order of its offers and the unlock by level count,
// chapter unlocks by coins (one checked spend) and by videos (no spend), the rating prompt's days,
// the ad-free pause, the achievements by level, the coin multiplier that pays what was on offer,
// the offer rotation over level ends, the confetti index that wraps, the car offer's unlock
// settings and the name the screen gives the settings overlay.
#include <gtest/gtest.h>

#include "frontend/settings.hpp"
#include "hud/pause.hpp"
#include "level/level_links.hpp"
#include "levelend/level_end_achievements.hpp"
#include "levelend/level_end_panel.hpp"
#include "levelend/particle_spawner.hpp"
#include "levelend/upsell_manager.hpp"
#include "engine/core/log.hpp"
#include "levelend_fixture.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "state/game_session.hpp"
#include "store/store_screen.hpp"
#include "state/date_master.hpp"
#include "state/score_manager.hpp"
#include "store/store_analytics.hpp"
#include "store/store_links.hpp"

using levelendtest::LevelEndTest;
using VGC = VrelGameConstants;

using LevelEndRules = LevelEndTest;

TEST_F(LevelEndRules, NextChapterAndItsLockFollowTheirOwnOrders) {
    GameOver* screen = Screen();
    struct Case { const char* mode; const char* next; };
    for (Case c : {Case{"License", "Weather"}, Case{"Weather", "RoadSigns"}, Case{"RoadSigns", "Night"}, Case{"Night", "FreeDrive"},
                   Case{"FreeDrive", ""}, Case{"ParkingGarage", "License"}, Case{"CarControl", "License"}}) {
        VGC::GameMode = std::string(c.mode);
        EXPECT_EQ(screen->GetNextChapter(), c.next) << c.mode;
    }
    // License with Weather open and Road Signs locked: the lock tested is Road Signs'.
    VGC::GameMode = std::string("License");
    VGC::IsWeatherUnlocked = 1;
    EXPECT_FALSE(GameOver::NextChapterIsUnlocked());
    VGC::IsRoadSignsUnlocked = 1;
    EXPECT_TRUE(GameOver::NextChapterIsUnlocked());
}

TEST_F(LevelEndRules, AChapterOpensOnExactlyItsLevelCount) {
    struct Case { const char* mode; int level; const char* opened; };
    for (Case c : {Case{"License", 45, "Weather"}, Case{"License", 46, nullptr}, Case{"Weather", 25, "RoadSigns"},
                   Case{"CarControl", 25, "RoadSigns"}, Case{"RoadSigns", 15, "Night"}, Case{"Night", 15, "FreeDrive"}}) {
        km::Prefs::DeleteAll();
        VGC::GameMode = std::string(c.mode);
        VGC::currentLevelNum = c.level;
        GameOver* screen = Screen();
        EXPECT_EQ(screen->CheckForChapterUnlock(), c.opened != nullptr) << c.mode << " " << c.level;
        if (c.opened) {
            EXPECT_EQ(screen->unlockedChapter, c.opened);
        }
    }
    km::Prefs::DeleteAll();
    VGC::GameMode = std::string("License");
    VGC::currentLevelNum = 45;
    VGC::AllChaptersRight = true;
    EXPECT_FALSE(Screen()->CheckForChapterUnlock());
}

TEST_F(LevelEndRules, ChapterUnlockByCoinsIsOneCheckedSpendAndByVideosNone) {
    GameOver* screen = Screen();
    VGC::LevelPreviewInfo.ChapterToPreview = "Weather";
    km::Prefs::SetInt("coinbalance", 24999);
    screen->CHP_UnlockChapterCoins();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 24999);
    EXPECT_EQ(VGC::IsWeatherUnlocked.get(), 0);
    km::Prefs::SetInt("coinbalance", 25000);
    screen->CHP_UnlockChapterCoins();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 0);
    EXPECT_EQ(VGC::IsWeatherUnlocked.get(), 1);

    // Videos: the pop-up's count reached the chapter's number; no coin is spent.
    VGC::LevelPreviewInfo.ChapterToPreview = "Night";
    km::Prefs::SetInt("coinbalance", 10);
    km::Prefs::SetInt("rvs_watched_for_night", 34);
    screen->OnNECDone(false);
    EXPECT_EQ(VGC::IsNightUnlocked.get(), 0) << "a video still to watch";
    km::Prefs::SetInt("rvs_watched_for_night", 35);
    screen->OnNECDone(true);
    EXPECT_EQ(VGC::IsNightUnlocked.get(), 1);
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 10);

    // The older pop-up's challenge button: the same checked spend.
    km::Prefs::SetInt("coinbalance", 19999);
    screen->DriveNow_ChallengeUnlockePopup();
    EXPECT_FALSE(VGC::IsChallengesUnlocked.get());
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 19999);
    km::Prefs::SetInt("coinbalance", 20000);
    screen->DriveNow_ChallengeUnlockePopup();
    EXPECT_TRUE(VGC::IsChallengesUnlocked.get());
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 0);
}

TEST_F(LevelEndRules, RatingPromptAsksOnceOnEachOfTheFirstDays) {
    GameOver* screen = Screen();
    VGC::RateUs_3_StarCountDay_1 = 2;
    EXPECT_FALSE(screen->RateUsCheck()) << "day 1 needs three wins";
    VGC::RateUs_3_StarCountDay_1 = 3;
    EXPECT_TRUE(screen->RateUsCheck());
    EXPECT_FALSE(screen->RateUsCheck()) << "once a day";
    // Days 2 and 3 ask after one win of that day; day 4 never asks.
    auto* dates = km::CreateObject("Dates")->AddComponent<DateMaster>();
    dates->oldDate = DateTime::FromParts(2026, 6, 1, 9, 0, 0);
    struct Day { int day; int wins; bool asks; };
    for (Day d : {Day{2, 0, false}, Day{2, 1, true}, Day{3, 1, true}, Day{4, 5, false}}) {
        dates->currentDate = dates->oldDate.AddSeconds(86400.0 * (d.day - 1) + 60);
        VGC::RateUs_3_StarCountDay_2 = d.day == 2 ? d.wins : 0;
        VGC::RateUs_3_StarCountDay_3 = d.day == 3 ? d.wins : 0;
        EXPECT_EQ(screen->RateUsCheck(), d.asks) << "day " << d.day << " wins " << d.wins;
    }
    VGC::RateUsDone = true;
    VGC::RateUs_3_StarPopupShownDay_2 = false;
    dates->currentDate = dates->oldDate.AddSeconds(86400.0 + 60);
    EXPECT_FALSE(screen->RateUsCheck()) << "an answered prompt never asks again";
}

TEST_F(LevelEndRules, AdFreeVideosAddUpFromTheEndOfARunningPause) {
    GameOver* screen = Screen();
    VGC::PauseAdsTimerEndScreen = 120;
    const DateTime now = VrelAdHelper::ClockNow();
    screen->RewardTempDisableAds();
    screen->RewardTempDisableAds();
    EXPECT_TRUE(VGC::TempAdsDisabled.get());
    EXPECT_EQ(VrelAdHelper::adEnableTime.get(), now.AddSeconds(240));
    VrelAdHelper::adEnableTime = now.AddSeconds(-500);
    screen->RewardTempDisableAds();
    EXPECT_EQ(VrelAdHelper::adEnableTime.get(), now.AddSeconds(120)) << "a new pause starts from the reward";
}

// The older doubling reward pays the finished level's coins once more through the wallet (saved,
// the balance event raised, saturating at the top) and counts the level's doubling videos.
TEST_F(LevelEndRules, TheOlderDoublingPaysTheLevelsCoinsOnceMoreThroughTheWallet) {
    GameOver* screen = Screen();
    screen->totalCoinsEarned = 150;
    km::Prefs::SetInt("coinbalance", 1000);
    const int earnedBefore = ScoreManager::CoinsEarned.get();
    int balanceEvents = 0;
    const auto token = ScoreManager::OnCoinBalanceUpdate.Add([&] { ++balanceEvents; });
    screen->RewardDoubleCoins();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 1150);
    EXPECT_EQ(ScoreManager::CoinsEarned.get(), earnedBefore + 150);
    EXPECT_GE(balanceEvents, 1);
    const std::string videos = std::string(VGC::KEY_DOUBLECOINVIDEOCOUNT) + "Level_1_5";
    EXPECT_EQ(km::Prefs::GetInt(videos, 0), 1);
    screen->RewardDoubleCoins();
    EXPECT_EQ(km::Prefs::GetInt(videos, 0), 2);
    EXPECT_EQ(screen->doubleCoinVideoCount, 2);
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 1300);
    km::Prefs::SetInt("coinbalance", ScoreManager::kMaxBalance - 10);
    screen->RewardDoubleCoins();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), ScoreManager::kMaxBalance);
    ScoreManager::OnCoinBalanceUpdate.Remove(token);
    // The coin count runs its steps on real time and changes no balance.
    for (int i = 0; i < 30; ++i) km::Engine::Tick(0.1);
    EXPECT_EQ(ScoreManager::GetCoinBalance(), ScoreManager::kMaxBalance);
}

TEST_F(LevelEndRules, AchievementsByLevelAndStars) {
    EXPECT_EQ(achievements::For("License", 2), std::vector<std::string>{VGC::ACH_Quick_Learner()});
    EXPECT_TRUE(achievements::For("License", 3).empty());
    for (int l = 1; l <= 3; ++l) km::Prefs::SetInt(VGC::LevelKey(VGC::KEY_LEVELSTARS, "License", l), 3);
    EXPECT_EQ(achievements::For("License", 3), std::vector<std::string>{VGC::ACH_Skilled_Novice()});
    EXPECT_EQ(achievements::For("License", 240), std::vector<std::string>{VGC::ACH_License_Test_Ace()});
    EXPECT_TRUE(achievements::For("RoadSigns", 2).empty());
}

// The multiplier asked for is paid even when the stored variant changed since, and a reward that
// arrives after the offer's screen closed still pays through the wallet.
TEST_F(LevelEndRules, TheMultiplierPaysWhatWasOnOffer) {
    VGC::rewardedCoinsEarned = 150;
    VGC::bonusCoinsEarned = 0;
    km::Prefs::SetInt("coinbalance", 0);
    auto* upsell = km::CreateObject("Upsell")->AddComponent<UpsellManager>();
    UpsellManager::CurrentUpsellOption = 1;   // triple
    GameSession::Current().upsellMultiplier = UpsellManager::Multiplier();
    UpsellManager::CurrentUpsellOption = 0;   // another screen stored the double since
    upsell->GiveReward();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 300);
    km::DestroyImmediate(upsell->gameObject());
    GameSession::Current().upsellMultiplier = 2;
    ASSERT_TRUE(StoreLinks::upsell);
    StoreLinks::upsell->GiveReward();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 450);
    VGC::rewardedCoinsEarned = 0;
}

// With the defaults: every fourth rotation the chapter offer when due, the promotion video from
// the eleventh and every fourth after it, and the car offer otherwise; never the video with NoAds.
TEST_F(LevelEndRules, OfferRotationOverLevelEnds) {
    for (bool noAds : {false, true}) {
        GameOver::_upsellSwitchedCounter = 0;
        VGC::zindleLevel = 11;
        VGC::NoAdsRight = noAds;
        std::vector<int> offers;
        for (int end = 1; end <= 16; ++end) {
            VGC::currentLevelNum = 4;
            VGC::eGameOverCarUpsellStatus = VGC::GameOverCarUpsellStatusEnum::None;
            GameOver* screen = Screen();
            screen->ShowRightPanelUpsellOption();
            offers.push_back(static_cast<int>(screen->_upsellOptionToShow));
            km::DestroyImmediate(screen->gameObject());
        }
        const int T = 2, C = 3, Z = noAds ? 2 : 4;
        EXPECT_EQ(offers, (std::vector<int>{T, T, T, C, T, T, T, C, T, T, Z, C, T, T, Z, C})) << noAds;
    }
    VGC::NoAdsRight = false;
}

TEST_F(LevelEndRules, ConfettiVariantsTurnAndAStoredIndexPastThemWraps) {
    auto* spawner = km::CreateObject("Spawner")->AddComponent<ParticleSpawner>();
    km::Prefs::SetInt("pindex", 5);
    std::vector<int> after;
    for (int i = 0; i < 4; ++i) {
        spawner->SpawnBGEffect();
        after.push_back(km::Prefs::GetInt("pindex", -1));
    }
    EXPECT_EQ(after, (std::vector<int>{0, 1, 2, 0}));
}

TEST_F(LevelEndRules, InLevelPanelByBuildIndex) {
    struct Case { int index; bool city; bool hidesGarage; };
    for (Case c : {Case{40, false, false}, Case{41, true, true}, Case{60, true, true}, Case{61, true, false}}) {
        EXPECT_EQ(LevelEnd::IsCityLevel(c.index), c.city) << c.index;
        EXPECT_EQ(LevelEnd::HidesGarage(c.index), c.hidesGarage) << c.index;
    }
}

TEST_F(LevelEndRules, ALostLevelLeavesTheRecordAndAWonOneRaisesItWithinTheChapter) {
    struct Case { bool won; int stored; int played; int record; };
    for (Case c : {Case{false, 5, 7, 5}, Case{true, 5, 7, 8}, Case{true, 10, 7, 10}, Case{true, 240, 240, 240}}) {
        VGC::IsLevelWon = c.won;
        VGC::LastUnlockedLevelLicense = c.stored;
        GameOver::SetLastUnlockedLevels(c.played);
        EXPECT_EQ(VGC::LastUnlockedLevelLicense.get(), c.record) << c.won << " " << c.stored << " " << c.played;
    }
}

TEST_F(LevelEndRules, CarOfferUnlockSettingsAreReadDefensively) {
    // The game's own settings (assets/data/TestDriveUnlockData) serve wherever the stored text
    // is empty or unreadable; the text itself is kept under the key as it came.
    using UT = TestDriveUnlockCollection::UnlockType;
    struct Case { const char* stored; bool enabled; std::vector<UT> ways; bool warns; };
    const Case cases[] = {
        {R"({"isEnabled": false, "unlockType": [1]})", false, {UT::Coin}, false},
        {"", true, {UT::Video, UT::Coin}, false},
        {"{not json", true, {UT::Video, UT::Coin}, true},
        {R"({"isEnabled": "yes", "unlockType": [0]})", true, {UT::Video, UT::Coin}, true},
        {R"({"isEnabled": true, "unlockType": [7]})", true, {UT::Video, UT::Coin}, true},
        {"[1, 0]", true, {UT::Video, UT::Coin}, true},
    };
    const std::string key = "game_over_test_drive_unlock_data";
    for (const Case& c : cases) {
        km::Prefs::SetString(key, c.stored);
        km::LogCapture log;
        const TestDriveUnlockCollection got = GameOver::SetTestDriveUnlockData(key);
        EXPECT_EQ(got.isEnabled, c.enabled) << c.stored;
        EXPECT_EQ(got.unlockType, c.ways) << c.stored;
        EXPECT_EQ(log.Count("car-offer unlock settings", km::LogLevel::Warning), c.warns ? 1 : 0) << c.stored;
        if (*c.stored) EXPECT_EQ(km::Prefs::GetString(key, ""), c.stored);
        else EXPECT_EQ(km::Prefs::GetString(key, ""), got.ToJson()) << "the game's own text is stored";
    }
    // The screen's start writes the remote text (none here) and keeps the parsed record.
    km::Prefs::SetString(key, R"({"isEnabled": false, "unlockType": [1]})");
    GameOver* screen = Screen();
    km::Engine::Tick(0.02);
    EXPECT_TRUE(screen->_testdriveUnlockData.isEnabled);
    EXPECT_EQ(screen->_testdriveUnlockData.unlockType, (std::vector<UT>{UT::Video, UT::Coin}));
}

TEST_F(LevelEndRules, TheEndScreenThePauseMenuAndTheStoreNameThemselvesToTheSettingsOverlay) {
    // The overlay is a floor above all three; its hook carries the name across.
    Settings::gaSettingsSource = "Chapter";
    Screen()->OpenSettings();
    EXPECT_EQ(Settings::gaSettingsSource, "Game Over");
    km::CreateObject("PauseMenu")->AddComponent<Pause>()->OpenSettings();
    EXPECT_EQ(Settings::gaSettingsSource, "Pause");
    km::CreateObject("StoreScreen")->AddComponent<Store>()->SettingsBtn();
    EXPECT_EQ(Settings::gaSettingsSource, "Store");
}

TEST_F(LevelEndRules, ALostLevelAfterAWinHasNoCoinsToShowOrMultiply) {
    VGC::rewardedCoinsEarned = 150;   // left by the win before
    VGC::IsLevelWon = false;
    km::Prefs::SetInt("coinbalance", 40);
    EXPECT_EQ(Screen()->totalCoinsEarned, 0);
    auto* upsell = km::CreateObject("Upsell")->AddComponent<UpsellManager>();
    GameSession::Current().upsellMultiplier = 3;
    upsell->GiveReward();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 40);
}

TEST_F(LevelEndRules, InLevelPanelTakesTheLevelsLoseTextsByChildInThePlayersLanguage) {
    auto* panel = km::CreateObject("LevelEnd")->AddComponent<LevelEnd>();
    km::Object* lose = km::CreateObject("LoseScreen");
    std::vector<km::UiText*> texts;
    for (const char* name : {"Title", "Subtitle", "Icon", "Reason"}) {
        km::Object* child = km::CreateObject(name);
        child->transform().SetParent(&lose->transform());
        texts.push_back(child->AddComponent<km::UiText>());
        texts.back()->SetText("unchanged");
    }
    panel->loseScreen = lose;
    ASSERT_TRUE(LevelLinks::endPanel);
    km::Localization::SetLanguage("Arabic");
    LevelLinks::endPanel->SetLevelEndLoseTexts("CRASHED!", "", "TOO MANY ACCIDENTS!");
    const std::string arabic = km::Localization::Get("EndScreen.Message_3");
    km::Localization::SetLanguage("English");
    EXPECT_NE(arabic, "CRASHED!");
    EXPECT_EQ(texts[0]->text, arabic) << "the English text shows in Arabic";
    EXPECT_EQ(texts[1]->text, "");
    EXPECT_EQ(texts[2]->text, "unchanged") << "child 2 is not the level's";
    EXPECT_EQ(lose->transform().GetChild(3)->localScale(), glm::vec3(0.8f, 0.8f, 0.f));
}
