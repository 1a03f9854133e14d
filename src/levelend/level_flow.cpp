/*
 * Carries the player from a finished level to whatever comes next. A caller can first settle a
 * preview with LeavePreview, then use StartNextLevel within a chapter or AfterChapterEnd past its
 * last level. Both put the loading overlay up before the level loader or the free-drive routine
 * replaces the scenes. The chapter is passed around as the text in VGC::GameMode, which the lookup
 * functions map to that chapter's settings, so a new chapter needs a row in each lookup. Level
 * numbers come from the level controller's static record, with fallbacks when no level has run.
 */
#include "levelend/level_flow.hpp"

#include <algorithm>

#include "content/level_data_manager.hpp"
#include "content/load_dynamic_data.hpp"
#include "level/game_manager.hpp"
#include "engine/anim/tween.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localized_text.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/core/log.hpp"
#include "engine/services/url_opener.hpp"
#include "services/analytics_helper.hpp"
#include "services/rate_us.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

namespace levelflow {

constexpr float kHomeAfterOverlay = 0.2f;   ///< s of real time between the overlay and the home screen

// Returns the setting itself, so the caller reads the flag's current value. AfterChapterEnd takes
// null as "no lock" and enters such a chapter directly.
const Setting<int>* ChapterUnlockedFlag(std::string_view mode) {
    if (mode == "ParkingGarage") return &VGC::IsParkingGarageUnlocked;
    if (mode == "CarControl") return &VGC::IsCarControlUnlocked;
    if (mode == "RoadSigns") return &VGC::IsRoadSignsUnlocked;
    if (mode == "Night") return &VGC::IsNightUnlocked;
    if (mode == "Weather") return &VGC::IsWeatherUnlocked;
    if (mode == "FreeDrive") return &VGC::IsFreeDriveUnlocked;
    return nullptr;   // the License chapter is always open
}

const Setting<int>* ChapterPrice(std::string_view mode) {
    if (mode == "ParkingGarage") return &VGC::UnlockParkingGarageReqCoins;
    if (mode == "CarControl") return &VGC::UnlockCarControlReqCoins;
    if (mode == "RoadSigns") return &VGC::UnlockRoadSignsReqCoins;
    if (mode == "Night") return &VGC::UnlockNightReqCoins;
    if (mode == "Weather") return &VGC::UnlockWeatherReqCoins;
    if (mode == "FreeDrive") return &VGC::UnlockFreeDriveReqCoins;
    return nullptr;
}

// Without a record, RaiseChapterRecord answers -1 and the skip offer unlocks nothing.
const Setting<int>* ChapterRecord(std::string_view mode) {
    if (mode == "License") return &VGC::LastUnlockedLevelLicense;
    if (mode == "ParkingGarage") return &VGC::LastUnlockedLevelParkingGarage;
    if (mode == "CarControl") return &VGC::LastUnlockedLevelCarControl;
    if (mode == "RoadSigns") return &VGC::LastUnlockedLevelRoadSigns;
    if (mode == "Night") return &VGC::LastUnlockedLevelNight;
    if (mode == "Weather") return &VGC::LastUnlockedLevelWeather;
    return nullptr;
}

int RaiseChapterRecord(int level) {
    const std::string mode = VGC::GameMode.get();
    const Setting<int>* record = ChapterRecord(mode);
    if (!record) return -1;
    const auto* chapter = LoadDynamicData::ChapterOf(mode);
    // The cap is the smaller of the chapter's own count and the number of levels in the level
    // data, so the record cannot point at a level that one of them lacks.
    const int cap = chapter ? std::min(chapter->levelCount, LevelDataManager::LevelCount(mode)) : level;
    // With a record of 12, level 15 and a cap of 14, max gives 15 and min brings it down to 14.
    // Replaying level 3 gives max 12, so the record stays.
    const int value = std::min(std::max(record->get(), level), cap);
    *record = value;
    return value;
}

void Show(const km::Ref<km::Object>& o, bool on) {
    if (auto* p = o.get()) p->SetActive(on);
}

void SetText(const km::Ref<km::UiText>& t, const std::string& s) {
    if (auto* p = t.get()) p->SetText(s);
}

void SetKeyText(const km::Ref<km::UiText>& t, const std::string& key) {
    auto* p = t.get();
    if (!p) return;
    auto* k = p->gameObject()->GetComponent<km::LocalizedText>();
    // A label without the component gets one on first use; later calls find it and only change its
    // key.
    if (!k) k = p->gameObject()->AddComponent<km::LocalizedText>();
    k->SetKey(key);
}

void ShowPopup(const km::Ref<km::Object>& popup) {
    auto* p = popup.get();
    if (!p) return;
    // Activated before the search, so the button is looked up and selected on a popup that is
    // already showing. Without a button or a current event system the popup still shows, with the
    // selection unchanged.
    p->SetActive(true);
    if (auto* b = p->GetComponentInChildren<km::Button>())
        if (auto* es = km::EventSystem::current()) es->SetSelectedGameObject(b->gameObject());
}

int ThisLevelNumber() {
    return GameManager::gameManager.everSet() ? GameManager::gameManager.thisLevelNumber() : VGC::currentLevelNum;
}

std::string LevelLabel() {
    return GameManager::gameManager.everSet() ? std::to_string(GameManager::gameManager.thisLevelNumber()) : VGC::lastPlayedLevel.get();
}

VGC::GameStates LevelListOf(std::string_view mode) {
    using GS = VGC::GameStates;
    static const std::pair<const char*, GS> lists[] = {
        {"License", GS::LEVEL_SELECT_LICENSE_TEST}, {"ParkingGarage", GS::LEVEL_SELECT_PARKING_GARAGE},
        {"CarControl", GS::LEVEL_SELECT_CAR_CONTROL}, {"RoadSigns", GS::LEVEL_SELECT_ROAD_SIGNS},
        {"Night", GS::LEVEL_SELECT_NIGHT}, {"Weather", GS::LEVEL_SELECT_WEATHER}, {"FreeDrive", GS::LEVEL_SELECT_FREE_DRIVE}};
    for (auto& [m, s] : lists)
        if (mode == m) return s;
    return GS::LEVEL_SELECT_FREE_DRIVE;
}

// Scenes are searched in the order LoadedScenes gives them, and the first match wins when two hold
// the same name.
km::Object* FindLoaded(std::string_view name) {
    for (km::Scene* s : km::SceneManager::LoadedScenes())
        if (km::Object* o = s ? s->FindPath(name) : nullptr) return o;
    return nullptr;
}

// Also 0 when no level has run in this launch, so 0 alone does not prove that a chapter has ended.
int NextLevelNumber() { return GameManager::gameManager.everSet() ? GameManager::gameManager.nextLevelNumber() : 0; }

void SetNextLevelNumber(int level) {
    if (GameManager::gameManager.everSet()) GameManager::gameManager.setNextLevelNumber(level);
}

bool LeavePreview() {
    auto& preview = VGC::LevelPreviewInfo;
    if (preview.state == VGC::LevelPreviewState::None) return true;
    // The preview state is left untouched here, so the caller that takes over still sees a preview
    // in progress.
    if (preview.PreviewStartedFromScreen == VGC::PreviewStartScreen::ChapterSelect) return false;
    // The number goes back into the level controller's record, where NextLevelNumber reads it, so
    // the caller should ask for the next level after this call. Chapter and number must return
    // together, since a level number means nothing without its chapter.
    SetNextLevelNumber(preview.LevelPlayedBeforePreview);
    VGC::GameMode = preview.ChapterPlayedBeforePreview;
    preview.state = VGC::LevelPreviewState::None;
    return true;
}

bool StartNextLevel(km::Component& host, int level) {
    // These are written before the offline check, so a refused start has already set the start
    // level and cleared the loss count.
    VGC::startLevelNo = level;
    VGC::levelFromWhere = true;
    VGC::LostLevelCount = 0;
    // The limit is inclusive: with Grace_plays at 5, level 5 still starts offline and level 6 is
    // refused.
    if (level > VGC::Grace_plays.get() && !VGC::IsInternetAvailable()) {
        VGC::gracePlayPopupShown = true;
        VGC::ShowNoInternetPopup();
        return false;
    }
    if (VGC::gracePlayPopupShown && VGC::IsInternetAvailable()) VGC::gracePlayPopupShown = false;
    km::SceneManager::LoadScene(LevelDataManager::kLoadingScene, km::LoadMode::Additive);
    // The free-drive routine waits 0.2 s of real time first, which gives the overlay time to
    // appear before the city scenes replace what is loaded.
    if (VGC::GameMode.get() == "FreeDrive") host.StartRoutine(LoadFreeDrive(0.2f));
    else if (auto* l = LevelDataManager::instance.get()) l->LoadNextLevel(level);
    return true;
}

void AfterChapterEnd(const std::vector<ChapterStep>& order) {
    const std::string mode = VGC::GameMode.get();
    for (const ChapterStep& s : order) {
        if (mode != s.from) continue;
        // The mode changes before the lock is checked, so a locked chapter is already the current
        // one when the home screen opens on it.
        VGC::GameMode = std::string(s.to);
        const Setting<int>* unlocked = ChapterUnlockedFlag(s.to);
        if (unlocked && unlocked->get() == 0) {
            VGC::gameState = VGC::GameStates::CHAPTER_SELECT;
            km::SceneManager::LoadScene("ChapterSelect");
            return;
        }
        km::SceneManager::LoadScene(LevelDataManager::kLoadingScene, km::LoadMode::Additive);
        // The row refers to the setting, not to a number, so this is the record as it stands now.
        if (auto* l = LevelDataManager::instance.get()) l->LoadNextLevel(s.record.get());
        return;
    }
    // Reached when no row starts from this mode, as after the last chapter in the order. Free
    // drive without a row loads nothing here.
    if (mode != "FreeDrive") {
        // The overlay keeps itself across loads from its first frame on; a home screen loaded in
        // the same frame would take it away before it was ever drawn, so home follows a moment
        // later, as a level's scenes follow the overlay in the level loader.
        km::SceneManager::LoadScene(LevelDataManager::kLoadingScene, km::LoadMode::Additive);
        km::Tween::DelayedCall(kHomeAfterOverlay, [] { km::SceneManager::LoadScene("ChapterSelect"); }, true);
    }
}

std::string ControlsName() {
    return VGC::CurrentTurnControl.get() == VGC::ControlTurnUsing::Arrow ? "Arrow" : "SteeringWheel";
}

km::Routine LoadFreeDrive(float realSecondsFirst) {
    if (realSecondsFirst > 0) co_await km::WaitRealSeconds{realSecondsFirst};
    const bool day = VGC::IsPlayingFreeDriveDay.get();
    const Setting<int>& spawn = day ? VGC::FreeDriveDaySpawnNum : VGC::FreeDriveNightSpawnNum;
    const std::string part = day ? "Day" : "Night";
    // Read once, so the scene name below uses this spawn point and not the advanced one.
    const int n = spawn.get();
    // Loaded without the additive mode and therefore first; the rest of the set is added to it.
    km::SceneManager::LoadScene("City1_" + part);
    for (const std::string& s : {"City2_" + part, std::string("Tunnel"), std::string("StarSpawn"),
                                 std::string("ITS_FreeDrive"), "FreeDrive_" + part + "_S" + std::to_string(n)})
        km::SceneManager::LoadScene(s, km::LoadMode::Additive);
    // Day and night advance separately. From 3 the next is 4; from 4 the sum 5 passes the limit
    // and the next is 1.
    spawn = n + 1 > 4 ? 1 : n + 1;
}

bool RateInStore() {
    // Checked before the event is logged, so an offline press is neither reported nor counted as
    // an answer to the prompt.
    if (!VrelGameConstants::IsInternetAvailable()) {
        VrelGameConstants::ShowNoInternetPopup();
        return false;
    }
    AnalyticsHelper::LogEvent("rate_us", {"action", "rate_us"});
    km::UrlOpener::Open(ReviewService::StorePageUrl());
    VrelGameConstants::RateUsDone = true;
    return true;
}

}  // namespace levelflow
