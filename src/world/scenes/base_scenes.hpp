#pragma once
// The base scenes every level is played on, built from the world kit and registered by name
// with the scene manager when the game starts: the licence towns by day and by night, the
// basement car park, the two cities by day and night, the tunnel between them, and the
// free-drive and traffic scenes that go on top of the cities. A scene registered later under
// the same name (a test's stand-in) takes its place.
#include <string>
#include <vector>

namespace world {

// Every name registered, in a fixed order.
const std::vector<std::string>& BaseSceneNames();

// The free-drive spawn scenes' spawn points in the first city ("Spawn1" to "Spawn4").
constexpr int kFreeDriveSpawns = 4;

}  // namespace world
