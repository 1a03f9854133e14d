#pragma once
// What the in-level interface reads and asks of the running level and of the car driven in it,
// as two interfaces the level controller answers for as long as it runs. The interface keeps
// its own answers for the time no level is bound (an interface scene on its own, the tests), so
// nothing here has to be safe without a level.
#include <string>

#include "engine/core/port.hpp"

namespace km {
class Object;
class Transform;
}

enum class LevelPhase { None, Waiting, InGame, Revive, Won, Lost };
enum class DriveSide { Left, Right };
enum class SteerInput { Wheel, Buttons, Tilt };

// The level controller: its description, its counters and the steps the interface starts.
class PlayedLevel {
public:
    virtual ~PlayedLevel() = default;

    virtual int currentDamage() const = 0;      // lives left
    virtual int maxDamage() const = 0;          // lives at the start
    virtual void SetCurrentDamage(int lives) = 0;
    virtual bool isTimetrial() const = 0;
    // The level runs against the clock: a time trial, or a level with a time limit.
    virtual bool hasTimeLimit() const = 0;
    virtual int maxTimeInSeconds() const = 0;   ///< s
    virtual void SetMaxTimeInSeconds(int seconds) = 0;
    virtual bool isFreeMode() const = 0;
    virtual bool isFirstLevel() const = 0;
    virtual bool isRainOn() const = 0;
    virtual bool hasInstructor() const = 0;
    virtual int thisLevelNumber() const = 0;    // the running level, else the last played one
    virtual std::string startupText() const = 0;
    virtual LevelPhase phase() const = 0;
    virtual void SetPhase(LevelPhase p) = 0;
    virtual bool addedNewHud() const = 0;
    virtual void SetAddedNewHud(bool on) = 0;
    virtual void SetTimeToStartGame(int seconds) = 0;   ///< whole s since the level loaded
    virtual DriveSide driveSide() const = 0;
    virtual void SetDriveSide(DriveSide side) = 0;
    virtual void SetSteerInput(SteerInput input) = 0;
    virtual void SetButtonSensitivity(float value) = 0;
    virtual void AddCreditsEarned(int credits) = 0;
    virtual int totalCoinEarned() const = 0;
    virtual double levelLoadTime() const = 0;   ///< s of game time when the level scene loaded
    virtual km::Object* mapObject() const = 0;
    virtual km::Object* playerCarModel() const = 0;   // the spawned car (root)
    virtual km::Transform* parkingGoal() const = 0;   // the current spot, or its checkpoint
    // 0 normal, 1 happy, 2 angry; empty: none.
    virtual std::string instructorImages(int which) const = 0;

    virtual void QuickWin() = 0;
    virtual void ChangeCarCheat() = 0;
    virtual void DelayedUI() = 0;
    virtual void BeginWalkIn() = 0;             // the driver walks in now (a level that starts by itself)
    virtual void CheckFreeDrivePreview() = 0;
    virtual void StopCarForRevive() = 0;        // velocity 0 on a coin revive
    // A coin revive charged through the wallet (false, nothing charged, when the balance is
    // short); a video revive; the loss after a declined or timed-out offer.
    virtual bool ReviveByCoins() = 0;
    virtual void ReviveByVideo() = 0;
    virtual void EndAsLost() = 0;
};

// The car the player drives in the level, with its sounds.
class PlayedCar {
public:
    virtual ~PlayedCar() = default;

    virtual bool Present() const = 0;
    virtual void CarAccelForward(float throttle) = 0;
    virtual void CarAccelBack(float throttle) = 0;
    virtual void CarAccelBackWithDelay(float throttle) = 0;
    virtual void SetBrake(bool on) = 0;
    virtual void SetBrakeButtonPressed(bool on) = 0;
    virtual void SetSteer(float steer) = 0;
    virtual void SetReverseGear(bool on) = 0;
    virtual void UpdateManualDrive() = 0;
    virtual void AutoBrakeWhileSampling() = 0;
    virtual void HeadlightsOn(bool on) = 0;
    virtual void ToggleUpperDipper() = 0;
    virtual int beamState() const = 0;          // 0 off, 1 dipped, 2 high
    virtual float speed() const = 0;            // the car's speed unit (m/s x 2.7)
    virtual int currentGear() const = 0;
    virtual float motorRPM() const = 0;
    virtual float powerShift() const = 0;
    virtual void Honk() = 0;
    virtual void PoliceSiren(bool play) = 0;
    virtual void SetEngineSounds(bool on) = 0;  // the car sound object shown or hidden
    virtual void SetupEngineSounds() = 0;
    // The developer panel's steer-angle multiplier: maximum steer angle = default x multiplier.
    virtual void ApplySteerMultiplier(float multiplier) = 0;
    virtual float maxSteerAngle() const = 0;    ///< degrees
};

struct PlayedLevelPorts {
    // Bound by the level controller from its Awake to its destruction.
    static inline km::Port<PlayedLevel> level;
    static inline km::Port<PlayedCar> car;
};
