#pragma once
// Carrying saves of older versions into today's records. They ask the player nothing and report
// nothing; each runs at its fixed moment:
//   RestoreChapterLevelPrefs   every launch, when the wallet wakes (XP rebuild once)
//   RestoreCarStorePrefs       from the home screen, until CarPrefsRestored
//   UpdateScenerio             a persistent component, 0.5 s after it starts, on version "3.2"
// The version-keyed passes of the home screen live with the home screen (they need the car
// catalogue and the level table, which sit above the game state).
//
// Two rules keep a later launch from undoing the player's progress: a restored record is never
// lower than what the player has reached since (the higher value is kept), and an instructor the
// player has chosen is never replaced by the one of an old save.
#include <array>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "state/setting.hpp"

struct SaveMigrations {
    // The application's version text that the version gates compare exactly.
    static inline std::string applicationVersion = "5.5";

    static inline const Setting<bool> XPUpdateAppVersion{.key = "XPUpdateAppVersion"};
    static inline const Setting<bool> CarPrefsRestored{.key = "CarPrefsRestored"};

    // The 37 cars an old save's purchases and star totals unlock.
    static const std::array<const char*, 37>& OldCarList();

    static void RestoreChapterLevelPrefs();
    // carCount: the number of cars of the catalogue (old car i counts for 1 <= i < carCount).
    static void RestoreCarStorePrefs(int carCount);
    static void UnlockAllCars();

    // Old level n (1..260) -> chapter and level of today; false for a number no chapter took.
    static bool MapOldLevel(int oldLevel, std::string& chapter, int& level);

    // Raises a level record to at least `value` (the higher of the two stays).
    static void RaiseRecord(std::string_view prefix, std::string_view chapter, int level, int value);
};

class UpdateScenerio : public km::Component {
public:
    static inline km::Ref<UpdateScenerio> instance;
    static constexpr std::array<int, 26> oldLevels{5, 4, 3, 6, 8, 17, 21, 12, 25, 9, 20, 16, 23,
                                                   13, 11, 7, 18, 10, 22, 2, 96, 38, 44, 19, 15, 24};
    static constexpr std::array<int, 26> newLevels{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15,
                                                   16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 38, 44, 96};
    std::vector<int> levelsToCheck;
    std::vector<int> oldLevelStars;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Runs when the version is exactly "3.2" and the pass has not run before.
    void RunIfDue();
    void processUpdateScenerioForChangedLevels();
    static int getStarsForLevel(int n);
};
