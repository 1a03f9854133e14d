/*
 * Both calls prefer the bound interface and turn to the level only without one.
 */
#include "store/store_links.hpp"

bool StoreLinks::ReviveCar() {
    if (hud) hud->ReviveCar();
    else if (level) level->ReviveCar();
    else return false;
    return true;
}

bool StoreLinks::FreeDriveBreakHeld() {
    if (hud) return hud->FreeDriveBreakHeld();
    return level && level->FreeDriveBreakHeld();
}
