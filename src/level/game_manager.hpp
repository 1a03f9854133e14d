#pragma once
// The controller of one level scene: spawns the player's car, waits for the first touch, keeps
// the level clock, takes parking reports, and ends the level with stars, coins and the next
// unlocked level, or with the revive offer and the loss. Its static `gameManager` is the level
// result: present while the level runs, and its plain values stay readable after it is gone.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "level/level_clock.hpp"
#include "level/level_result.hpp"
#include "level/revive_offer.hpp"
#include "level/start_walk.hpp"

namespace km { class Object; class Rigidbody; class Transform; }
class MainParker;
class TimeTrail;
class VehicleControl;
class Cars;
class LevelPorts;
class PlayedLevelAnswers;

enum class allDrives { LEFT_HAND = 0, RIGHT_HAND = 1, ACCELEROMETER = 2, BUTTONS = 3, BUTTONS_RIGHT = 4 };
enum class allDrivesLocal { STEERING = 0, BUTTONS = 1, ACCELEROMETER = 2 };

// Message variant of a level: the instructor (justin) or a companion.
struct characterSlect {
    bool justin = true;
    bool olivia = false;
    bool micheal = false;
    bool Mia = false;
};

class GameManager : public km::Component {
public:
    GameManager();
    ~GameManager() override;
    static inline LevelResultHandle gameManager;
    static inline bool levelEnd = false;
    static inline bool gameOver = false;
    // The warning-first flag shared by every offence of the level.
    static inline bool doubleDamage = false;

    // ---- set in the level scene --------------------------------------------------------------
    int thisLevelNumber = 0;
    int nextLevelNumber = 0;
    bool isFreeMode = false;
    bool isTimetrial = false;
    bool hasTimer = false;
    int maxTimeInSeconds = 120;   ///< s
    int timeToStartGame = 0;      ///< s
    bool isRainOn = false;
    bool walkOutAtWin = false;   ///< a win ends with the driver walking out, then the interim screen
    bool walkInAtStart = false;  ///< the driver walks to the car and gets in before the controls show
    bool isFogOn = false;
    bool isRaining = false;
    std::vector<km::Ref<MainParker>> allParkings;
    km::Ref<km::Object> arrow;
    std::string startupText;
    bool isFirstLevel = false;
    bool hasInstructor = false;
    std::string normalInstructorImage, happyInstructorImage, angryInstructorImage;
    bool multiParkingLevel = false;
    characterSlect CompanionSelect;
    km::Ref<TimeTrail> tt;
    bool manualSelect = false;
    int carCounter = 0;
    km::Ref<km::Object> tempObject;
    // Multi-car levels: the cars driven in turn, and for each the camera pose it is taken over from.
    std::vector<km::Ref<km::Object>> vehicleChangeList;
    std::vector<km::Ref<km::Object>> vehicleNewCameraPos;
    int currentVehicleNum = 0;
    km::Ref<km::Object> currentParkCarTransform;   // the car root the parking corners saw last
    km::Ref<km::Object> prevCarToDisable;
    // The car holder: the player car spawns at its first slot (first child) and is parented to it.
    km::Ref<km::Object> carsContainer;

    // ---- while the level runs ----------------------------------------------------------------
    AllGameStates currentGameState = AllGameStates::WAITING;
    int maxDamage = 3;
    int currentDamage = 5;
    float timer = 0;        ///< s
    int timeRemaining = 0;  ///< s
    allDrives currentDrive = allDrives::LEFT_HAND;
    allDrivesLocal currentDriveLocal = allDrivesLocal::STEERING;
    float buttonSensitivity = 0;
    km::Ref<VehicleControl> myCar;
    km::Ref<km::Rigidbody> myCarRigidbody;
    km::Ref<Cars> curCar;
    km::Ref<km::Object> temp;     // the spawned car
    int carIndex = 0;
    int carNumber = 0, currentCarNumber = 0;
    int currentParkingNumber = 0;
    km::Ref<km::Object> currentParkingspot;
    km::Ref<km::Object> tempCompass;
    km::Ref<km::Object> temp_ref_obj;
    int successCount = 0;
    int totalCoinEarned = 0;
    int totalCreditsEarned = 0;
    bool ignoredRule = false;
    bool revived = false;
    bool gotHitwithAi = false;
    bool startFreeDriveTimer = false;
    float freeDriveTimer = 0;   ///< s
    km::Ref<km::Object> map;
    bool addedNewHud = false;
    // The car model spawned ("CarsPrefab/..." name), for logs and tests.
    std::string spawnedModel;

    // ---- lifecycle ---------------------------------------------------------------------------
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

    // ---- operations other parts call ----------------------------------------------------------
    void Parked(int parkingNumber, const std::string& message, bool isCheckpoint);
    void checkFreeDrivePreview();
    void quickWin();          // developer only
    void ChangeCarCheat();    // developer only
    void TimeUp();
    void StopCar();
    void StartCar();
    void settimer();
    void gamecomplete();
    void Next() { gamecomplete(); }
    void chagecarfortimetrial(km::Object* car);
    void SwitchCar(int num);
    void RotateCamMission();
    void StartAudio();
    void DelayedUI();
    // The walk-in begins now, or as soon as the car is there.
    void BeginWalkIn();
    void HidePrevCars();
    void AddInterfaceScene();
    static bool GetLoadedSceneByName(const std::string& name);
    // A downloaded car's model, built by the pack loader: spawned as the player car.
    void InstantiateAssetBundleCar(km::Object* model);

    // ---- revive (the interface's revive panel calls these) ------------------------------------
    // Price of the next coin revive in this level: the first, second, then third and later price.
    static int CurrentRevivePrice();
    // A coin revive is possible: the balance covers the price of this revive.
    static bool CanReviveByCoins();
    // A loss can be revived (video ready or coins enough).
    static bool RevivePossible();
    // Charges the price through the wallet and gives the lives back; false (nothing charged)
    // when the balance does not cover it or the level is not waiting for a revive.
    bool ReviveByCoins();
    // After a rewarded video: the lives back.
    void ReviveByVideo();
    // The player declines (or the offer times out): the level ends as lost.
    void SkipRevive();

    // The shared offence protocol (see offence.cpp) needs these.
    bool InGame() const { return currentGameState == AllGameStates::INGAME; }
    double levelLoadTime = 0;   ///< s of scaled game time when the level scene loaded

    // Whether the developer paths act (the game runs with --developer). Tests may switch it.
    static bool DeveloperPaths();
    static inline int developerOverride = -1;   // -1: the command line decides

    // Rewarded video ready (the advertising facade). Tests may replace it.
    static bool RewardedVideoReady();

    // The camera hand-over of a car built after the start (a downloaded car).
    void HackInitCam();

private:
    km::Routine StartRoutineBody();
    km::Routine DelayedUIRoutine();
    km::Routine HidePrevCarsRoutine();
    km::Routine CheatRespawn();
    km::Routine CarSpawn();
    bool SpawnModel(const std::string& carName, const std::string& prefabPath);
    void InGameStep();
    void WinStep();
    void LoseStep();
    void ReviveStep();
    void OtherStep();
    void Revived();
    void EndAsLost();
    void ActivateSpot(int n);
    void BindCar(km::Object* root);
    void KeepResult() { LevelResultHandle::Keep(*this, *result_); }

    std::shared_ptr<LevelResult> result_ = std::make_shared<LevelResult>();
    bool winDone_ = false;
    int carSwitchToken_ = 0;   // the car-switch event's token of HidePrevCars, 0 when not listening
    ReviveWait reviveWait_;
    int timeLimitAtStart_ = 120;
    StartWalk walk_;
    LevelClock clock_;
    std::unique_ptr<LevelPorts> ports_;
    std::unique_ptr<PlayedLevelAnswers> interfaceAnswers_;   // what the in-level interface reads
};
