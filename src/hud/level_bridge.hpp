#pragma once
// What the in-level interface reads and asks of the running level, the car and the cameras,
// kept in one place so the rest of the interface never depends on how those parts spell
// their state. Every call is safe without a level: reads give the stated default, actions do
// nothing.
#include <optional>
#include <string>

namespace km {
class Object;
class Transform;
}

namespace hud {

enum class LevelPhase { None, Waiting, InGame, Revive, Won, Lost };
enum class DriveSide { Left, Right };
enum class SteerInput { Wheel, Buttons, Tilt };

// The values the interface reads when no level controller runs (an interface scene on its
// own, the tests): plain fields with the level's defaults.
struct StandaloneLevel {
    int currentDamage = 0, maxDamage = 0;
    bool isTimetrial = false, isFreeMode = false, isFirstLevel = false, isRainOn = false;
    bool hasInstructor = true;
    int maxTimeInSeconds = 0;       ///< s
    int thisLevelNumber = 0;
    std::string startupText;
    LevelPhase phase = LevelPhase::None;
    bool addedNewHud = true;
    DriveSide side = DriveSide::Left;
    SteerInput input = SteerInput::Wheel;
    float buttonSensitivity = 0;
    int creditsEarned = 0, coinsEarned = 0;
    float speed = 0;
    int beam = 0;
    int originalMaxTime = 0;        ///< s
};

struct LevelBridge {
    static StandaloneLevel& standalone();
    static void StoreBackCam(bool on);      // the chase camera's stored rear-view flag
    // ---- the level controller ----
    static bool Present();
    static int currentDamage();          // lives left; 0 without a level
    static int maxDamage();              // lives at the start; 0 without a level
    static void SetCurrentDamage(int lives);
    static bool isTimetrial();
    // The level runs against the clock: a time trial, or a level with a time limit.
    static bool hasTimeLimit();
    static int maxTimeInSeconds();       ///< s
    static void SetMaxTimeInSeconds(int seconds);
    static bool isFreeMode();
    static bool isFirstLevel();
    static bool isRainOn();
    static bool hasInstructor();
    static int thisLevelNumber();        // the running level, else the last played one
    static std::string startupText();
    static LevelPhase phase();
    static void SetPhase(LevelPhase p);
    static bool addedNewHud();
    static void SetAddedNewHud(bool on);
    static void SetTimeToStartGame(int seconds);
    static void SetDriveSide(DriveSide side);
    static DriveSide driveSide();
    static void SetSteerInput(SteerInput input);
    static void SetButtonSensitivity(float value);
    static void AddCreditsEarned(int credits);
    static int totalCoinEarned();
    static km::Object* mapObject();
    static km::Object* playerCarModel();       // the car model object (curCar)
    static km::Transform* parkingGoal();       // the current spot, or its checkpoint
    static std::string instructorImages(int which);   // 0 normal, 1 happy, 2 angry; empty: none
    static void QuickWin();
    static void ChangeCarCheat();
    static void MarkLevelEnd();
    static void DelayedUI();
    static void BeginWalkIn();           // the driver walks in now (a level that starts by itself)
    static void CheckFreeDrivePreview();
    static void StopCarForRevive();      // velocity 0 on a coin revive
    static double levelLoadTime();       ///< s of game time when the level scene loaded
    // The revive: the price of the next coin revive in this level; a coin revive charged
    // through the wallet (false, nothing charged, when the balance is short); a video revive;
    // the loss after a declined or timed-out offer.
    static int RevivePrice();
    static bool ReviveByCoins();
    static void ReviveByVideo();
    static void EndAsLost();

    // ---- the car ----
    static bool CarPresent();
    static void CarAccelForward(float throttle);
    static void CarAccelBack(float throttle);
    static void CarAccelBackWithDelay(float throttle);
    static void SetCarBrake(bool on);
    static void SetBrakeButtonPressed(bool on);
    static void SetSteer(float steer);
    static void SetReverseGear(bool on);
    static void CarUpdateManualDrive();
    static void AutoBrakeWhileSampling();
    static void HeadlightsOn(bool on);
    static void ToggleUpperDipper();
    static int beamState();              // 0 off, 1 dipped, 2 high
    static float speed();                // the car's speed unit (m/s x 2.7)
    static int currentGear();
    static float motorRPM();
    static float powerShift();
    static void Honk();
    static void PoliceSiren(bool play);
    static bool CarHasSiren();
    static void SetEngineSounds(bool on);     // the car sound object shown or hidden
    static void SetupEngineSounds();
    // The developer panel's steer-angle multiplier: maximum steer angle = default x multiplier.
    static void ApplySteerMultiplier(float multiplier);
    static float maxSteerAngle();          ///< degrees; 0 without a car
    static void ReleaseSteeringWheel();
    // The on-screen wheel's angle over its maximum (-1..1); none while no wheel is in use.
    static std::optional<float> SteeringAngle();
    static void ResetSteeringWheel();

    // ---- the cameras ----
    static void ViewBackCam();
    static void ViewNormalCam();
    static void ViewFixOnAccelerate();
    static bool ChaseCamPresent();
    static void ChaseBackCam();
    static void ChaseNormalCam();
    static bool ChaseBackCamOn();
    static void SetChaseWaiting(bool waiting);
    static void StartChaseCam();

    // ---- start of play ----
    static void RaiseStartEvents();      // AI cars and the chaser released
};

}  // namespace hud
