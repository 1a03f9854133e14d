#pragma once
// The parts of a level's start that read or write the game around the level rather than the
// level itself: the scenes it can add, the device's quality class, the traffic's own scene, the
// chapter's analytics property and the free-drive test drive's count.
#include <string>

namespace level_start {

// A scene the game can load: in the build list or a scene file (the HUD arrives with its module).
bool SceneExists(const std::string& name);

// By the device quality class (the title screen chooses it): fog, how far the camera draws and
// the frame rate. An unknown class changes nothing.
void ApplyQualitySettings();

// The level's traffic holder ("TrafficCarsContainer") goes into a scene of its own, "traffic";
// levels 40 and 42 keep theirs in the level scene.
void MoveTrafficToItsScene(int thisLevelNumber);

// The analytics user property "<chapter>_played": the chapter's last unlocked level (1 outside
// the six counted chapters).
void SetChapterUserProperty();

// The start's reports: the chapter's property, the level-start event and, for a test-drive car,
// the test drive's start event.
void ReportStart();

// Free drive with a test-drive car that has no videos left: one level of its test drive is
// used; at none left the player's own car is selected for the next level.
void CountTestDriveLevel();

}  // namespace level_start
