/*
 * Start-of-level work that acts on the game around the level: scenes, quality settings, the
 * traffic's own scene, analytics and the test-drive count. The functions are independent and keep
 * their state in prefs, game constants and engine settings. ReportStart is the one that chains
 * others, setting the chapter property before it sends the start events.
 */
#include "level/level_start.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>

#include "content/car_dynamic_data.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/scene.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_settings.hpp"
#include "services/analytics_helper.hpp"
#include "services/vrel_events_manager.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"

namespace level_start {

using VGC = VrelGameConstants;

// The build list is asked first and the scene file second. The error code overload makes a failing
// file lookup answer false instead of throwing.
bool SceneExists(const std::string& name) {
    if (km::SceneManager::BuildIndexOf(name) >= 0) return true;
    std::error_code ec;
    return std::filesystem::exists(km::Paths::assets() / "scenes" / (name + ".scene.json"), ec);
}

void ApplyQualitySettings() {
    // By the device's quality class: fog, how far the camera draws, and the frame rate. The
    // renderer has no multisampling, so "anti-aliasing off" holds at every class.
    float cullMultiplier = 0.f;
    switch (VGC::QLevel) {
        // Only this class touches fog, and it only turns it off; the other classes leave the
        // setting as they find it.
        case 0:
            km::RenderSettings::fog = false;
            cullMultiplier = 0.7f;
            StateLinks::targetFrameRate = 30;
            break;
        case 1:
            cullMultiplier = 0.85f;
            StateLinks::targetFrameRate = 30;
            break;
        case 2:
            cullMultiplier = 1.f;
            StateLinks::targetFrameRate = 60;
            break;
        default: return;
    }
    // The frame rate is already set here, so a scene without a main camera or layer culling loses
    // just the draw distance.
    if (km::Camera* cam = km::Camera::main())
        if (auto* culling = cam->gameObject()->GetComponent<km::LayerCulling>()) culling->distanceMultiplier = cullMultiplier;
}

void MoveTrafficToItsScene(int thisLevelNumber) {
    if (thisLevelNumber == 40 || thisLevelNumber == 42) return;
    km::Object* traffic = km::FindObject("TrafficCarsContainer");
    // A scene already named "traffic" ends the move, so a second call does not create another.
    if (!traffic || km::SceneManager::GetSceneByName("traffic")) return;
    if (km::Scene* scene = km::SceneManager::CreateScene("traffic")) km::SceneManager::MoveObjectToScene(traffic, scene);
}

void SetChapterUserProperty() {
    static constexpr std::string_view chapters[] = {"License", "ParkingGarage", "CarControl", "RoadSigns", "Night", "Weather"};
    const std::string mode = VGC::GameMode.get();
    // The mode must match a chapter name exactly; a mode not in the list reports "1".
    const bool counted = std::find(std::begin(chapters), std::end(chapters), mode) != std::end(chapters);
    AnalyticsHelper::SetUserProperty(AnalyticsHelper::ToChapternameString(VGC::ChapterName()) + "_played",
                                     counted ? VGC::LastUnlockedLevel() : std::string("1"));
}

void CountTestDriveLevel() {
    const std::string before = km::Prefs::GetString("CarBeforeTestDrive", "Mini_Cooper");
    const std::string current = km::Prefs::GetString("CurrentCar", "Mini_Cooper");
    // Equal names mean no test drive is running, since the car before it is still the current one.
    if (before == current || !CarDynamicData::carDynamicData) return;
    auto car = CarDynamicData::carDynamicData->GetCarProperties(current);
    if (!car) return;
    const bool unlocked = km::Prefs::GetInt(std::string(VGC::KEY_ISCARUNLOCKED) + current, 0) == 1;
    // Without a stored count, the car's own number of videos is the default, so a car whose videos
    // were never started is refused below.
    const int videosLeft = km::Prefs::GetInt(current + "_TDWatchAdC", car->_TestDriveAdsValue);
    if (unlocked || videosLeft > 0) {
        km::Log::Error("level: test-drive car " + current + " is owned or still has videos to watch");
        return;
    }
    VrelEventsManager::FireEndLevelTestDriveEvent(VGC::IsLevelWon);   // silent in free drive, where this runs
    // The first use starts from the configured level count. With 3 configured, the calls store 2,
    // 1 and 0, and the call that stores 0 also selects the earlier car again.
    const int left = km::Prefs::GetInt(current + "_TDLPC", VGC::TestDriveLevelsCount.get()) - 1;
    km::Prefs::SetInt(current + "_TDLPC", left);
    if (left <= 0) VGC::CurrentCar = before;
    km::Prefs::Save();
}

void ReportStart() {
    SetChapterUserProperty();
    AnalyticsHelper::StartLevelEvent();
    VrelEventsManager::FireStartLevelTestDriveEventIfPossible();
}

}  // namespace level_start
