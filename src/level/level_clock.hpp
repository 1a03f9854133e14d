#pragma once
// The level's clock while it is played: the time left, counted from the start of play (a time
// trial, or a level without a limit) or from the level's load (a limit with the start's
// allowance); the interface's timer, and the ticks of the last ten seconds.
class GameManager;

class LevelClock {
public:
    // One frame of play: `timer` and `timeRemaining` of the level move on.
    void Step(GameManager& level, float dt);

private:
    int tickedAt_ = -1;   ///< s left when the countdown last ticked
};
