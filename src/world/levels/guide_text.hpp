#pragma once
// The instructor's opening line of a generated level, from what the level asks.
#include <string>
#include <string_view>
#include <vector>

#include "world/levels/level_description.hpp"

namespace world {

// The line in `language` (English pieces stand in for any it lacks).
std::string GuideText(const std::vector<GuideStep>& steps, std::string_view language);

}  // namespace world
