/*
 * Keeps the progress of test drives and video unlocks as preference counters keyed by car name.
 * Watching videos lowers one counter, and when it runs out the car is granted a number of levels.
 * StartDriving remembers the owned car being left, and CountLevelAtLevelEnd uses up the granted
 * levels and then puts that car back.
 */
#include "levelend/test_drive.hpp"

#include <algorithm>
#include <cctype>

#include "content/car_dynamic_data.hpp"
#include "levelend/level_end_links.hpp"
#include "engine/prefs/prefs.hpp"
#include "services/vrel_events_manager.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

namespace testdrive {

namespace {
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
}  // namespace

// Catalogue entries may be null and are skipped. An empty name finds nothing, so callers must
// handle a null result.
CarRecord FindCar(std::string_view name, bool ignoreCase) {
    auto* catalogue = CarDynamicData::carDynamicData.get();
    if (!catalogue || name.empty()) return nullptr;
    for (const CarRecord& c : catalogue->SortedDynamicCars)
        if (c && (ignoreCase ? SameIgnoringCase(c->_CarName, name) : c->_CarName == name)) return c;
    return nullptr;
}

// Until a video has been counted for the car, the catalogue's own number is the starting value.
int VideosLeft(const _DynamicCarProperties& car) { return km::Prefs::GetInt(car._CarName + "_TDWatchAdC", car._TestDriveAdsValue); }
int LevelsLeft(const _DynamicCarProperties& car) { return km::Prefs::GetInt(car._CarName + "_TDLPC", VGC::TestDriveLevelsCount.get()); }
int UnlockVideosLeft(const _DynamicCarProperties& car) {
    return km::Prefs::GetInt(car._CarName + std::string(VGC::KEY_NOADSWATCHED), car._AdsValue);
}
bool Owned(std::string_view carName) { return km::Prefs::GetInt(std::string(VGC::KEY_ISCARUNLOCKED) + std::string(carName), 0) == 1; }
bool IsTestDriveCar(const _DynamicCarProperties& car) { return !car._IsCarUnlocked && car._IsTestDrive; }

int VideoTowardTestDrive(const _DynamicCarProperties& car) {
    const int left = VideosLeft(car);
    if (left < 1) return -1;
    km::Prefs::SetInt(car._CarName + "_TDWatchAdC", left - 1);
    // The last video grants the levels: from 1 left, the counter goes to 0, the level counter is
    // set to the configured count and 0 is returned. A further call returns -1 and changes
    // nothing.
    if (left - 1 < 1) km::Prefs::SetInt(car._CarName + "_TDLPC", VGC::TestDriveLevelsCount.get());
    km::Prefs::Save();
    return left - 1;
}

void MarkOwned(_DynamicCarProperties& car) {
    car._IsCarUnlocked = true;
    car._UnlockByCoin = false;
    car._UnlockByAds = false;
}

bool VideoTowardOwning(_DynamicCarProperties& car) {
    const int left = UnlockVideosLeft(car);
    if (left <= 0) return false;
    // With 2 left this video stores 1 and returns false; with 1 left it stores 0 and the car
    // becomes owned, both in the catalogue record and through UnlockCar.
    const bool owned = left - 1 <= 0;
    if (owned) {
        MarkOwned(car);
        VGC::UnlockCar(car._CarName);
    }
    km::Prefs::SetInt(car._CarName + std::string(VGC::KEY_NOADSWATCHED), left - 1);
    km::Prefs::Save();
    return owned;
}

void StartDriving(const _DynamicCarProperties& car) {
    if (VGC::CurrentCar.get().empty()) VGC::CurrentCar = std::string("Mini_Cooper");
    if (IsTestDriveCar(car) && car._UnlockByAds && VideosLeft(car) <= 0 && LevelsLeft(car) > 0) {
        VrelEventsManager::TestDriveSource = "endscreen";
        CarRecord current = FindCar(VGC::CurrentCar.get());
        // Only an owned car is remembered, so switching from one test-drive car to another keeps
        // the earlier owned car as the one to return to. This must happen before CurrentCar is
        // overwritten below.
        if (current && current->_IsCarUnlocked) km::Prefs::SetString("CarBeforeTestDrive", current->_CarName);
    }
    VGC::CurrentCar = car._CarName;
    km::Prefs::Save();
}

void UnlockColors(const std::string& carName) {
    if (levelend::RemoteInt("unlock_colors_with_car", 0) != 1) return;
    for (int n = 0; n < 4; ++n) km::Prefs::SetInt("color_" + std::to_string(n) + "_unlocked_" + carName, 1);
}

void CountLevelAtLevelEnd() {
    const std::string before = km::Prefs::GetString("CarBeforeTestDrive", "Mini_Cooper");
    const std::string current = km::Prefs::GetString("CurrentCar", "Mini_Cooper");
    // The same car in both places means there is no test drive to count.
    if (before == current) return;
    CarRecord car = FindCar(current);
    if (!car || Owned(current) || VideosLeft(*car) >= 1) return;
    const int left = LevelsLeft(*car);
    // The marker holds car, chapter and level, so replaying a level with the same car does not use
    // up another one. The event below is still sent for such a replay.
    const std::string marker = current + "_TDLP_" + VGC::GameMode.get() + "_" + std::to_string(VGC::currentLevelNum);
    VrelEventsManager::FireEndLevelTestDriveEvent(VGC::IsLevelWon);
    // A free-drive start has counted this drive already; its level end does not count it again.
    if (km::Prefs::GetInt(marker, 0) == 1 || VGC::GameMode.get() == "FreeDrive") return;
    km::Prefs::SetInt(car->_CarName + "_TDLPC", left - 1);
    // With 1 level left, this end stores 0 and the player is back in the earlier car; with 3 left
    // it stores 2 and the test drive goes on.
    if (left - 1 <= 0) VGC::CurrentCar = before;
    km::Prefs::SetInt(marker, 1);
}

}  // namespace testdrive
