// The car a level spawns and its lives: the catalogue's health, the built-in car when the chosen
// one cannot be driven, the rain levels' small car, the test-drive count, and the developer paths.
#include "support/level_fixture.hpp"
#include "level/level_start.hpp"

#include "content/car_dynamic_data.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_settings.hpp"
#include "state/state_links.hpp"
#include "vehicle/vehicle_control.hpp"

using namespace leveltest;

namespace {

// Fixture for levels whose controller spawns the car itself. The catalogue has to exist before
// Start, because the spawned car's lives are read from it. It is an engine object, so a test that
// calls Engine::Reset must create it again before the next Start or HealthOf.
struct Spawn : LevelTest {
    CarDynamicData* catalogue = nullptr;
    void SetUp() override {
        LevelTest::SetUp();
        catalogue = km::CreateObject("Catalogue")->AddComponent<CarDynamicData>();
        km::Engine::Run(1);
    }
    // A level scene's controller with its car holder; the car is spawned by the controller.
    GameManager* Start(const char* mode, int level, bool rain = false) {
        VGC::GameMode = std::string(mode);
        VGC::currentLevelNum = level;
        km::Object* holder = km::CreateObject("AllCarsContainer");
        km::CreateObject("Slot0", holder);
        km::Object* o = km::CreateObject("Game Manager");
        // The object stays inactive until level number, rain flag and car holder are filled in, so
        // the controller's start-up sees them all. Adding the component to an active object could
        // let it start with defaults.
        o->SetActive(false);
        gm = o->AddComponent<GameManager>();
        gm->thisLevelNumber = level;
        gm->isRainOn = rain;
        gm->carsContainer = holder;
        o->SetActive(true);
        km::Engine::Run(2);
        return gm;
    }
    // Expected lives come from the catalogue, not from fixed numbers, so the tests follow changes
    // to the car data. The record is dereferenced unchecked: pass only names the catalogue holds.
    int HealthOf(const std::string& name) const { return catalogue->GetCarProperties(name)->_Health; }
};

}  // namespace

TEST_F(Spawn, TheChosenCarWithItsCatalogueLives) {
    VGC::CurrentCar = std::string("Bmw m3");
    Start("ParkingGarage", 4);
    EXPECT_EQ(gm->spawnedModel, "CarsPrefab/Bmw m3");
    ASSERT_TRUE(gm->myCar);
    EXPECT_EQ(gm->maxDamage, HealthOf("Bmw m3"));
    EXPECT_EQ(gm->currentDamage, gm->maxDamage);
    // The car hangs directly under the holder, beside Slot0 and not inside it.
    EXPECT_EQ(gm->temp->transform().parent(), &km::FindObject("AllCarsContainer")->transform());
}

TEST_F(Spawn, GarageOrderPicksTheModelFolder) {
    // A copy: the catalogue it came from goes with the engine reset below.
    const auto cars = catalogue->SortedDynamicCars;
    ASSERT_GT(cars.size(), 37u);
    struct Case {
        size_t index;
        const char* folder;
    };
    // The two sides of the folder boundary: positions 0 to 36 of the sorted catalogue load from
    // CarsPrefab/, and position 37 is the first from CarsPrefab/Extra55/. Reordering the catalogue
    // therefore changes where a model is looked for.
    for (const Case& c : {Case{36, "CarsPrefab/"}, Case{37, "CarsPrefab/Extra55/"}}) {
        if (cars[c.index]->isAssetBundle) continue;   // pack cars take their own path
        km::Engine::Reset();
        catalogue = km::CreateObject("Catalogue")->AddComponent<CarDynamicData>();
        km::Engine::Run(1);
        VGC::CurrentCar = cars[c.index]->_CarName;
        Start("ParkingGarage", 4);
        EXPECT_EQ(gm->spawnedModel, std::string(c.folder) + cars[c.index]->_CarName);
        EXPECT_EQ(gm->carIndex, static_cast<int>(c.index));
    }
}

TEST_F(Spawn, ACarThatCannotBeDrivenGivesWayToTheBuiltInCar) {
    struct Case {
        const char* chosen;
        const char* warning;   // the one log line, empty: none asked
        bool ownLives;         // the chosen car's lives (a pack car in the catalogue)
    };
    const Case cases[] = {{"hm_sed_001", "cannot be loaded", true}, {"No Such Car", "", false}};
    for (const auto& c : cases) {
        km::Engine::Reset();
        catalogue = km::CreateObject("Catalogue")->AddComponent<CarDynamicData>();
        km::Engine::Run(1);
        // Capturing starts before Start because the warning is logged during the spawn. A new
        // capture per case keeps the counts apart.
        km::LogCapture log;
        VGC::CurrentCar = std::string(c.chosen);
        Start("ParkingGarage", 4);
        EXPECT_EQ(gm->spawnedModel, "CarsPrefab/Mini_Cooper") << c.chosen;
        // The fallback overwrites the stored choice, unlike the rain levels, which leave it alone.
        EXPECT_EQ(VGC::CurrentCar.get(), "Mini_Cooper");
        EXPECT_TRUE(gm->myCar);
        // The condition also keeps HealthOf away from "No Such Car", which has no record to read.
        EXPECT_EQ(gm->maxDamage, c.ownLives ? HealthOf(c.chosen) : HealthOf("Mini_Cooper"));
        if (*c.warning) { EXPECT_EQ(log.Count(c.warning, km::LogLevel::Warning), 1); }
    }
}

TEST_F(Spawn, RainLevelsDriveTheSmallCarWithTheChosenCarsLives) {
    VGC::CurrentCar = std::string("Bmw m3");
    Start("Weather", 3, true);
    EXPECT_EQ(gm->spawnedModel, "CarsPrefab/Mini_Cooper");
    EXPECT_EQ(gm->maxDamage, HealthOf("Bmw m3"));
    EXPECT_EQ(VGC::CurrentCar.get(), "Bmw m3");   // the choice stays for the dry levels

    // Second half: a chosen car without a catalogue record, on a fresh engine so that only one
    // controller exists.
    km::Engine::Reset();
    catalogue = km::CreateObject("Catalogue")->AddComponent<CarDynamicData>();
    km::Engine::Run(1);
    km::LogCapture log;
    VGC::CurrentCar = std::string("Gone Car");
    Start("Weather", 3, true);
    EXPECT_EQ(gm->maxDamage, 4);   // no catalogue record: the default lives
    EXPECT_EQ(log.Count("not in the catalogue", km::LogLevel::Warning), 1);
}

TEST_F(Spawn, AFreeDriveUsesUpOneTestDriveLevel) {
    const std::string car = "Bmw m3";
    // The last test-drive level: the count goes from 1 to 0, and the car saved here becomes the
    // choice again.
    km::Prefs::SetString("CarBeforeTestDrive", "Mini_Cooper");
    VGC::CurrentCar = car;
    km::Prefs::SetInt(car + "_TDWatchAdC", 0);
    km::Prefs::SetInt(car + "_TDLPC", 1);
    Start("FreeDrive", 1);
    // The default of -1 tells a stored 0 from a key that was removed.
    EXPECT_EQ(km::Prefs::GetInt(car + "_TDLPC", -1), 0);
    EXPECT_EQ(VGC::CurrentCar.get(), "Mini_Cooper");   // for the next level
    EXPECT_EQ(gm->spawnedModel, "CarsPrefab/" + car);  // still driven in this one
}

TEST_F(Spawn, DeveloperPathsActOnlyWithTheDeveloperSwitch) {
    Start("ParkingGarage", 4);
    gm->currentGameState = AllGameStates::INGAME;
    const int index = gm->carIndex;
    GameManager::developerOverride = 0;
    gm->quickWin();
    gm->ChangeCarCheat();
    // Two frames give a car change time to show, had the switch not blocked it.
    km::Engine::Run(2);
    EXPECT_EQ(State(), AllGameStates::INGAME);
    EXPECT_EQ(gm->carIndex, index);
    GameManager::developerOverride = 1;
    gm->ChangeCarCheat();
    km::Engine::Run(2);
    EXPECT_EQ(gm->carIndex, index + 1);
    gm->quickWin();
    EXPECT_EQ(State(), AllGameStates::GAMEWIN);
}

TEST_F(Spawn, TheClockEndsOnlyATimeTrial) {
    Start("CarControl", 9);
    gm->currentGameState = AllGameStates::INGAME;
    gm->hasTimer = true;
    gm->maxTimeInSeconds = 2;
    km::Engine::RunSeconds(3);
    EXPECT_EQ(State(), AllGameStates::INGAME);   // counted from the load, ends nothing
    EXPECT_LE(gm->timeRemaining, 0);
    gm->isTimetrial = true;
    // Three seconds have already passed against a limit of 2. Setting the timer back to 0 gives
    // the time trial a full count, which 2.1 s then exceeds.
    gm->timer = 0;
    km::Engine::RunSeconds(2.1);
    EXPECT_NE(State(), AllGameStates::INGAME);
}

TEST_F(Spawn, TheQualityClassSetsFogDrawDistanceAndFrameRate) {
    km::Object* cam = km::CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<km::Camera>();
    auto* culling = cam->AddComponent<km::LayerCulling>();
    Start("ParkingGarage", 4);
    struct Case { int quality; bool fog; float cull; int frameRate; };
    // Class 3 stands for an unknown class: its row repeats the values preset in the loop, showing
    // that nothing is touched.
    const Case cases[] = {{0, false, 0.7f, 30}, {1, true, 0.85f, 30}, {2, true, 1.f, 60}, {3, true, 0.5f, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        // Preset for every case, otherwise class 3 would show what class 2 left behind: 1.0 and 60
        // in place of 0.5 and 45.
        culling->distanceMultiplier = 0.5f;   // what an unknown class leaves
        km::RenderSettings::fog = true;
        StateLinks::targetFrameRate = 45;
        VGC::QLevel = c.quality;
        level_start::ApplyQualitySettings();
        EXPECT_EQ(km::RenderSettings::fog, c.fog);
        EXPECT_FLOAT_EQ(culling->distanceMultiplier, c.cull);
        EXPECT_EQ(StateLinks::targetFrameRate, c.frameRate);
    }
    // These are globals that outlive the test, so they are put back for the tests that follow.
    VGC::QLevel = 0;
    km::RenderSettings::fog = false;
}

TEST_F(Spawn, TheTrafficHolderGoesIntoItsOwnSceneExceptOnLevels40And42) {
    for (int level : {4, 40, 42}) {
        SCOPED_TRACE(level);
        // Without the reset, the "traffic" scene made for level 4 could still be found on level
        // 40.
        km::Engine::Reset();
        catalogue = km::CreateObject("Catalogue")->AddComponent<CarDynamicData>();
        km::Object* traffic = km::CreateObject("TrafficCarsContainer");
        km::CreateObject("AICar", traffic);
        // Noted before Start, which may move the holder, so the other levels can be compared with
        // where it began.
        km::Scene* levelScene = traffic->scene();
        Start("ParkingGarage", level);
        km::Scene* own = km::SceneManager::GetSceneByName("traffic");
        if (level == 4) {
            ASSERT_NE(own, nullptr);
            EXPECT_EQ(traffic->scene(), own);
            // The holder moves with its children: the path lookup still finds the car below it.
            EXPECT_NE(km::FindObject("TrafficCarsContainer/AICar"), nullptr);
        } else {
            EXPECT_EQ(own, nullptr);
            EXPECT_EQ(traffic->scene(), levelScene);
        }
    }
}
