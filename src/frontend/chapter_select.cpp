/*
 * Runs the home screen: the chapter tiles and their level lists, the chapter locks, the promotion
 * page, previews and the start of a level. A tap on a tile goes through ChapterButton to
 * ChapterUnlock, which either hands the chapter to ChapterSelect::OpenChapter or raises the locked
 * pop-up; coins, videos, progress and XP all end in the same per-chapter flag listed in
 * ChapterRules. The pop-up handlers depend on lockedPopupShownFor and chapterUnlockPopupOption,
 * which must be set before they run. A level start checks that its scenes can be composed, puts
 * the loading scene on top and then replaces home with the level's scenes. GameMode carries the
 * current chapter between these steps, and LevelPreviewInfo carries a preview across the reload of
 * this screen.
 */
#include "frontend/chapter_select.hpp"

#include <algorithm>
#include <cctype>
#include <functional>

#include "content/car_dynamic_data.hpp"
#include "content/level_data.hpp"
#include "content/level_data_manager.hpp"
#include "content/load_dynamic_data.hpp"
#include "frontend/frontend_common.hpp"
#include "frontend/settings.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/render/texture.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/selectable.hpp"
#include "services/analytics_helper.hpp"
#include "services/promotions.hpp"
#include "interface/back_button_helper.hpp"
#include "store/not_enough_coins_popup.hpp"
#include "store/store_screen.hpp"
#include "store/vrel_ad_helper.hpp"
#include "state/prefs_codec.hpp"
#include "state/save_migrations.hpp"
#include "state/score_manager.hpp"
#include "state/services_config.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;
using LPS = VrelGameConstants::LevelPreviewState;

KM_COMPONENT(ChapterSelect) {
    t.Field("coinBalance", &ChapterSelect::coinBalance);
    t.Field("CarUnlockBlip", &ChapterSelect::CarUnlockBlip);
    t.Field("xpBar", &ChapterSelect::xpBar);
    t.Field("xpText", &ChapterSelect::xpText);
    t.Field("alsoPlayCaption", &ChapterSelect::alsoPlayCaption);
    t.Field("alsoPlayImg01", &ChapterSelect::alsoPlayImg01);
    t.Field("alsoPlayImg02", &ChapterSelect::alsoPlayImg02);
    t.Field("alsoPlayImg03", &ChapterSelect::alsoPlayImg03);
    t.Field("alsoPlayImg04", &ChapterSelect::alsoPlayImg04);
    t.Field("alsoPlayImg05", &ChapterSelect::alsoPlayImg05);
    t.Field("alsoPlayImg06", &ChapterSelect::alsoPlayImg06);
    t.Field("alsoPlayNone", &ChapterSelect::alsoPlayNone);
    t.Field("moreGamesTiles", &ChapterSelect::moreGamesTiles);
    t.Field("ChapterSelectParent", &ChapterSelect::ChapterSelectParent);
    t.Field("MoreGames", &ChapterSelect::MoreGames);
    t.Field("LevelSelectBackButton", &ChapterSelect::LevelSelectBackButton);
    t.Field("_lssLicense", &ChapterSelect::_lssLicense);
    t.Field("_lssRoadSigns", &ChapterSelect::_lssRoadSigns);
    t.Field("_lssNight", &ChapterSelect::_lssNight);
    t.Field("_lssFreeDrive", &ChapterSelect::_lssFreeDrive);
    t.Field("_lssWeather", &ChapterSelect::_lssWeather);
    t.Field("_moreGames", &ChapterSelect::_moreGames);
    t.Field("_LicenceChapterButton", &ChapterSelect::_LicenceChapterButton);
    t.Field("_RoadSignsChapterButton", &ChapterSelect::_RoadSignsChapterButton);
    t.Field("_NightChapterButton", &ChapterSelect::_NightChapterButton);
    t.Field("_WeatherChapterButton", &ChapterSelect::_WeatherChapterButton);
    t.Field("_toggles", &ChapterSelect::_toggles);
    t.Field("_chapterTogglesGroup", &ChapterSelect::_chapterTogglesGroup);
    t.Field("_toggleMoreGames", &ChapterSelect::_toggleMoreGames);
    t.Field("updateGamePopup", &ChapterSelect::updateGamePopup);
    t.Field("permissionPopup", &ChapterSelect::permissionPopup);
    t.Field("noInternetPopup", &ChapterSelect::noInternetPopup);
    t.Field("FTUE_LoadingCanvas", &ChapterSelect::FTUE_LoadingCanvas);
    t.Field("CHEAT_UNLOCK_BUILD", &ChapterSelect::CHEAT_UNLOCK_BUILD);
    t.Field("chapterLockedPopup", &ChapterSelect::chapterLockedPopup);
    t.Field("chapterUnlockedPopup", &ChapterSelect::chapterUnlockedPopup);
    t.Field("chapterLockedPanelFreeDrive", &ChapterSelect::chapterLockedPanelFreeDrive);
    t.Field("chapterNotEnoughCoinsPopup", &ChapterSelect::chapterNotEnoughCoinsPopup);
    t.Field("chapterLockUnlockNowbtn", &ChapterSelect::chapterLockUnlockNowbtn);
    // The member has another name than its registered one because "or" is an operator token in C++
    // and cannot name a member.
    t.Field("or", &ChapterSelect::orDivider);
    t.Field("videoIconTryChapter", &ChapterSelect::videoIconTryChapter);
    t.Field("btnTryChapter", &ChapterSelect::btnTryChapter);
    t.Field("tryFreeDriveScreen", &ChapterSelect::tryFreeDriveScreen);
    t.Field("LockedChapterImage", &ChapterSelect::LockedChapterImage);
    t.Field("UnLockedChapterImage", &ChapterSelect::UnLockedChapterImage);
    t.Field("LockedChapterName", &ChapterSelect::LockedChapterName);
    t.Field("chapterLockInfoText", &ChapterSelect::chapterLockInfoText);
    t.Field("chapterLockInfoTextFreeDrive", &ChapterSelect::chapterLockInfoTextFreeDrive);
    t.Field("lblCoinsToUnlockChapter", &ChapterSelect::lblCoinsToUnlockChapter);
    t.Field("lblCoinsToUnlockChapterFreeDrive", &ChapterSelect::lblCoinsToUnlockChapterFreeDrive);
    t.Field("lblRVsToUnlockChapter", &ChapterSelect::lblRVsToUnlockChapter);
    t.Field("lblRVsToUnlockChapterFreeDrive", &ChapterSelect::lblRVsToUnlockChapterFreeDrive);
    t.Field("UnLockedChapterName", &ChapterSelect::UnLockedChapterName);
    t.Field("chapterUnlockedInfoText", &ChapterSelect::chapterUnlockedInfoText);
    t.Field("LockedNotEnoughCoinsChapterImage", &ChapterSelect::LockedNotEnoughCoinsChapterImage);
    t.Field("LockedNotEnoughCoinsChapterName", &ChapterSelect::LockedNotEnoughCoinsChapterName);
    t.Method("OpenChapter", &ChapterSelect::OpenChapter);
    t.Method("BacktoChapterSelect", &ChapterSelect::BacktoChapterSelect);
    t.Method("GotoNextChapter", &ChapterSelect::GotoNextChapter);
    t.Method("GotoPreviousChapter", &ChapterSelect::GotoPreviousChapter);
    t.Method("OpenStore", &ChapterSelect::OpenStore);
    t.Method("Garage", &ChapterSelect::Garage);
    t.Method("OpenSettings", &ChapterSelect::OpenSettings);
    t.Method("OpenMoreGames", &ChapterSelect::OpenMoreGames);
    t.Method("openAlsoPlay", &ChapterSelect::openAlsoPlay);
    t.Method("promoClick1", &ChapterSelect::promoClick1);
    t.Method("promoClick2", &ChapterSelect::promoClick2);
    t.Method("promoClick3", &ChapterSelect::promoClick3);
    t.Method("promoClick4", &ChapterSelect::promoClick4);
    t.Method("promoClick5", &ChapterSelect::promoClick5);
    t.Method("promoClick6", &ChapterSelect::promoClick6);
    t.Method("OnGameCenter", &ChapterSelect::OnGameCenter);
    t.Method("RequestPermission", &ChapterSelect::RequestPermission);
    t.Method("ShowNativePermissionPopup", &ChapterSelect::ShowNativePermissionPopup);
    t.Method("BacktoIntro", &ChapterSelect::BacktoIntro);
    t.Method("ShowUpdatePopup", &ChapterSelect::ShowUpdatePopup);
    t.Method("UpdateNow", &ChapterSelect::UpdateNow);
    t.Method("UpdateLater", &ChapterSelect::UpdateLater);
    t.Method("AndroidBackButtonHandler", &ChapterSelect::AndroidBackButtonHandler);
    t.Method("WatchRVForChapterUnlock", &ChapterSelect::WatchRVForChapterUnlock);
    t.Method("VideoWatchedForChapter", &ChapterSelect::VideoWatchedForChapter);
    t.Method("UnlockChapter", &ChapterSelect::UnlockChapter);
    t.Method("OnNECDone", &ChapterSelect::OnNECDone);
    t.Method("ChapterUnlockedOpenChapter", &ChapterSelect::ChapterUnlockedOpenChapter);
    t.Method("ChapterUnlockedOpenChapterLater", &ChapterSelect::ChapterUnlockedOpenChapterLater);
    t.Method("CloseChapterLockedPopup", &ChapterSelect::CloseChapterLockedPopup);
    t.Method("ChapterLockPopupLater", &ChapterSelect::ChapterLockPopupLater);
    t.Method("ChapterLockPopupOpenStore", &ChapterSelect::ChapterLockPopupOpenStore);
    t.Method("StartLevel", &ChapterSelect::StartLevel);
    t.Method("StartFreeDrive", &ChapterSelect::StartFreeDrive);
    t.Method("TryChapter", &ChapterSelect::TryChapter);
    t.Method("OnPreviewRVCallback", &ChapterSelect::OnPreviewRVCallback);
    t.Method("TryChapterFreeDrive", &ChapterSelect::TryChapterFreeDrive);
    t.Method("PreviewLevelFreeMode", &ChapterSelect::PreviewLevelFreeMode);
}
KM_COMPONENT(ChapterButton) {
    t.Field("myToggle", &ChapterButton::myToggle);
    t.Field("lblChapterName", &ChapterButton::lblChapterName);
    t.Field("textNormalColor", &ChapterButton::textNormalColor);
    t.Field("textSelectedColor", &ChapterButton::textSelectedColor);
    t.Field("_mode", &ChapterButton::_mode);
    t.Field("chapterProgression", &ChapterButton::chapterProgression);
    t.Field("lockBadge", &ChapterButton::lockBadge);
    t.Method("OnToggleChanged", &ChapterButton::OnToggleChanged);
    t.Method("OnChapterSelect", &ChapterButton::OnChapterSelect);
    t.Method("SetChapterProgress", &ChapterButton::SetChapterProgress);
}
KM_COMPONENT(ChapterProgression) {
    t.Field("progressionFill", &ChapterProgression::progressionFill);
    t.Field("progressionTxt", &ChapterProgression::progressionTxt);
    t.Field("MaxLevels", &ChapterProgression::MaxLevels);
    t.Field("LastPlayedLevel", &ChapterProgression::LastPlayedLevel);
}
KM_COMPONENT(ChapterUnlock) { t.Method("OpenChapter", &ChapterUnlock::OpenChapter); }
KM_COMPONENT(ChapterUnlockText) {
    t.Field("myText", &ChapterUnlockText::myText);
    t.Field("isParkingGarage", &ChapterUnlockText::isParkingGarage);
    t.Field("isCarControl", &ChapterUnlockText::isCarControl);
    t.Field("isRoadSigns", &ChapterUnlockText::isRoadSigns);
    t.Field("isNight", &ChapterUnlockText::isNight);
    t.Field("isWeather", &ChapterUnlockText::isWeather);
}

// ---- chapter rules ---------------------------------------------------------------------------

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold. Stored preference keys and remote keys are built from the result, so a
// change here would lose saved counts.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Num(int n) { return std::to_string(n); }

// Puts the level pair in front of the given parameters. The number is currentLevelNum, the level
// last started, and not a level that the pop-up being logged is about.
FrontendEvents::Params WithLevel(FrontendEvents::Params p) {
    p.insert(p.begin(), {"level", Num(VGC::currentLevelNum)});
    return p;
}

// Names the chapter in GameMode. A tap on a locked tile leaves GameMode alone, so in the lock
// events this can differ from the chapter the pop-up is for.
std::string CurrentChapterName() { return ChapterRules::AnalyticsName(VGC::GameMode.get()); }

}  // namespace

// The columns run: mode, pop-up option, unlock flag, coin price, remote key and default for
// videos, the same for levels, XP level, analytics name, short code, text key, picture. The option
// numbers do not follow the row order (Weather is 7, FreeDrive is 5), so look a row up by number
// with OfOption and not by index. License has no row because it has no lock.
const std::array<ChapterRule, 6>& ChapterRules::All() {
    static const std::array<ChapterRule, 6> rules{{
        {"ParkingGarage", 2, &VGC::IsParkingGarageUnlocked, &VGC::UnlockParkingGarageReqCoins, "rvs_to_unlock_parkinggarage", 20,
         "lvls_to_unlock_parkinggarage", 50, &VGC::UnlockParkingGarageXP, "parking_garage", "pg", "Chapter.ParkingCars.Button",
         "prefabs/frontend/chapter_parking.png"},
        {"CarControl", 3, &VGC::IsCarControlUnlocked, &VGC::UnlockCarControlReqCoins, "rvs_to_unlock_carcontrol", 20,
         "lvls_to_unlock_carcontrol", 45, &VGC::UnlockCarControlXP, "car_control", "cc", "Chapter.CarControl.Button",
         "prefabs/frontend/chapter_carcontrol.png"},
        {"RoadSigns", 4, &VGC::IsRoadSignsUnlocked, &VGC::UnlockRoadSignsReqCoins, "rvs_to_unlock_roadsigns", 30,
         "lvls_to_unlock_roadsigns", 25, &VGC::UnlockRoadSignsXP, "road_signs", "rs", "Chapter.RoadSigns.Button",
         "prefabs/frontend/chapter_roadsigns.png"},
        {"Night", 6, &VGC::IsNightUnlocked, &VGC::UnlockNightReqCoins, "rvs_to_unlock_night", 35, "lvls_to_unlock_night", 15,
         &VGC::UnlockNightXP, "night_drive", "nw", "Chapter.NightDrive.Button", "prefabs/frontend/chapter_night.png"},
        {"Weather", 7, &VGC::IsWeatherUnlocked, &VGC::UnlockWeatherReqCoins, "rvs_to_unlock_weather", 20, "lvls_to_unlock_weather",
         45, &VGC::UnlockWeatherXP, "friends_n_weather", "fnw", "Chapter.FriendsNWeather.Button", "prefabs/frontend/chapter_weather.png"},
        {"FreeDrive", 5, &VGC::IsFreeDriveUnlocked, &VGC::UnlockFreeDriveReqCoins, "rvs_to_unlock_freedrive", 45,
         "lvls_to_unlock_freedrive", 15, &VGC::UnlockFreeDriveXP, "open_world", "ow", "Chapter.OpenWorld.Button",
         "prefabs/frontend/chapter_freedrive.png"},
    }};
    return rules;
}

// Returns null for a name without a row, which includes "License", "MoreGames" and the empty
// string, so callers test the result first. The pointer stays valid for the whole run because the
// table is a function static.
const ChapterRule* ChapterRules::Of(std::string_view mode) {
    for (auto& r : All())
        if (mode == r.mode) return &r;
    return nullptr;
}

// Finds the row for the number kept in chapterUnlockPopupOption. The numbers 2 to 7 have a row;
// any other gives null, and the pop-up handlers then skip their work on the rule.
const ChapterRule* ChapterRules::OfOption(int option) {
    for (auto& r : All())
        if (option == r.option) return &r;
    return nullptr;
}

// License is answered before the table since it has no row. A name without a row falls back to its
// lower-case form, so "MoreGames" is logged as "moregames".
std::string ChapterRules::AnalyticsName(std::string_view mode) {
    if (mode == "License") return "license_quest";
    if (auto* r = Of(mode)) return r->analyticsName;
    return Lower(std::string(mode));
}

std::string ChapterRules::ShortCode(std::string_view mode) {
    if (mode == "License") return "lt";
    if (auto* r = Of(mode)) return r->shortCode;
    return {};
}

// The result is the highest level open to the player, so the number of completed levels is one
// less. A mode without levels of this kind, such as FreeDrive, gives 1, which stands for nothing
// completed.
int ChapterRules::LastUnlockedLevel(std::string_view mode) {
    if (mode == "License") return VGC::LastUnlockedLevelLicense;
    if (mode == "ParkingGarage") return VGC::LastUnlockedLevelParkingGarage;
    if (mode == "CarControl") return VGC::LastUnlockedLevelCarControl;
    if (mode == "RoadSigns") return VGC::LastUnlockedLevelRoadSigns;
    if (mode == "Night") return VGC::LastUnlockedLevelNight;
    if (mode == "Weather") return VGC::LastUnlockedLevelWeather;
    return 1;
}

// Counts levels from 1 up to the first one whose scenes cannot be composed. If the chapter lists
// 40 levels and level 31 has no scenes, the answer is 30, even if level 32 could be composed. That
// takes one composition per level, so the result is cached by mode.
int ChapterRules::LevelCount(std::string_view mode) {
    static std::map<std::string, int, std::less<>> cache;
    // The map compares with std::less<>, which lets find take the string_view without building a
    // string.
    if (auto it = cache.find(mode); it != cache.end()) return it->second;
    const auto* info = LoadDynamicData::ChapterOf(mode);
    int count = 0;
    if (info) {
        // The chapter's cap: the levels its scene tables can compose, within its reward table.
        for (int n = 1; n <= info->levelCount; ++n) {
            if (ChapterSelect::ScenesFor(std::string(mode), n, nullptr).empty()) break;
            count = n;
        }
    }
    // A License count made before the level table exists may be too short, so it is returned but
    // not kept, and the next call counts again. Other chapters are cached at once.
    if (VrelLevelDataHelper::Instance || mode != "License") cache.emplace(std::string(mode), count);
    return count;
}

// The remote value is read again at each call, so the requirement can change during a run; the
// table's default applies when there is none.
int ChapterRule::VideosNeeded() const { return fe::RemoteIntOr(videosKey, videosDefault); }
int ChapterRule::LevelsNeeded() const { return fe::RemoteIntOr(levelsKey, levelsDefault); }
// For RoadSigns the key is "rvs_watched_for_roadsigns". It is stored on the player's device, so
// changing a mode name in the table would start that chapter's video count again from zero.
std::string ChapterRule::VideosKey() const { return "rvs_watched_for_" + Lower(mode); }
int ChapterRule::VideosWatched() const { return PrefsPassThrough::getInt(VideosKey(), 0); }
// Saves at once, so a video the player has just sat through still counts if the game ends abruptly
// afterwards.
void ChapterRule::AddVideo() const {
    PrefsPassThrough::setInt(VideosKey(), VideosWatched() + 1);
    km::Prefs::Save();
}

// ---- the screen ------------------------------------------------------------------------------

void ChapterSelect::Awake() {
    // Comes first because it can rewrite level records, chapter flags and GameMode, which the rest
    // of the screen then reads.
    ProcessUpdateScenario();
    // The first screen keeps the slot. A second one alive at the same time does not displace it,
    // and OnDestroy clears the slot only for its owner.
    if (!_inst) _inst = this;
    // On the first run the loading canvas hides home until StartRoutine2 launches License level 1.
    // The player does not see the screen then, so no "screen_seen" event is logged.
    if (VGC::V4_2_FTUE) {
        VGC::GameMode = std::string("License");
        fe::Show(FTUE_LoadingCanvas, true);
    } else {
        FrontendEvents::Log("screen_seen", {{"screen_type", "chapter_select_screen"}});
    }
    InstallBackLinks();
    // Texts made here (progress, pop-ups) follow a language chosen over this screen.
    km::Localization::languageChanged.Add(this, [this](const km::LanguageChange&) { ProcessChapterProgression(); });
}

namespace {
// The home screen's answers to the back key, through the screen showing.
struct HomeAnswers final : HomeBack {
    // Each answer looks the screen up again through _inst, so this object can outlive the screen.
    // Without a screen the questions answer false and the actions do nothing.
    bool LockedPopupShown() override {
        auto* h = ChapterSelect::_inst.get();
        return h && fe::Shown(h->chapterLockedPopup);
    }
    bool UnlockedPopupShown() override {
        auto* h = ChapterSelect::_inst.get();
        return h && fe::Shown(h->chapterUnlockedPopup);
    }
    void HideUnlockedPopup() override {
        if (auto* h = ChapterSelect::_inst.get()) fe::Show(h->chapterUnlockedPopup, false);
    }
    void AndroidBackButtonHandler() override {
        if (auto* h = ChapterSelect::_inst.get()) h->AndroidBackButtonHandler();
    }
    void ShowUpdatePopup() override {
        if (auto* h = ChapterSelect::_inst.get()) h->ShowUpdatePopup();
    }
};
// Bind and Unbind must be given the same object, so both take it from this one static.
HomeAnswers& HomeAnswersOnce() {
    static HomeAnswers answers;
    return answers;
}
}  // namespace

void ChapterSelect::OnDestroy() {
    // A screen that did not get the slot must leave it and the back-key link alone; otherwise its
    // end would cut off the screen still showing.
    if (_inst.get() == this) {
        _inst.reset();
        BackButtonLinks::home.Unbind(HomeAnswersOnce());
    }
}

void ChapterSelect::InstallBackLinks() { BackButtonLinks::home.Bind(HomeAnswersOnce()); }

void ChapterSelect::RefreshCoins() {
    fe::SetText(coinBalance, VGC::ConvertNumber(ScoreManager::GetCoinBalance()));
    fe::SetText(xpText, Num(VGC::CurrentXPValue));
}

// Prepares the data first (levels, cars, current car, time scale, promotion tiles) and then
// restores what was open: the more-games page or the last chapter. Anything that needs the other
// components to have started is left to StartRoutine2 at the end of the frame.
void ChapterSelect::Start() {
    VrelAdHelper::ToggleBanner(true);
    VGC::isLevelDynamicDataLoaded = false;
    if (auto* d = LoadDynamicData::dynamicData.get()) d->LoadDynamicLevelData();
    // The unlock control for developers is removed from the scene unless this is a developer run.
    if (CHEAT_UNLOCK_BUILD && !fe::DeveloperRun()) km::Destroy(CHEAT_UNLOCK_BUILD.get());
    // The update pop-up is held back when something else is due to take the screen: the more-games
    // page, the first run, or the return to a locked chapter's video offer. MoreGamesClicked is
    // cleared further down, so this test must stay above that.
    if (!VGC::MoreGamesClicked && !VGC::V4_2_FTUE && VGC::LevelPreviewInfo.state != LPS::UnlockByVideos) ShowUpdatePopup();
    // Runs until CarPrefsRestored is set. The number of cars is passed along and is 0 when the car
    // data is not present.
    if (!SaveMigrations::CarPrefsRestored) {
        int cars = CarDynamicData::carDynamicData ? int(CarDynamicData::carDynamicData->DynamicCars.size()) : 0;
        SaveMigrations::RestoreCarStorePrefs(cars);
    }
    RefreshCoins();
    // A player without a stored car gets the one with garage number 0. The list is searched to its
    // end, so if two cars had that number the later one would be stored. Last_Current_Index is set
    // to 0 along with it.
    if (!PrefsPassThrough::hasKey("CurrentCar") && CarDynamicData::carDynamicData) {
        for (auto& car : CarDynamicData::carDynamicData->SortedDynamicCars)
            if (car && car->_CarNumbInGarage == 0) PrefsPassThrough::setString("CurrentCar", car->_CarName);
        km::Prefs::Save();
        VGC::Last_Current_Index = 0;
    }
    // A pause scene left over from a level is unloaded here.
    if (GetLoadedSceneByName("Pause")) {
        km::SceneManager::UnloadScene("Pause");
        km::Time::timeScale = 1;
    }
    // Set whether or not a pause scene was found, because a level can leave time stopped without
    // that scene and home's animations and delays would then stand still.
    km::Time::timeScale = 1;
    LoadPromotionTiles();

    // The flag stays up until StartRoutine2 lowers it at the end of the frame. Toggle events
    // raised while the screen is being restored are therefore ignored and do not open chapters.
    ChapterButton::ignoreToggle = true;
    for (auto& t : _toggles)
        if (t) t->SetIsOnWithoutNotify(false);
    // A one-time request to come back to the more-games page. The flag is cleared at the end of
    // the branch, so the next visit to home starts normally.
    if (VGC::MoreGamesClicked) {
        VGC::gameState = VGC::GameStates::CHAPTER_SELECT;
        VGC::SettingsOpen = false;
        if (_toggleMoreGames) _toggleMoreGames->SetIsOnWithoutNotify(true);
        fe::Show(MoreGames, false);
        fe::Show(LevelSelectBackButton, true);
        OpenChapter("MoreGames");
        VGC::MoreGamesClicked = false;
    } else {
        // The name is copied first because OpenChapter writes ChapterSelectedGameMode itself. The
        // chapter is opened directly, without the lock check in ChapterUnlock, since the name was
        // remembered when the chapter was opened earlier. Any other value, such as "MoreGames" or
        // an empty one, leaves the chapter grid showing.
        std::string last = VGC::ChapterSelectedGameMode;
        if (last == "RoadSigns" || last == "Weather" || last == "Night" || last == "FreeDrive" || last == "License") {
            OpenChapter(last);
            for (auto& t : _toggles)
                if (t)
                    if (auto* b = t->GetComponent<ChapterButton>(); b && b->_mode == last) t->SetIsOnWithoutNotify(true);
            fe::Show(MoreGames, false);
            fe::Show(LevelSelectBackButton, true);
        }
    }
    km::Component::StartRoutine(StartRoutine2());
}

// The second half of the start. Waiting for the end of the frame lets the other components
// register, above all ChapterUnlock::instance. At most one of the three cases then runs: first
// run, preview, or return to the video offer. The unlock pass and the refreshes after them run in
// every case.
km::Routine ChapterSelect::StartRoutine2() {
    co_await km::EndOfFrame{};
    ChapterButton::ignoreToggle = false;
    FrontendEvents::UserProperty("total_coins_balance", Num(ScoreManager::GetCoinBalance()));
    if (VGC::V4_2_FTUE) {
        fe::Show(FTUE_LoadingCanvas, true);
        // OpenChapter sets GameMode, from which StartLevel takes its chapter, so the two calls
        // must keep this order.
        OpenChapter("License");
        VGC::V4_2_FTUE = false;
        StartLevel(1);
        VGC::V5_0_FTUE = true;
    } else if (VGC::LevelPreviewInfo.state == LPS::Preview) {
        fe::Show(FTUE_LoadingCanvas, true);
        // GameMode is set directly, with no lock check, because a preview plays a level of a
        // chapter that is still locked. The state stays Preview, which keeps LaunchLevel from
        // overwriting START_LEVEL_SOURCE.
        VGC::GameMode = VGC::LevelPreviewInfo.ChapterToPreview;
        StartLevel(VGC::LevelPreviewInfo.LevelToPreview);
    } else if (VGC::LevelPreviewInfo.state == LPS::UnlockByVideos) {
        // This goes through ChapterUnlock and not straight to OpenChapter, so the chapter's locked
        // pop-up appears with its video offer. The state is then reset so that the offer is not
        // raised again on the next visit.
        if (auto* u = ChapterUnlock::instance.get()) u->OpenChapter(VGC::LevelPreviewInfo.ChapterToPreview);
        VGC::LevelPreviewInfo.state = LPS::None;
    }
    // The order matters: the pass can raise chapter flags and give coins, so the tiles and then
    // the coin text are drawn after it. Drawn earlier, they would show the old locks and the old
    // balance.
    UnlockChaptersIfAny_5_0();
    ProcessChapterProgression();
    RefreshCoins();
    started_ = true;
}

// Refreshes the balance each frame, so a change made by a pop-up or by a screen opened on top
// shows up without a message. This waits for started_, which is set once StartRoutine2 has
// finished.
void ChapterSelect::Update() {
    if (started_) RefreshCoins();
    fe::Show(CarUnlockBlip, VGC::CarUnlockBlip);
    KeepKeysInPopup();
}

// The keys stay in the pop-up on top: as it shows, its Close (or, without one, its first control)
// takes the focus, and an arrow that would leave it for a tile or a top-bar button dimmed beneath
// it leaves the focus where it was. A screen opened over home (the store, settings) keeps the keys
// it holds.
void ChapterSelect::KeepKeysInPopup() {
    auto* es = km::EventSystem::current();
    if (!es) return;
    km::Object* sel = es->currentSelectedGameObject();
    // A focused, active object outside this screen belongs to another screen, so its focus is not
    // touched. No focus at all, or a hidden object, does not stop the search below.
    if (sel && sel->activeInHierarchy() && !sel->transform().IsChildOf(&transform())) return;
    // Topmost first: the later sibling is drawn over the earlier.
    for (auto* p : {&tryFreeDriveScreen, &noInternetPopup, &updateGamePopup, &chapterNotEnoughCoinsPopup,
                    &chapterUnlockedPopup, &chapterLockedPopup}) {
        if (!fe::Shown(*p)) continue;
        auto inside = [&](km::Object* o) { return o && o->activeInHierarchy() && o->transform().IsChildOf(&(*p)->transform()); };
        // Three cases. Focus inside the pop-up is remembered; focus that has left it goes back to
        // the remembered control; and if that control is gone or belongs to another pop-up, Close
        // or the first control is chosen. For example, an arrow from "Later" to a tile beneath
        // lands on "Later" again in the next update.
        if (inside(sel)) {
            popupFocus_ = km::Ref<km::Object>(sel);
        } else if (inside(popupFocus_.get())) {
            es->SetSelectedGameObject(popupFocus_.get());
        } else {
            km::Transform* close = (*p)->transform().Find("Window/Close");
            if (!close || !fe::FocusFirst(km::Ref<km::Object>(close->gameObject()))) fe::FocusFirst(*p);
            popupFocus_ = km::Ref<km::Object>(es->currentSelectedGameObject());
        }
        // Only the topmost visible pop-up is handled; going on would let one beneath it take the
        // focus away.
        return;
    }
}

bool ChapterSelect::GetLoadedSceneByName(const std::string& name) { return fe::SceneLoaded(name); }

// Shows a chapter's panel and makes it the current one. It does not check the lock:
// ChapterUnlock::OpenChapter does that before calling here, and other callers rely on the chapter
// being open already. All panels are hidden first, so a mode without one leaves none showing.
void ChapterSelect::OpenChapter(const std::string& mode) {
    fe::Show(ChapterSelectParent, false);
    for (auto* p : {&_lssLicense, &_lssRoadSigns, &_lssNight, &_lssFreeDrive, &_lssWeather, &_moreGames}) fe::Show(*p, false);
    VGC::GameMode = mode;
    using GS = VGC::GameStates;
    // The panel and button are pointers to the references, so null means the chapter has none.
    // "remember" says whether the chapter is stored to be reopened on the next visit to home.
    struct Row {
        const char* mode;
        GS state;
        bool remember;
        km::Ref<km::Object>* panel;
        km::Ref<ChapterButton>* button;
    };
    const Row rows[] = {
        {"License", GS::LEVEL_SELECT_LICENSE_TEST, true, &_lssLicense, &_LicenceChapterButton},
        {"ParkingGarage", GS::LEVEL_SELECT_PARKING_GARAGE, false, nullptr, nullptr},
        {"CarControl", GS::LEVEL_SELECT_CAR_CONTROL, false, nullptr, nullptr},
        {"RoadSigns", GS::LEVEL_SELECT_ROAD_SIGNS, true, &_lssRoadSigns, &_RoadSignsChapterButton},
        {"Night", GS::LEVEL_SELECT_NIGHT, true, &_lssNight, &_NightChapterButton},
        {"FreeDrive", GS::LEVEL_SELECT_FREE_DRIVE, true, &_lssFreeDrive, nullptr},
        {"Weather", GS::LEVEL_SELECT_WEATHER, true, &_lssWeather, &_WeatherChapterButton},
    };
    // The more-games page is no chapter: it returns before the table and leaves gameState as it
    // was. GameMode has already become "MoreGames", and later events report that as the content
    // name.
    if (mode == "MoreGames") {
        VGC::ChapterSelectedGameMode = mode;
        fe::Show(_moreGames, true);
        fe::FocusFirst(_moreGames);
        return;
    }
    for (const Row& r : rows) {
        if (mode != r.mode) continue;
        VGC::gameState = r.state;
        if (r.remember) VGC::ChapterSelectedGameMode = mode;
        if (r.panel) fe::Show(*r.panel, true);
        if (r.button && *r.button) (*r.button)->SetChapterProgress();
    }
    // The Free Drive picker's Day takes the keys (the level lists focus their own next level).
    if (mode == "FreeDrive") fe::FocusFirst(_lssFreeDrive);
}

// Switches the visible panel and closes both lock pop-ups, without touching GameMode or gameState.
// It must come before ChapterUnlock::OpenChapter, because that call may raise the locked pop-up,
// which this one would hide again.
void ChapterSelect::PreBottomTabSwitched(const std::string& mode) {
    fe::Show(_lssLicense, mode == "License");
    fe::Show(_lssRoadSigns, mode == "RoadSigns");
    fe::Show(_lssNight, mode == "Night");
    fe::Show(_lssFreeDrive, mode == "FreeDrive");
    fe::Show(_lssWeather, mode == "Weather");
    fe::Show(_moreGames, mode == "MoreGames");
    fe::Show(chapterLockedPopup, false);
    fe::Show(chapterUnlockedPopup, false);
}

// Returns from a panel to the chapter grid. GameMode and the remembered chapter are left as they
// are, and the latter finds the tile that gets the focus: each tile object must be named after its
// mode, for example "Night". Progress is recomputed before the grid is shown again.
void ChapterSelect::BacktoChapterSelect() {
    FrontendEvents::Log("screen_button_tap", {{"source", "home"}, {"button_name", "back"}});
    for (auto* p : {&_lssLicense, &_lssRoadSigns, &_lssNight, &_lssFreeDrive, &_lssWeather, &_moreGames}) fe::Show(*p, false);
    fe::Show(MoreGames, true);
    fe::Show(chapterLockedPopup, false);
    fe::Show(chapterUnlockedPopup, false);
    fe::Show(LevelSelectBackButton, false);
    ChapterButton::ignoreToggle = true;
    for (auto& t : _toggles)
        if (t) t->SetIsOnWithoutNotify(false);
    ChapterButton::ignoreToggle = false;
    ProcessChapterProgression();
    fe::Show(ChapterSelectParent, true);
    // The keys come back to the chapter just left.
    if (ChapterSelectParent)
        if (km::Transform* tile = ChapterSelectParent->transform().Find("Viewport/Pages/ChapterGrid/" + VGC::ChapterSelectedGameMode.get()))
            fe::FocusFirst(km::Ref<km::Object>(tile->gameObject()));
}

// Covers the four chapters with numbered levels. It is also the handler for a language change,
// since the percentage text is built in code.
void ChapterSelect::ProcessChapterProgression() {
    for (auto* b : {&_LicenceChapterButton, &_RoadSignsChapterButton, &_NightChapterButton, &_WeatherChapterButton})
        if (*b) (*b)->SetChapterProgress();
}

// The result is held within the list: with six toggles, i = 5 gives 6, which becomes 5, so the
// last chapter stays selected. SetIsOn is used here and not the quiet variant, so that
// OnToggleChanged opens the chapter.
void ChapterSelect::GotoNextChapter(int i) {
    if (_toggles.empty()) return;
    int n = std::clamp(i + 1, 0, int(_toggles.size()) - 1);
    if (_toggles[n]) _toggles[n]->SetIsOn(true);
}

// The mirror of GotoNextChapter: i = 0 gives -1, which is raised to 0.
void ChapterSelect::GotoPreviousChapter(int i) {
    if (_toggles.empty()) return;
    int n = std::clamp(i - 1, 0, int(_toggles.size()) - 1);
    if (_toggles[n]) _toggles[n]->SetIsOn(true);
}

// The panel number and the state are set before the scene is requested, so they are in place when
// the store starts. The store is added on top and home stays loaded beneath it.
void ChapterSelect::OpenStore(int panelNum) {
    FrontendEvents::Log("screen_button_tap", {{"source", "home"}, {"button_name", "store"}});
    VGC::gameState = VGC::GameStates::STORE;
    Store::storePanelActiveNum = panelNum;
    VGC::isStoreLoaded = true;
    km::SceneManager::LoadScene("Store", km::LoadMode::Additive);
}

void ChapterSelect::Garage() {
    FrontendEvents::Log("screen_button_tap", {{"source", "home"}, {"button_name", "garage"}});
    VGC::gameState = VGC::GameStates::GARAGE;
    FrontendEvents::Log("display_catalogue", {{"content_name", CurrentChapterName()},
                                              {"level", Num(VGC::currentLevelNum)},
                                              {"source", "chapter_select"},
                                              {"session", Num(VGC::SessionCounter)},
                                              {"gameplays", Num(VGC::GamePlayCounter)}});
    km::SceneManager::LoadScene("Garage");
}

void ChapterSelect::OpenSettings() {
    FrontendEvents::Log("screen_button_tap", {{"source", "home"}, {"button_name", "settings"}});
    Settings::gaSettingsSource = "Chapter Select";
    // The check keeps a second tap from stacking another copy of the settings scene on the first.
    if (!fe::SceneLoaded("Settings")) km::SceneManager::LoadScene("Settings", km::LoadMode::Additive);
}

void ChapterSelect::OnGameCenter() {
    FrontendEvents::Log("screen_button_tap", {{"source", "home"}, {"button_name", "achievements"}});
    fe::OpenAchievements();
}

void ChapterSelect::RequestPermission() {
    fe::Show(permissionPopup, false);
    // The method is called by its name, so this string must match the name it is registered under.
    Invoke("ShowNativePermissionPopup", 0.5f);
}

void ChapterSelect::ShowNativePermissionPopup() {
    // Desktop systems have no coarse-location permission to grant; nothing is asked or stored.
    km::Log::Info("home screen: no location permission to ask for on this system");
}

// Fills the tiles with the downloaded pictures and returns how many were used. It stops at the
// first picture that is missing or unreadable: with files 1, 2 and 4 present, tiles 1 and 2 are
// replaced and the result is 2.
int ChapterSelect::LoadPromotionTiles() {
    const km::Ref<km::Image>* tiles[] = {&alsoPlayImg01, &alsoPlayImg02, &alsoPlayImg03,
                                         &alsoPlayImg04, &alsoPlayImg05, &alsoPlayImg06};
    // A tile without a picture of the server's keeps the game's own, so the page is never empty.
    auto served = [](km::Image* picture, const std::shared_ptr<km::Texture>& tex) {
        // The same helper serves the home tiles and the more-games page, and either can lack a
        // picture object at a given place.
        if (!picture) return;
        picture->SetSprite(km::Sprite::Create(tex, {}, {}));
        if (km::Transform* tile = picture->transform().parent()) {
            tile->gameObject()->SetActive(true);
            // The served picture carries its own name; the shipped tile's caption goes.
            if (km::Transform* bar = tile->Find("NameBar")) bar->gameObject()->SetActive(false);
        }
    };
    int loaded = 0;
    for (int n = 1; n <= 6; ++n) {
        std::string bytes;
        // The bytes are tested before a texture is made from them, so a damaged or partial
        // download ends the loop and the shipped picture stays.
        if (!km::ReadFile(DynamicAlsoPlay::TileFile(n), bytes) || !promo_media::DecodesAsImage(bytes)) break;
        auto tex = km::Texture::FromEncoded(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                            "alsoPlayImg_" + std::to_string(n));
        if (!tex || !tiles[n - 1]->get()) break;
        // Clamping keeps the opposite edge of the picture from bleeding in at the tile's border.
        tex->wrap = km::TextureWrap::Clamp;
        served(tiles[n - 1]->get(), tex);
        if (size_t(n - 1) < moreGamesTiles.size()) served(moreGamesTiles[size_t(n - 1)].get(), tex);
        ++loaded;
    }
    // The "nothing here" notice appears only when no picture was loaded and no home tile has a
    // picture of its own.
    bool any = loaded > 0;
    for (auto* t : tiles)
        if (t->get() && !t->get()->sprite.empty()) any = true;
    fe::Show(alsoPlayNone, !any);
    return loaded;
}

// The address stored for tile n is tried first, then the game's own link setting. Offline, neither
// a link is opened nor a tap logged; the player just gets the connection pop-up. Tiles are
// numbered from 1.
void ChapterSelect::PromoClick(int n) {
    if (!fe::Online()) {
        VGC::ShowNoInternetPopup();
        return;
    }
    std::string link = PrefsPassThrough::getString("also_play_click_url_" + std::to_string(n), "");
    if (link.empty()) link = fe::LinkSetting("also_play_" + std::to_string(n));
    fe::OpenLink(link);
    AnalyticsHelper::LogPromoEvent(n, true, "tap");
}

void ChapterSelect::openAlsoPlay() { FrontendEvents::Log("screen_seen", {{"screen_type", "moregames_screen"}}); }

void ChapterSelect::OpenMoreGames() {
    OpenChapter("MoreGames");
    FrontendEvents::Log("screen_button_tap", {{"source", "home"}, {"button_name", "more_games"}});
    fe::Show(MoreGames, false);
    fe::Show(LevelSelectBackButton, true);
}

void ChapterSelect::BacktoIntro() {
    FrontendEvents::Log("screen_button_tap", {{"source", "home"}, {"button_name", "back"}});
    VGC::gameState = VGC::GameStates::INTRO;
    km::SceneManager::LoadScene("Intro");
}

// Shown at most three times per player: the stored count is 0, 1 and 2 on those visits, and from 3
// on the test fails. The count is saved when the pop-up appears, whatever the player answers. The
// banner is hidden while it is up, and both answers bring it back.
void ChapterSelect::ShowUpdatePopup() {
    if (VGC::LatestAppVersion > 5.5f && PrefsPassThrough::getInt("TimesUpdatePopupShown", 0) < 3) {
        VrelAdHelper::ToggleBanner(false);
        fe::Show(updateGamePopup, true);
        PrefsPassThrough::setInt("TimesUpdatePopupShown", PrefsPassThrough::getInt("TimesUpdatePopupShown", 0) + 1);
        km::Prefs::Save();
        FrontendEvents::Log("update_game_popup", {{"action", "shown"}});
    } else {
        VrelAdHelper::ToggleBanner(true);
    }
}

void ChapterSelect::UpdateNow() {
    FrontendEvents::Log("update_game_popup", {{"action", "update"}});
    // The campaign text is already percent-encoded (%3D is an equals sign), so it must not be
    // encoded a second time.
    fe::OpenLink(fe::StorePage(ServicesConfig::Get().storeAppId, "utm_source%3Dupdate_popup"));
    fe::Show(updateGamePopup, false);
    VrelAdHelper::ToggleBanner(true);
}

void ChapterSelect::UpdateLater() {
    fe::Show(updateGamePopup, false);
    VrelAdHelper::ToggleBanner(true);
    FrontendEvents::Log("update_game_popup", {{"action", "later"}});
}

// Goes back one step: from a chapter panel, the more-games page or the unlocked pop-up to the
// grid, and from the grid to the intro. The locked pop-up is not part of this test; HomeAnswers
// reports it through a question of its own.
void ChapterSelect::AndroidBackButtonHandler() {
    bool panelOpen = fe::Shown(chapterUnlockedPopup) || fe::Shown(_moreGames);
    for (auto* p : {&_lssLicense, &_lssRoadSigns, &_lssNight, &_lssFreeDrive, &_lssWeather}) panelOpen = panelOpen || fe::Shown(*p);
    if (panelOpen) {
        BacktoChapterSelect();
        return;
    }
    VGC::gameState = VGC::GameStates::INTRO;
    km::SceneManager::LoadScene("Intro");
}

// ---- locks -----------------------------------------------------------------------------------

std::string ChapterSelect::GetLocalisedChapterName(std::string_view chapter) {
    // License is handled apart because it has no rule row. A name that matches no row gets the
    // text of the parking chapter.
    if (chapter == "License") return fe::L("Chapter.License.Button");
    const ChapterRule* r = ChapterRules::Of(chapter);
    return fe::L(r ? r->nameKey : "Chapter.ParkingCars.Button");
}

// Shows how many videos are still to be watched. With 35 needed and 33 watched, 2 remain and the
// plural text is used; 1 and 0 take the singular. The count is held at 0 because the remote
// requirement can drop below what was already watched. Both labels are set, since either panel may
// be the one showing.
void ChapterSelect::SetVideosText(const ChapterRule& r) {
    int remaining = std::max(0, r.VideosNeeded() - r.VideosWatched());
    std::string key = remaining < 2 ? "Cars.WatchVideo" : "Cars.WatchVideos";
    std::string text = fe::Upper(km::Localization::Format(fe::L(key), {remaining}));
    fe::SetText(lblRVsToUnlockChapter, text);
    fe::SetText(lblRVsToUnlockChapterFreeDrive, text);
}

// Opens the chapter once enough videos have been watched and tells the caller whether it did. It
// also runs on a tap on a locked tile, so a player who already has enough, for instance after the
// requirement was lowered, gets the chapter without another video.
bool ChapterSelect::CheckForUnlockUsingRVs(const std::string& chapter) {
    const ChapterRule* r = ChapterRules::Of(chapter);
    if (!r) return false;
    int watched = r->VideosWatched(), needed = r->VideosNeeded();
    if (watched < needed) return false;
    // The videos are counted for the given chapter, but the flag is found through
    // chapterUnlockPopupOption. The caller must therefore have set the option to the same chapter,
    // as ChapterUnlock::OpenChapter does.
    if (const ChapterRule* opt = ChapterRules::OfOption(chapterUnlockPopupOption)) *opt->flag = 1;
    FrontendEvents::Log("chapter_unlocked", {{"chapter_name", r->analyticsName}, {"count", Num(watched)}, {"type", "videos"}, {"source", "home_screen"}});
    FrontendEvents::Log("chapter_unlock_video_watched_cumulative", WithLevel({{"chapter_name", r->analyticsName}, {"videos", Num(watched)}}));
    ShowChapterUnlockedPopup(chapterUnlockPopupOption);
    fe::Show(chapterLockedPopup, false);
    return true;
}

// Fills and shows the locked pop-up for one chapter. FreeDrive has its own panel inside it, hidden
// first and shown again only for that chapter, with separate price, video and info labels.
void ChapterSelect::ShowChapterLockedPopup(const std::string& chapter) {
    const ChapterRule* r = ChapterRules::Of(chapter);
    if (!r) return;
    fe::Show(chapterLockedPanelFreeDrive, false);
    fe::Show(videoIconTryChapter, PreviewNeedsVideo());
    // The video, preview and close handlers carry no chapter of their own and read it from here,
    // so this must name the chapter the pop-up shows.
    lockedPopupShownFor = chapter;
    // FreeDrive has no ordinary try button; its preview goes through TryChapterFreeDrive, where
    // the player first picks day or night.
    fe::Show(btnTryChapter, chapter != "FreeDrive");
    fe::Show(chapterLockedPopup, true);
    fe::Show(MoreGames, false);
    fe::Show(LevelSelectBackButton, true);
    if (LockedChapterImage) LockedChapterImage->SetSprite(r->picture);
    if (LockedChapterName.size() > 0) fe::SetText(LockedChapterName[0], fe::Upper(GetLocalisedChapterName(chapter)));
    if (LockedChapterName.size() > 1) fe::SetText(LockedChapterName[1], fe::L("Chapter.Locked"));
    SetVideosText(*r);
    std::string price = VGC::ConvertNumber(r->price->get());
    if (chapter == "FreeDrive") {
        fe::Show(chapterLockedPanelFreeDrive, true);
        fe::SetText(lblCoinsToUnlockChapterFreeDrive, price);
    } else {
        fe::SetText(lblCoinsToUnlockChapter, price);
    }
    fe::Show(orDivider, true);
    // Only the event depends on the balance. The pop-up and its unlock button appear either way,
    // and UnlockChapter decides whether the coins are enough.
    if (ScoreManager::GetCoinBalance() < r->price->get())
        FrontendEvents::Log("chapter_locked_popup", {{"action", "shown"}, {"type", "chapter"}, {"chapter", r->analyticsName}});
    fe::Show(chapterLockUnlockNowbtn, true);
    // The text key ends in the mode name, for example "Chapter.Locked.CompleteLevels.Night", so
    // each chapter that can be locked needs an entry under its own mode.
    std::string info = km::Localization::Format(fe::L("Chapter.Locked.CompleteLevels." + chapter), {r->LevelsNeeded()});
    fe::SetText(chapterLockInfoText, info);
    fe::SetText(chapterLockInfoTextFreeDrive, info);
}

// Plays a video towards the chapter's unlock. Being offline and having no video ready each get
// their own pop-up and event, and nothing is counted in those cases. For Night the placement is
// "chapter_video_nw_home".
void ChapterSelect::WatchRVForChapterUnlock() {
    const ChapterRule* r = ChapterRules::Of(lockedPopupShownFor);
    if (!r) return;
    std::string placement = std::string("chapter_video_") + r->shortCode + "_home";
    if (!fe::Online()) {
        FrontendEvents::Log("chapter_unlocked", {{"chapter_name", r->analyticsName}, {"popup", "no_internet"}});
        VGC::ShowNoInternetPopup();
        return;
    }
    if (!VrelAdHelper::IsRewardedVideoAvailable()) {
        FrontendEvents::Log("chapter_unlocked", {{"chapter_name", r->analyticsName}, {"popup", "no_ads"}});
        FrontendEvents::Log("watch_rewarded_video", WithLevel({{"content_name", CurrentChapterName()}, {"source", "home"}, {"type", placement}}));
        VGC::ShowNoVideoPopup();
        return;
    }
    // The reference is tested again in the callback because the screen may be gone by the time the
    // video ends.
    km::Ref<ChapterSelect> self(this);
    VrelAdHelper::ShowRewardedVideo([self](bool ok) {
        if (self) self->VideoWatchedForChapter(ok);
    }, placement, this);
}

// The chapter is read when the video ends and not when it started. A video that was not completed
// changes nothing.
void ChapterSelect::VideoWatchedForChapter(bool success) {
    if (success) RVWatchedFor(lockedPopupShownFor);
}

// The order is count, text, check: the new video must be stored before the check reads the total.
// With Night's default of 35 and 34 stored, this video makes it 35 and the chapter opens.
void ChapterSelect::RVWatchedFor(const std::string& chapter) {
    const ChapterRule* r = ChapterRules::Of(chapter);
    if (!r) return;
    r->AddVideo();
    SetVideosText(*r);
    FrontendEvents::Log("chapter_unlock_video_watched",
                        WithLevel({{"chapter_name", r->analyticsName}, {"source", "home"}, {"videos", Num(r->VideosWatched())}}));
    CheckForUnlockUsingRVs(chapter);
}

// Buys the chapter named by chapterUnlockPopupOption. The picture and name for the case of too few
// coins are filled before the attempt, so they are ready if it fails.
void ChapterSelect::UnlockChapter() {
    const ChapterRule* r = ChapterRules::OfOption(chapterUnlockPopupOption);
    if (!r) return;
    if (LockedNotEnoughCoinsChapterImage) LockedNotEnoughCoinsChapterImage->SetSprite(r->picture);
    fe::SetText(LockedNotEnoughCoinsChapterName, fe::Upper(GetLocalisedChapterName(r->mode)));
    // The price is read once, so the amount charged and the amount in the events are the same even
    // if the setting changes.
    const int price = r->price->get();
    // One checked spend through the wallet: it debits only when the balance covers the price.
    if (ScoreManager::SpendCoins(price)) {
        *r->flag = 1;
        FrontendEvents::Log("chapter_unlocked", {{"chapter_name", r->analyticsName}, {"count", Num(price)}, {"type", "coins"}, {"source", "home_screen"}});
        ShowChapterUnlockedPopup(chapterUnlockPopupOption);
        fe::Show(chapterLockedPopup, false);
        FrontendEvents::Log("unlock_item", WithLevel({{"content_name", CurrentChapterName()}, {"source", "home"}, {"item_type", "chapter"},
                                                      {"type", "chapter_coins"}, {"item_name", r->analyticsName},
                                                      {"currency_type", "coins"}, {"count_coins", Num(price)},
                                                      {"spent_type", ScoreManager::IsCoinsBought(price)}}));
        return;
    }
    FrontendEvents::Log("not_enough_coins_popup", WithLevel({{"action", "shown"}, {"type", "chapter"}, {"content_name", CurrentChapterName()},
                                                             {"chapter", r->analyticsName}, {"source", "home"}}));
    // Without enough coins the player is offered another way. The answer comes back to OnNECDone,
    // again through a reference that is tested first.
    km::Ref<ChapterSelect> self(this);
    NotEnoughCoinsPopup::Ensure().ShowNotEnoughCoins(true, lockedPopupShownFor, [self](bool unlocked) {
        if (self) self->OnNECDone(unlocked);
    });
}

// The argument decides only whether an event is logged. The video total is checked in both cases,
// because it may have changed while the other pop-up was up.
void ChapterSelect::OnNECDone(bool unlocked) {
    const ChapterRule* r = ChapterRules::Of(lockedPopupShownFor);
    if (!r) return;
    if (unlocked)
        FrontendEvents::Log("unlock_item", WithLevel({{"content_name", CurrentChapterName()}, {"source", "home"}, {"action", "video"},
                                                      {"item_type", "chapter"}, {"type", std::string("chapter_video_") + r->shortCode + "_no_coins"},
                                                      {"item_name", lockedPopupShownFor}}));
    SetVideosText(*r);
    CheckForUnlockUsingRVs(lockedPopupShownFor);
}

void ChapterSelect::ShowChapterUnlockedPopup(int option) {
    const ChapterRule* r = ChapterRules::OfOption(option);
    // If the option has no row, the name comes from the chapter the locked pop-up was shown for,
    // and the previous picture is kept.
    std::string chapter = r ? r->mode : lockedPopupShownFor;
    FrontendEvents::Log("unlock_chapter_congratulation_popup", WithLevel({{"item_name", ChapterRules::AnalyticsName(chapter)},
                                                                           {"content_name", CurrentChapterName()},
                                                                           {"source", "home"}, {"type", "shown"}}));
    if (UnLockedChapterImage && r) UnLockedChapterImage->SetSprite(r->picture);
    fe::SetText(UnLockedChapterName, fe::Upper(GetLocalisedChapterName(chapter)));
    fe::Show(chapterUnlockedPopup, true);
    fe::SetText(chapterUnlockedInfoText,
                fe::Upper(km::Localization::Format(fe::L("ChapterUnLockedPopUp.Title.Text"), {GetLocalisedChapterName(chapter)})));
}

// Opens the chapter directly, without the lock check, because its flag was set just before this
// pop-up was shown.
void ChapterSelect::ChapterUnlockedOpenChapter() {
    fe::Show(chapterUnlockedPopup, false);
    const ChapterRule* r = ChapterRules::OfOption(chapterUnlockPopupOption);
    if (!r) return;
    FrontendEvents::Log("unlock_chapter_congratulation_popup", WithLevel({{"chapter_name", r->analyticsName}, {"source", "home"}, {"type", "drive_now"}}));
    FrontendEvents::Log("select_chapter", {{"chapter_name", r->analyticsName}, {"chapter_state", "unlocked"}, {"source", "home"}});
    OpenChapter(r->mode);
}

// Closes both lock pop-ups and leaves the player on home. The chapter stays open and can be
// entered later from its tile.
void ChapterSelect::ChapterUnlockedOpenChapterLater() {
    const ChapterRule* r = ChapterRules::OfOption(chapterUnlockPopupOption);
    if (r) {
        FrontendEvents::Log("unlock_chapter_congratulation_popup", WithLevel({{"chapter_name", r->analyticsName}, {"source", "home"}, {"type", "later"}}));
        if (r->flag->get() != 1)
            FrontendEvents::Log("not_enough_coins_popup", WithLevel({{"action", "later"}, {"type", "chapter"}, {"content_name", CurrentChapterName()},
                                                                     {"chapter", r->analyticsName}, {"source", "home"}}));
    }
    fe::Show(chapterLockedPopup, false);
    fe::Show(chapterUnlockedPopup, false);
}

void ChapterSelect::CloseChapterLockedPopup() {
    FrontendEvents::Log("chapter_locked_popup", {{"action", "close"}, {"type", "chapter"}, {"chapter", ChapterRules::AnalyticsName(lockedPopupShownFor)}});
    fe::Show(chapterLockedPopup, false);
    fe::Show(chapterUnlockedPopup, false);
}

// Closes only the pop-up about missing coins. The locked pop-up beneath it is not touched, so the
// player can still choose a video or a preview there.
void ChapterSelect::ChapterLockPopupLater() {
    FrontendEvents::Log("not_enough_coins_popup", WithLevel({{"action", "later"}, {"type", "chapter"}, {"content_name", CurrentChapterName()},
                                                             {"chapter", ChapterRules::AnalyticsName(lockedPopupShownFor)}, {"source", "home"}}));
    fe::Show(chapterNotEnoughCoinsPopup, false);
}

void ChapterSelect::ChapterLockPopupOpenStore() {
    VGC::gameState = VGC::GameStates::STORE;
    if (const ChapterRule* r = ChapterRules::OfOption(chapterUnlockPopupOption))
        FrontendEvents::Log("not_enough_coins_popup", WithLevel({{"action", "store"}, {"type", "chapter"}, {"content_name", CurrentChapterName()},
                                                                 {"chapter", r->analyticsName}, {"source", "home"}}));
    // The source is written before the store is requested, so it is in place when the store starts
    // and can tell this visit from one through the home button.
    Store::source = "not_enough_coins_popup";
    VGC::isStoreLoaded = true;
    km::SceneManager::LoadScene("Store", km::LoadMode::Additive);
    fe::Show(chapterNotEnoughCoinsPopup, false);
}

// Opens chapters from progress alone. It runs at each start of home and can be repeated freely:
// the coin gift has a mark of its own, and flags go up to 1 but are not taken back here.
void ChapterSelect::UnlockChaptersIfAny_5_0() {
    if (PrefsPassThrough::getInt("DefaultCoinsGiven_5_0", 0) == 0) {
        // The mark is set before the coins are given, so a later call cannot give them a second
        // time.
        PrefsPassThrough::setInt("DefaultCoinsGiven_5_0", 1);
        int gift = VGC::DefaultCoinBalance_5_0;
        ScoreManager::GrantCoinsQuietly(gift);
    }
    // The comparison is strict because "last" is the highest open level, not the highest finished
    // one. With a limit of 50, an open level 50 is not enough; level 51 opens once 50 is finished,
    // and then the flag is raised.
    auto raise = [](int last, const char* key, int def, const Setting<int>& flag) {
        if (last > fe::RemoteIntOr(key, def) && flag.get() != 1) flag = 1;
    };
    // Each row takes one chapter's progress, a remote limit and the flag that is raised. Go by the
    // flag and not by the key: License progress past its limit opens Weather here.
    raise(VGC::LastUnlockedLevelLicense, "lvls_to_unlock_parkinggarage", 50, VGC::IsWeatherUnlocked);
    raise(VGC::LastUnlockedLevelParkingGarage, "lvls_to_unlock_carcontrol", 45, VGC::IsCarControlUnlocked);
    raise(VGC::LastUnlockedLevelCarControl, "lvls_to_unlock_roadsigns", 25, VGC::IsRoadSignsUnlocked);
    raise(VGC::LastUnlockedLevelRoadSigns, "lvls_to_unlock_weather", 45, VGC::IsNightUnlocked);
    raise(VGC::LastUnlockedLevelNight, "lvls_to_unlock_freedrive", 15, VGC::IsFreeDriveUnlocked);
    raise(VGC::LastUnlockedLevelWeather, "lvls_to_unlock_night", 15, VGC::IsRoadSignsUnlocked);
    // An open chapter must also have its first level marked as open, or its level list would start
    // with a lock. Here the flag may have come from coins or videos as well as from the rows
    // above.
    for (const char* c : {"RoadSigns", "Weather", "Night"})
        if (ChapterRules::Of(c)->flag->get() == 1) SaveMigrations::RaiseRecord(VGC::KEY_ISLEVELUNLOCKED, c, 1, 1);
    km::Prefs::Save();
}

// ---- level start -----------------------------------------------------------------------------

std::vector<std::string> ChapterSelect::ScenesFor(const std::string& mode, int level, std::string* why) {
    // In FreeDrive the level number only picks the time of day: 0 is day and any other number is
    // night. The result is not empty for any number. With day spawn 2 the last scene is
    // "FreeDrive_Day_S2".
    if (mode == "FreeDrive") {
        bool day = level == 0;
        const std::string t = day ? "Day" : "Night";
        int spawn = day ? VGC::FreeDriveDaySpawnNum : VGC::FreeDriveNightSpawnNum;
        return {"City1_" + t, "City2_" + t, "Tunnel", "StarSpawn", "ITS_FreeDrive", "FreeDrive_" + t + "_S" + Num(spawn)};
    }
    // The weather table is read once, at the first call. If it cannot be loaded the optional stays
    // empty and Compose is given null for it.
    static const std::optional<LevelData> weather = LevelData::Load();
    std::string reason;
    auto c = LevelDataManager::Compose(mode, level, VrelLevelDataHelper::Instance.get(), weather ? &*weather : nullptr, &reason);
    if (!c) {
        // An empty list is the sign that a level cannot be started. The reason is handed out only
        // if the caller asked for it; LevelCount passes null.
        if (why) *why = reason;
        return {};
    }
    return c->scenes;
}

void ChapterSelect::StartLevel(int level) { LaunchLevel(*this, level, noInternetPopup, FTUE_LoadingCanvas, false); }

// The level start is static so that another component can use it with its own pop-up and canvas.
// It returns true only when a start is under way. FreeDrive has its own short path, because its
// level number is a time of day and the offline allowance does not apply to it.
bool ChapterSelect::LaunchLevel(km::Component& owner, int level, const km::Ref<km::Object>& offlinePopup, const km::Ref<km::Object>& loadingCanvas,
                                bool freeDriveNeedsConnection) {
    // A preview keeps the source that was stored for it.
    if (VGC::LevelPreviewInfo.state != LPS::Preview) PrefsPassThrough::setString("START_LEVEL_SOURCE", "level_select");
    const std::string mode = VGC::GameMode;
    if (mode == "FreeDrive") {
        if (freeDriveNeedsConnection && !fe::Online()) {
            fe::Show(offlinePopup, true);
            return false;
        }
        ++VGC::OpenWorldInstructorCounter;
        BeginLevelStart(owner, level);
        return true;
    }
    // A level its chapter's tables do not hold never starts: the player stays here.
    std::string why;
    if (ScenesFor(mode, level, &why).empty()) {
        km::Log::Error("home screen: level not started: " + why);
        fe::Show(loadingCanvas, false);
        return false;
    }
    // This number is set before the connection check, so it keeps the level the player asked for
    // even if the start is refused. currentLevelNum changes only when the level really starts.
    VGC::startLevelNo = level;
    // The first levels can be played offline. If Grace_plays were 10, level 10 would start without
    // a connection and level 11 would show the offline pop-up.
    if (level > VGC::Grace_plays && !fe::Online()) {
        VGC::gracePlayPopupShown = true;
        FrontendEvents::Log("graceplay_popup", {{"shown", "popup_shown"}});
        fe::Show(offlinePopup, true);
        return false;
    }
    // A start after that pop-up, now with a connection, is logged once and the mark is cleared.
    if (VGC::gracePlayPopupShown && fe::Online()) {
        VGC::gracePlayPopupShown = false;
        FrontendEvents::Log("graceplay_popup", {{"internet", "internet_on"}});
    }
    VGC::currentLevelNum = level;
    BeginLevelStart(owner, level);
    return true;
}

// The loading scene goes on top of home and the routine then swaps in the level. The routine
// belongs to the owner, so the owner must live through its short wait.
void ChapterSelect::BeginLevelStart(km::Component& owner, int level) {
    km::SceneManager::LoadScene("Loading", km::LoadMode::Additive);
    VGC::gameState = VGC::GameStates::GAME_PLAY;
    owner.StartRoutine(StartSceneCoLS(level));
}

void ChapterSelect::StartFreeDrive(const std::string& levelName) {
    // std::atoi gives 0 for text that is not a number, so such a name starts the day drive.
    int level = std::atoi(levelName.c_str());
    if (VGC::LevelPreviewInfo.state != LPS::Preview) PrefsPassThrough::setString("START_LEVEL_SOURCE", "level_select");
    if (VGC::GameMode.get() != "FreeDrive") return;
    // FreeDrive started from this picker always needs a connection, unlike a start through
    // StartLevel, which passes false for that condition.
    if (!fe::Online()) {
        fe::Show(noInternetPopup, true);
        return;
    }
    ++VGC::OpenWorldInstructorCounter;
    BeginLevelStart(*this, level);
}

km::Routine ChapterSelect::StartSceneCoLS(int level) {
    // The mode is copied before the wait, so a change of GameMode in the meantime cannot mix two
    // chapters.
    const std::string mode = VGC::GameMode;
    if (mode == "FreeDrive") {
        VGC::freeDriveMode = level != 0 ? "Night" : "Day";
        FrontendEvents::Log("select_chapter", {{"chapter_name", "open_world"}, {"mode", level != 0 ? "night" : "day"}, {"source", "home"}});
    }
    // The wait gives the loading scene time to appear. It counts real time, so it ends even if the
    // game's time scale is 0.
    co_await km::WaitRealSeconds{0.2f};
    std::string why;
    std::vector<std::string> scenes = ScenesFor(mode, level, &why);
    if (scenes.empty()) co_return;
    if (mode == "FreeDrive") {
        bool day = level == 0;
        VGC::IsPlayingFreeDriveDay = day;
        // The next start point is stored after the scene list was built, so this drive uses the
        // old number and the following one the new. The numbers run 1, 2, 3, 4 and then 1 again,
        // separately for day and night.
        const Setting<int>& spawn = day ? VGC::FreeDriveDaySpawnNum : VGC::FreeDriveNightSpawnNum;
        int next = spawn.get() + 1;
        spawn = next > 4 ? 1 : next;
    }
    static const std::optional<LevelData> weather = LevelData::Load();
    // The weather chapter mixes day and night levels, so the light is set for each one from its
    // table. A level the table does not hold leaves isNight as it was.
    if (mode == "Weather" && weather && weather->Has(level)) LevelDataManager::isNight = !weather->IsDay(level);
    // The first scene replaces home and the loading scene; the others are added to it. There must
    // be no wait inside this loop, because the component running the routine may go away with
    // home.
    for (size_t i = 0; i < scenes.size(); ++i)
        km::SceneManager::LoadScene(scenes[i], i == 0 ? km::LoadMode::Single : km::LoadMode::Additive);
}

// ---- previews --------------------------------------------------------------------------------

bool ChapterSelect::PreviewNeedsVideo() {
    // The first preview is free: the key does not exist until one has been tried. After that a
    // video is needed, unless the remote setting chapter_preview_ads is 0.
    return PrefsPassThrough::hasKey("TRIED_A_CHAPTER") && fe::RemoteIntOr("chapter_preview_ads", 1) != 0;
}

// The preview gate of both try buttons: true when the preview may start at once (the free one,
// now used up); otherwise the video is played (or the reason it cannot be is shown).
static bool PreviewGate(const std::function<void(bool)>& onVideo) {
    if (!ChapterSelect::PreviewNeedsVideo()) {
        // Only the presence of the key is tested, so the free preview is gone from this moment,
        // even if the player leaves before it starts.
        PrefsPassThrough::setInt("TRIED_A_CHAPTER", 1);
        return true;
    }
    if (!fe::Online()) VGC::ShowNoInternetPopup();
    else if (!VrelAdHelper::IsRewardedVideoAvailable()) VGC::ShowNoVideoPopup();
    else VrelAdHelper::ShowRewardedVideo(onVideo, "preview_chapter_video_home");
    return false;
}

// On the free path the preview begins right here. When a video is needed, PreviewGate returns
// false and OnPreviewRVCallback goes on after it. The event is logged after PreviewLevel because
// that call fills in ChapterToPreview.
void ChapterSelect::TryChapter() {
    km::Ref<ChapterSelect> self(this);
    if (!PreviewGate([self](bool ok) {
            if (self) self->OnPreviewRVCallback(ok);
        }))
        return;
    PreviewLevel();
    FrontendEvents::Log("unlock_item", WithLevel({{"content_name", CurrentChapterName()}, {"source", "home"}, {"item_type", "chapter_preview"},
                                                  {"type", "preview_chapter_home_button"},
                                                  {"item_name", ChapterRules::AnalyticsName(VGC::LevelPreviewInfo.ChapterToPreview)}}));
}

// Records the preview that is due and reloads the home screen, whose start plays it.
static void BeginPreview(const std::string& chapter, int level) {
    // LevelPreviewInfo is static and therefore survives the reload; StartRoutine2 finds the state
    // Preview and starts the level. The current GameMode is kept here because the preview will
    // overwrite it.
    auto& p = VGC::LevelPreviewInfo;
    p.state = LPS::Preview;
    p.LevelToPreview = level;
    p.ChapterToPreview = chapter;
    p.ChapterPlayedBeforePreview = VGC::GameMode;
    p.PreviewStartedFromScreen = VGC::PreviewStartScreen::ChapterSelect;
    km::SceneManager::LoadScene("ChapterSelect");
}

// Picks the next level to preview for the chapter in the locked pop-up, so that repeated previews
// show different levels. With the default limit of 4, the stored number goes 1, 2, 3, 4 and then
// back to 1. FreeDrive goes through the same four numbers, but its limit is fixed.
void ChapterSelect::PreviewLevel() {
    const std::string chapter = lockedPopupShownFor;
    const std::string prevKey = (chapter == "Weather" ? std::string("Weatherlevel_previewed") : chapter + "level_previewed");
    int next = PrefsPassThrough::getInt(prevKey, 0) + 1;
    if (chapter == "FreeDrive") {
        if (next >= 5) next = 1;
    } else if (next > fe::RemoteIntOr("preview_levels_" + Lower(chapter), 4)) {
        next = 1;
    }
    // This second counter is the total number of previews and does not wrap.
    PrefsPassThrough::setInt(chapter + "_levels_previewed_count", PrefsPassThrough::getInt(chapter + "_levels_previewed_count", 0) + 1);
    PrefsPassThrough::setInt(prevKey, next);
    km::Prefs::Save();
    BeginPreview(chapter, next);
}

void ChapterSelect::OnPreviewRVCallback(bool success) {
    if (!success) return;
    PreviewLevel();
    if (const ChapterRule* r = ChapterRules::Of(VGC::LevelPreviewInfo.ChapterToPreview)) {
        // A video watched for a preview also counts towards unlocking the chapter. The rule is
        // found through ChapterToPreview, which PreviewLevel has just set, so that call must stay
        // first.
        r->AddVideo();
        FrontendEvents::Log("chapter_unlock_video_watched", WithLevel({{"chapter_name", r->analyticsName},
                                                                       {"source", "preview_chapter_video_home"},
                                                                       {"videos", Num(r->VideosWatched())}}));
    }
}

// Unlike TryChapter, this does not start a level but shows the day and night picker, which leads
// to PreviewLevelFreeMode. It does so after a video or at once for the free preview, and
// isFreeDrivePreviewWithoutVideo records which of the two it was. A video also counts towards the
// unlock.
void ChapterSelect::TryChapterFreeDrive() {
    km::Ref<ChapterSelect> self(this);
    if (!PreviewGate([self](bool ok) {
            if (!self || !ok) return;
            fe::Show(self->tryFreeDriveScreen, true);
            fe::Show(self->chapterLockedPopup, false);
            VGC::isFreeDrivePreviewWithoutVideo = false;
            VGC::LevelPreviewInfo.ChapterToPreview = self->lockedPopupShownFor;
            if (auto* r = ChapterRules::Of(self->lockedPopupShownFor)) r->AddVideo();
        }))
        return;
    VGC::isFreeDrivePreviewWithoutVideo = true;
    fe::Show(tryFreeDriveScreen, true);
    fe::Show(chapterLockedPopup, false);
}

// Starts the drive chosen in the picker, where 0 means day. The choice is stored under the key
// PreviewLevel counts with, and the total number of previews goes up in the same way.
void ChapterSelect::PreviewLevelFreeMode(int level) {
    PrefsPassThrough::setInt("isFreeModeSampleFromNightMode", 0);
    const std::string chapter = lockedPopupShownFor;
    PrefsPassThrough::setInt(chapter + "_levels_previewed_count", PrefsPassThrough::getInt(chapter + "_levels_previewed_count", 0) + 1);
    PrefsPassThrough::setInt(chapter + "level_previewed", level);
    km::Prefs::Save();
    BeginPreview(chapter, level);
}

// ---- version-keyed save passes ---------------------------------------------------------------

void ChapterSelect::ProcessUpdateScenario() {
    // Each pass belongs to particular game versions and leaves a key behind, so it changes a save
    // once and is skipped at later starts.
    const std::string& v = SaveMigrations::applicationVersion;
    if (v == "3.1" && !PrefsPassThrough::hasKey("UPDATE_PROCESSED_3_1")) {
        ProcessMerge3ChaptersUpdateScenario();
        PrefsPassThrough::setInt("UPDATE_PROCESSED_3_1", 1);
        km::Prefs::Save();
        return;
    }
    if (v == "3.4" && !PrefsPassThrough::hasKey("UPDATE_PROCESSED_ANDROID_3.4")) {
        UnlockChaptersIfAny_5_0();
        PrefsPassThrough::setInt("UPDATE_PROCESSED_ANDROID_3.4", 1);
        km::Prefs::Save();
    }
    if ((v == "2.6" || v == "2.7") && !PrefsCodec::GetBool("UPDATE_PROCESSED_2_6")) {
        PrefsCodec::SetBool("UPDATE_PROCESSED_2_6", true);
        // Only a player with earlier sessions has cars to carry over; a first session is left
        // alone. Cars already owned get colours 0 to 3 unlocked, and the others are set back to
        // colour 0.
        if (VGC::SessionCounter > 1 && CarDynamicData::carDynamicData)
            for (auto& car : CarDynamicData::carDynamicData->SortedDynamicCars) {
                if (!car) continue;
                if (car->_IsCarUnlocked)
                    for (int k = 0; k < 4; ++k) PrefsCodec::SetBool("color_" + Num(k) + "_unlocked_" + car->_CarName, true);
                else PrefsPassThrough::setInt("CurrentColorOf_" + car->_CarName, 0);
            }
        // A star on level 40 means that level was finished, so level 41 is opened. The saved
        // record and the value in memory are both raised, because the screen reads the latter
        // without loading the save again.
        for (const char* c : {"License", "ParkingGarage", "CarControl"})
            if (PrefsPassThrough::getInt(VGC::LevelKey(VGC::KEY_LEVELSTARS, c, 40), 0) >= 1) {
                SaveMigrations::RaiseRecord(VGC::KEY_ISLEVELUNLOCKED, c, 41, 1);
                if (std::string_view(c) == "License") VGC::LastUnlockedLevelLicense = 41;
                else if (std::string_view(c) == "ParkingGarage") VGC::LastUnlockedLevelParkingGarage = 41;
                else VGC::LastUnlockedLevelCarControl = 41;
            }
        km::Prefs::Save();
    }
}

// Folds the progress of three chapters into License, which gets one new level numbering. It finds
// the furthest new level reached in any of them, opens all levels up to that one and carries their
// stars over. Without the level table only level 1 stays open and no stars are carried.
void ChapterSelect::ProcessMerge3ChaptersUpdateScenario() {
    const VrelLevelDataHelper* table = VrelLevelDataHelper::Instance.get();
    VGC::CurrentCar = std::string("Mini_Cooper");
    // License level 1 counts as open without a record, so the scan below has somewhere to start.
    auto unlocked = [](const char* c, int n) {
        return (std::string_view(c) == "License" && n == 1) ||
               PrefsPassThrough::getInt(VGC::LevelKey(VGC::KEY_ISLEVELUNLOCKED, c, n), 0) == 1;
    };
    // "a" becomes the highest new number reached. Each scan stops at the first locked level, so a
    // lone open level beyond a gap is not counted. In the other two chapters level 1 is passed
    // over, since its being open is no sign of progress.
    int a = 1;
    for (int n = 1; n <= 80 && unlocked("License", n); ++n) a = std::max(a, table ? table->GetNewLevelNumber("License", n) : 0);
    for (const char* c : {"ParkingGarage", "CarControl"})
        for (int n = 1; n <= 80 && unlocked(c, n); ++n)
            if (n > 1 && !VGC::AllChaptersRight) a = std::max(a, table ? table->GetNewLevelNumber(c, n) : 0);
    VGC::GameMode = std::string("License");
    // Levels count from 1, so the vector has one extra place and index 0 stays unused.
    std::vector<int> stars(a + 1, 0);
    // All records are cleared before the open ones are written, so no old number remains above the
    // new end. 240 is three times the 80 levels scanned in each chapter.
    for (int i = 1; i <= 240; ++i) PrefsPassThrough::setInt(VGC::LevelKey(VGC::KEY_ISLEVELUNLOCKED, "License", i), 0);
    for (int i = 1; i <= a; ++i) {
        PrefsPassThrough::setInt(VGC::LevelKey(VGC::KEY_ISLEVELUNLOCKED, "License", i), 1);
        stars[i] = table ? table->GetOldStars(i) : 0;
    }
    // The stars were gathered in the loop above before their records are cleared here. Doing both
    // in one loop could wipe a record that a later level still has to be worked out from.
    for (int i = 1; i <= 240; ++i) PrefsPassThrough::setInt(VGC::LevelKey(VGC::KEY_LEVELSTARS, "License", i), 0);
    for (int i = 1; i <= a; ++i) PrefsPassThrough::setInt(VGC::LevelKey(VGC::KEY_LEVELSTARS, "License", i), stars[i]);
    VGC::LastUnlockedLevelLicense = a;
    for (const char* c : {"RoadSigns", "Night", "Weather"})
        if (ChapterRules::Of(c)->flag->get() == 1) SaveMigrations::RaiseRecord(VGC::KEY_ISLEVELUNLOCKED, c, 1, 1);
    km::Prefs::Save();
}

// ---- chapter buttons -------------------------------------------------------------------------

void ChapterButton::Start() { SetChapterProgress(); }

// Shows either the lock or the progress of a tile. "MoreGames" is not an unlocked chapter either,
// but it has nothing to unlock, so it gets no badge.
void ChapterButton::SetChapterProgress() {
    bool open = ChapterUnlock::IsChapterUnlocked(_mode);
    fe::Show(lockBadge, !open && _mode != "MoreGames");
    if (!chapterProgression) return;
    chapterProgression->gameObject()->SetActive(open);
    if (open) chapterProgression->UpdateChapterProgress(_mode);
}

void ChapterButton::OnToggleChanged(bool on) {
    // The flag is up while code sets the toggles to match the screen; without this test that would
    // open chapters by itself.
    if (ignoreToggle) return;
    if (lblChapterName) {
        glm::vec4 c = on ? textSelectedColor : textNormalColor;
        lblChapterName->color = km::Color{c.x, c.y, c.z, c.w};
    }
    // In a group the old toggle goes off as the new one goes on. The one going off only changes
    // its colour, so a switch opens one chapter and not two.
    if (!on) return;
    auto* home = ChapterSelect::_inst.get();
    // GameMode moves only to an open chapter. A tap on a locked one shows its pop-up while the
    // player's current chapter stays as it was.
    if (ChapterUnlock::IsChapterUnlocked(_mode)) VGC::GameMode = _mode;
    if (home) home->PreBottomTabSwitched(_mode);
    if (auto* u = ChapterUnlock::instance.get()) u->OpenChapter(_mode);
}

// The tap on a grid tile follows the same path as a toggle and then sets the toggles to match,
// without events. The flag is raised around that loop so that it cannot open the chapter a second
// time.
void ChapterButton::OnChapterSelect() {
    auto* home = ChapterSelect::_inst.get();
    if (!home) return;
    fe::Show(home->ChapterSelectParent, false);
    if (ChapterUnlock::IsChapterUnlocked(_mode)) VGC::GameMode = _mode;
    fe::Show(home->MoreGames, false);
    fe::Show(home->LevelSelectBackButton, true);
    home->PreBottomTabSwitched(_mode);
    if (auto* u = ChapterUnlock::instance.get()) u->OpenChapter(_mode);
    ChapterButton::ignoreToggle = true;
    for (auto& t : home->_toggles)
        if (t)
            if (auto* b = t->GetComponent<ChapterButton>()) t->SetIsOnWithoutNotify(b->_mode == _mode);
    ChapterButton::ignoreToggle = false;
}

// Completed levels are the highest open level less one. With level 11 open out of 40, 10 are
// complete, which gives 0.25 and the text "25%". The percentage is cut off and not rounded, so 100
// appears only when all are complete. Another mode keeps the LastPlayedLevel it already had.
void ChapterProgression::UpdateChapterProgress(const std::string& mode) {
    if (mode == "License" || mode == "RoadSigns" || mode == "Weather" || mode == "Night")
        LastPlayedLevel = ChapterRules::LastUnlockedLevel(mode) - 1;
    MaxLevels = ChapterRules::LevelCount(mode);
    // A chapter whose levels cannot be composed has a count of 0 and shows as 0% instead of
    // dividing by zero.
    float fraction = MaxLevels > 0 ? float(LastPlayedLevel) / float(MaxLevels) : 0.f;
    if (progressionFill) progressionFill->fillAmount = fraction;
    int percent = int(fraction * 100.f);
    fe::SetText(progressionTxt, std::to_string(percent) + "% " + fe::L("ChapterSelect.Completed"));
    FrontendEvents::Log("display_content_progression", {{"content_name", mode}, {"level", Num(LastPlayedLevel)},
                                                       {"total_level", Num(MaxLevels)}, {"percentage", Num(percent)}});
}

// ---- chapter unlock --------------------------------------------------------------------------

void ChapterUnlock::Awake() {
    // As with the screen, the first instance keeps the slot and only that one clears it again.
    if (!instance) instance = this;
}

void ChapterUnlock::OnDestroy() {
    if (instance.get() == this) instance.reset();
}

// License is always open. ParkingGarage and CarControl have rules and flags but count as locked
// here, whatever their flags say. The four names tested before the lookup all have a row, so its
// result needs no null check.
bool ChapterUnlock::IsChapterUnlocked(const std::string& chapter) {
    if (chapter == "License") return true;
    if (chapter == "RoadSigns" || chapter == "Night" || chapter == "Weather" || chapter == "FreeDrive")
        return ChapterRules::Of(chapter)->flag->get() == 1;
    return false;
}

// The gate in front of each chapter. It first raises the flag if an older rule on stars or XP is
// met, and then either opens the chapter or offers the ways to unlock it. It does nothing without
// a home screen or for an unknown name.
void ChapterUnlock::OpenChapter(const std::string& chapter) {
    auto* home = ChapterSelect::_inst.get();
    if (!home) return;
    if (chapter == "MoreGames") {
        home->OpenChapter("MoreGames");
        FrontendEvents::Log("screen_button_tap", {{"source", "home"}, {"button_name", "play_more_games"}});
        return;
    }
    if (chapter == "License") {
        if (PrefsPassThrough::hasKey("select_chapter") && VGC::LevelPreviewInfo.state != LPS::Preview)
            FrontendEvents::Log("select_chapter", {{"chapter_name", "license_quest"}, {"chapter_state", "unlocked"}, {"source", "home"}});
        home->OpenChapter("License");
        return;
    }
    const ChapterRule* r = ChapterRules::Of(chapter);
    if (!r) return;
    // The older star rule: stars on a level of the preceding chapter.
    struct StarRule {
        const char* chapter;
        const char* preceding;
        const ReadOnlySetting<int>* level;
    };
    static const StarRule starRules[] = {{"ParkingGarage", "License", &VGC::UnlockParkingGarageLevel},
                                         {"CarControl", "ParkingGarage", &VGC::UnlockCarControlLevel},
                                         {"RoadSigns", "CarControl", &VGC::UnlockRoadSignsLevel},
                                         {"Night", "RoadSigns", &VGC::UnlockNightLevel}};
    // One star on the required level of the preceding chapter is enough. The flag is written only
    // when it is not yet 1, so later taps do not store it again.
    for (auto& s : starRules)
        if (chapter == s.chapter && PrefsPassThrough::getInt(VGC::LevelKey(VGC::KEY_LEVELSTARS, s.preceding, s.level->get()), 0) > 0 &&
            r->flag->get() != 1)
            *r->flag = 1;
    // Free drive and weather open at their XP level.
    if ((chapter == "FreeDrive" || chapter == "Weather") && VGC::CurrentXPValue >= r->xpLevel->get() && r->flag->get() != 1) *r->flag = 1;

    if (r->flag->get() != 1) {
        FrontendEvents::Log("select_chapter", {{"chapter_name", r->analyticsName}, {"chapter_state", "locked"}, {"source", "home"}});
        // Both values are set before the check below: it finds the flag through the option, and
        // the pop-up handlers that follow read the chapter name. The locked pop-up is raised only
        // if the videos already watched do not open the chapter.
        ChapterSelect::chapterUnlockPopupOption = r->option;
        home->lockedPopupShownFor = chapter;
        if (!home->CheckForUnlockUsingRVs(chapter)) home->ShowChapterLockedPopup(chapter);
        return;
    }
    FrontendEvents::Log("select_chapter", {{"chapter_name", r->analyticsName}, {"chapter_state", "unlocked"}, {"source", "home"}});
    home->OpenChapter(chapter);
}

// Builds the "unlock with coins" text for the chapter ticked in the scene. If several are ticked
// the last in the list wins, and with none the label keeps its own text. In each case the result
// is put in upper case.
void ChapterUnlockText::Start() {
    std::string text = myText ? myText->text : std::string();
    const std::pair<bool, const char*> flags[] = {
        {isParkingGarage, "ParkingGarage"}, {isCarControl, "CarControl"}, {isRoadSigns, "RoadSigns"}, {isNight, "Night"}, {isWeather, "Weather"}};
    for (auto& [on, mode] : flags)
        if (on) text = km::Localization::Format(fe::L("ChapterUnlockWithCoins.Text"), {VGC::ConvertNumber(ChapterRules::Of(mode)->price->get())});
    fe::SetText(myText, fe::Upper(text));
}
