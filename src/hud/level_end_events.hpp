#pragma once
// The events that report a level left or lost from the interface ("end_level" with its
// controls companion, or the chapter-preview pair), shared by the revive pop-up, the pause menu
// and the revive car offer.
#include <string>

namespace hud {

// A pair value of the current car (the catalogue entry at the current car index): "type",
// "name" or "number"; empty when the index names no car.
std::string CurrentCarPair(const std::string& which);

struct LevelEndEvents {
    // "end_level" + "get_end_level_controls", or in a chapter preview (`preview`) the
    // "_preview" pair. The garage destination reports "manual" as "manual_on/off" and "flip"
    // from the menu's toggle (`garageFlip`: 1 on, 0 off, -1 not the garage).
    static void Send(const std::string& endReason, bool preview, int garageFlip = -1);
    // The running level's number as text, or the last played level without a level.
    static std::string LevelText();
};

}  // namespace hud
