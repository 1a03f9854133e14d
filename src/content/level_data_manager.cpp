/*
 * Turns a chapter name and level number into a list of scenes and loads them, the first single and
 * the rest on top. RestartLevel, LoadNextLevel and RestartFreeDrive share one loading flag: Begin
 * sets it, and the Guarded wrapper around their routine clears it. StartNextLevel and the two
 * Choose methods load without touching that flag. Compose only works out the list and loads
 * nothing, so it can be asked about a level without changing scenes.
 */
#include "content/level_data_manager.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "content/level_data.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/singleton.hpp"
#include "state/game_constants.hpp"
#include "state/vrel_game_constants.hpp"
#include "engine/core/random.hpp"

using VGC = VrelGameConstants;
using km::LoadMode;
using km::SceneManager;

KM_COMPONENT(LevelDataManager) {
    t.Field("homeScene", &LevelDataManager::homeScene);
    t.Method("RestartLevel", &LevelDataManager::RestartLevel);
    t.Method("LoadNextLevel", &LevelDataManager::LoadNextLevel);
    t.Method("RestartFreeDrive", &LevelDataManager::RestartFreeDrive);
    t.Method("StartNextLevel", &LevelDataManager::StartNextLevel);
}

namespace {

bool In(int n, std::initializer_list<int> list) { return std::find(list.begin(), list.end(), n) != list.end(); }

// Levels per chapter composed by fixed rules (License and Weather go by their tables).
constexpr int kParkingGarageLevels = 80, kCarControlLevels = 80, kRoadSignsLevels = 20, kNightLevels = 30;
// Only LevelCount uses these two. Compose accepts whatever levels the tables hold, so a change in
// the tables' rows has to be repeated here.
constexpr int kLicenseLevels = 240, kWeatherLevels = 50;   // the License scene table's and the weather table's rows

}  // namespace

// Makes no range check: any unlisted number, such as 4, gives "Basement2". Compose checks the
// range before calling. No number is in two lists, so their order does not matter.
std::string LevelDataManager::CarControlBase(int n) {
    if (In(n, {7, 8, 9, 12, 14, 19, 45, 46, 54, 59, 65, 66, 70, 72, 77, 78, 79})) return "License1";
    if (In(n, {2, 41, 50, 61})) return "License2";
    if (In(n, {1, 3, 15, 42, 52, 57, 62, 68})) return "License3";
    if (In(n, {23, 25, 28, 30, 33, 35, 37, 43, 49, 63, 71})) return "License4";
    if (In(n, {21, 22, 32, 36, 38, 40, 47, 53, 58, 67, 73, 76, 80})) return "License5";
    return "Basement2";
}

std::optional<std::string> LevelDataManager::NightBase(int n) {
    // Needed before the lists, because the last return takes every number they leave out, such as
    // 6 or 28.
    if (n < 1 || n > kNightLevels) return std::nullopt;
    if (In(n, {3, 4, 5, 18, 23, 24})) return "License1_Night";
    if (In(n, {1, 2, 8})) return "License2_Night";
    if (In(n, {11, 15, 16, 19})) return "License3_Night";
    if (In(n, {9, 14, 25, 26, 27, 29, 30})) return "License5_Night";
    return "License4_Night";
}

int LevelDataManager::LevelCount(std::string_view mode) {
    if (mode == "License") return kLicenseLevels;
    if (mode == "ParkingGarage") return kParkingGarageLevels;
    if (mode == "CarControl") return kCarControlLevels;
    if (mode == "RoadSigns") return kRoadSignsLevels;
    if (mode == "Night") return kNightLevels;
    if (mode == "Weather") return kWeatherLevels;
    return 0;
}

// `table` matters only for License and `weather` only for Weather; null there is refused like a
// missing level. `why` may be null and is written only on refusal.
std::optional<LevelComposition> LevelDataManager::Compose(std::string_view mode, int n, const VrelLevelDataHelper* table,
                                                          const LevelData* weather, std::string* why) {
    auto refuse = [&](std::string reason) -> std::optional<LevelComposition> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    auto outside = [&](int count) {
        return refuse(std::string(mode) + " has no level " + std::to_string(n) + " (levels 1 to " + std::to_string(count) + ")");
    };
    const std::string num = std::to_string(n);
    LevelComposition c;
    if (mode == "License") {
        auto scenes = table ? table->GetScenesFor(LevelDataChapterName::LicenseQuest, n) : std::nullopt;
        if (!scenes) return refuse("License level " + num + " is not in the level scene table");
        c.scenes = {scenes->first, scenes->second};
        c.setsCurrentLevel = true;
    } else if (mode == "CarControl") {
        if (n < 1 || n > kCarControlLevels) return outside(kCarControlLevels);
        c.scenes = {CarControlBase(n), "CarControl_" + num};
    } else if (mode == "ParkingGarage") {
        if (n < 1 || n > kParkingGarageLevels) return outside(kParkingGarageLevels);
        c.scenes = {"Basement2", "ParkingGarage_" + num};
    } else if (mode == "RoadSigns") {
        if (n < 1 || n > kRoadSignsLevels) return outside(kRoadSignsLevels);
        c.scenes = {"City1_Day", "Roadsign_" + num};
        // Level 14 has two scenes, level 15 three.
        if (n >= 15) c.scenes.push_back("ITS_RoadSigns");   // the traffic of the later levels
    } else if (mode == "Night") {
        if (n < 1 || n > kNightLevels) return outside(kNightLevels);
        // NightBase has a value here because the check above uses the same range.
        c.scenes = {*NightBase(n), "Night_" + num};
    } else if (mode == "Weather") {
        // Has must pass first: IsDay and the weatherCity index below both use n - 1 without a
        // check of their own here.
        if (!weather || !weather->Has(n)) return refuse("Weather level " + num + " is not in the weather table");
        bool day = weather->IsDay(n);
        // Other chapters leave `night` empty, and the loader then keeps its current night flag.
        c.night = !day;
        const std::string t = day ? "Day" : "Night";
        // Level 50 spans both cities, so its city value is ignored while its day flag still
        // counts: at night it is City1_Night, City2_Night, tunnel and Weather_50. A day level 7 in
        // city 2 is City2_Day and Weather_7.
        if (n == 50) c.scenes = {"City1_" + t, "City2_" + t, "tunnel"};
        else c.scenes = {"City" + std::to_string(weather->weatherCity[n - 1]) + "_" + t};
        c.scenes.push_back("Weather_" + num);
    } else {
        return refuse("\"" + std::string(mode) + "\" is not a chapter with levels");
    }
    return c;
}

// --- lifecycle ---------------------------------------------------------------------------------

void LevelDataManager::Awake() { km::ClaimSingleton(this, instance); }

// StartNextLevel reads this list; until Start has run it is empty and no level is redirected.
void LevelDataManager::Start() { levelsToRedirectToChapterSelect = {5, 10}; }

void LevelDataManager::OnDestroy() {
    // A second copy being destroyed leaves the claimed instance alone.
    if (instance.get() == this) instance.reset();
}

// After true the caller must start a Guarded routine, since nothing else clears the flag. After
// false it must load nothing.
bool LevelDataManager::Begin(const char* what) {
    if (*loading_) {
        km::Log::Warning(std::string("level loader: ") + what + " refused, a level is already loading");
        return false;
    }
    *loading_ = true;
    return true;
}

void LevelDataManager::AddLoadingOverlay() {
    // Callers sometimes add the overlay themselves first; it is shown once.
    if (SceneManager::GetSceneByName(kLoadingScene) || SceneManager::IsLoading(kLoadingScene)) return;
    SceneManager::LoadScene(kLoadingScene, LoadMode::Additive);
}

km::Routine LevelDataManager::Guarded(km::Routine body) {
    // Cleared however the load ends, so a failed load never blocks the next one.
    // The flag is shared, as the routine may end with the destruction of this component.
    struct Clear {
        std::shared_ptr<bool> flag;
        ~Clear() { *flag = false; }
    } clear{loading_};
    // `clear` lives in this routine's frame, so the flag falls when the body returns, throws, or
    // the frame is destroyed midway.
    co_await std::move(body);
}

void LevelDataManager::RestartLevel(int levelNum) {
    if (!Begin("restart")) return;
    // The overlay is requested before the routine starts, so the request precedes its 0.2 second
    // wait.
    AddLoadingOverlay();
    VGC::gameState = VGC::GameStates::GAME_PLAY;
    StartRoutine(Guarded(StartSceneCo(levelNum)));
}

// Unlike RestartLevel, leaves the game state as it is.
void LevelDataManager::LoadNextLevel(int levelNum) {
    if (!Begin("next level")) return;
    AddLoadingOverlay();
    StartRoutine(Guarded(StartSceneCo(levelNum)));
}

// StartFD adds the overlay itself.
void LevelDataManager::RestartFreeDrive() {
    if (!Begin("free drive")) return;
    StartRoutine(Guarded(StartFD()));
}

km::Routine LevelDataManager::StartSceneCo(int levelno) {
    co_await km::WaitRealSeconds{0.2f};
    // Read after the wait, so a change of mode during it decides the chapter. The copy keeps one
    // value for the rest of the routine.
    const std::string mode = VGC::GameMode;
    std::optional<LevelData> weather;
    // The weather file is read only for the chapter that needs it. The local stays alive across
    // the Compose call, which is handed a pointer to it.
    if (mode == "Weather") weather = LevelData::Load();
    std::string why;
    auto c = Compose(mode, levelno, VrelLevelDataHelper::Instance.get(), weather ? &*weather : nullptr, &why);
    if (!c) {
        km::Log::Error("level loader: " + why + "; back to " + homeScene);
        // Ending here still goes through Guarded, so the next load is accepted.
        SceneManager::LoadScene(homeScene, LoadMode::Single);
        co_return;
    }
    // These shared values are set before the scenes are requested. Chapters other than License
    // leave the current level number as it was.
    if (c->setsCurrentLevel) VGC::currentLevelNum = levelno;
    if (c->night) isNight = *c->night;
    // Order matters: a single load replaces the scenes present, so it has to come before the
    // additive ones.
    for (size_t i = 0; i < c->scenes.size(); ++i)
        SceneManager::LoadScene(c->scenes[i], i == 0 ? LoadMode::Single : LoadMode::Additive);
}

km::Routine LevelDataManager::StartFD() {
    AddLoadingOverlay();
    co_await km::WaitRealSeconds{1.5f};
    VGC::gameState = VGC::GameStates::GAME_PLAY;
    const bool day = VGC::IsPlayingFreeDriveDay;
    const std::string t = day ? "Day" : "Night";
    // Day and night keep separate counters. The reference makes the assignment at the end write
    // back to the one chosen here.
    const Setting<int>& spawn = day ? VGC::FreeDriveDaySpawnNum : VGC::FreeDriveNightSpawnNum;
    const int n = spawn;
    SceneManager::LoadScene("City1_" + t, LoadMode::Single);
    // Every element has to be a std::string, or the list's type could not be deduced.
    for (const std::string& s : {"City2_" + t, std::string("Tunnel"), std::string("StarSpawn"), std::string("ITS_FreeDrive"),
                                 "FreeDrive_" + t + "_S" + std::to_string(n)})
        SceneManager::LoadScene(s, LoadMode::Additive);
    // `n` named this run's scene; the value stored here is for the next one.
    spawn = n + 1 > 4 ? 1 : n + 1;   // 1, 2, 3, 4, 1 per restart
}

void LevelDataManager::StartNextLevel(int level) {
    if (std::find(levelsToRedirectToChapterSelect.begin(), levelsToRedirectToChapterSelect.end(), level) !=
        levelsToRedirectToChapterSelect.end()) {
        // Without the constants object the scene still loads, just with no mode selection
        // recorded.
        if (auto* gc = GameConstants::constants.get()) gc->currentScene = GameConstants::Scenes::MODE_SELECT;
        SceneManager::LoadScene(0, LoadMode::Single);
        return;
    }
    // From here the level is loaded by scene index, on top of one of two base scenes picked by
    // chance.
    bool dusk = km::Random::CoinFlip();
    StartRoutine(StartLevelDelayed(level, dusk ? "roadsigns_dusk" : "roadsigns"));
}

// `scenarios` is taken by value because the routine runs on after the caller's temporary string is
// gone.
km::Routine LevelDataManager::StartLevelDelayed(int level, std::string scenarios) {
    co_await km::WaitSeconds{0.01f};
    SceneManager::LoadScene(scenarios, LoadMode::Single);
    SceneManager::LoadScene(level, LoadMode::Additive);
}

void LevelDataManager::ChooseLicenseTestCityScene(int lvlNum) {
    // Kept for numbers in neither list, such as 7.
    std::string s = "London_License3";
    if (In(lvlNum, {1, 4, 6, 16, 18, 22, 23, 24, 25})) s = "London_License1";
    else if (In(lvlNum, {2, 3, 5, 8, 13, 19, 20, 21})) s = "London_License2";
    SceneManager::LoadScene(s, LoadMode::Single);
}

// `condition` is appended unchanged, so it must bring its own separator. Unlisted numbers, such as
// 2, use "London_City2".
void LevelDataManager::ChooseOstrelCityScene(int lvlNum, std::string condition) {
    bool first = In(lvlNum, {1, 3, 5, 9, 10, 11, 15, 17, 19, 20, 22, 25, 26, 27, 29, 30, 37, 38, 39, 40, 41, 42, 49});
    SceneManager::LoadScene((first ? "London_City1" : "London_City2") + condition, LoadMode::Single);
}
