// Which scenes make up a level (the scene table, the weather table and each chapter's rule), and
// the loader that loads them behind the overlay.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "content/level_data.hpp"
#include "content/level_data_manager.hpp"
#include "support/content_fixture.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "state/prefs_codec.hpp"

using VGC = VrelGameConstants;
using Scenes = std::vector<std::string>;

namespace {

struct Levels : contenttest::ContentTest {
    // The helper has its scene table as soon as it is added: tests use it straight away, with no
    // engine tick in between. The object belongs to the engine, so the pointer is good until the
    // engine is reset.
    VrelLevelDataHelper* Table() {
        auto* h = km::CreateObject("LevelData")->AddComponent<VrelLevelDataHelper>();
        return h;
    }
};

// Both lists are indexed by level number minus one, so level 3 reads entry 2. A city entry is 1 or
// 2, and a day/night entry of 1 means day.
LevelData Weather(std::vector<int32_t> city, std::vector<int32_t> dayNight) {
    LevelData d;
    d.weatherCity = std::move(city);
    d.weatherDayNight = std::move(dayNight);
    return d;
}

}  // namespace

TEST_F(Levels, EachChapterComposesItsLevelByItsRule) {
    auto* table = Table();
    std::vector<int32_t> city(50, 1), dayNight(50, 1);
    city[2] = 2;         // level 3: city 2 by day
    dayNight[49] = 0;    // level 50: by night
    LevelData weather = Weather(city, dayNight);
    // An empty night means that Compose must leave the value unset, as it does for the chapters
    // other than Weather here. Comparing the optionals tells unset apart from false.
    struct Case {
        const char* mode;
        int level;
        Scenes scenes;
        std::optional<bool> night;
    };
    // The order of the scenes is checked too, because the loader loads the first as the base and
    // adds the rest to it. RoadSigns 14 and 15 sit on either side of the step where ITS_RoadSigns
    // joins. Weather 50 expects both cities and the tunnel although its city entry is 1, so that
    // entry alone does not decide its scenes; its night comes from the 0 in entry 49.
    const Case cases[] = {
        {"License", 1, {"License1", "License_1"}, {}},
        {"ParkingGarage", 12, {"Basement2", "ParkingGarage_12"}, {}},
        {"CarControl", 4, {"Basement2", "CarControl_4"}, {}},
        {"CarControl", 7, {"License1", "CarControl_7"}, {}},
        {"CarControl", 2, {"License2", "CarControl_2"}, {}},
        {"CarControl", 15, {"License3", "CarControl_15"}, {}},
        {"CarControl", 23, {"License4", "CarControl_23"}, {}},
        {"CarControl", 80, {"License5", "CarControl_80"}, {}},
        {"RoadSigns", 14, {"City1_Day", "Roadsign_14"}, {}},
        {"RoadSigns", 15, {"City1_Day", "Roadsign_15", "ITS_RoadSigns"}, {}},
        {"Night", 3, {"License1_Night", "Night_3"}, {}},
        {"Night", 8, {"License2_Night", "Night_8"}, {}},
        {"Night", 19, {"License3_Night", "Night_19"}, {}},
        {"Night", 28, {"License4_Night", "Night_28"}, {}},
        {"Night", 30, {"License5_Night", "Night_30"}, {}},
        {"Weather", 50, {"City1_Night", "City2_Night", "tunnel", "Weather_50"}, true},
        {"Weather", 3, {"City2_Day", "Weather_3"}, false},
        {"Weather", 1, {"City1_Day", "Weather_1"}, false},
    };
    for (const auto& k : cases) {
        std::string why;
        auto c = LevelDataManager::Compose(k.mode, k.level, table, &weather, &why);
        // This has to be an ASSERT, since the lines below read through c. The reason text goes
        // into the failure message.
        ASSERT_TRUE(c) << k.mode << " " << k.level << ": " << why;
        EXPECT_EQ(c->scenes, k.scenes) << k.mode << " " << k.level;
        EXPECT_EQ(c->night, k.night) << k.mode << " " << k.level;
        // Of these chapters License alone marks its level as the current one. The mode is wrapped
        // in a std::string so that the text is compared and not two pointers.
        EXPECT_EQ(c->setsCurrentLevel, std::string(k.mode) == "License");
    }
    // Levels the chapters do not have are refused, not loaded as nothing.
    const std::pair<const char*, int> refused[] = {{"License", 241}, {"License", 0}, {"CarControl", 81}, {"ParkingGarage", 0},
                                                   {"RoadSigns", 21}, {"Night", 31}, {"Weather", 51}, {"FreeDrive", 1},
                                                   {"Garage", 1}};
    // The numbers lie just outside a chapter's range, such as 0 or 241 for the 240 License levels,
    // while FreeDrive and Garage have no numbered levels to compose. A refusal must also fill in
    // the reason, and why starts empty in each round so that text from an earlier one cannot
    // satisfy the check.
    for (auto [mode, level] : refused) {
        std::string why;
        EXPECT_FALSE(LevelDataManager::Compose(mode, level, table, &weather, &why)) << mode << " " << level;
        EXPECT_FALSE(why.empty());
    }
    // Only the value 1 means day.
    for (int v : {0, 2}) {
        // Level 7 reads entry 6, which holds 0 in the first round and 2 in the second. Both must
        // come out as night, so a test for "not 0" in place of "equals 1" would fail on the 2.
        LevelData w = Weather(std::vector<int32_t>(50, 1), std::vector<int32_t>(50, v));
        EXPECT_EQ(LevelDataManager::Compose("Weather", 7, table, &w, nullptr)->night, true) << v;
    }
}

TEST_F(Levels, SceneTableLookupsAndRenumbering) {
    auto* h = Table();
    VrelLevelData t;
    ASSERT_TRUE(VrelLevelData::FromJson(nlohmann::json::parse(R"({"chapters": [{"chapter": "LicenseQuest", "levels": [
        {"levelNumber": 7, "scene1": "License2", "scene2": "CARCONTROL_40"},
        {"levelNumber": 8, "scene1": "Basement2", "scene2": "parkinggarage_5"},
        {"levelNumber": 9, "scene1": "Basement2", "scene2": "ParkingGarage_12"},
        {"levelNumber": 10, "scene1": "License1", "scene2": "License_3"},
        {"levelNumber": 10, "scene1": "License1", "scene2": "License_4"}]}]})"), t, nullptr));
    // Replaces the shipped table with the small one, so the lookups below depend on these five
    // rows alone.
    h->levelData = std::make_shared<VrelLevelData>(t);
    // The JSON has no name for the level: it is made from the number, padded with zeros to three
    // digits. So 7 gives "Level 007", and 120 needs no padding.
    EXPECT_EQ(t.chapters[0].levels[0].name, "Level 007");
    EXPECT_EQ(LevelDataLevelInfo::LabelFor(120), "Level 120");
    EXPECT_EQ(h->GetNewLevelNumber("CarControl", 40), 7) << "compared in lower case";
    // A lookup joins chapter and level into a scene name and searches the second scenes for it.
    // License 5 looks for License_5; the table has parkinggarage_5, which a match on the ending
    // would wrongly accept as level 8. The result 0 means not found.
    EXPECT_EQ(h->GetNewLevelNumber("License", 5), 0) << "the whole name must match";
    EXPECT_EQ(h->GetNewLevelNumber("ParkingGarage", 5), 8);
    EXPECT_EQ(h->GetScenesFor(LevelDataChapterName::LicenseQuest, 10)->second, "License_3") << "first match wins";
    EXPECT_FALSE(h->GetScenesFor(LevelDataChapterName::Night, 1));

    // The current mode is set to a chapter that none of the rows belong to. The stars must be
    // looked up by the chapter named in the row's second scene, not by this value.
    VGC::GameMode = "Weather";
    PrefsPassThrough::setInt(VGC::LevelKey(VGC::KEY_LEVELSTARS, "ParkingGarage", 12), 2);
    PrefsPassThrough::setInt(VGC::LevelKey(VGC::KEY_LEVELSTARS, "License", 3), 3);
    // Merged level 9 has ParkingGarage_12 as its second scene, so the record read is ParkingGarage
    // level 12, which holds 2 stars. Level 10 leads to License_3 in the same way and gives 3.
    EXPECT_EQ(h->GetOldStars(9), 2) << "the older chapter's record, whatever the current chapter";
    EXPECT_EQ(h->GetOldStars(10), 3);
    EXPECT_EQ(h->GetOldStars(7), 0) << "never played";
    // Level 99 has no row at all, and gives 0 just like a level without a record.
    EXPECT_EQ(h->GetOldStars(99), 0);
}

TEST_F(Levels, ShippedTablesKeepTheirInvariants) {
    auto* h = Table();
    ASSERT_TRUE(h->levelData);
    const ChapterLevelInfo* license = h->levelData->Chapter(LevelDataChapterName::LicenseQuest);
    ASSERT_TRUE(license);
    ASSERT_EQ(license->levels.size(), 240u);
    std::set<int> numbers;
    std::map<std::string, std::set<int>> older;
    // The match is case-sensitive and covers the whole name, so a shipped scene in another
    // spelling fails here even though the lookup itself ignores case. Group 1 is the older chapter
    // and group 2 its level number.
    const std::regex form("(License|ParkingGarage|CarControl)_([0-9]+)");
    for (auto& l : license->levels) {
        numbers.insert(l.levelNumber);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l.scene2.sceneName, m, form)) << l.scene2.sceneName;
        older[m[1]].insert(std::stoi(m[2]));
        EXPECT_FALSE(l.scene1.sceneName.empty());
        // Every older level maps back to its merged number.
        EXPECT_EQ(h->GetNewLevelNumber(m[1].str(), std::stoi(m[2])), l.levelNumber);
    }
    // The set drops duplicates. With 240 distinct numbers, the lowest 1 and the highest 240, the
    // merged numbering has no gap and no number used twice.
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), 240);
    EXPECT_EQ(numbers.size(), 240u);
    // Three older chapters of 80 distinct levels each make up the 240 merged ones. These are sets
    // as well, so an older level that was used twice would leave its chapter short of 80.
    for (auto& [chapter, levels] : older) EXPECT_EQ(levels.size(), 80u) << chapter;

    auto weather = LevelData::Load();
    ASSERT_TRUE(weather);
    EXPECT_EQ(weather->weatherCity.size(), 50u);
    EXPECT_EQ(weather->weatherDayNight.size(), 50u);
    // Runs the shipped weather table through the same rule as the game, so an entry that a level
    // cannot be composed from shows up here. Level n reads entry n - 1.
    for (int n = 1; n <= 50; ++n) {
        std::string why;
        EXPECT_TRUE(LevelDataManager::Compose("Weather", n, h, &*weather, &why)) << n << why;
        EXPECT_TRUE(weather->weatherCity[n - 1] == 1 || weather->weatherCity[n - 1] == 2) << n;
    }
}

// --- the loader on the engine's clock ----------------------------------------------------------

struct Loader : Levels {
    std::vector<std::string> loads;   // "Name" or "+Name" (added)
    void SetUp() override {
        Levels::SetUp();
        // Each scene name gets a builder that makes one root object, so the loader can run without
        // the real scenes. Names are case-sensitive here: weather level 50 asks for "tunnel" and
        // free drive for "Tunnel", and both must be registered.
        for (const char* s : {"Loading", "Basement2", "ParkingGarage_12", "City1_Night", "City2_Night", "tunnel",
                              "Weather_50", "City1_Day", "City2_Day", "Tunnel", "StarSpawn", "ITS_FreeDrive",
                              "FreeDrive_Day_S4", "FreeDrive_Day_S2", "ChapterSelect", "License1", "License_1"})
            km::SceneManager::RegisterBuilder(s, [s](km::Scene&) { km::CreateObject(std::string(s) + "Root"); });
        // Records loads in the order in which they finish, with a plus sign for a scene that was
        // added to those already there. The listener holds this fixture's address, so TearDown has
        // to clear it before the fixture goes away.
        km::SceneManager::sceneLoaded.Add([this](km::Scene* sc, km::LoadMode m) {
            loads.push_back((m == km::LoadMode::Additive ? "+" : "") + sc->name());
        });
        // The manager is not handed the table, so the helper has to exist in the engine before a
        // load is requested. The tick that follows lets the new components start before the test
        // body runs.
        Table();
        manager = km::CreateObject("LevelLoader")->AddComponent<LevelDataManager>();
        km::Engine::Tick(0.02);
    }
    void TearDown() override {
        km::SceneManager::sceneLoaded.Clear();
        Levels::TearDown();
    }
    LevelDataManager* manager = nullptr;
};

TEST_F(Loader, RestartAddsTheOverlayThenLoadsBaseAndLevelAfterAFifthOfASecond) {
    VGC::GameMode = "ParkingGarage";
    VGC::gameState = VGC::GameStates::GAME_WIN;
    manager->RestartLevel(12);
    // Checked before any tick: a restart switches the state to GAME_PLAY within the call itself,
    // not once the scenes are in.
    EXPECT_EQ(VGC::gameState, VGC::GameStates::GAME_PLAY);
    km::Engine::Tick(0.02);
    EXPECT_EQ(loads, (Scenes{"+Loading"}));
    // The first tick and this run come to 0.17 s, still short of the 0.2 s wait. The next 0.1 s
    // brings it to 0.27 s, and both scenes must then be in.
    km::Engine::RunSeconds(0.15, 0.02);
    EXPECT_EQ(loads, (Scenes{"+Loading"})) << "the 0.2 s wait is not over";
    km::Engine::RunSeconds(0.1, 0.02);
    EXPECT_EQ(loads, (Scenes{"+Loading", "Basement2", "+ParkingGarage_12"}));
    EXPECT_FALSE(manager->isLoading());
}

TEST_F(Loader, WaitsOnRealTimeSoAStoppedGameStillLoads) {
    VGC::GameMode = "ParkingGarage";
    // At scale 0 game time stands still, so a wait counted in game time would never end. The
    // overlay's wait has to follow real time, which RunSeconds still moves forward.
    km::Time::timeScale = 0;   // the pause menu's replay
    manager->RestartLevel(12);
    km::Engine::RunSeconds(0.3, 0.02);
    km::Time::timeScale = 1;
    EXPECT_EQ(loads.back(), "+ParkingGarage_12");
}

TEST_F(Loader, ASecondRequestWhileLoadingIsRefusedAndTheOverlayComesOnce) {
    VGC::GameMode = "ParkingGarage";
    // The loader must notice that the overlay is already there or on its way. Otherwise the list
    // below would hold "+Loading" twice.
    km::SceneManager::LoadScene("Loading", km::LoadMode::Additive);   // a caller that adds it first
    km::LogCapture log;
    manager->LoadNextLevel(12);
    manager->RestartLevel(12);
    // Counted before any tick: the first call marks the loader busy at once, so the second is
    // turned away inside its own call and is not queued.
    EXPECT_EQ(log.Count("refused", km::LogLevel::Warning), 1);
    km::Engine::RunSeconds(0.3, 0.02);
    EXPECT_EQ(loads, (Scenes{"+Loading", "Basement2", "+ParkingGarage_12"}));
    manager->LoadNextLevel(12);   // finished: the next one goes ahead
    EXPECT_TRUE(manager->isLoading());
}

// The counterpart to RestartLevel: LoadNextLevel leaves gameState alone, so the GAME_WIN set here
// is still there after the load. The current level moves from 9 to 1 because a License level
// records itself.
TEST_F(Loader, NextLevelKeepsTheScreenStateAndLicenseRecordsTheLevel) {
    VGC::GameMode = "License";
    VGC::gameState = VGC::GameStates::GAME_WIN;
    VGC::currentLevelNum = 9;
    manager->LoadNextLevel(1);
    km::Engine::RunSeconds(0.3, 0.02);
    EXPECT_EQ(VGC::gameState, VGC::GameStates::GAME_WIN);
    EXPECT_EQ(VGC::currentLevelNum, 1);
    EXPECT_EQ(loads, (Scenes{"+Loading", "License1", "+License_1"}));
}

TEST_F(Loader, ALevelOutsideItsTableGoesHomeInsteadOfStayingOnTheOverlay) {
    VGC::GameMode = "License";
    VGC::currentLevelNum = 9;
    km::LogCapture log;
    manager->RestartLevel(999);
    km::Engine::RunSeconds(0.3, 0.02);
    // The overlay is already up when the level is refused, so the loader needs somewhere to go.
    // ChapterSelect is loaded without the plus sign, which means that it replaces the overlay and
    // does not sit on top of it.
    EXPECT_EQ(loads, (Scenes{"+Loading", "ChapterSelect"}));
    EXPECT_EQ(log.Count("level 999", km::LogLevel::Error), 1);
    // A refused level must not be recorded: the current level stays 9 instead of becoming 999, and
    // the loader is free for the next request.
    EXPECT_EQ(VGC::currentLevelNum, 9);
    EXPECT_FALSE(manager->isLoading());
}

TEST_F(Loader, WeatherLevelFiftyGoesThroughTheTunnelByNight) {
    VGC::GameMode = "Weather";
    // The flag is static and not among those that ResetContentFlags clears. Starting it at false
    // makes sure that the true below comes from this load.
    LevelDataManager::isNight = false;
    manager->RestartLevel(50);   // the shipped weather table plays level 50 by night
    km::Engine::RunSeconds(0.3, 0.02);
    EXPECT_EQ(loads, (Scenes{"+Loading", "City1_Night", "+City2_Night", "+tunnel", "+Weather_50"}));
    EXPECT_TRUE(LevelDataManager::isNight);
}

TEST_F(Loader, FreeDriveCyclesItsSpawnPoints) {
    struct Case {
        int spawn;
        const char* scene;
        int next;
    };
    // Spawn 4 is the last point and wraps to 1, while 2 simply moves on to 3. The number stored
    // beforehand picks the scene for this run, and the one stored afterwards is for the next.
    for (auto k : {Case{4, "+FreeDrive_Day_S4", 1}, Case{2, "+FreeDrive_Day_S2", 3}}) {
        // Both cases share one engine and one listener, so the first round's loads have to be
        // dropped before the second is compared.
        loads.clear();
        VGC::IsPlayingFreeDriveDay = true;
        VGC::FreeDriveDaySpawnNum = k.spawn;
        manager->RestartFreeDrive();
        // Free drive waits longer than a level does: 1.4 s is still short of the 1.5 s, and
        // another 0.2 s goes past it.
        km::Engine::RunSeconds(1.4, 0.02);
        EXPECT_EQ(loads, (Scenes{"+Loading"})) << "1.5 s behind the overlay";
        km::Engine::RunSeconds(0.2, 0.02);
        EXPECT_EQ(loads, (Scenes{"+Loading", "City1_Day", "+City2_Day", "+Tunnel", "+StarSpawn", "+ITS_FreeDrive", k.scene}));
        EXPECT_EQ(VGC::FreeDriveDaySpawnNum.get(), k.next);
        EXPECT_EQ(VGC::gameState, VGC::GameStates::GAME_PLAY);
    }
}
