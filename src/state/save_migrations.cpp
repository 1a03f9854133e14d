/*
 * Carries progress and purchases from older save layouts into the current preferences. The
 * SaveMigrations functions read old keys such as "Level21" or "car3" and turn them into chapter
 * records, unlock flags and purchase rights. UpdateScenerio works separately: shortly after it
 * starts, it moves the stars of renumbered License levels to their new positions. The preferences
 * store is the shared state, and markers kept in it record which one-time steps are done. Each
 * migration ends by saving the store, because the setters leave that to their callers.
 */
#include "state/save_migrations.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/singleton.hpp"
#include "engine/prefs/prefs.hpp"
#include "state/prefs_codec.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

// Start schedules RunIfDue by this name, so the two spellings must match.
KM_COMPONENT(UpdateScenerio) {
    t.Method("RunIfDue", &UpdateScenerio::RunIfDue);
}

namespace {

// A missing key reads as 0, the same as a stored 0. Where the difference matters, the callers ask
// hasKey first.
int Old(std::string_view key) { return PrefsPassThrough::getInt(key, 0); }
int OldLevel(int n) { return Old("Level" + std::to_string(n)); }

// Both ends belong to the range. Old level 145 falls in 141 to 160 with offset 120, so it becomes
// License 25. Old numbers 61 to 120 and those above 200 belong to no range.
struct OldRange {
    int first, last;
    const char* chapter;
    int offset;   // new = old - offset
};
// In the order the restore walks them.
constexpr std::array<OldRange, 7> kRanges{{{1, 20, "License", 0},
                                           {141, 160, "License", 120},
                                           {21, 40, "ParkingGarage", 20},
                                           {161, 180, "ParkingGarage", 140},
                                           {41, 60, "CarControl", 40},
                                           {181, 200, "CarControl", 160},
                                           {121, 140, "RoadSigns", 120}}};

// Statuses 2, 3 and 4 stand for 1, 2 and 3 stars. Status 1 is an open level without stars, and
// anything outside 2 to 4 earns none.
int StarsOfStatus(int status) { return status >= 2 && status <= 4 ? status - 1 : 0; }

void UnlockFourChapters() {
    VGC::IsFreeDriveUnlocked = 1;
    VGC::IsParkingGarageUnlocked = 1;
    VGC::IsCarControlUnlocked = 1;
    VGC::IsRoadSignsUnlocked = 1;
}

}  // namespace

// The names serve as keys of CarIsUnlocked, so their mixed spelling must stay exactly as it is.
const std::array<const char*, 37>& SaveMigrations::OldCarList() {
    static constexpr std::array<const char*, 37> cars{
        "Aston_Martin_DB5", "Audi R8", "Beetle", "Bmw m3", "Bmw z4", "Bmw_M6_GT3", "Cadillac Eldorado", "Camero",
        "Ceptre zz650", "Charger 1969", "Chevrolet_s10", "Chevrolet_Truck", "Corvette Stingray", "Dodge ram SRT",
        "Dodge_Charger", "Dodge_Charger_Police", "Ferrari 458", "Ford Mustang 1969", "GMC_Yukov", "Hummer_H3",
        "Jaguar_XJ_220", "Jeep_Compass", "JeepWranglerRubicon", "Koenigsegg_Agera_R", "Lambo_Hurracan", "Mclaren_MP4",
        "Mercedes540k", "Mercedes_Sls_Amg", "Mini_Cooper", "Nissan 370z", "Nissan_GTR", "Nissan_Murano", "Range_Rover",
        "Shelby kr pro", "Silvia s13r", "Svt Raptor", "Toyota GT86"};
    return cars;
}

// Old level 170 gives ParkingGarage 30. When no range matches, chapter and level keep what the
// caller had in them.
bool SaveMigrations::MapOldLevel(int oldLevel, std::string& chapter, int& level) {
    for (const OldRange& r : kRanges)
        if (oldLevel >= r.first && oldLevel <= r.last) {
            chapter = r.chapter;
            level = oldLevel - r.offset;
            return true;
        }
    return false;
}

// Only ever raises a record, so repeating the restore is harmless and a better recent result
// survives: 3 stars stay when the old save says 2.
void SaveMigrations::RaiseRecord(std::string_view prefix, std::string_view chapter, int level, int value) {
    std::string key = VGC::LevelKey(prefix, chapter, level);
    if (PrefsPassThrough::getInt(key, 0) < value) PrefsPassThrough::setInt(key, value);
}

// The level records come first because later steps read them: the free drive test looks at
// RoadSigns 20, and the XP step adds up the star records.
void SaveMigrations::RestoreChapterLevelPrefs() {
    // An old instructor choice stands in only until the player picks one today.
    if (PrefsPassThrough::hasKey("instructor")) {
        static constexpr std::array<const char*, 4> names{"Amelia", "Emma", "Jason", "Daniel"};
        int old = Old("instructor");
        // The range test also protects the array index; an unknown number chooses nobody, though
        // the introduction still counts as shown.
        if (old >= 0 && old < 4 && !PrefsPassThrough::hasKey(VGC::CurrentlyChosenCharacter.key))
            VGC::CurrentlyChosenCharacter = std::string(names[old]);
        PrefsCodec::SetBool("CharacterIntroShown", true);
    }

    for (const OldRange& r : kRanges)
        for (int n = r.first; n <= r.last; ++n) {
            // With "Level145" at 3, License 25 is unlocked and gets 2 stars; a missing or zero
            // status leaves the new record alone.
            int status = OldLevel(n);
            if (status <= 0) continue;
            int level = n - r.offset;
            RaiseRecord(VGC::KEY_ISLEVELUNLOCKED, r.chapter, level, 1);
            if (int stars = StarsOfStatus(status)) RaiseRecord(VGC::KEY_LEVELSTARS, r.chapter, level, stars);
        }

    auto flagOn = [](const char* key) { return PrefsPassThrough::hasKey(key) && Old(key) == 1; };
    // A flag already set is left alone, so a second launch writes nothing.
    auto open = [](const Setting<int>& chapter) {
        if (chapter.get() != 1) chapter = 1;
    };
    if (flagOn("unlockbase") || OldLevel(21) == 1) open(VGC::IsParkingGarageUnlocked);
    if (flagOn("unlockCarTest") || OldLevel(41) == 1) open(VGC::IsCarControlUnlocked);
    if (flagOn("unlockroadsigns") || OldLevel(121) == 1) open(VGC::IsRoadSignsUnlocked);
    // Old level 140 is RoadSigns 20, so a record the loop above has just raised to 1 opens free
    // drive as well.
    if (flagOn("unlockFree") || OldLevel(21) == 1 || OldLevel(41) == 1 || OldLevel(121) == 1 || OldLevel(140) == 1 ||
        PrefsPassThrough::getInt(VGC::LevelKey(VGC::KEY_ISLEVELUNLOCKED, "RoadSigns", 20), 0) == 1)
        open(VGC::IsFreeDriveUnlocked);

    // The stars are added to the stored total, so a second pass would count them twice; the flag
    // limits this to one run.
    if (!XPUpdateAppVersion) {
        XPUpdateAppVersion = true;
        int total = VGC::totalStarCount;
        // A record holds 0 to 3 stars; a damaged one counts as what it can be, never as billions.
        auto stars = [](const char* c, int m) {
            return std::clamp(PrefsPassThrough::getInt(VGC::LevelKey(VGC::KEY_LEVELSTARS, c, m), 0), 0, 3);
        };
        for (int m = 1; m <= 40; ++m) {
            total += stars("License", m) + stars("ParkingGarage", m) + stars("CarControl", m);
            if (m <= 20) total += stars("RoadSigns", m);
            if (m <= 30) total += stars("Night", m);
        }
        VGC::totalStarCount = total;
        // Ten stars make one XP level, and levels count from 1. With 47 stars, xp is 4.7: the
        // fraction 0.7 is kept as progress and the current level is 5.
        float xp = float(total) / 10.f;
        float whole = std::floor(xp);
        VGC::previousXP = xp;
        VGC::previousXPFloat = xp - whole;
        VGC::CurrentXPValue = int(whole) + 1;
        VGC::previousXPInterimInt = int(whole) + 1;
    }
    km::Prefs::Save();
}

void SaveMigrations::UnlockAllCars() {
    for (const char* car : OldCarList()) VGC::CarIsUnlocked.set(car, true);
}

// Must run once per save. It sets CarPrefsRestored at the end but does not test it, so the caller
// has to.
void SaveMigrations::RestoreCarStorePrefs(int carCount) {
    if (PrefsPassThrough::hasKey("car0")) {
        int owned = 0;
        // Starts at 1, so car0 shows only that an old car store existed and does not count as an
        // owned car. carCount itself is excluded.
        for (int i = 1; i < carCount; ++i)
            if (Old("car" + std::to_string(i)) == 1) ++owned;
        if (owned >= 1) {
            UnlockAllCars();
            UnlockFourChapters();
        }
    }
    int s = Old("coll stars") + Old("offerwall stars");
    for (int n = 1; n <= 260; ++n) s += StarsOfStatus(OldLevel(n));
    // The higher threshold is tested first because it includes the lower reward. Twenty-five old
    // levels with 3 stars reach 75 and open cars and chapters; twenty-four reach 72 and open the
    // chapters only.
    if (s >= 75) {
        UnlockAllCars();
        UnlockFourChapters();
    } else if (s >= 50) {
        UnlockFourChapters();
    }
    if (Old("NoDamage") == 1) {
        VGC::NoAdsRight = true;
        VGC::NoDamageRight = true;
    }
    if (Old("AllCars") == 1) {
        VGC::NoAdsRight = true;
        VGC::AllCarsRight = true;
        UnlockAllCars();
    }
    // Old value 1 becomes 2 and anything else becomes 1. A second run would turn a converted 2
    // back into 1.
    if (PrefsPassThrough::hasKey("drive")) PrefsPassThrough::setInt("drive", Old("drive") == 1 ? 2 : 1);
    // The old single switch sets both volumes, to 6 or 0; without the key, the current volumes
    // stay.
    if (PrefsPassThrough::hasKey("Volume")) {
        float v = Old("Volume") == 1 ? 6.f : 0.f;
        VGC::sfx = v;
        VGC::music = v;
    }
    CarPrefsRestored = true;
    km::Prefs::Save();
}

// ---- the "3.2" renumbering -----------------------------------------------------------------

void UpdateScenerio::Awake() { km::ClaimSingleton(this, instance); }

void UpdateScenerio::Start() { Invoke("RunIfDue", 0.5f); }

void UpdateScenerio::OnDestroy() {
    // Clears the shared pointer only when it refers to this object, so destroying another instance
    // leaves the registered one in place.
    if (instance.get() == this) instance.reset();
}

void UpdateScenerio::RunIfDue() {
    // The version must match exactly, and the mere presence of the marker key counts, whatever its
    // value.
    if (SaveMigrations::applicationVersion != "3.2" || PrefsPassThrough::hasKey("UPDATE_PROCESSED_3_2")) return;
    processUpdateScenerioForChangedLevels();
}

int UpdateScenerio::getStarsForLevel(int n) {
    return std::clamp(PrefsPassThrough::getInt(VGC::LevelKey(VGC::KEY_LEVELSTARS, "License", n), 0), 0, 3);
}

// oldLevels and newLevels are read in step: the level at oldLevels[k] moves to newLevels[k].
// levelsToCheck holds such indexes k, not level numbers.
void UpdateScenerio::processUpdateScenerioForChangedLevels() {
    const int a = VGC::LastUnlockedLevelLicense;
    levelsToCheck.clear();
    oldLevelStars.clear();
    // The highest new position among the moved levels decides how far the chapter opens. At 12,
    // levels 0 to 12 are unlocked, then 13 is unlocked too and becomes the last unlocked level.
    int maxSwitched = 0;
    for (int k = 0; k < int(oldLevels.size()); ++k)
        if (oldLevels[k] < a) {
            levelsToCheck.push_back(k);
            maxSwitched = std::max(maxSwitched, newLevels[k]);
        }
    auto unlock = [](int n) { PrefsPassThrough::setInt(VGC::LevelKey(VGC::KEY_ISLEVELUNLOCKED, "License", n), 1); };
    for (int n = 0; n <= maxSwitched; ++n) unlock(n);
    // Read every moved record before writing any: the positions exchange among themselves.
    for (int k : levelsToCheck) oldLevelStars.push_back(getStarsForLevel(oldLevels[k]));
    for (size_t i = 0; i < levelsToCheck.size(); ++i)
        PrefsPassThrough::setInt(VGC::LevelKey(VGC::KEY_LEVELSTARS, "License", newLevels[levelsToCheck[i]]), oldLevelStars[i]);
    // Levels beyond the player's progress start without stars; otherwise their new positions could
    // keep stars earned by the level that stood there before.
    for (int k = 0; k < int(oldLevels.size()); ++k)
        if (oldLevels[k] > a) PrefsPassThrough::setInt(VGC::LevelKey(VGC::KEY_LEVELSTARS, "License", newLevels[k]), 0);
    VGC::LastUnlockedLevelLicense = maxSwitched + 1;
    unlock(maxSwitched + 1);
    // Once moved, the records no longer match the old numbering, so another pass would shuffle
    // them again. The marker is saved together with the moves.
    PrefsPassThrough::setInt("UPDATE_PROCESSED_3_2", 1);
    km::Prefs::Save();
}
