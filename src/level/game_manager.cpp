/*
 * Runs one played level from load to result. Awake publishes this manager, binds the helper ports
 * and sets the level numbers; Start's routine then waits for the car before it prepares the rest
 * and raises levelReady. From then on Update dispatches on currentGameState: driving goes to a win
 * or a loss, a loss goes to a revive offer or the end, and both endings settle in OTHER. Parking
 * reports, revive calls and the time check steer the level by changing that state, and the next
 * Update acts on it. The car pointers, the lives in currentDamage and the kept result are shared
 * by these steps.
 */
#include "level/game_manager.hpp"

#include <algorithm>
#include <cmath>

#include "level/car_spawn.hpp"
#include "level/chapter_levels.hpp"
#include "level/damage_model.hpp"
#include "level/level_clock.hpp"
#include "level/level_links.hpp"
#include "level/level_music.hpp"
#include "level/level_ports.hpp"
#include "level/level_start.hpp"
#include "level/level_steering.hpp"
#include "level/level_win.hpp"
#include "level/lose_texts.hpp"
#include "level/offence.hpp"
#include "level/parking.hpp"
#include "level/played_level_answers.hpp"
#include "level/revive_offer.hpp"
#include "level/time_trial.hpp"
#include "engine/app/app.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/prefs/prefs.hpp"
#include "services/game_services_helper.hpp"
#include "interface/back_button_helper.hpp"
#include "state/game_constants.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/vrel_ad_helper.hpp"
#include "vehicle/car_cameras.hpp"
#include "vehicle/cars.hpp"
#include "vehicle/my_car_camera.hpp"
#include "vehicle/vehicle_control.hpp"
#include "vehicle/vehicle_links.hpp"
#include "vehicle/driver_walk.hpp"

using VGC = VrelGameConstants;

// Ties names to members for scenes and scripts. StartAudio and HackInitCam are also started by
// name through Invoke further down, so a rename has to be made in both places.
KM_COMPONENT(GameManager) {
    t.Field("thisLevelNumber", &GameManager::thisLevelNumber);
    t.Field("nextLevelNumber", &GameManager::nextLevelNumber);
    t.Field("isFreeMode", &GameManager::isFreeMode);
    t.Field("isTimetrial", &GameManager::isTimetrial);
    t.Field("hasTimer", &GameManager::hasTimer);
    t.Field("maxTimeInSeconds", &GameManager::maxTimeInSeconds);
    t.Field("timeToStartGame", &GameManager::timeToStartGame);
    t.Field("isRainOn", &GameManager::isRainOn);
    t.Field("walkOutAtWin", &GameManager::walkOutAtWin);
    t.Field("walkInAtStart", &GameManager::walkInAtStart);
    t.Field("isFogOn", &GameManager::isFogOn);
    t.Field("isRaining", &GameManager::isRaining);
    t.Field("allParkings", &GameManager::allParkings);
    t.Field("arrow", &GameManager::arrow);
    t.Field("startupText", &GameManager::startupText);
    t.Field("isFirstLevel", &GameManager::isFirstLevel);
    t.Field("hasInstructor", &GameManager::hasInstructor);
    t.Field("normalInstructorImage", &GameManager::normalInstructorImage);
    t.Field("happyInstructorImage", &GameManager::happyInstructorImage);
    t.Field("angryInstructorImage", &GameManager::angryInstructorImage);
    t.Field("multiParkingLevel", &GameManager::multiParkingLevel);
    t.Field("tt", &GameManager::tt);
    t.Field("manualSelect", &GameManager::manualSelect);
    t.Field("carCounter", &GameManager::carCounter);
    t.Field("tempObject", &GameManager::tempObject);
    t.Field("vehicleChangeList", &GameManager::vehicleChangeList);
    t.Field("vehicleNewCameraPos", &GameManager::vehicleNewCameraPos);
    t.Field("currentVehicleNum", &GameManager::currentVehicleNum);
    t.Field("currentParkCarTransform", &GameManager::currentParkCarTransform);
    t.Field("prevCarToDisable", &GameManager::prevCarToDisable);
    t.Field("carsContainer", &GameManager::carsContainer);
    t.Enum("currentGameState", &GameManager::currentGameState,
           {{"WAITING", AllGameStates::WAITING}, {"INGAME", AllGameStates::INGAME}, {"PAUSED", AllGameStates::PAUSED},
            {"GAMEWIN", AllGameStates::GAMEWIN}, {"GAMELOSE", AllGameStates::GAMELOSE},
            {"REVIVE", AllGameStates::REVIVE}, {"OTHER", AllGameStates::OTHER}});
    t.Enum("currentDrive", &GameManager::currentDrive,
           {{"LEFT_HAND", allDrives::LEFT_HAND}, {"RIGHT_HAND", allDrives::RIGHT_HAND},
            {"ACCELEROMETER", allDrives::ACCELEROMETER}, {"BUTTONS", allDrives::BUTTONS},
            {"BUTTONS_RIGHT", allDrives::BUTTONS_RIGHT}});
    t.Enum("currentDriveLocal", &GameManager::currentDriveLocal,
           {{"STEERING", allDrivesLocal::STEERING}, {"BUTTONS", allDrivesLocal::BUTTONS},
            {"ACCELEROMETER", allDrivesLocal::ACCELEROMETER}});
    t.Field("buttonSensitivity", &GameManager::buttonSensitivity);
    t.Field("maxDamage", &GameManager::maxDamage);
    t.Field("currentDamage", &GameManager::currentDamage);
    t.Field("timer", &GameManager::timer);
    t.Field("timeRemaining", &GameManager::timeRemaining);
    t.Field("carIndex", &GameManager::carIndex);
    t.Field("currentParkingNumber", &GameManager::currentParkingNumber);
    t.Field("successCount", &GameManager::successCount);
    t.Field("totalCoinEarned", &GameManager::totalCoinEarned);
    t.Field("ignoredRule", &GameManager::ignoredRule);
    t.Field("revived", &GameManager::revived);
    t.Field("gotHitwithAi", &GameManager::gotHitwithAi);
    t.Field("startFreeDriveTimer", &GameManager::startFreeDriveTimer);
    t.Field("freeDriveTimer", &GameManager::freeDriveTimer);
    t.Field("spawnedModel", &GameManager::spawnedModel);
    t.Field("temp", &GameManager::temp);
    t.Method("quickWin", &GameManager::quickWin);
    t.Method("ChangeCarCheat", &GameManager::ChangeCarCheat);
    t.Method("TimeUp", &GameManager::TimeUp);
    t.Method("StopCar", &GameManager::StopCar);
    t.Method("StartCar", &GameManager::StartCar);
    t.Method("settimer", &GameManager::settimer);
    t.Method("gamecomplete", &GameManager::gamecomplete);
    t.Method("Next", &GameManager::Next);
    t.Method("SwitchCar", &GameManager::SwitchCar);
    t.Method("RotateCamMission", &GameManager::RotateCamMission);
    t.Method("StartAudio", &GameManager::StartAudio);
    t.Method("DelayedUI", &GameManager::DelayedUI);
    t.Method("HidePrevCars", &GameManager::HidePrevCars);
    t.Method("checkFreeDrivePreview", &GameManager::checkFreeDrivePreview);
    t.Method("HackInitCam", &GameManager::HackInitCam);
    t.Method("ReviveByVideo", &GameManager::ReviveByVideo);
    t.Method("SkipRevive", &GameManager::SkipRevive);
    // The handler drops the bool that ReviveByCoins returns; a caller that must know whether the
    // coins were taken has to call the method itself.
    t.Handler("ReviveByCoins", [](GameManager& gm, const km::Arg&) { gm.ReviveByCoins(); });
    t.Handler("Parked", [](GameManager& gm, const km::Arg& a) {
        // From scripts and scene events: the spot number; a checkpoint report.
        gm.Parked(km::ArgAs<int>(a), "", true);
    });
}

// Both helpers get a reference to this manager, so they must not outlive it. They are built here
// but bound in Awake.
GameManager::GameManager()
    : ports_(std::make_unique<LevelPorts>(*this)), interfaceAnswers_(std::make_unique<PlayedLevelAnswers>(*this)) {}

// unique_ptr needs the complete helper types where they are destroyed, and the includes above
// supply them.
GameManager::~GameManager() = default;

// ---- switches --------------------------------------------------------------------------------

bool GameManager::DeveloperPaths() {
    // A negative override means "not set" and falls through to the app option. Otherwise 1 turns
    // the developer paths on and another value, such as 0, turns them off.
    if (developerOverride >= 0) return developerOverride == 1;
    return km::App::options().developer;
}

bool GameManager::RewardedVideoReady() { return VrelAdHelper::IsRewardedVideoAvailable(); }

int GameManager::CurrentRevivePrice() { return revive_offer::Price(); }
bool GameManager::CanReviveByCoins() { return revive_offer::CanPayCoins(); }
// One way to pay is enough. LoseStep asks this before it makes an offer and ends the level at once
// when neither a video nor the coins are there.
bool GameManager::RevivePossible() { return RewardedVideoReady() || CanReviveByCoins(); }

// ---- creation ----------------------------------------------------------------------------------

void GameManager::Awake() {
    gameManager.Take(*this, result_);
    doubleDamage = false;
    levelLoadTime = km::Time::time();
    LevelPorts::BindRecord();
    ports_->Bind();
    interfaceAnswers_->Bind();
    AddInterfaceScene();
    level_music::SetUp(*gameObject());
    // Four lives are the default until CarSpawn puts in those of the chosen car; a multi-parking
    // level keeps the four.
    maxDamage = 4;
    VGC::reviveCounter = 0;
    currentDamage = maxDamage;
    VGC::gameOverByPedestrian = false;
    gameOver = false;
    levelEnd = false;
    LevelLinks::reasonToLose.clear();
    if (!allParkings.empty() && allParkings[0]) currentParkingspot = allParkings[0]->gameObject();
    if (GameConstants::constants) GameConstants::constants->currentScene = GameConstants::Scenes::LEVEL_SELECT;
    // In License mode the level number comes from the shared constants into this scene; in the
    // other modes the scene's own number goes out to them. The modulo wraps the last step: level
    // 239 gives 240, and level 240 gives 241 % 241 = 0.
    if (VGC::GameMode.get() == "License") {
        thisLevelNumber = VGC::currentLevelNum;
        nextLevelNumber = (VGC::currentLevelNum + 1) % 241;
    } else {
        VGC::currentLevelNum = thisLevelNumber;
    }
    // Runs for both branches, so the number computed above and the one set in the scene pass
    // through the same check.
    nextLevelNumber = chapter_levels::NextOrHome(nextLevelNumber);
    // Keeps the unextended limit, because a coin revive in a time trial raises maxTimeInSeconds by
    // this amount.
    timeLimitAtStart_ = maxTimeInSeconds;
    KeepResult();
}

// Start only launches the routine; what depends on the car runs after the first wait in it.
void GameManager::Start() { StartRoutine(StartRoutineBody()); }

km::Routine GameManager::StartRoutineBody() {
    level_start::ApplyQualitySettings();
    VGC::IsDrivableCar = true;
    if (!carsContainer) carsContainer = km::FindObject("AllCarsContainer");
    // Must finish before the steps below: the rain is attached to temp, the walk-in needs myCar,
    // and currentDamage is refilled from the maxDamage that the chosen car brings.
    co_await CarSpawn();

    // The car is there: the rest of the start.
    if (isRaining) {
        if (auto* rain = km::FindObject("Rain"); rain && temp) rain->transform().SetParent(&temp->transform());
    }
    // The exterior camera is on in rain and off otherwise, except in Weather mode without rain,
    // where it is left as the scene has it.
    if (auto* cam = CarCameras::instance.get()) {
        if (cam->exteriorCamera) {
            if (isRainOn) cam->exteriorCamera->SetActive(true);
            else if (VGC::GameMode.get() != "Weather") cam->exteriorCamera->SetActive(false);
        }
        // The token is kept so that OnDisable can remove this listener, whose lambda holds a raw
        // pointer to the manager.
        carSwitchToken_ = CarCameras::carSwitchEvent.Add(this, [this] { HidePrevCars(); });
    }
    LevelLinks::Tell(&LevelInterface::SetWeatherButtons, isRainOn);
    if (VGC::GameMode.get() == "License" && thisLevelNumber == 1)
        GameServicesHelper::UnlockAchievement(VGC::ACH_Confident_Newbie());
    if (VGC::GameMode.get() == "Night") VrelAdHelper::ToggleBanner(VGC::IsNightModeBannerOn.get() == 1, "GM");
    VGC::levelFromWhere = false;
    // Holds "free" for free drive and the plain number otherwise, such as "12"; the video record
    // below copies the same text.
    VGC::lastPlayedLevel = isFreeMode ? std::string("free") : std::to_string(thisLevelNumber);
    VGC::VideoLevelwiseLastLevel = VGC::lastPlayedLevel.get();
    VGC::VideoLevelwiseLastMode = VGC::GameMode.get();
    level_start::MoveTrafficToItsScene(thisLevelNumber);
    currentDamage = maxDamage;
    levelEnd = false;
    km::Time::timeScale = 1.f;
    // The arrow hovers 5 units above the first spot; ActivateSpot uses the same height when it
    // moves on to the next one.
    if (arrow && !allParkings.empty() && allParkings[0])
        arrow->transform().SetPosition(allParkings[0]->transform().position() + glm::vec3(0, 5, 0));
    km::Prefs::SetInt("playcount", km::Prefs::GetInt("playcount", 0) + 1);
    currentCarNumber = km::Prefs::GetInt("Car", 0);
    // A pause screen may still be loaded from before; it is removed and the time scale set back to
    // 1 so that the new level does not begin frozen.
    if (GetLoadedSceneByName("Pause")) {
        km::SceneManager::UnloadScene("Pause");
        km::Time::timeScale = 1.f;
    }
    gotHitwithAi = false;
    Invoke("StartAudio", 2.f);
    if (!allParkings.empty() && allParkings[0]) currentParkingspot = allParkings[0]->gameObject();
    GameConstants::gameplayCount += 1;
    level_music::ResetEffectFades();
    if (auto* m = km::FindObject("Map")) {
        map = m;
        m->SetActive(false);
    }
    VGC::GamePlayCounter = VGC::GamePlayCounter.get() + 1;
    VGC::currentStarCount = 0;
    if (!tempCompass) tempCompass = km::FindObject("Compass");
    // Switching it off and on makes the compass go through its enabling again, now that the first
    // parking spot is set. The parking steps do the same after the target changes.
    if (tempCompass) {
        tempCompass->SetActive(false);
        tempCompass->SetActive(true);
    }
    LevelLinks::Tell(&LevelInterface::UpdateDrive);
    level_start::ReportStart();
    if (VGC::GameMode.get() == "FreeDrive") level_start::CountTestDriveLevel();
    LevelLinks::Tell(&LevelInterface::UpdateWiperNotificationPosition);
    // The driver walks in before the controls show; in the car park from the parking place.
    walk_.CarReady(*this, myCar.get(), walkInAtStart && gameManager.get() == this, VGC::GameMode.get() == "ParkingGarage");
    // The result is kept before the event goes out, so the listeners of levelReady run after this
    // step.
    KeepResult();
    LevelLinks::levelReady.Raise();
}

// ---- the car -----------------------------------------------------------------------------------

void GameManager::BindCar(km::Object* root) {
    // Points the object, control, car data and body at one root, so that they don't refer to
    // different cars. A null root clears myCar and curCar.
    temp = root;
    myCar = root ? root->GetComponent<VehicleControl>() : nullptr;
    curCar = root ? root->GetComponent<Cars>() : nullptr;
    myCarRigidbody = offence::BodyOf(root);
    // Every player car carries the damage model.
    if (root && !root->GetComponent<CustomPlayerController>()) root->AddComponent<CustomPlayerController>();
}

// Builds a car from its prefab, using the container's first child as the slot, and binds it. On
// failure it returns false before touching the bindings or spawnedModel, which lets CarSpawn try
// the built-in car next.
bool GameManager::SpawnModel(const std::string& carName, const std::string& prefabPath) {
    km::Transform* slot = nullptr;
    if (carsContainer && carsContainer->transform().childCount() > 0) slot = carsContainer->transform().GetChild(0);
    km::Object* car = level_cars::SpawnCar(prefabPath, slot, carsContainer ? &carsContainer->transform() : nullptr);
    if (!car) {
        km::Log::Warning("level: car '" + carName + "' could not be built");
        return false;
    }
    // The lift comes after placement, so the car starts 0.55 above the pose it was given.
    car->transform().SetPosition(car->transform().position() + glm::vec3(0, 0.55f, 0));
    car->SetActive(true);
    spawnedModel = prefabPath;
    BindCar(car);
    return true;
}

// Chooses the car and its lives in one of three ways: the car already standing in a multi-parking
// scene, the fixed small car in rain, or the selected garage car with Mini_Cooper as the fallback.
// Each path ends by telling the interface the damage and fading the intro, so a new path has to do
// both too.
km::Routine GameManager::CarSpawn() {
    if (multiParkingLevel) {
        currentDamage = maxDamage;
        LevelLinks::Tell(&LevelInterface::UpdateDamage);
        LevelLinks::Tell(&LevelInterface::FadeIntroBackground);
        if (auto* car = km::FindWithTag("Car")) BindCar(offence::CarRootOf(*car->GetComponent<km::Collider>()));
        co_return;
    }
    carNumber = km::Prefs::GetInt("Car", 0);
    // Without a stored choice the built-in car becomes the current one, before the name is read on
    // the next line.
    if (km::Prefs::GetString("CurrentCar", "").empty()) VGC::CurrentCar = std::string("Mini_Cooper");
    const std::string selected = VGC::CurrentCar.get();

    if (VGC::GameMode.get() == "Weather" && isRainOn) {
        // Rain levels always show the small car, with the lives of the chosen one.
        SpawnModel("Mini_Cooper", "CarsPrefab/Mini_Cooper");
        // HealthOf is given 0 as its fallback, so zero or less here means no usable record and the
        // level goes on with 4 lives. The selected name itself stays unchanged.
        const int health = level_cars::HealthOf(selected, 0);
        if (health <= 0) km::Log::Warning("level: car '" + selected + "' is not in the catalogue; default lives");
        maxDamage = currentDamage = health > 0 ? health : 4;
        LevelLinks::Tell(&LevelInterface::UpdateDamage);
        LevelLinks::Tell(&LevelInterface::FadeIntroBackground);
        co_return;
    }

    const level_cars::GarageCar record = level_cars::FindInGarage(selected);
    const int index = record.index;
    // A negative index means that the selected name is not in the garage; the else branch then
    // makes Mini_Cooper the current car.
    if (index >= 0) {
        carIndex = index;
        if (record.pack) {
            // A pack car plays only when its model can be built; otherwise the built-in car.
            if (!level_cars::PackCarAvailable(selected)) {
                km::Log::Warning("level: pack car '" + selected + "' cannot be loaded; driving Mini_Cooper");
                VGC::CurrentCar = std::string("Mini_Cooper");
                SpawnModel("Mini_Cooper", "CarsPrefab/Mini_Cooper");
            } else if (!SpawnModel(selected, "CarsPrefab/" + selected)) {
                km::Log::Warning("level: pack car '" + selected + "' has no model; driving Mini_Cooper");
                SpawnModel("Mini_Cooper", "CarsPrefab/Mini_Cooper");
            } else {
                StartRoutine(level_cars::LoadPackModel(selected, temp));   // the downloaded model, when it loads
            }
        } else {
            // Built-in cars lie in two folders split by index: number 36 loads from "CarsPrefab/",
            // number 37 from "CarsPrefab/Extra55/".
            const std::string path = (index < 37 ? "CarsPrefab/" : "CarsPrefab/Extra55/") + selected;
            if (!SpawnModel(selected, path)) SpawnModel("Mini_Cooper", "CarsPrefab/Mini_Cooper");
        }
        // The lives are those of the selected car's record, even where Mini_Cooper had to stand in
        // for its model.
        maxDamage = record.health;
    } else {
        VGC::CurrentCar = std::string("Mini_Cooper");
        SpawnModel("Mini_Cooper", "CarsPrefab/Mini_Cooper");
        maxDamage = level_cars::HealthOf("Mini_Cooper", maxDamage);
    }
    // Comes after maxDamage is final, so the interface is told about a full set of lives.
    currentDamage = maxDamage;
    LevelLinks::Tell(&LevelInterface::UpdateDamage);
    LevelLinks::Tell(&LevelInterface::FadeIntroBackground);
}

void GameManager::InstantiateAssetBundleCar(km::Object* model) {
    // Takes over a model that is already built: it is set to the slot's world pose, put under the
    // container, lifted, shown and bound. Without a container or slot it stays where it is, apart
    // from the lift.
    if (!model) return;
    km::Transform* slot = carsContainer && carsContainer->transform().childCount() > 0 ? carsContainer->transform().GetChild(0) : nullptr;
    if (slot) model->transform().SetPositionAndRotation(slot->position(), slot->rotation());
    if (carsContainer) model->transform().SetParent(&carsContainer->transform());
    model->transform().SetPosition(model->transform().position() + glm::vec3(0, 0.55f, 0));
    model->SetActive(true);
    BindCar(model);
    // The old maxDamage is the fallback, so a car without a catalogue entry keeps the lives
    // already set.
    maxDamage = level_cars::HealthOf(VGC::CurrentCar.get(), maxDamage);
    Invoke("HackInitCam", 0.25f);
}

void GameManager::HackInitCam() {
    CarCameras* cam = CarCameras::instance.get();
    // The camera may not exist yet, so the method schedules itself again every 0.55 s until it
    // does.
    if (!cam) {
        Invoke("HackInitCam", 0.55f);
        return;
    }
    cam->InitialiseCarCamera();
    // A car without an interior can't keep the view this counter value selects. An open-hatch car
    // gets the interior position and the side camera off; other cars get the normal position and
    // the side camera on.
    if (curCar && !curCar->interior && GameConstants::camCounter.get() == 1) {
        curCar->currentCamPos = curCar->isOpenHatchCar ? Cars::allCamPos::interior : Cars::allCamPos::normal;
        cam->overrideCam = false;
        CarCameras::SetIsBackCam(true);
        CarCameras::SetIsSideCam(!curCar->isOpenHatchCar);
    }
}

void GameManager::ChangeCarCheat() {
    const int count = level_cars::GarageCarCount();
    // The count check also protects the wrap below: with no cars, index 0 would name nothing.
    if (!DeveloperPaths() || count == 0) return;
    carIndex += 1;
    VGC::CurrentCarIndex = VGC::CurrentCarIndex.get() + 1;
    // Wraps to the first car: with 40 cars, index 39 goes to 40 and then back to 0.
    if (carIndex >= count) carIndex = 0;
    VGC::CurrentCar = level_cars::GarageCarName(carIndex);
    // The old car goes before the respawn starts; CarSpawn then binds the new one over these
    // pointers.
    if (temp) km::Destroy(temp.get());
    StartRoutine(CheatRespawn());
}

km::Routine GameManager::CheatRespawn() {
    // The camera is set up again only after the spawn, since it has to find the new car.
    co_await CarSpawn();
    if (CarCameras::instance) CarCameras::instance->InitialiseCarCamera();
}

// Moves control, body and temp to a car that already exists; nothing is built or placed here, and
// a null car leaves the old one bound.
void GameManager::chagecarfortimetrial(km::Object* car) {
    if (!car) return;
    myCar = car->GetComponent<VehicleControl>();
    myCarRigidbody = offence::BodyOf(car);
    temp = car;
}

void GameManager::SwitchCar(int num) {
    carNumber = km::Prefs::GetInt("Car", 0);
    // A negative number, one past the end or an empty slot leaves the present car in place, though
    // carNumber has been read again by then.
    if (!tt || num < 0 || num >= static_cast<int>(tt->cars.size()) || !tt->cars[static_cast<size_t>(num)]) return;
    km::Object* car = tt->cars[static_cast<size_t>(num)].get();
    if (carsContainer) car->transform().SetParent(&carsContainer->transform());
    car->SetActive(true);
    // Set after the car is moved under the container, so the local scale is 1 relative to its new
    // parent.
    car->transform().SetLocalScale(glm::vec3(1));
    chagecarfortimetrial(car);
}

// The driver's screen: "HUD" for a chapter level, "HUD free" (with the mini-map and the star
// pop-up) in free drive; added once.
void GameManager::AddInterfaceScene() {
    const std::string hud = isFreeMode ? "HUD free" : "HUD";
    // Awake and RotateCamMission both come through here; the loaded check keeps the second call
    // from adding another copy, and a missing scene is passed over.
    if (level_start::SceneExists(hud) && !GetLoadedSceneByName(hud)) km::SceneManager::LoadScene(hud, km::LoadMode::Additive);
}

bool GameManager::GetLoadedSceneByName(const std::string& name) {
    for (auto* s : km::SceneManager::LoadedScenes())
        if (s->name() == name) return true;
    return false;
}

void GameManager::RotateCamMission() {
    if (CarCameras::instance) CarCameras::instance->StartCam();
    AddInterfaceScene();
}
void GameManager::StartAudio() {
    // Start schedules this for 2 s later. If it is called earlier by name, the pending call is
    // dropped so that the music isn't started twice.
    CancelInvoke("StartAudio");
    level_music::Start(*gameObject());
}

void GameManager::DelayedUI() { StartRoutine(DelayedUIRoutine()); }

void GameManager::BeginWalkIn() { walk_.Begin(*this, myCar.get()); }

km::Routine GameManager::DelayedUIRoutine() {
    co_await km::EndOfFrame{};
    co_await walk_.BeforeControls();
    // The opening view and the reveal end no sooner than the gearbox takes its first shift, so
    // the accelerator drives off the moment the controls show. The opening waits a second of
    // its own before it turns to the driving view (none in the rain).
    km::Ref<GameManager> self = this;
    const double opening = isRainOn ? 0.0 : 1.0;
    // The wait also ends when the manager or the car is gone, so it can't hang. With a shiftDelay
    // of 3 the controls come 2 s after the level load in dry weather, and 3 s after it in rain.
    km::WaitUntil gearboxReady{[self, opening] {
        return !self || !self->myCar || VehicleLinks::TimeSinceLevelLoad() + opening >= self->myCar->shiftDelay;
    }};
    co_await gearboxReady;
    // The scene may have gone during the wait. The reference tells this, and the routine leaves
    // before it touches a member.
    if (!self) co_return;
    walk_.HandBackCamera(static_cast<bool>(MyCarCamera::instance));
    if (MyCarCamera::instance) co_await MyCarCamera::instance->StartActiveCamera();
}

void GameManager::HidePrevCars() { StartRoutine(HidePrevCarsRoutine()); }

km::Routine GameManager::HidePrevCarsRoutine() {
    // Counted in real seconds, so a paused or slowed game doesn't stretch the delay.
    co_await km::WaitRealSeconds{2.f};
    if (prevCarToDisable) prevCarToDisable->SetActive(false);
}

// A disabled controller no longer hides the car left behind at a car switch.
void GameManager::OnDisable() {
    // Zero stands for "not registered". Clearing the token makes a second disable, or one before
    // the car was ready, a no-op.
    if (carSwitchToken_) CarCameras::carSwitchEvent.Remove(carSwitchToken_);
    carSwitchToken_ = 0;
}

void GameManager::OnDestroy() {
    // Both helpers refer to this manager, so they are unbound before it goes; the last values are
    // kept after that.
    ports_->Unbind();
    interfaceAnswers_->Unbind();
    KeepResult();
    // The handle keeps the values; the live reference reads absent from now on.
}

void GameManager::OnApplicationPause(bool) {
    // The flag is ignored: the accelerator is released on leaving the app and again on coming
    // back, so a held pedal can't stay stuck.
    LevelLinks::Tell(&LevelInterface::Accelerator, 0.f);
}

// ---- simple operations -------------------------------------------------------------------------

void GameManager::checkFreeDrivePreview() {
    // Arms the counter that InGameStep advances; restarting from 0 gives the preview its full
    // time.
    if (VGC::GameMode.get() == "FreeDrive" && VGC::LevelPreviewInfo.state == VGC::LevelPreviewState::Preview) {
        startFreeDriveTimer = true;
        freeDriveTimer = 0;
    }
}

void GameManager::quickWin() {
    // Developer paths only. It sets the same win state as the last parking report, so WinStep does
    // the paying and recording on the next Update.
    if (!DeveloperPaths()) return;
    LevelLinks::Tell(&LevelInterface::HideGoodText);
    GameData::levelWon = true;
    currentGameState = AllGameStates::GAMEWIN;
    levelEnd = true;
}

void GameManager::TimeUp() {
    // Goes straight to the end screen, without the revive offer that LoseStep would make.
    km::SceneManager::LoadScene("GameOver");
    levelEnd = true;
}

void GameManager::StopCar() {
    // Zeroes the motion and releases both pedals, but sets no drag, so the car can be driven off
    // again at once.
    if (!myCarRigidbody) return;
    myCarRigidbody->SetVelocity(glm::vec3(0));
    myCarRigidbody->SetAngularVelocity(glm::vec3(0));
    LevelLinks::Tell(&LevelInterface::Accelerator, 0.f);
    LevelLinks::Tell(&LevelInterface::Brake, 0.f);
}

void GameManager::StartCar() {
    if (!myCarRigidbody) return;
    // Lifts the drag on the body and the value the control keeps for itself.
    myCarRigidbody->drag = 0;
    if (myCar) myCar->appliedDragValue = 0;
}

void GameManager::settimer() {
    timer += km::Time::deltaTime();
    // The cast cuts the fraction off: a limit of 60 with 0.5 s gone shows 59, and 0 already shows
    // while less than a second is left. Past the limit the value goes negative.
    timeRemaining = static_cast<int>(static_cast<float>(maxTimeInSeconds) - timer);
}

void GameManager::gamecomplete() {
    if (level_start::SceneExists("Loading")) km::SceneManager::LoadScene("Loading", km::LoadMode::Additive);
}

// ---- the frame step ----------------------------------------------------------------------------

void GameManager::Update() {
    // Runs before the loading check, so the walk gets its frame even while a level loads; the last
    // argument tells it whether driving is really on.
    walk_.Frame(*this, myCar.get(), !VrelBackButtonHelper::isLevelLoading && currentGameState == AllGameStates::INGAME);
    if (VrelBackButtonHelper::isLevelLoading) return;
    switch (currentGameState) {
        case AllGameStates::WAITING:
            // The first touch or click starts the level; driving begins with the next Update.
            if (km::Input::touchCount() > 0 || km::Input::GetMouseButtonDown(0)) currentGameState = AllGameStates::INGAME;
            break;
        case AllGameStates::INGAME: InGameStep(); break;
        case AllGameStates::PAUSED: break;
        case AllGameStates::GAMEWIN:
            // winDone_ keeps a win from being paid twice if the state is set to GAMEWIN again.
            if (!winDone_) WinStep();
            break;
        case AllGameStates::GAMELOSE: LoseStep(); break;
        case AllGameStates::REVIVE: ReviveStep(); break;
        case AllGameStates::OTHER: OtherStep(); break;
    }
    KeepResult();
}

void GameManager::InGameStep() {
    const float dt = km::Time::deltaTime();
    if (startFreeDriveTimer) {
        freeDriveTimer += dt;
        // The window opens 3 s before the preview ends: with a preview time of 60 it comes just
        // after 57 s. Dropping the flag makes it open once.
        if (freeDriveTimer > static_cast<float>(VGC::freeDrivePreviewTime - 3)) {
            startFreeDriveTimer = false;
            if (LevelLinks::preview) LevelLinks::preview->ShowPreviewTimeUpWindow();
            else km::Log::Info("level: free-drive preview time is up");
        }
    }
    // Escape pauses only when there is an interface to show it, the key hasn't already paused the
    // game, and the walk-in isn't claiming it.
    if (km::Input::GetKeyDown(km::KeyCode::Escape) && LevelLinks::Interface() && !LevelLinks::EscapePaused() &&
        !StartWalk::HoldsBackKey())
        LevelLinks::Tell(&LevelInterface::Pause);
    if (myCar) level_steering::Steer(*myCar, curCar.get(), currentDriveLocal, buttonSensitivity, dt);
    // Cleared on each driving frame, so turning is not damped by a value left from elsewhere.
    if (myCarRigidbody) myCarRigidbody->angularDrag = 0;
    // The speed is rounded to the nearest whole number, not cut: 41.6 shows as 42.
    if (LevelLinks::Interface() && myCarRigidbody)
        LevelLinks::Tell(&LevelInterface::UpdateSpeed, static_cast<int>(std::nearbyint(offence::CarSpeedOfLevel(*this))));
    clock_.Step(*this, dt);
    // Only a time trial is lost here when the time runs out. The state changes now, and LoseStep
    // follows on the next Update.
    if (timeRemaining <= 0 && isTimetrial) currentGameState = AllGameStates::GAMELOSE;
}

void GameManager::WinStep() {
    // Set before anything is paid or counted, so this step can't be entered again.
    winDone_ = true;
    gameOver = true;
    LevelLinks::Tell(&LevelInterface::HideMap);
    const int n = thisLevelNumber;
    // The second argument is true for a win without a lost life.
    level_win::CountAchievements(n, currentDamage == maxDamage);
    VGC::IsLevelWon = true;
    km::Prefs::Save();
    level_win::CountInstallDayWin();
    const int k = level_win::StarsForLives(currentDamage, VGC::currentStarCount);
    level_win::CountStars(n, k);

    // The running total goes in and the new total comes back, so the earlier coins are part of the
    // result.
    totalCoinEarned = level_win::PayWin(n, k, totalCoinEarned);
    // A preview win is still paid, but it records no stars and unlocks no level.
    if (VGC::LevelPreviewInfo.state != VGC::LevelPreviewState::Preview) {
        level_win::RecordStars(n, k);
        LevelLinks::Tell(&LevelInterface::SetGameWon, true);
        level_win::UnlockNext(nextLevelNumber);
    }
    // Saves again, because the stars, coins and unlocks were written after the first save.
    km::Prefs::Save();
    LevelLinks::Tell(&LevelInterface::HideNotificationPanel);
    LevelLinks::Tell(&LevelInterface::HideOnScreenUI);
    // The state and the kept result are settled before levelEnded is raised, so a listener that
    // reads them sees a finished level.
    currentGameState = AllGameStates::OTHER;
    VGC::IsLevelWon = true;
    KeepResult();
    LevelLinks::levelEnded.Raise(true);
    // A level scene with the walk-out hands over to it: the driver gets out and walks away, and
    // the walk's end loads the interim screen, whose Next leads to the level end. Without it the
    // interim screen could never follow a won level.
    if (walkOutAtWin && myCar && vehicle::StartWalkOut(myCar->gameObject())) return;
    // Reached when the level has no walk-out or the walk could not start.
    km::SceneManager::LoadScene("GameOver");
}

void GameManager::LoseStep() {
    LevelLinks::Tell(&LevelInterface::HideMap);
    // The crash text is for a loss with no lives left; one by time or a broken rule keeps the
    // popup's text.
    if (currentDamage < 1) LevelLinks::Tell(&LevelInterface::UpdateRevivePopup, std::string("OPPs! you crashed your car."));
    // revived works as "no more offers": it is set here when nothing can pay and in SkipRevive
    // when the player declines. A paid revive doesn't set it, so a later loss can be offered
    // again.
    if (!RevivePossible()) revived = true;
    if (revived) {
        EndAsLost();
        return;
    }
    km::Time::timeScale = 1.f;
    const bool video = RewardedVideoReady();
    if (LevelLinks::Interface()) {
        // With a panel the player decides, so the timed wait is stopped.
        reviveWait_.Stop();
        LevelLinks::hud->UpdateRevivePanel(video);
    } else {
        // No revive panel in this run: the offer waits for a choice, or ends after 7 s.
        reviveWait_.Start();
        km::Log::Info("level: revive offered (" + std::to_string(CurrentRevivePrice()) + " coins" + (video ? " or a video" : "") + ")");
    }
    if (currentGameState != AllGameStates::GAMELOSE) return;   // the panel ended or revived the level itself
    if (myCarRigidbody) {
        myCarRigidbody->SetVelocity(glm::vec3(0));
        myCarRigidbody->SetAngularVelocity(glm::vec3(0));
        // Holds the car still during the offer. 250 is also the limit at which ReviveStep and
        // OtherStep stop adding drag; Revived sets it back to 0.
        myCarRigidbody->drag = 250;
        myCarRigidbody->angularDrag = 200;
    }
    LevelLinks::Tell(&LevelInterface::Accelerator, 0.f);
    LevelLinks::Tell(&LevelInterface::Brake, 0.f);
    currentGameState = AllGameStates::REVIVE;
    LevelLinks::Tell(&LevelInterface::HideNotificationPanel);
}

// Closes a lost level in the same order as a win: the state goes to OTHER, the result is kept,
// listeners are told, and the end screen loads last.
void GameManager::EndAsLost() {
    gameOver = true;
    levelEnd = true;
    LevelLinks::Tell(&LevelInterface::HideOnScreenUI);
    LevelLinks::Tell(&LevelInterface::DisableNextButton);
    LevelLinks::Tell(&LevelInterface::HideNotificationPanel);
    VGC::IsLevelWon = false;
    LevelLinks::Tell(&LevelInterface::UpdateStars, 0);
    currentGameState = AllGameStates::OTHER;
    KeepResult();
    LevelLinks::levelEnded.Raise(false);
    km::SceneManager::LoadScene("GameOver");
}

void GameManager::ReviveStep() {
    km::Time::timeScale = 1.f;
    lose_texts::Show(ignoredRule, true);
    if (myCarRigidbody && myCarRigidbody->drag < 250) {
        myCarRigidbody->drag += 100 * km::Time::deltaTime();
        myCarRigidbody->angularDrag += 100 * km::Time::deltaTime();
    }
    // The wait runs only when there is no revive panel. When it is over the offer counts as
    // declined, and LoseStep ends the level on the next Update.
    if (reviveWait_.Over()) SkipRevive();
}

void GameManager::OtherStep() {
    // Does nothing more once the drag has reached 250, which is already so after a revive offer
    // has stopped the car.
    if (!myCarRigidbody || myCarRigidbody->drag >= 250) return;
    if (GameConstants::isAndroidPhone) LevelLinks::Tell(&LevelInterface::MovePromoTileForPhone);
    lose_texts::Show(ignoredRule, false);
    // Adds 100 per second, so a car rolling with no drag reaches the limit after about 2.5 s
    // instead of stopping dead.
    myCarRigidbody->drag += 100 * km::Time::deltaTime();
    myCarRigidbody->angularDrag += 100 * km::Time::deltaTime();
}

// ---- revive ------------------------------------------------------------------------------------

void GameManager::Revived() {
    // Stopped first, so an offer that has been taken can't run out later and end the level.
    reviveWait_.Stop();
    currentGameState = AllGameStates::INGAME;
    km::Time::timeScale = 1.f;
    if (myCarRigidbody) {
        myCarRigidbody->SetVelocity(glm::vec3(0));
        myCarRigidbody->SetAngularVelocity(glm::vec3(0));
        // The stopping drag of the offer is lifted so the car drives again.
        myCarRigidbody->drag = 0;
        myCarRigidbody->angularDrag = 0;
    }
    // A revive gives back all lives, not just one.
    currentDamage = maxDamage;
    VGC::gameOverByPedestrian = false;
    LevelLinks::Tell(&LevelInterface::UpdateDamage);
    KeepResult();
}

bool GameManager::ReviveByCoins() {
    // The state is checked before paying, so no coins are taken when there is no loss to undo.
    if (currentGameState != AllGameStates::REVIVE && currentGameState != AllGameStates::GAMELOSE) return false;
    if (!revive_offer::PayCoins()) return false;
    // The timer runs on, so the limit grows instead: with 60 s, a revive at second 60 makes it 120
    // and leaves 60 to drive. A second revive makes it 180.
    if (isTimetrial) maxTimeInSeconds += timeLimitAtStart_;
    Revived();
    return true;
}

void GameManager::ReviveByVideo() {
    // Also accepted while driving, where it refills the lives and brings the car to rest.
    if (currentGameState != AllGameStates::REVIVE && currentGameState != AllGameStates::GAMELOSE &&
        currentGameState != AllGameStates::INGAME)
        return;
    VGC::reviveVideosWatchedInLevel += 1;
    Revived();
}

void GameManager::SkipRevive() {
    if (currentGameState != AllGameStates::REVIVE && currentGameState != AllGameStates::GAMELOSE) return;
    reviveWait_.Stop();
    // With this flag set, the next LoseStep goes straight to EndAsLost. That also holds when the
    // panel calls this from inside LoseStep, which then returns early because the state is still
    // GAMELOSE.
    revived = true;
    currentGameState = AllGameStates::GAMELOSE;
}

// ---- parking reports ---------------------------------------------------------------------------

void GameManager::ActivateSpot(int n) {
    // Spot n + 1 must exist and not be empty. Both callers in Parked check this first, as there is
    // no check here.
    auto& next = allParkings[static_cast<size_t>(n + 1)];
    if (arrow) arrow->transform().SetPosition(next->transform().position() + glm::vec3(0, 5, 0));
    next->gameObject()->SetActive(true);
    currentParkingspot = next->gameObject();
    if (tempCompass) {
        tempCompass->SetActive(false);
        tempCompass->SetActive(true);
    }
}

void GameManager::Parked(int parkingNumber, const std::string&, bool isCheckpoint) {
    // Stored before the checks, so it holds the last reported number even when the report is then
    // ignored.
    currentParkingNumber = parkingNumber;
    if (!tempCompass) tempCompass = km::FindObject("Compass");
    if (currentGameState != AllGameStates::INGAME) return;
    const int n = parkingNumber;
    const int c = static_cast<int>(allParkings.size());
    if (n < 0 || n >= c) return;
    auto spot = [&](int i) -> MainParker* { return i >= 0 && i < c ? allParkings[static_cast<size_t>(i)].get() : nullptr; };
    // A spot counts as done when it is disabled or its entry is empty, so a gap in the list
    // doesn't block the level.
    auto done = [&](int i) { return !spot(i) || !spot(i)->enabled(); };
    // Without a body the speed reads 0, and the car counts as standing.
    const float bodySpeed = myCarRigidbody ? glm::length(myCarRigidbody->velocity()) : 0.f;

    // A real parking needs the car almost at rest. A faster report changes no spot and just
    // reaches the final check.
    if (!isCheckpoint && bodySpeed < 0.2f) {
        // Spots are taken in order: a report for spot 1 is ignored while spot 0 is still enabled.
        if (n == 0 || done(n - 1)) {
            if (spot(n)) spot(n)->SetEnabled(false);
            LevelLinks::Tell(&LevelInterface::ShowGoodText);
        }
        // Moves on only if spot n is done and the next one still waits. With three spots, a report
        // for 0 activates 1 and hides 0; a report for 2 has no next spot and leaves the rest to
        // the final check.
        if (n < c - 1 && done(n) && spot(n + 1) && spot(n + 1)->enabled()) {
            ActivateSpot(n);
            if (isTimetrial && tt) {
                successCount += 1;
                // The count is raised first, so the first parking asks for car 1.
                tt->carchanging(successCount);
            }
            MainParker* next = spot(n + 1);
            temp_ref_obj = next->refrence_for_compass;
            if (next->showReversePointer) {
                // The pointer aims at the spot's compass reference, or at the spot itself if it
                // has none. With manualSelect the receiver is the container's child at carCounter,
                // otherwise tempObject; with neither, no message is sent.
                km::Object* target = temp_ref_obj ? temp_ref_obj.get() : next->gameObject();
                km::Object* receiver = nullptr;
                if (manualSelect && carsContainer && carCounter >= 0 && carCounter < carsContainer->transform().childCount())
                    receiver = carsContainer->transform().GetChild(carCounter)->gameObject();
                else if (!manualSelect)
                    receiver = tempObject.get();
                if (receiver) receiver->SendMessage("EnablePointer", km::Arg(target));
            }
            if (spot(n)) spot(n)->gameObject()->SetActive(false);
        }
    } else if (isCheckpoint) {
        if (tempCompass) {
            tempCompass->SetActive(false);
            tempCompass->SetActive(true);
        }
        // A checkpoint follows the same order rule but asks for no standstill, shows no praise and
        // changes no car.
        if (n == 0 || done(n - 1)) {
            if (spot(n)) spot(n)->SetEnabled(false);
        }
        if (n < c - 1 && done(n) && spot(n + 1) && spot(n + 1)->enabled()) {
            ActivateSpot(n);
            if (spot(n)) spot(n)->gameObject()->SetActive(false);
        }
    }
    // The range check above guarantees at least one spot, so an empty list can't win. The win is
    // only marked here, and WinStep follows on the next Update.
    bool all = true;
    for (int i = 0; i < c; ++i) all = all && done(i);
    if (all) {
        LevelLinks::Tell(&LevelInterface::HideGoodText);
        GameData::levelWon = true;
        currentGameState = AllGameStates::GAMEWIN;
        levelEnd = true;
    }
}
