/*
 * Turns a won level into counters, stars, coins and unlocks. Results go to the persistent game
 * constants, the prefs and the score manager, with nothing kept here. PayWin gets its amount from
 * CoinsForWin and then books it, while RecordStars and UnlockNext act only when a chapter is in
 * play.
 */
#include "level/level_win.hpp"

#include <cmath>

#include "content/content_json.hpp"
#include "content/load_dynamic_data.hpp"
#include "engine/prefs/prefs.hpp"
#include "level/chapter_levels.hpp"
#include "services/game_services_helper.hpp"
#include "state/date_master.hpp"
#include "state/prefs_codec.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"

namespace level_win {

using VGC = VrelGameConstants;

void CountAchievements(int level, bool fullLives) {
    if (level == 2 && fullLives && VGC::winCounterforAchiv == 1) GameServicesHelper::UnlockAchievement(VGC::ACH_Quick_Learner());
    if (level == 1 && fullLives) VGC::winCounterforAchiv += 1;
}

void CountInstallDayWin() {
    if (!DateMaster::instance) return;
    // The cast drops any fraction of a day, and days outside 1 to 3 count nothing.
    switch (static_cast<int>(DateMaster::instance->returnDays())) {
        case 3: VGC::RateUs_3_StarCountDay_3 = VGC::RateUs_3_StarCountDay_3.get() + 1; break;
        case 2: VGC::RateUs_3_StarCountDay_2 = VGC::RateUs_3_StarCountDay_2.get() + 1; break;
        case 1: VGC::RateUs_3_StarCountDay_1 = VGC::RateUs_3_StarCountDay_1.get() + 1; break;
        default: break;
    }
}

int StarsForLives(int lives, int stars) {
    if (lives >= 3) return 3;
    if (lives == 2) return 2;
    if (lives == 1) return 1;
    return stars;
}

void CountStars(int level, int stars) {
    VGC::currentStarCount = stars;
    // Two stars give 0.2 XP. Without stars the previous XP value stays.
    if (stars >= 1) VGC::XPEarned = 0.1f * static_cast<float>(stars);
    if (stars == 3) {
        // The conditions let the counter rise but not fall: at 2, another three-star win of level
        // 1 changes nothing. Level 3 sets it to 3 even from 0.
        const int c = VGC::firstThreeLevelStarCounter.get();
        if (level == 1 && c < 1) VGC::firstThreeLevelStarCounter = 1;
        if (level == 2 && c <= 1) VGC::firstThreeLevelStarCounter = 2;
        if (level == 3 && c <= 2) VGC::firstThreeLevelStarCounter = 3;
    }
    VGC::totalStarCount = VGC::totalStarCount.get() + stars;
}

int CoinsForWin(const std::string& payFrom, int level, int stars, int coins) {
    if (stars >= 1 && stars <= 3) return LoadDynamicData::CoinsForWin(payFrom, level, stars);
    const auto* c = LoadDynamicData::ChapterOf(payFrom);
    if (!c) return coins;
    auto bonus = PrefsCodec::GetFloatArray(std::string(c->stem) + "_bonus");
    // Levels count from 1 and the array from 0, so level 1 reads entry 0. A factor of 1.5 on 25
    // coins gives 37.5, paid as 38. A level beyond the array keeps its coins unchanged.
    if (level >= 1 && static_cast<size_t>(level) <= bonus.size())
        return content_json::TruncateToInt(std::ceil(static_cast<double>(bonus[static_cast<size_t>(level - 1)]) * coins));
    return coins;
}

int PayWin(int level, int stars, int coins) {
    const std::string payFrom = chapter_levels::Current().value_or("License");
    coins = CoinsForWin(payFrom, level, stars, coins);
    VGC::bonusCoinsEarned = 0;
    VGC::rewardedCoinsEarned = coins;
    // The reward is booked above even when it is zero, but the wallet is called only for a
    // positive amount.
    if (coins > 0) ScoreManager::EarnCoins(coins);
    return coins;
}

void RecordStars(int level, int stars) {
    if (const auto chapter = chapter_levels::Current()) ScoreManager::RecordStars(level, *chapter, stars);
}

void UnlockNext(int nextLevel) {
    const auto chapter = chapter_levels::Current();
    // The upper bound keeps a win of the chapter's last level from writing an unlock key for a
    // level that does not exist.
    if (chapter && nextLevel >= 1 && nextLevel <= chapter_levels::LastLevel(*chapter))
        km::Prefs::SetInt(VGC::LevelKey(VGC::KEY_ISLEVELUNLOCKED, *chapter, nextLevel), 1);
}

}  // namespace level_win
