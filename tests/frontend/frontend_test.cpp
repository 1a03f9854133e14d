// The front end's rules that need no screen: level composition and refusals, the version-keyed
// save passes of the home screen, the catch-up unlocks, and the small tables of the screens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <stb_image_write.h>

#include "support/old_save.hpp"
#include "content/level_data.hpp"
#include "frontend/chapter_select.hpp"
#include "frontend/frontend_common.hpp"
#include "frontend/intro.hpp"
#include "frontend/level_list.hpp"
#include "frontend/level_select.hpp"
#include "frontend/settings.hpp"
#include "hud/night_drive_notification.hpp"
#include "level/game_manager.hpp"
#include "engine/ui/selectable.hpp"
#include "frontend/loading.hpp"
#include "frontend/scroll_snap.hpp"
#include "engine/ui/graphic.hpp"
#include "services/promotions.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/prefs/prefs.hpp"
#include "state/privacy_choice.hpp"
#include "state/save_migrations.hpp"
#include "state/vrel_game_constants.hpp"
#include "support/level_result.hpp"

using VGC = VrelGameConstants;
using Scenes = std::vector<std::string>;

namespace {

// Tests the front end's rules on a preferences database that is created for each test in a folder
// of its own. Most tests put a starting state into the preferences or into static values such as
// LastUnlockedLevelLicense, call one rule and read back what it returned or stored. The save
// passes choose their work by the static applicationVersion, so a test loads an old save, sets the
// version and then runs ProcessUpdateScenario. Screen components are made on bare objects, without
// loading a scene.
struct Frontend : ::testing::Test {
    km::test::FreshLevelResult levelResult;   // a level controller's result ends with the test
    std::filesystem::path dir;
    void SetUp() override {
        km::Log::quietStderr = true;
        km::Paths::SetAssets(KM_SOURCE_ASSETS);
        // Process id and test name together keep parallel runs and neighbouring tests from sharing
        // a database.
        dir = std::filesystem::temp_directory_path() /
              ("km-frontend-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(km::Prefs::Open(dir / "prefs.db"));
        km::Engine::Reset();
    }
    void TearDown() override {
        // The version is static and several tests change it, so it is put back for the next one.
        SaveMigrations::applicationVersion = "5.5";
        // Engine objects go before the preferences they may use are closed, and the database is
        // closed before its folder is deleted.
        km::Engine::Reset();
        km::Prefs::Close();
        std::filesystem::remove_all(dir);
        km::Log::quietStderr = false;
    }
    void LoadOldSave(const std::string& name) { statetest::LoadOldSave(KM_TEST_DIR "/../state", name); }
    // A level without a stored key reads as 0, which means locked.
    static int Unlocked(std::string_view c, int n) { return km::Prefs::GetInt(VGC::LevelKey(VGC::KEY_ISLEVELUNLOCKED, c, n), 0); }
};

}  // namespace

TEST_F(Frontend, LevelsAreComposedFromTheirChaptersTablesAndOthersRefused) {
    km::CreateObject("LevelData")->AddComponent<VrelLevelDataHelper>();
    struct Case {
        const char* mode;
        int level;
        Scenes scenes;   // empty: refused
    };
    // The refused rows sit just outside the ranges: Night 31 of 30, RoadSigns 21 of 20, License
    // 241 of 240, and License 0, since its levels start at 1. Level 0 by itself is no error, as
    // FreeDrive accepts it.
    const Case cases[] = {
        {"RoadSigns", 14, {"City1_Day", "Roadsign_14"}},
        {"RoadSigns", 15, {"City1_Day", "Roadsign_15", "ITS_RoadSigns"}},
        {"CarControl", 7, {"License1", "CarControl_7"}},
        {"CarControl", 4, {"Basement2", "CarControl_4"}},
        {"Night", 8, {"License2_Night", "Night_8"}},
        {"FreeDrive", 0, {"City1_Day", "City2_Day", "Tunnel", "StarSpawn", "ITS_FreeDrive", "FreeDrive_Day_S1"}},
        {"Night", 31, {}},
        {"RoadSigns", 21, {}},
        {"License", 241, {}},
        {"License", 0, {}},
        {"MoreGames", 1, {}},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(ChapterSelect::ScenesFor(c.mode, c.level, &why), c.scenes) << c.mode << " " << c.level;
        // A reason is given exactly when the level is refused; a composed level must leave the
        // text empty.
        EXPECT_EQ(why.empty(), !c.scenes.empty()) << c.mode << " " << c.level;
    }
    // The reason is optional, so a caller that does not want it may pass null.
    auto first = ChapterSelect::ScenesFor("License", 1, nullptr);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(ChapterRules::LevelCount("License"), 240);
    EXPECT_EQ(ChapterRules::LevelCount("Night"), 30);
    EXPECT_EQ(ChapterRules::LevelCount("RoadSigns"), 20);
}

TEST_F(Frontend, MissingRemoteValuesReadAsTheBuiltInDefaultsNeverZero) {
    // A 0 would ask for no videos, no levels or no coins, so no chapter may read one when its
    // remote value is missing.
    for (const auto& r : ChapterRules::All()) {
        EXPECT_GT(r.VideosNeeded(), 0) << r.mode;
        EXPECT_GT(r.LevelsNeeded(), 0) << r.mode;
        EXPECT_GT(r.price->get(), 0) << r.mode;
    }
    EXPECT_EQ(ChapterRules::Of("Night")->VideosNeeded(), 35);
    EXPECT_EQ(ChapterRules::Of("FreeDrive")->LevelsNeeded(), 15);
    // For a key that exists nowhere the caller's own fallback comes back.
    EXPECT_EQ(fe::RemoteIntOr("no_such_key_anywhere", 7), 7);
}

TEST_F(Frontend, CatchUpGivesTheCoinGiftOnceAndOpensChaptersPastTheirLevelCounts) {
    VGC::LastUnlockedLevelLicense = 50;
    ChapterSelect::UnlockChaptersIfAny_5_0();
    EXPECT_EQ(km::Prefs::GetInt("coinbalance"), 5000);
    // 50 levels bring the coins but not the chapter: Weather opens only above 50, as the step to
    // 51 shows.
    EXPECT_EQ(VGC::IsWeatherUnlocked.get(), 0);
    VGC::LastUnlockedLevelLicense = 51;
    ChapterSelect::UnlockChaptersIfAny_5_0();
    // The second call opens a chapter but leaves the balance at 5000, so the gift does not depend
    // on the unlocks.
    EXPECT_EQ(km::Prefs::GetInt("coinbalance"), 5000);
    EXPECT_EQ(VGC::IsWeatherUnlocked.get(), 1);
    EXPECT_EQ(Unlocked("Weather", 1), 1);
}

TEST_F(Frontend, VersionGatesRunOnlyOnTheirExactVersionAndOnce) {
    km::CreateObject("LevelData")->AddComponent<VrelLevelDataHelper>();
    // 3.3 is no version the passes know: nothing runs, also for a save that was never migrated.
    LoadOldSave("v3_4.json");
    SaveMigrations::applicationVersion = "3.3";
    // A copy of the whole store, so a write to any key shows up and not just one to the keys
    // checked by name.
    auto before = km::Prefs::All();
    ChapterSelect::ProcessUpdateScenario();
    EXPECT_EQ(km::Prefs::All(), before);

    SaveMigrations::applicationVersion = "3.4";
    ChapterSelect::ProcessUpdateScenario();
    EXPECT_EQ(VGC::IsWeatherUnlocked.get(), 1);
    EXPECT_EQ(km::Prefs::GetInt("coinbalance"), 5100);
    // The pass leaves a marker that carries its version, and the run after it changes nothing.
    EXPECT_EQ(km::Prefs::GetInt("UPDATE_PROCESSED_ANDROID_3.4"), 1);
    auto once = km::Prefs::All();
    ChapterSelect::ProcessUpdateScenario();
    EXPECT_EQ(km::Prefs::All(), once);
}

TEST_F(Frontend, Version2_6OpensLevel41AfterStarsOnLevel40) {
    LoadOldSave("v2_6.json");
    SaveMigrations::applicationVersion = "2.6";
    ChapterSelect::ProcessUpdateScenario();
    EXPECT_EQ(Unlocked("License", 41), 1);
    // The last unlocked level has to move along with the opened level, or the two would disagree
    // about how far the player is.
    EXPECT_EQ(VGC::LastUnlockedLevelLicense.get(), 41);
    EXPECT_EQ(Unlocked("CarControl", 41), 1);
    // Each chapter is judged by itself: CarControl opens its level 41 here while ParkingGarage
    // stays locked.
    EXPECT_EQ(Unlocked("ParkingGarage", 41), 0);
    auto once = km::Prefs::All();
    ChapterSelect::ProcessUpdateScenario();
    EXPECT_EQ(km::Prefs::All(), once);
}

TEST_F(Frontend, Version3_1MergesThreeChaptersIntoLicense) {
    // The table is kept at hand because the expected level is worked out from its numbering below.
    auto* table = km::CreateObject("LevelData")->AddComponent<VrelLevelDataHelper>();
    LoadOldSave("v3_1.json");
    SaveMigrations::applicationVersion = "3.1";
    ChapterSelect::ProcessUpdateScenario();
    // The furthest merged level of License 1..3 and Parking Garage 2..3 (Parking Garage 1 does not count).
    int a = 1;
    // The expected level is the highest new number among the old levels. Taking it from the table
    // keeps the test valid when the numbering changes, and the start at 1 is the lowest possible
    // answer.
    for (int n = 1; n <= 3; ++n) a = std::max(a, table->GetNewLevelNumber("License", n));
    for (int n = 2; n <= 3; ++n) a = std::max(a, table->GetNewLevelNumber("ParkingGarage", n));
    EXPECT_EQ(VGC::LastUnlockedLevelLicense.get(), a);
    EXPECT_EQ(Unlocked("License", a), 1);
    // The level after it stays locked, which shows that the merge opens no more than the player
    // had reached.
    EXPECT_EQ(Unlocked("License", a + 1), 0);
    EXPECT_EQ(Unlocked("Night", 1), 1);
    EXPECT_EQ(VGC::CurrentCar.get(), "Mini_Cooper");
    EXPECT_EQ(km::Prefs::GetInt("UPDATE_PROCESSED_3_1"), 1);
    auto once = km::Prefs::All();
    ChapterSelect::ProcessUpdateScenario();
    EXPECT_EQ(km::Prefs::All(), once);
}

TEST_F(Frontend, EventsWaitForThePrivacyChoiceAndKeepTheirOrder) {
    struct Hub : FrontendAnalytics {
        std::vector<std::string> sent;
        void LogEvent(const std::string& name, const Params&) override { sent.push_back(name); }
        void SetUserProperty(const std::string& name, const std::string& value) override { sent.push_back(name + "=" + value); }
    } hub;
    km::Bound<FrontendAnalytics> bound(FrontendEvents::analytics, hub);
    auto& sent = hub.sent;
    FrontendEvents::Log("first");
    // Properties wait in the same queue as events, so this one has to come out between the two.
    FrontendEvents::UserProperty("chapter", "3");
    FrontendEvents::Log("second");
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(FrontendEvents::held(), 3u);
    // Recording the choice sends the three held entries at once, in the order in which they were
    // made.
    PrivacyChoice::Record();
    EXPECT_EQ(sent, (std::vector<std::string>{"first", "chapter=3", "second"}));
    FrontendEvents::Log("third");
    // With the choice made, a new event goes straight through instead of waiting.
    EXPECT_EQ(sent.back(), "third");
}

TEST_F(Frontend, SmallTablesOfTheScreens) {
    // Title quality by memory: (system MB, graphics MB) -> (quality, QLevel).
    EXPECT_EQ(Intro::QualityFor(1000, 4096), std::pair(6, 1));
    // Exactly 1024 MB of system memory still falls into the lowest step. Graphics memory does not
    // move these results: 4096 MB does not lift the row above, and 0 MB does not lower the last
    // one.
    EXPECT_EQ(Intro::QualityFor(1024, 1024), std::pair(6, 1));
    EXPECT_EQ(Intro::QualityFor(1500, 2048), std::pair(7, 2));
    EXPECT_EQ(Intro::QualityFor(2048, 0), std::pair(8, 3));
    // Loading percentage: steps below 75 kept, anything from 75 shows 100.
    EXPECT_EQ(LoadingTips::NextPercentage(50, 24), 74);
    // 70 and 10 make 80, which is past the limit and jumps to 100, while 50 and 24 make 74 and
    // stay as they are.
    EXPECT_EQ(LoadingTips::NextPercentage(70, 10), 100);
    EXPECT_EQ(LoadingTips::NextPercentage(0, 29), 29);
    // Level numbers from button names.
    EXPECT_EQ(LevelStatus::DigitsOf("Level12"), std::optional<std::string>("12"));
    // The digits come back as text, so leading zeros are kept.
    EXPECT_EQ(LevelStatus::DigitsOf("Btn_007"), std::optional<std::string>("007"));
    EXPECT_EQ(LevelStatus::DigitsOf("Level"), std::nullopt);
    // Five digits are refused as a whole and not cut down to a shorter number.
    EXPECT_EQ(LevelStatus::DigitsOf("Level99999"), std::nullopt);
    // A drag flicks to the next or previous page only when short, far enough and under a page.
    struct Flick {
        float distance, seconds;
        int page;
    };
    // The limits are 0.3 seconds, 100 units and a page of 720. A move of 150 in 0.2 seconds turns
    // one page in its own direction; 0.4 seconds is too slow, 90 too short, and 720 is already a
    // full page.
    for (Flick f : {Flick{150, 0.2f, 1}, Flick{-150, 0.2f, -1}, Flick{150, 0.4f, 0}, Flick{90, 0.2f, 0}, Flick{720, 0.1f, 0}})
        EXPECT_EQ(ScrollSnapRect::FlickOf(f.distance, f.seconds, 0.3f, 100, 720), f.page) << f.distance << " " << f.seconds;
    // Ten levels to a page, counted from 0: level 30 is the last on page 2 and level 31 the first
    // on page 3.
    for (auto [last, page] : {std::pair{31, 3}, {30, 2}, {1, 0}}) {
        VGC::LastUnlockedLevelLicense = last;
        EXPECT_EQ(ScrollSnapRect::ChapterPage("License"), page) << last;
    }
    EXPECT_EQ(ScrollSnapRect::ChapterPage("FreeDrive"), 0);
    // The overlay recognises the engine's reports of a scene it cannot load.
    EXPECT_TRUE(LoadingScene::IsSceneLoadFailure("LoadScene: no scene named 'License1'"));
    // A message about failed downloads contains similar words but must not be taken for a scene
    // failure.
    EXPECT_FALSE(LoadingScene::IsSceneLoadFailure("level rewards: downloads failed"));
}

TEST_F(Frontend, SteeringChoicesInSettingsReachARunningLevel) {
    auto* gm = km::CreateObject("GameManager")->AddComponent<GameManager>();
    // The manager has to make itself known through the static reference, since the settings screen
    // is never handed a pointer to it.
    ASSERT_EQ(GameManager::gameManager.get(), gm);
    auto* settings = km::CreateObject("SettingsOverlay")->AddComponent<Settings>();
    settings->SelectArrows();
    // The choice must reach both places: the running level for now and the stored setting for
    // later levels.
    EXPECT_EQ(gm->currentDriveLocal, allDrivesLocal::BUTTONS);
    EXPECT_EQ(VGC::CurrentTurnControl.get(), VGC::ControlTurnUsing::Arrow);
    settings->SelectSteering();
    EXPECT_EQ(gm->currentDriveLocal, allDrivesLocal::STEERING);
    // The control side reaches the instructor hints as well as the stored "drive".
    auto* flip = km::CreateObject("Flip")->AddComponent<km::Toggle>();
    settings->flipControlsToggle = flip;
    // Set without notifying, so the change comes only from the explicit FlipControlsNew call.
    flip->SetIsOnWithoutNotify(true);
    settings->FlipControlsNew();
    EXPECT_EQ(NightDriveNotification::controlSide, 1);
    EXPECT_EQ(km::Prefs::GetInt("drive", 0), 1);
    flip->SetIsOnWithoutNotify(false);
    settings->FlipControlsNew();
    // The two sides are numbered 1 and 2, so switching the toggle off gives 2 and not 0.
    EXPECT_EQ(NightDriveNotification::controlSide, 2);
}

TEST_F(Frontend, OlderLevelScreensRules) {
    // Older scene pickers.
    const std::pair<int, const char*> license[] = {{1, "London_License1"}, {25, "London_License1"}, {2, "London_License2"},
                                                   {21, "London_License2"}, {7, "London_License3"}, {99, "London_License3"}};
    // The levels are picked one by one and not by range: 1 and 25 share the first scene, while 2
    // and 21 share the second.
    for (auto [level, scene] : license) EXPECT_EQ(LevelSelect::LicenseTestCitySceneFor(level), scene) << level;
    // The time of day is a suffix that is added to the chosen city's scene name.
    EXPECT_EQ(LevelSelect::OstrelCitySceneFor(49, "_Day"), "London_City1_Day");
    EXPECT_EQ(LevelSelect::OstrelCitySceneFor(2, "_Night"), "London_City2_Night");
    // Pages of ten: a last unlocked level of 10 is on page 0, 11 on page 1; other chapters page 0.
    VGC::LastUnlockedLevelLicense = 10;
    EXPECT_EQ(LevelPage::PageOf("License"), 0);
    VGC::LastUnlockedLevelLicense = 11;
    EXPECT_EQ(LevelPage::PageOf("License"), 1);
    EXPECT_EQ(LevelPage::PageOf("Night"), 0);
    // Stored positions: 0, 20 until written, and an unreadable one reads as that default.
    EXPECT_EQ(LevelSelect::LTContainerAnchoredPosition(), glm::vec2(0, 20));
    LevelSelect::SetLTContainerAnchoredPosition({-35.5f, 12});
    // Negative and fractional coordinates have to survive being stored and read back.
    EXPECT_EQ(LevelSelect::LTContainerAnchoredPosition(), glm::vec2(-35.5f, 12));
    // This position has a key of its own, so the one stored just before cannot stand in for it.
    km::Prefs::SetString("AContainerAnchoredPosition", "left");
    EXPECT_EQ(LevelSelect::AContainerAnchoredPosition(), glm::vec2(0, 20));
    // The panel switcher's remembered panel: the first set flag names its key.
    auto* anim = km::CreateObject("Panels")->AddComponent<LevelSelectionAnim>();
    EXPECT_EQ(anim->StatusKey(), "status");
    anim->isRain = anim->isCity = true;
    EXPECT_EQ(anim->StatusKey(), "status4");
}

namespace {

// A picture file in PNG form (a small grey square).
std::string TinyPng() {
    // 16 pixels of three bytes each; equal values for red, green and blue make the grey.
    std::vector<unsigned char> px(4 * 4 * 3, 180);
    std::string out;
    // The writer may hand over the picture in several pieces, so each is appended. A lambda
    // without captures is needed for the plain function pointer, and the target string travels
    // through the context argument instead. The last argument is the length of a row in bytes.
    stbi_write_png_to_func([](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<char*>(d), size_t(n)); },
                           &out, 4, 4, 3, px.data(), 4 * 3);
    return out;
}

}  // namespace

TEST_F(Frontend, PromotionTilesShowTheirCachedPicturesUpToTheFirstMissingOne) {
    // Comes before any tile file is written or removed, so the test works with the persistent
    // folder it set itself.
    km::Paths::SetPersistentData(dir);
    km::Object* home = km::CreateObject("Home");
    auto* screen = home->AddComponent<ChapterSelect>();
    // Pointers to the six separate fields let the loops below reach them by number.
    km::Ref<km::Image>* pictures[] = {&screen->alsoPlayImg01, &screen->alsoPlayImg02, &screen->alsoPlayImg03,
                                      &screen->alsoPlayImg04, &screen->alsoPlayImg05, &screen->alsoPlayImg06};
    std::vector<km::Object*> tiles;
    for (int n = 1; n <= 6; ++n) {
        km::Object* tile = km::CreateObject("Tile" + std::to_string(n));
        // The tile starts hidden and the screen is given only the picture inside it, so showing a
        // tile means going from the picture up to its parent.
        tile->SetActive(false);
        km::Object* picture = km::CreateObject("Picture");
        picture->transform().SetParent(&tile->transform());
        *pictures[n - 1] = picture->AddComponent<km::Image>();
        tiles.push_back(tile);
    }
    screen->alsoPlayNone = km::CreateObject("None");
    // Binary mode keeps line-end translation from damaging the picture's bytes.
    auto write = [&](int n, const std::string& bytes) { std::ofstream(DynamicAlsoPlay::TileFile(n), std::ios::binary) << bytes; };

    struct Case {
        const char* what;
        std::vector<int> good, bad;   // tiles with a picture file, tiles with a file that is no picture
        int shown;
    };
    const Case cases[] = {
        {"nothing cached: no tile, the note", {}, {}, 0},
        {"tile 3 missing: tiles 1 and 2 only", {1, 2, 4, 5, 6}, {}, 2},
        {"tile 1 no picture: no tile", {2, 3}, {1}, 0},
        {"all six", {1, 2, 3, 4, 5, 6}, {}, 6},
    };
    for (const Case& c : cases) {
        // The rows share one screen, so files, tiles and pictures left by the row before are
        // cleared first.
        for (int n = 1; n <= 6; ++n) std::filesystem::remove(DynamicAlsoPlay::TileFile(n));
        for (auto* t : tiles) t->SetActive(false);
        for (auto* p : pictures) (*p)->SetSprite(std::string());
        for (int n : c.good) write(n, TinyPng());
        // The file exists but cannot be read as a picture, so checking for its presence alone
        // would wrongly show the tile.
        for (int n : c.bad) write(n, "<html>not a picture</html>");
        EXPECT_EQ(screen->LoadPromotionTiles(), c.shown) << c.what;
        // The shown tiles are the first ones without a gap. With tile 3 missing, tiles 4 to 6 stay
        // hidden although their files are there.
        for (int n = 1; n <= 6; ++n) EXPECT_EQ(tiles[n - 1]->activeSelf(), n <= c.shown) << c.what << " tile " << n;
        EXPECT_EQ(screen->alsoPlayNone->activeSelf(), c.shown == 0) << c.what;
        // A shown tile must also have received its picture and not merely been switched on.
        if (c.shown) { EXPECT_TRUE((*pictures[0])->activeSprite()) << c.what; }
    }
    // The game's own tiles, as the scene ships them: with nothing served they stay, and no note.
    for (int n = 1; n <= 6; ++n) std::filesystem::remove(DynamicAlsoPlay::TileFile(n));
    // The table's rows began with cleared pictures; these carry names, and that is what keeps the
    // note away although the call again returns 0.
    for (int n = 1; n <= 6; ++n) (*pictures[n - 1])->sprite = "prefabs/frontend/also_play_" + std::to_string(n) + ".png";
    EXPECT_EQ(screen->LoadPromotionTiles(), 0);
    EXPECT_FALSE(screen->alsoPlayNone->activeSelf()) << "shipped tiles: the page is never empty";
    // With no file to load, the shipped picture's name must remain untouched.
    EXPECT_EQ((*pictures[0])->sprite, "prefabs/frontend/also_play_1.png");
}
