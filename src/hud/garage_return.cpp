/*
 * Maps a game mode to the screen name and theme number that stand for it, with no state of its
 * own.
 */
#include "hud/garage_return.hpp"

namespace garagereturn {

std::optional<From> ForMode(GameConstants::Modes mode) {
    using M = GameConstants::Modes;
    // There is no default label, so a compiler can warn when a new mode lacks a case. Free and
    // unlisted values reach the empty result below; Snow, for instance, gives "citysnow" and 5.
    switch (mode) {
    case M::City_test: return From{"citytest", 3};
    case M::Rain: return From{"cityrain", 4};
    case M::Snow: return From{"citysnow", 5};
    case M::Road_Signs: return From{"roadsigns", 6};
    case M::New_City1: return From{"newcity1", 7};
    case M::New_City2: return From{"newcity2", 8};
    case M::New_City3: return From{"newcity3", 9};
    case M::Parking_garage: return From{"basement", 1};
    case M::Licence_test: return From{"parking", 0};
    case M::Car_test: return From{"cartest", 10};
    case M::Free: break;
    }
    return std::nullopt;
}

}  // namespace garagereturn
