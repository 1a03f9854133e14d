/*
 * Maps a mode's name, by exact match, to a signed throttle step; an unrecognised mode gets 0.2
 * forward and -0.05 in reverse.
 */
#include "hud/pedal_throttle.hpp"

namespace pedalthrottle {
namespace {
bool SlowChapter(const std::string& mode) { return mode == "License" || mode == "ParkingGarage" || mode == "CarControl"; }
}  // namespace

float Forward(const std::string& mode) {
    if (SlowChapter(mode)) return 0.04f;
    return mode == "RoadSigns" ? 0.15f : 0.2f;
}

float Reverse(const std::string& mode) { return SlowChapter(mode) ? -0.04f : -0.05f; }

}  // namespace pedalthrottle
