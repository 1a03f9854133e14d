#pragma once
// The chapter being played and its levels: which level numbers it holds, and what follows its
// last one.
#include <optional>
#include <string>

namespace chapter_levels {

// The chapter of the game mode in play, when it is one of the six chapters of the table.
std::optional<std::string> Current();

// The last level of a chapter: its table's size, or fewer when its level data holds fewer.
int LastLevel(const std::string& chapter);

// The next level of the chapter in play, or 0 after its last level (the home screen then shows
// it done). Outside the chapters the number stays.
int NextOrHome(int next);

}  // namespace chapter_levels
