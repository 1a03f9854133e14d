#include "level/level_clock.hpp"

#include <algorithm>
#include <string>

#include "level/game_manager.hpp"
#include "level/level_links.hpp"
#include "engine/core/time.hpp"
#include "sound/interface_sounds.hpp"

void LevelClock::Step(GameManager& level, float dt) {
    if (!level.hasTimer || level.isTimetrial) {
        level.timer += dt;
        level.timeRemaining = static_cast<int>(static_cast<float>(level.maxTimeInSeconds) - level.timer);
    } else {
        level.timeRemaining = static_cast<int>(static_cast<double>(level.maxTimeInSeconds + level.timeToStartGame) -
                                               (km::Time::time() - level.levelLoadTime));
    }
    const bool limited = level.isTimetrial || level.hasTimer;
    // The clock shows the time left whenever the level has a limit (a limit that is not a time
    // trial's runs out without ending the level: it stops at zero).
    if (limited) LevelLinks::Tell(&LevelInterface::SetTimerText, std::to_string(std::max(0, level.timeRemaining)));
    // The last ten seconds of a timed level tick, the last three higher.
    const int left = level.timeRemaining;
    if (limited && left != tickedAt_ && left > 0 && left <= 10)
        InterfaceSounds::Play(left <= 3 ? InterfaceSounds::kTickLast : InterfaceSounds::kTick);
    tickedAt_ = left;
}
