#pragma once
// The achievements a finished License level earns (a level's own, and the star totals some of
// them ask for), which the level end reports through the game services.
#include <string>
#include <vector>

namespace achievements {

// The identifiers earned by finishing `level` of the chapter `mode`; none outside License.
std::vector<std::string> For(const std::string& mode, int level);

}  // namespace achievements
