/*
 * Tells which chapter is in play and where it ends, using the chapter table and the level data
 * together.
 */
#include "level/chapter_levels.hpp"

#include <algorithm>

#include "content/level_data_manager.hpp"
#include "content/load_dynamic_data.hpp"
#include "state/vrel_game_constants.hpp"

namespace chapter_levels {

std::optional<std::string> Current() {
    const auto* c = LoadDynamicData::ChapterOf(VrelGameConstants::GameMode.get());
    if (!c) return std::nullopt;
    return std::string(c->gameMode);
}

int LastLevel(const std::string& chapter) {
    const auto* c = LoadDynamicData::ChapterOf(chapter);
    if (!c) return 0;
    return std::min(c->levelCount, LevelDataManager::LevelCount(c->gameMode));
}

int NextOrHome(int next) {
    const auto chapter = Current();
    if (!chapter) return next;
    // In a chapter of 10 levels, 10 stays 10, while 11 or anything below 1 becomes 0.
    return next >= 1 && next <= LastLevel(*chapter) ? next : 0;
}

}  // namespace chapter_levels
