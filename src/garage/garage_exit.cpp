/*
 * Works out a level from the place the garage was opened from and either starts it, loads
 * ChapterSelect, or stops at the no-internet pop-up. AfterSelect() picks the rule, and both rules
 * pass their level through GraceRefused() before any scene change. Levels start through
 * LoadLevel(), which keeps the number at 1 or above.
 */
#include "garage/garage_exit.hpp"

#include <algorithm>
#include <string>

#include "engine/core/scene.hpp"
#include "garage/base_garage.hpp"
#include "levelend/level_flow.hpp"
#include "services/analytics_helper.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

namespace garageexit {

namespace {

// Offline, a level beyond the grace plays is refused with the no-internet pop-up.
bool GraceRefused(int level) {
    // With Grace_plays at 5, level 5 still starts offline and level 6 is refused.
    if (!VGC::IsInternetAvailable() && level > VGC::Grace_plays.get()) {
        VGC::gracePlayPopupShown = true;
        AnalyticsHelper::LogEvent("graceplay_popup", {"shown", "popup_shown"});
        VGC::ShowNoInternetPopup();
        return true;
    }
    // Clearing the flag makes this event go out once, at the first check back online after a
    // refusal.
    if (VGC::IsInternetAvailable() && VGC::gracePlayPopupShown) {
        VGC::gracePlayPopupShown = false;
        AnalyticsHelper::LogEvent("graceplay_popup", {"internet", "internet_on"});
    }
    return false;
}

void LoadLevel(BaseGarage& garage, int level) { levelflow::StartNextLevel(garage, std::max(1, level)); }

// Returns 0 for a mode without a last level, so callers test for more than 0 first. Night,
// ParkingGarage and CarControl have one only when coming from the level lists.
int LastLevelOf(const std::string& mode, bool levelSelect) {
    if (mode == "License") return 240;
    if (mode == "RoadSigns") return 20;
    if (mode == "Weather") return 50;
    if (levelSelect && mode == "Night") return 30;
    if (levelSelect && (mode == "ParkingGarage" || mode == "CarControl")) return 40;
    return 0;
}

void LevelEndRule(BaseGarage& garage) {
    const int thisLevel = levelflow::ThisLevelNumber();
    // Without a next level on record, the one after this level is used.
    const int next = levelflow::NextLevelNumber() > 0 ? levelflow::NextLevelNumber() : thisLevel + 1;
    if (GraceRefused(next)) return;
    const std::string mode = VGC::GameMode.get();
    // A chapter's last level is played again: License at 240 restarts 240.
    if (const int last = LastLevelOf(mode, false); last > 0 && thisLevel == last) {
        LoadLevel(garage, thisLevel);
        return;
    }
    if (mode == "FreeDrive") {
        VGC::gameState = VGC::GameStates::CHAPTER_SELECT;
        km::SceneManager::LoadScene("ChapterSelect");
        return;
    }
    garage.LogStartLevelGAEvent(next);
    // A next level that is still locked means replaying the current one.
    LoadLevel(garage, ScoreManager::IsLevelUnlocked(next) ? next : thisLevel);
}

void LevelSelectRule(BaseGarage& garage) {
    int L = 1;
    try {
        // std::stoi throws on text that is not a number or is too large; level 1 is used then.
        L = std::stoi(VGC::LastUnlockedLevel());
    } catch (...) {
        L = 1;
    }
    if (GraceRefused(L)) return;
    const std::string mode = VGC::GameMode.get();
    if (const int last = LastLevelOf(mode, true); (last > 0 && L == last) || mode == "FreeDrive") {
        km::SceneManager::LoadScene("ChapterSelect");
        return;
    }
    garage.LogStartLevelGAEvent(L);
    // Never level 0: a first level that is not unlocked yet still starts level 1.
    LoadLevel(garage, ScoreManager::IsLevelUnlocked(L) ? L : std::max(1, L - 1));
}

}  // namespace

void AfterSelect(BaseGarage& garage) {
    if (VGC::GarageFromLevelEnd || VGC::GarageFromPauseScreen) {
        VGC::GarageFromLevelEnd = false;
        VGC::GarageFromInterimScreen = false;
        VGC::GarageFromPauseScreen = false;
        LevelEndRule(garage);
    } else if (VGC::GarageFromLevelSelect) {
        VGC::GarageFromLevelSelect = false;
        LevelSelectRule(garage);
    } else {
        VGC::gameState = VGC::GameStates::CHAPTER_SELECT;
        km::SceneManager::LoadScene("ChapterSelect");
    }
}

}  // namespace garageexit
