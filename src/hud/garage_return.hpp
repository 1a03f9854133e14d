#pragma once
// Where the older garage button of a level says the player came from: each older mode's screen
// name and garage theme.
#include <optional>
#include <string>

#include "state/game_constants.hpp"

namespace garagereturn {

struct From {
    const char* screen;   // GameConstants::fromScreen
    int theme;            // GameConstants::themeNumber
};

// The mode's screen and theme; none for a mode that names neither (free mode).
std::optional<From> ForMode(GameConstants::Modes mode);

}  // namespace garagereturn
