#pragma once
// The level result: what the screens after a level read of the level just played. Present while
// its controller lives; the plain values stay readable after the level scene is gone, until the
// next controller replaces the handle.
#include <memory>

#include "engine/core/ref.hpp"

enum class AllGameStates { WAITING = 0, INGAME = 1, PAUSED = 2, GAMEWIN = 3, GAMELOSE = 4, REVIVE = 5, OTHER = 6 };

// The values of a level that outlive its scene.
struct LevelResult {
    int thisLevelNumber = 0;
    int nextLevelNumber = 0;
    int totalCoinEarned = 0;
    int currentDamage = 5;
    int maxDamage = 3;
    AllGameStates currentGameState = AllGameStates::WAITING;
};

class GameManager;

// `GameManager::gameManager`: tests present only while the controller lives; the plain values
// (thisLevelNumber, nextLevelNumber, totalCoinEarned, currentDamage) read the live controller, or
// after its scene is gone the copy it left, until the next controller replaces the handle.
class LevelResultHandle {
public:
    explicit operator bool() const { return static_cast<bool>(live_); }
    GameManager* get() const { return live_.get(); }
    GameManager* operator->() const { return live_.get(); }
    // A level controller was created in this run.
    bool everSet() const { return static_cast<bool>(kept_); }

    int thisLevelNumber() const;
    int nextLevelNumber() const;
    int totalCoinEarned() const;
    int currentDamage() const;
    int maxDamage() const;
    void setNextLevelNumber(int v);
    void setThisLevelNumber(int v);
    void setTotalCoinEarned(int v);
    void setCurrentDamage(int v);

    // The controller takes the handle at its creation; its copy is kept from then on.
    void Take(GameManager& live, std::shared_ptr<LevelResult> kept);
    // The live controller's values into its copy (each frame and at each step that ends a level).
    static void Keep(const GameManager& level, LevelResult& kept);

private:
    km::Ref<GameManager> live_;
    std::shared_ptr<LevelResult> kept_;
};
