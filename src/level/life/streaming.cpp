/*
 * Swaps parts of the city world by loading and unloading scenes by name, either when the player
 * car enters a trigger or when a weather level is started. Triggers mostly work through delayed
 * calls by method name, so a loading overlay can appear before the swap. A weather level passes a
 * table check, then a short coroutine loads the city alone and adds a weather scene, whose own
 * start-up applies the weather and adds the level scene. Those weather scenes are built in code
 * and registered at program start, under names made by the same function that later loads them.
 */
#include "level/life/streaming.hpp"

#include <charconv>

#include "content/level_data.hpp"
#include "content/level_data_manager.hpp"
#include "level/life/life_common.hpp"
#include "level/life/weather.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/singleton.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/render_components.hpp"
#include "state/game_constants.hpp"
#include "state/vrel_game_constants.hpp"
#include "world/scenes/scene_lighting.hpp"

// DestroyCity and DestroyRoadSigns are registered because OnTriggerEnter schedules them by name
// through Invoke. A renamed method needs its string changed here and at both the Invoke and
// CancelInvoke calls.
KM_COMPONENT(SeamlessLevelManager) {
    t.Field("createCity", &SeamlessLevelManager::createCity);
    t.Field("createRoadSigns", &SeamlessLevelManager::createRoadSigns);
    t.Field("destroyCity", &SeamlessLevelManager::destroyCity);
    t.Field("destroyRoadSigns", &SeamlessLevelManager::destroyRoadSigns);
    t.Field("isFade", &SeamlessLevelManager::isFade);
    t.Method("DestroyCity", &SeamlessLevelManager::DestroyCity);
    t.Method("DestroyRoadSigns", &SeamlessLevelManager::DestroyRoadSigns);
}
KM_COMPONENT(CityGate) {
    t.Field("levelToLoad", &CityGate::levelToLoad);
    t.Field("levelToUnload", &CityGate::levelToUnload);
    t.Field("tunnelLoaded", &CityGate::tunnelLoaded);
    t.Method("LoadCity", &CityGate::LoadCity);
    t.Method("StartAnime", &CityGate::StartAnime);
    t.Method("StopAnime", &CityGate::StopAnime);
}
KM_COMPONENT(AlmightyController) {
    t.Field("levelName", &AlmightyController::levelName);
    t.Field("nightOn", &AlmightyController::nightOn);
    t.Field("rainOn", &AlmightyController::rainOn);
    t.Method("StartLevelWithSelectedOptions", &AlmightyController::StartLevelWithSelectedOptions);
}
KM_COMPONENT(WeatherScene) {
    t.Field("night", &WeatherScene::night);
    t.Field("rain", &WeatherScene::rain);
    t.Field("level", &WeatherScene::level);
}

using km::LoadMode;
using km::SceneManager;

// ---- the tunnel part ---------------------------------------------------------------------------

void SeamlessLevelManager::Start() {
    // The check looks for an object, "VQ_Tunnel_Part", while the load names a scene,
    // "VQ_TunnelPart". The two spellings differ and are not interchangeable.
    if (!km::FindObject("VQ_Tunnel_Part")) SceneManager::LoadSceneAsync("VQ_TunnelPart", LoadMode::Additive);
}

// Without isFade the four flags act independently, so one trigger can add one part and remove
// another. With isFade they are ignored and the whole world is replaced.
void SeamlessLevelManager::OnTriggerEnter(km::Collider& other) {
    if (!life::IsPlayerCar(other)) return;
    if (!isFade) {
        if (createCity) StartRoutine(LoadCity());
        if (createRoadSigns) StartRoutine(LoadRoadSigns());
        if (destroyCity) Invoke("DestroyCity", 2.f);
        if (destroyRoadSigns) Invoke("DestroyRoadSigns", 2.f);
        return;
    }
    // The player's state is stored before the Single load replaces the scenes holding the car and
    // camera. Without a GameConstants instance the load still goes ahead, with nothing saved.
    if (auto* gc = GameConstants::constants.get()) {
        gc->keepPlayerStats = true;
        km::Transform* t = &other.transform();
        // The collider may sit below the car's root, so this climbs at most two parents and stops
        // early at a top-level object. Position, rotation and velocity are then read from the
        // object reached.
        for (int i = 0; i < 2 && t->parent(); ++i) t = t->parent();
        gc->playerPos = t->position();
        gc->playerRot = t->eulerAngles();
        if (km::Camera* cam = km::Camera::main()) {
            gc->cameraPos = cam->transform().position();
            gc->cameraRot = cam->transform().eulerAngles();
        }
        if (auto* body = t->gameObject()->GetComponent<km::Rigidbody>()) gc->playerVelocity = body->velocity();
    }
    SceneManager::LoadSceneAsync("cityday", LoadMode::Single);
    SceneManager::LoadScene(kFadeSceneIndex, LoadMode::Additive);
}

km::Routine SeamlessLevelManager::LoadCity() {
    if (!km::FindObject("City")) SceneManager::LoadSceneAsync("cityday", LoadMode::Additive);
    co_await km::WaitSeconds{0.01f};
}

km::Routine SeamlessLevelManager::LoadRoadSigns() {
    if (!km::FindObject("RoadSigns")) SceneManager::LoadSceneAsync("roadsigns", LoadMode::Additive);
    co_await km::WaitSeconds{0.01f};
}

void SeamlessLevelManager::DestroyCity() {
    SceneManager::UnloadSceneAsync("cityday");
    // Drops calls still queued under this name. If the car enters at 0 s and again at 1 s, calls
    // are due at 2 s and 3 s; the first unloads the city and cancels the second.
    CancelInvoke("DestroyCity");
}

void SeamlessLevelManager::DestroyRoadSigns() {
    SceneManager::UnloadSceneAsync("roadsigns");
    CancelInvoke("DestroyRoadSigns");
}

// ---- city gates --------------------------------------------------------------------------------

bool CityGate::GetLoadedSceneByName(const std::string& name) { return life::SceneLoaded(name); }

void CityGate::OnTriggerEnter(km::Collider& other) {
    if (!life::IsPlayerCar(other)) return;
    // Timeline from entry: the overlay at 0.3 s, the swap at 1 s, and the overlay's removal at 1.8
    // s (0.3 + 1.5). LoadCity is queued even when there is nothing to load, since the gate may
    // only have a level to unload.
    Invoke("LoadCity", 1.f);
    if (!levelToLoad.empty() && !GetLoadedSceneByName(levelToLoad)) Invoke("StartAnime", 0.3f);
}

void CityGate::LoadCity() {
    if (!levelToUnload.empty() && GetLoadedSceneByName(levelToUnload)) {
        // The scene new objects go to must outlive the unload.
        km::Scene* active = SceneManager::GetActiveScene();
        // The gate's own scene takes over as the active one, and only when the scene being
        // unloaded holds that role.
        if (active && active->name() == levelToUnload && gameObject()->scene()) SceneManager::SetActiveScene(gameObject()->scene());
        SceneManager::UnloadSceneAsync(levelToUnload);
    }
    if (!levelToLoad.empty() && !GetLoadedSceneByName(levelToLoad)) SceneManager::LoadScene(levelToLoad, LoadMode::Additive);
}

void CityGate::StartAnime() {
    // Checking for a load in progress as well keeps a second gate from adding another overlay. The
    // removal is queued either way, and StopAnime does nothing if the overlay has already gone.
    if (!GetLoadedSceneByName("Loader") && !SceneManager::IsLoading("Loader")) SceneManager::LoadScene("Loader", LoadMode::Additive);
    Invoke("StopAnime", 1.5f);
}

void CityGate::StopAnime() {
    if (GetLoadedSceneByName("Loader")) SceneManager::UnloadSceneAsync("Loader");
}

void CityGate::Update() {
    if (!life::Developer()) return;
    if (km::Input::GetKeyDown(km::KeyCode::H)) {
        if (GetLoadedSceneByName("roadsignsnight")) SceneManager::UnloadSceneAsync("roadsignsnight");
        if (km::Scene* s = SceneManager::GetSceneByName(levelToLoad)) SceneManager::SetActiveScene(s);
    }
    // tunnelLoaded limits this to once per gate; otherwise LoadCity would run again on every frame
    // the four fingers stay down.
    if (!tunnelLoaded && km::Input::touchCount() == 4) {
        LoadCity();
        tunnelLoaded = true;
    }
}

// ---- weather levels ----------------------------------------------------------------------------

void AlmightyController::Awake() { km::ClaimSingleton(this, instance); }

void AlmightyController::OnDestroy() {
    // Only the registered controller clears the reference, so destroying a duplicate leaves the
    // live one in place.
    if (instance.get() == this) instance.reset();
}

// Night, rain and level "7" give "RainNight_7". Registration and loading both call this, so a
// changed prefix stays in step.
std::string AlmightyController::WeatherSceneName(const std::string& level, bool night, bool rain) {
    const char* prefix = night ? (rain ? "RainNight_" : "FogNight_") : (rain ? "RainDay_" : "FogDay_");
    return prefix + level;
}

bool AlmightyController::InWeatherTable(const std::string& level) {
    int n = 0;
    const char* end = level.data() + level.size();
    auto [p, ec] = std::from_chars(level.data(), end, n);
    // The whole text must be a number: "12" passes, "12a" stops before the end, and a value too
    // large for int sets an error code.
    if (level.empty() || ec != std::errc() || p != end) return false;
    // Loaded once, at the first well-formed number, and kept for the rest of the run. If the load
    // fails, every level is refused.
    static const std::optional<LevelData> table = LevelData::Load();
    return table && table->Has(n);
}

void AlmightyController::StartLevelWithSelectedOptions() {
    if (!InWeatherTable(levelName)) {
        // Nothing would load: the player goes back to the home screen instead of a blank world.
        km::Log::Error("weather level \"" + levelName + "\" is not in the weather table; back to the home screen");
        const std::string home = LevelDataManager::instance ? LevelDataManager::instance->homeScene : std::string("ChapterSelect");
        SceneManager::LoadScene(home, LoadMode::Single);
        return;
    }
    SceneManager::LoadScene("Loading", LoadMode::Additive);
    km::Log::Info("added loading scene");
    VrelGameConstants::gameState = VrelGameConstants::GameStates::GAME_PLAY;
    StartRoutine(StartSceneCo(levelName));
}

// The level is taken by value because the coroutine outlives the call that started it; a reference
// could dangle after the wait. nightOn and rainOn are read after the wait, so the values at that
// moment count.
km::Routine AlmightyController::StartSceneCo(std::string levelno) {
    co_await km::WaitSeconds{0.1f};
    levelno = WeatherSceneName(levelno, nightOn, rainOn);
    // The Single load also clears away the "Loading" scene, so it has to come before the additive
    // weather scene, which it would otherwise remove.
    SceneManager::LoadScene(nightOn ? "City1_Night" : "City1_Day", LoadMode::Single);
    SceneManager::LoadScene(levelno, LoadMode::Additive);
}

void WeatherScene::Start() {
    world::ApplyWeather(night ? world::TimeOfDay::Night : world::TimeOfDay::Day, rain ? world::Weather::Rain : world::Weather::Fog);
    // The city's rain emitter rides above the player car wherever it drives (the car may have
    // taken it already).
    km::Object* emitter = km::FindObject("Rain");
    if (rain && emitter) {
        emitter->SetActive(true);
        km::Object* car = life::PlayerCar();
        // An emitter already under the car is left there. Otherwise, even with no car found, it
        // hangs from a new follower object, 14.4 units above it.
        if (!car || !emitter->transform().IsChildOf(&car->transform())) {
            km::Object* follow = km::CreateObject("RainFollow", gameObject());
            follow->AddComponent<WeatherParticles>()->myParticleType = particlesTypes::rain;
            emitter->transform().SetParent(&follow->transform(), false);
            emitter->transform().SetLocalPosition({0.f, 14.4f, 0.f});
        }
    }
    const std::string levelScene = "Weather_" + std::to_string(level);
    // Chapter level scenes are composed by code under their names; a missing one is the engine's to report.
    if (!life::SceneLoaded(levelScene) && !SceneManager::IsLoading(levelScene)) SceneManager::LoadScene(levelScene, LoadMode::Additive);
}

namespace {
// The weather scenes, one per level of the weather table and form: the weather object with
// the fog settings and the level scene behind it.
bool RegisterWeatherScenes() {
    for (int n = 1; n <= 50; ++n)
        for (int form = 0; form < 4; ++form) {
            // Forms 0 to 3 are day rain, day fog, night rain and night fog, so 50 levels give 200
            // registered scenes.
            const bool night = form >= 2, rain = form % 2 == 0;
            const std::string name = AlmightyController::WeatherSceneName(std::to_string(n), night, rain);
            // The values are captured by copy because the builder runs after the loop has moved
            // on. The fields are set after AddComponent, so WeatherScene must keep reading them in
            // Start rather than in Awake.
            SceneManager::RegisterBuilder(name, [night, rain, n](km::Scene&) {
                km::Object* o = km::CreateObject("Weather");
                auto* w = o->AddComponent<WeatherScene>();
                w->night = night;
                w->rain = rain;
                w->level = n;
                o->AddComponent<FogSettingsManager>();
            });
        }
    return true;
}
// Initialising this constant is what runs the registration; its value is not read.
[[maybe_unused]] const bool weatherScenes = RegisterWeatherScenes();
}  // namespace
