// Leaving the garage: Select makes the shown car the driven car and goes on by the origin flag
// (next level from the level end, the chapter's last unlocked level from a level list, the home
// screen otherwise, the offline play limit refusing); back clears the flags and returns home.
#include <gtest/gtest.h>

#include "garage_fixture.hpp"
#include "content/car_dynamic_data.hpp"
#include "garage/base_garage.hpp"
#include "levelend/level_flow.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/net/http.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/cars.hpp"

using VGC = VrelGameConstants;
using GS = VGC::GameStates;

namespace {

// The origin flags are static and outlive a test, so they are cleared on both sides: one left set
// would send a later Select or back the wrong way.
struct Leaving : garagetest::GarageTest {
    void SetUp() override {
        GarageTest::SetUp();
        VGC::GarageFromLevelEnd = VGC::GarageFromInterimScreen = VGC::GarageFromLevelSelect = VGC::GarageFromPauseScreen = false;
        VGC::gracePlayPopupShown = false;
        // Zero here means that no level has been started, which the tests rely on when they expect
        // Select to refuse.
        VGC::startLevelNo = 0;
    }
    void TearDown() override {
        // The override holds for the whole process; lifting it keeps later tests from running with
        // a forced connection state.
        km::Http::SetReachabilityOverride(std::nullopt);
        VGC::GarageFromLevelEnd = VGC::GarageFromInterimScreen = VGC::GarageFromLevelSelect = VGC::GarageFromPauseScreen = false;
        GarageTest::TearDown();
    }
    // Loads the scene anew on each call, so garage points at the current instance. Select takes
    // the shown car, so one must be on the turntable.
    void Open() {
        OpenGarage();
        ASSERT_NE(garage->CurrentVisibleCar(), nullptr);
    }
    // The key is built from the current game mode, so GameMode has to be set before this is
    // called.
    static void Unlock(int level) { km::Prefs::SetInt(VGC::LevelKey(VGC::KEY_ISLEVELUNLOCKED, VGC::GameMode.get(), level), 1); }
    std::string Active() const { return km::SceneManager::GetActiveScene()->name(); }
};

// From the level end, 239 goes on to 240 once that is unlocked, 12 is played again while 13 is
// locked, and 240 repeats because no level follows it. Free drive goes home even with level 4
// unlocked.
TEST_F(Leaving, SelectGoesOnByTheOrigin) {
    struct Case {
        const char* what;
        bool fromLevelEnd, fromLevelSelect;
        const char* mode;
        int played;            // the level just played (level end)
        const char* lastUnlocked;
        std::vector<int> unlocked;
        int expectLevel;       // 0: the home screen
    } cases[] = {
        {"level end, next unlocked", true, false, "License", 239, "", {240}, 240},
        {"level end, next locked", true, false, "License", 12, "", {}, 12},
        {"level end, chapter's last level", true, false, "License", 240, "", {}, 240},
        {"level end in free drive", true, false, "FreeDrive", 3, "", {4}, 0},
        {"level list, last unlocked", false, true, "License", 0, "40", {40}, 40},
        {"level list, chapter's last level", false, true, "License", 0, "240", {240}, 0},
        {"level list, first level never 0", false, true, "RoadSigns", 0, "1", {}, 1},
        {"home screen", false, false, "License", 0, "", {}, 0},
    };
    // Unlocked levels and records carry over from row to row, so no earlier row may unlock License
    // level 13, which the second row needs locked.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        VGC::GameMode = std::string(k.mode);
        VGC::currentLevelNum = k.played;
        // Not every mode need have a record, hence the null check; an empty text leaves the record
        // as it was.
        if (auto* r = levelflow::ChapterRecord(k.mode); r && *k.lastUnlocked) *r = std::stoi(k.lastUnlocked);
        for (int l : k.unlocked) Unlock(l);
        Open();
        VGC::GarageFromLevelEnd = k.fromLevelEnd;
        VGC::GarageFromLevelSelect = k.fromLevelSelect;
        // Cleared for each row, or the level started by the row before could pass for this one's.
        VGC::startLevelNo = 0;
        // Read before Select, since the garage may be gone once the frames below have run.
        const std::string shown = garage->CurrentCarScript()->carName;
        garage->SelectCar();
        km::Engine::Run(3);
        EXPECT_EQ(VGC::CurrentCar.get(), shown);
        EXPECT_FALSE(VGC::GarageFromLevelEnd || VGC::GarageFromLevelSelect) << "the origin is consumed";
        if (k.expectLevel) EXPECT_EQ(VGC::startLevelNo, k.expectLevel);
        else EXPECT_EQ(Active(), "ChapterSelect");
        km::SceneManager::LoadSceneNow("LeavingStart");
    }
}

// Level 11 is played and 12 is unlocked, so online this Select would start 12, as the second half
// shows; only the lost connection holds it back.
TEST_F(Leaving, OfflineBeyondTheGracePlaysSelectStaysAndSaysSo) {
    VGC::GameMode = std::string("License");
    VGC::currentLevelNum = 11;
    VGC::Grace_plays = 10;
    Unlock(12);
    Open();
    // Cut only after the garage is open, so Select alone meets the offline state.
    km::Http::SetReachabilityOverride(km::Reachability::NotReachable);
    VGC::GarageFromLevelEnd = true;
    garage->SelectCar();
    km::Engine::Run(2);
    EXPECT_EQ(VGC::startLevelNo, 0);
    EXPECT_EQ(Active(), "Garage");
    EXPECT_TRUE(VGC::gracePlayPopupShown);
    // Online again, the next Select starts the level and clears the refusal.
    km::Http::SetReachabilityOverride(km::Reachability::Reachable);
    // Set again so that this Select comes from the level end whatever the refused one did with the
    // flag.
    VGC::GarageFromLevelEnd = true;
    // No frame runs before the checks, so SelectCar itself has to clear the refusal and set the
    // level.
    garage->SelectCar();
    EXPECT_FALSE(VGC::gracePlayPopupShown);
    EXPECT_EQ(VGC::startLevelNo, 12);
}

// Every row ends in the ChapterSelect scene; only gameState tells a garage entered with an origin
// flag from one entered without.
TEST_F(Leaving, BackClearsTheOriginAndGoesHome) {
    struct Case {
        bool* flag;
        GS state;
    } cases[] = {{&VGC::GarageFromLevelSelect, GS::LEVEL_SELECT_LICENSE_TEST}, {&VGC::GarageFromLevelEnd, GS::LEVEL_SELECT_LICENSE_TEST},
                 {&VGC::GarageFromInterimScreen, GS::LEVEL_SELECT_LICENSE_TEST}, {nullptr, GS::CHAPTER_SELECT}};
    for (const auto& k : cases) {
        Open();
        if (k.flag) *k.flag = true;
        garage->BackButtonPressed();
        km::Engine::Run(3);
        EXPECT_EQ(VGC::gameState, k.state);
        // The next row depends on this too: Open does not reset the flags, and the last row needs
        // all of them clear.
        EXPECT_FALSE(VGC::GarageFromLevelEnd || VGC::GarageFromInterimScreen || VGC::GarageFromLevelSelect);
        EXPECT_EQ(Active(), "ChapterSelect");
    }
}

}  // namespace
