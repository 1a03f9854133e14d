/*
 * Puts an empty handle in the shared GameManager::gameManager at both ends of the guard's life.
 */
#include "support/level_result.hpp"

#include "level/game_manager.hpp"

namespace km::test {

FreshLevelResult::FreshLevelResult() { GameManager::gameManager = LevelResultHandle{}; }
FreshLevelResult::~FreshLevelResult() { GameManager::gameManager = LevelResultHandle{}; }

}  // namespace km::test
