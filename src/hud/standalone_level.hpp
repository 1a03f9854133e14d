#pragma once
// The in-level interface's view of the level: the running level's controller when one is bound,
// else the interface's own stand-in with the level's defaults (an interface scene on its own, the
// tests), so every read and action is safe without a level.
#include <string>

#include "level/played_level.hpp"

namespace hud {

// The values the interface reads when no level controller runs: plain fields with the level's
// defaults.
struct StandaloneLevel {
    int currentDamage = 0, maxDamage = 0;
    bool isTimetrial = false, isFreeMode = false, isFirstLevel = false, isRainOn = false;
    bool hasInstructor = true;
    int maxTimeInSeconds = 0;       ///< s
    int thisLevelNumber = 0;        // 0: the last played level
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

// The stand-in's values, for the tests and benches to set up.
StandaloneLevel& Standalone();
// A level controller runs.
bool LevelRunning();
// The running level, else the stand-in.
PlayedLevel& Level();
// The running level's car, else the stand-in (no car).
PlayedCar& Car();
// The price of the next coin revive in this level.
int RevivePrice();
// The level is ending (the interface's own win path).
void MarkLevelEnd();

}  // namespace hud
