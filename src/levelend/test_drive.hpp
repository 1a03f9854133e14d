#pragma once
// Test drives and car unlocks by video: the per-car records every screen reads and the rules the
// level-end car offer applies to them. All records live in the preferences, keyed by the car's
// catalogue name; an absent record reads its default and reading never creates one.
#include <string>
#include <string_view>

#include "content/car_properties.hpp"

namespace testdrive {

// The catalogue record of `name` in garage order (exact, or ignoring letter case); null when absent.
CarRecord FindCar(std::string_view name, bool ignoreCase = false);

int VideosLeft(const _DynamicCarProperties& car);        // name + "_TDWatchAdC", default the car's test-drive videos
int LevelsLeft(const _DynamicCarProperties& car);        // name + "_TDLPC", default the one allowance
int UnlockVideosLeft(const _DynamicCarProperties& car);  // name + "_UnlockRVsWatched", default the car's unlock videos
bool Owned(std::string_view carName);                    // "CarIsUnlock_" + name
// A locked car that offers a test drive.
bool IsTestDriveCar(const _DynamicCarProperties& car);

// One video toward the car's test drive; when it was the last, the levels of the allowance open.
// Returns the videos left after it, or -1 when the test drive was open already (nothing changes).
int VideoTowardTestDrive(const _DynamicCarProperties& car);
// One video toward owning the car, counted with a test-drive video; true when it made the car owned.
bool VideoTowardOwning(_DynamicCarProperties& car);
// The catalogue record marked owned (no longer for sale by coins or videos).
void MarkOwned(_DynamicCarProperties& car);
// The chosen car becomes the current one; a test drive that starts remembers the owned car that
// was current, to come back to when its levels are spent.
void StartDriving(const _DynamicCarProperties& car);
// Colours 0 to 3 of the car's palette owned with it, when remote configuration says so.
void UnlockColors(const std::string& carName);

// The level-end countdown of the car just driven. `counted` false: the level was already counted
// (its marker is set, or a free-drive start counted it). Logs the test-drive end either way.
void CountLevelAtLevelEnd();

}  // namespace testdrive
