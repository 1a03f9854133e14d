// Older saves carried into today's records: each fixture is a save of one older version.
#include "state/prefs_codec.hpp"
#include "state/save_migrations.hpp"
#include "support/old_save.hpp"
#include "support/state_fixture.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

namespace {

void LoadOldSave(const std::string& name) { statetest::LoadOldSave(KM_TEST_DIR, name); }

// A missing record reads as 0, so the star checks cannot tell a level that was never recorded from
// one stored with no stars.
int Record(std::string_view prefix, std::string_view chapter, int level) {
    return km::Prefs::GetInt(VGC::LevelKey(prefix, chapter, level), 0);
}
int Stars(std::string_view chapter, int level) { return Record(VGC::KEY_LEVELSTARS, chapter, level); }
int Unlocked(std::string_view chapter, int level) { return Record(VGC::KEY_ISLEVELUNLOCKED, chapter, level); }

// The application version is static and outlives a test. Putting it back keeps a "3.2" set by one
// test from making the version 3.2 update due in another.
struct Migrations : statetest::StateTest {
    void TearDown() override {
        SaveMigrations::applicationVersion = "5.5";
        statetest::StateTest::TearDown();
    }
};

}  // namespace

TEST_F(Migrations, EveryLaunchRestoreCarriesOldLevelsChaptersInstructorAndXP) {
    LoadOldSave("every_launch.json");
    SaveMigrations::RestoreChapterLevelPrefs();
    // Old 1..20 stay License; 141..160 are License 21..40; 21..40 Parking Garage; 121..140 Road Signs.
    EXPECT_EQ(Stars("License", 1), 3);
    EXPECT_EQ(Stars("License", 2), 2);
    EXPECT_EQ(Stars("License", 3), 0);
    EXPECT_EQ(Unlocked("License", 3), 1);
    // By the ranges above, License 30 is old level 150 (30 + 120), Parking Garage 1 is old 21 and
    // Road Signs 5 is old 125.
    EXPECT_EQ(Stars("License", 30), 3);
    EXPECT_EQ(Unlocked("License", 30), 1);
    EXPECT_EQ(Unlocked("ParkingGarage", 1), 1);
    EXPECT_EQ(Stars("CarControl", 5), 1);
    EXPECT_EQ(Stars("RoadSigns", 5), 2);
    // "Level21" 1 opens Parking Garage and Free Drive.
    EXPECT_EQ(VGC::IsParkingGarageUnlocked.get(), 1);
    EXPECT_EQ(VGC::IsFreeDriveUnlocked.get(), 1);
    EXPECT_EQ(VGC::IsCarControlUnlocked.get(), 0);
    EXPECT_EQ(VGC::CurrentlyChosenCharacter.get(), "Jason");
    EXPECT_TRUE(PrefsCodec::GetBool("CharacterIntroShown"));
    // 3 + 2 + 3 (License) + 1 (Car Control) + 2 (Road Signs) stars: XP 1.1.
    EXPECT_EQ(VGC::totalStarCount.get(), 11);
    // Ten stars make one whole XP step: 11 stars give 1.1, kept as the value 2 and, separately,
    // the fraction 0.1.
    EXPECT_EQ(VGC::CurrentXPValue.get(), 2);
    EXPECT_NEAR(VGC::previousXPFloat.get(), 0.1f, 1e-5f);
}

TEST_F(Migrations, ASecondLaunchChangesNothing) {
    LoadOldSave("every_launch.json");
    SaveMigrations::RestoreChapterLevelPrefs();
    // Comparing the whole store, not chosen keys, also catches a total that grows on each run or a
    // stray key added by the second one.
    auto first = km::Prefs::All();
    SaveMigrations::RestoreChapterLevelPrefs();
    EXPECT_EQ(km::Prefs::All(), first);
}

TEST_F(Migrations, RestoreNeverLowersProgressOrReplacesAChosenInstructor) {
    LoadOldSave("every_launch.json");
    // Since the old version the player has improved level 2 and chosen an instructor.
    km::Prefs::SetInt(VGC::LevelKey(VGC::KEY_LEVELSTARS, "License", 2), 3);
    VGC::CurrentlyChosenCharacter = std::string("Emma");
    SaveMigrations::RestoreChapterLevelPrefs();
    // The old save holds 2 stars for this level and would restore "Jason" if nobody were chosen;
    // neither may replace the newer value.
    EXPECT_EQ(Stars("License", 2), 3);
    EXPECT_EQ(VGC::CurrentlyChosenCharacter.get(), "Emma");
}

TEST_F(Migrations, CarStoreRestoreByOldPurchasesStarsAndSwitches) {
    LoadOldSave("car_store.json");
    SaveMigrations::RestoreCarStorePrefs(48);
    EXPECT_TRUE(VGC::CarIsUnlocked.get("Aston_Martin_DB5"));
    EXPECT_TRUE(VGC::CarIsUnlocked.get("Toyota GT86"));
    EXPECT_EQ(VGC::IsRoadSignsUnlocked.get(), 1);
    EXPECT_TRUE(VGC::NoAdsRight.get());
    EXPECT_TRUE(VGC::NoDamageRight.get());
    EXPECT_EQ(km::Prefs::GetInt("drive"), 2);
    EXPECT_FLOAT_EQ(VGC::music.get(), 0.f);
    EXPECT_TRUE(SaveMigrations::CarPrefsRestored.get());
}

TEST_F(Migrations, OldStarTotalsUnlockCarsAndChaptersAtTheirThresholds) {
    struct Case {
        int stars;
        bool cars, chapters;
    };
    // Both thresholds are inclusive and each is tested from both sides: 75 against 74 for the car,
    // 50 against 49 for the chapter.
    for (Case c : {Case{75, true, true}, Case{74, false, true}, Case{50, false, true}, Case{49, false, false}}) {
        km::Prefs::DeleteAll();
        km::Prefs::SetInt("coll stars", c.stars);
        SaveMigrations::RestoreCarStorePrefs(48);
        EXPECT_EQ(VGC::CarIsUnlocked.get("Audi R8"), c.cars) << c.stars;
        EXPECT_EQ(VGC::IsCarControlUnlocked.get() == 1, c.chapters) << c.stars;
    }
    // The restore swaps 1 and 2 and turns 0 into 1. A second pass over its own result would undo
    // the swap (1 to 2, then back to 1), so the conversion must be applied once per save.
    for (auto [old, now] : {std::pair{1, 2}, {2, 1}, {0, 1}}) {
        km::Prefs::DeleteAll();
        km::Prefs::SetInt("drive", old);
        SaveMigrations::RestoreCarStorePrefs(48);
        EXPECT_EQ(km::Prefs::GetInt("drive"), now) << old;
    }
}

TEST_F(Migrations, Version3_2RenumbersTheLicenseLevelsOnce) {
    LoadOldSave("v3_2.json");
    auto* holder = km::CreateObject("Migrations")->AddComponent<UpdateScenerio>();
    // Under another version the update must leave no marker either, or the run under 3.2 below
    // would count as already done.
    SaveMigrations::applicationVersion = "3.3";
    holder->RunIfDue();
    EXPECT_FALSE(km::Prefs::HasKey("UPDATE_PROCESSED_3_2"));

    SaveMigrations::applicationVersion = "3.2";
    holder->RunIfDue();
    // Old levels 2..9 were passed; old level 2 is now 22, the furthest.
    EXPECT_EQ(VGC::LastUnlockedLevelLicense.get(), 23);
    EXPECT_EQ(Unlocked("License", 0), 1);
    EXPECT_EQ(Unlocked("License", 23), 1);
    // Old and new numbers overlap: old 5 becomes 2 while old 2 becomes 22. Writing the new level 2
    // before the old one is read would lose the three stars meant for 22.
    EXPECT_EQ(Stars("License", 22), 3);   // from old 2
    EXPECT_EQ(Stars("License", 2), 1);    // from old 5
    EXPECT_EQ(Stars("License", 11), 2);   // from old 9
    EXPECT_EQ(Stars("License", 9), 0);    // old 12 was not reached
    EXPECT_EQ(km::Prefs::GetInt("UPDATE_PROCESSED_3_2"), 1);

    // Renumbering twice would carry the new level 2, now holding one star, on to 22. The marker
    // stored by the first run has to prevent that.
    auto once = km::Prefs::All();
    holder->RunIfDue();
    EXPECT_EQ(km::Prefs::All(), once);
}

// A damaged star record (a number no level can hold) counts as at most three stars in the XP
// carried over, never as billions that overflow the total.
TEST_F(Migrations, DamagedStarRecordsCountAsAtMostThree) {
    LoadOldSave("every_launch.json");
    km::Prefs::SetInt(VGC::LevelKey(VGC::KEY_LEVELSTARS, "License", 7), 2147483647);
    km::Prefs::SetInt(VGC::LevelKey(VGC::KEY_LEVELSTARS, "Night", 4), -50);
    SaveMigrations::RestoreChapterLevelPrefs();
    // The huge record adds 3 and the negative one adds 0, so 11 becomes 14. That is XP 1.4, which
    // still gives the value 2.
    EXPECT_EQ(VGC::totalStarCount.get(), 11 + 3);
    EXPECT_EQ(VGC::CurrentXPValue.get(), 2);
}
