/*
 * Reads and writes of a level's plain numbers, usable both during the level and after its scene is
 * gone. The accessors use the live controller while it exists and otherwise the copy it left
 * behind. Keep fills that copy, so values changed after its last call are lost with the
 * controller.
 */
#include "level/level_result.hpp"

#include "level/game_manager.hpp"

namespace {
// With no copy at all, reads and writes share one static default object, so the accessors need no
// null check.
LevelResult& Kept(const std::shared_ptr<LevelResult>& k) {
    static LevelResult none;
    return k ? *k : none;
}
}  // namespace

int LevelResultHandle::thisLevelNumber() const { return live_ ? live_->thisLevelNumber : Kept(kept_).thisLevelNumber; }
int LevelResultHandle::nextLevelNumber() const { return live_ ? live_->nextLevelNumber : Kept(kept_).nextLevelNumber; }
int LevelResultHandle::totalCoinEarned() const { return live_ ? live_->totalCoinEarned : Kept(kept_).totalCoinEarned; }
int LevelResultHandle::currentDamage() const { return live_ ? live_->currentDamage : Kept(kept_).currentDamage; }
int LevelResultHandle::maxDamage() const { return live_ ? live_->maxDamage : Kept(kept_).maxDamage; }
void LevelResultHandle::setNextLevelNumber(int v) { (live_ ? live_->nextLevelNumber : Kept(kept_).nextLevelNumber) = v; }
void LevelResultHandle::setThisLevelNumber(int v) { (live_ ? live_->thisLevelNumber : Kept(kept_).thisLevelNumber) = v; }
void LevelResultHandle::setTotalCoinEarned(int v) { (live_ ? live_->totalCoinEarned : Kept(kept_).totalCoinEarned) = v; }
void LevelResultHandle::setCurrentDamage(int v) { (live_ ? live_->currentDamage : Kept(kept_).currentDamage) = v; }

// The live reference and the copy are replaced together, so the fallback belongs to the same
// controller.
void LevelResultHandle::Take(GameManager& live, std::shared_ptr<LevelResult> kept) {
    live_ = &live;
    kept_ = std::move(kept);
}

void LevelResultHandle::Keep(const GameManager& level, LevelResult& kept) {
    kept.thisLevelNumber = level.thisLevelNumber;
    kept.nextLevelNumber = level.nextLevelNumber;
    kept.totalCoinEarned = level.totalCoinEarned;
    kept.currentDamage = level.currentDamage;
    kept.maxDamage = level.maxDamage;
    kept.currentGameState = level.currentGameState;
}
