// The garage's ways to a car the player does not own (coins, unlock videos, test-drive videos)
// and the two ways out (select, back); where a select leads is garage_exit.
#include <algorithm>

#include "content/car_dynamic_data.hpp"
#include "content/packs/level_pack_manager.hpp"
#include "garage/base_garage.hpp"

#include "garage/garage_analytics.hpp"
#include "garage/garage_exit.hpp"
#include "interface/back_button_helper.hpp"
#include "garage/garage_scrollers.hpp"
#include "garage/garage_ui_manager.hpp"
#include "level/game_manager.hpp"
#include "levelend/level_flow.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/prefs/prefs.hpp"
#include "services/analytics_helper.hpp"
#include "services/vrel_events_manager.hpp"
#include "interface/back_button_helper.hpp"
#include "state/date_master.hpp"
#include "state/enum_helper.hpp"
#include "state/game_session.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/not_enough_coins_popup.hpp"
#include "store/rewarded_ad_placements.hpp"
#include "store/vrel_ad_helper.hpp"
#include "vehicle/cars.hpp"

using VGC = VrelGameConstants;

namespace {
std::string Chapter() { return AnalyticsHelper::ToChapternameString(VGC::ChapterName()); }

// Prefers the level in progress; without a game manager it falls back to the last played level.
std::string RunningLevel() {
    if (GameManager::gameManager) return std::to_string(GameManager::gameManager->thisLevelNumber);
    return VGC::lastPlayedLevel.get();
}

// Fills the fields common to the unlock events. The position is zero-based and is reported from 1,
// so position 0 becomes "1". The spent type and amount are left for CoinPurchaseButton, which sets
// them afterwards.
UnlockDetails Details(const _DynamicCarProperties& car, const std::string& itemType, const std::string& category,
                      int position, const std::string& type, int count, const std::string& action) {
    UnlockDetails d;
    d.itemType = itemType;
    d.source = "catalogue";
    d.itemCategory = category;
    d.itemName = car._CarName;
    d.itemNo = std::to_string(position + 1);
    d.type = type;
    d.count = std::to_string(count);
    d.action = action;
    return d;
}

// Updates a single tile in place, and does nothing when the garage has no car strip.
void MarkTile(BaseGarage& g, int position) {
    if (auto* strip = g.carScrollController.get()) strip->ShowUnlocked(position);
}
}  // namespace

// ---- coins -------------------------------------------------------------------------------------

void BaseGarage::CoinPurchaseButton() {
    // Buys the shown car with coins. The spend sits inside the condition, so past that block the
    // coins are gone and the steps down to UnlockCar must all run. Cars not sold for coins, or
    // with a price of zero or less, are turned away first, so nothing is unlocked for free.
    CarRecord car = ShownCar();
    if (!car || !car->_UnlockByCoin || car->_CoinValue <= 0) return;
    const std::string category(EnumHelper::NameOf(car->_CarCategory));
    if (!ScoreManager::SpendCoins(car->_CoinValue)) {
        // The checked spend debits nothing when the balance does not cover the price.
        NotEnoughCoinsPopup::Ensure().ShowNotEnoughCoins(false, car->_CarName, [this](bool ok) { OnNECDone(ok); });
        AnalyticsHelper::LogEvent("not_enough_coins_popup",
                                  {"action", "shown", "content_name", Chapter(), "level", VGC::lastPlayedLevel.get(),
                                   "type", "car", "car_name", car->_CarName, "car_no", Position() + 1, "source", "catalogue"});
        return;
    }
    const std::string spent = VGC::IsCoinsBought(car->_CoinValue);
    // Raised before ProcessGarageFTUE reads it, so a purchase in state 1 brings up the drive
    // prompts of state 2. The event below must also come before that call, because state 2 clears
    // FTUE_5_0_Garage and the condition would then fail.
    VGC::Garage_FTUE_State = VGC::Garage_FTUE_State.get() + 1;
    if (VGC::FTUE_5_0_Garage.get() && VGC::Garage_FTUE_State.get() == 2)
        AnalyticsHelper::LogEvent("ftue_unlock_item",
                                  {"content_name", Chapter(), "level", RunningLevel(), "item_type", "car", "item_category",
                                   category, "item_name", car->_CarName, "item_no", std::to_string(Position() + 1),
                                   "currency_type", "coins", "count_coins", std::to_string(car->_CoinValue), "spent_type", spent});
    if (auto* ui = BaseGarageUIManager::instance.get()) ui->ProcessGarageFTUE();
    MarkTile(*this, Position());
    VGC::UnlockCar(car->_CarName);
    UnlockDetails d = Details(*car, "car", category, Position(), "car_coins", car->_CoinValue, "");
    d.spentType = CurruncySpentTypeForEvents::COINS;
    d.amountSpent = spent;
    VrelEventsManager::UnlockItemDetailedEvent(d);
    // Comes last, when the unlock is already recorded, so the garage starts again with the car
    // owned.
    ReInit();
}

// ---- videos ------------------------------------------------------------------------------------

// One video request of the garage: the routing flag set, this garage's handler the only
// subscriber, the flag cleared again when no video can be shown.
void BaseGarage::RequestVideo(WatchVideoFor why, void (BaseGarage::*handler)(), std::string_view placement) {
    GameSession::Current().WatchFor(why);
    // Must come before the subscription: a handler left from an earlier request would otherwise
    // also run for this video and credit the wrong thing.
    VrelAdHelper::ClearRewardedVideoSubscribers();
    VrelAdHelper::SubscribeRewardedVideoWatched(this, [this, handler] { (this->*handler)(); });
    // The reason is captured by value because these callbacks can run after this method has
    // returned. They clear only the flag this request set.
    VrelAdHelper::OnRewardedVideo_NoAds.Add(this, [why] { GameSession::Current().StopWatchingFor(why); });
    VrelAdHelper::OnRewardedVideo_NoInternet.Add(this, [why] { GameSession::Current().StopWatchingFor(why); });
    VrelAdHelper::ShowRewardedVideo(std::function<void()>([] {}), std::string(placement));
}

// The reason passed here must be the one UnlockCarbyAds clears, otherwise the flag would stay set
// after the video.
void BaseGarage::WatchVideoToUnlockCar() {
    RequestVideo(WatchVideoFor::CarUnlock, &BaseGarage::UnlockCarbyAds, RewardedAdPlacements::Car_Video_Catalogue);
}

void BaseGarage::WatchVideoToTestDriveCar() {
    RequestVideo(WatchVideoFor::TestDriveUnlock, &BaseGarage::TestDriveCarbyAds,
                 RewardedAdPlacements::Test_Drive_Video_Catalogue);
}

// Credits one watched video towards owning the shown car. The stored number counts down: with
// _AdsValue 3 and nothing stored, the first video stores 2 and reports attempt 1, the second
// stores 1 and reports 2, and the third stores 0, reports 3 and unlocks the car. At 0 further
// calls only reinitialise the garage.
void BaseGarage::UnlockCarbyAds() {
    // Cleared before the car is looked up, so the flag does not linger when no car is shown.
    GameSession::Current().StopWatchingFor(WatchVideoFor::CarUnlock);
    CarRecord car = ShownCar();
    if (!car) return;
    const std::string name = car->_CarName;
    int left = km::Prefs::GetInt(name + "_UnlockRVsWatched", car->_AdsValue);
    // Read before UnlockCar below, so the last video still reports its events. For a car already
    // owned the count goes down without events.
    const bool owned = VGC::IsCarUnlocked(name);
    if (left >= 1) {
        left -= 1;
        if (!owned)
            VrelEventsManager::UnlockItemAttemptDetailedEvent(
                Details(*car, "car", VGC::CurrentCarCategory.get(), Position(), "car_video", car->_AdsValue - left, "video"));
        if (left == 0) {
            if (!owned)
                VrelEventsManager::UnlockItemDetailedEvent(Details(*car, "car", std::string(EnumHelper::NameOf(car->_CarCategory)),
                                                                   Position(), "car_video_catalogue", car->_AdsValue, "video"));
            VGC::UnlockCar(name);
            MarkTile(*this, Position());
        }
        km::Prefs::SetInt(name + "_UnlockRVsWatched", left);
        km::Prefs::Save();
    }
    ReInit();
}

// Credits one watched video towards a test drive, on a counter separate from the unlock count.
// With _TestDriveAdsValue 2, the first video stores 1 and the second stores 0. A call with nothing
// left to count returns without changing anything.
void BaseGarage::TestDriveCarbyAds() {
    GameSession::Current().StopWatchingFor(WatchVideoFor::TestDriveUnlock);
    CarRecord car = ShownCar();
    if (!car) return;
    const std::string name = car->_CarName;
    int left = km::Prefs::GetInt(name + "_TDWatchAdC", car->_TestDriveAdsValue);
    if (left < 1) return;
    left -= 1;
    VrelEventsManager::UnlockItemAttemptDetailedEvent(
        Details(*car, "test_drive", VGC::CurrentCarCategory.get(), Position(), "car_video", car->_TestDriveAdsValue - left, "video"));
    km::Prefs::SetInt(name + "_TDWatchAdC", left);
    km::Prefs::Save();
    if (left == 0) {
        // Grants the level allowance. With the video count at 0 and this above 0, ButtonsFor
        // treats the test drive as earned.
        km::Prefs::SetInt(name + "_TDLPC", VGC::TestDriveLevelsCount.get());
        km::Prefs::Save();
        VrelEventsManager::UnlockItemDetailedEvent(
            Details(*car, "test_drive", VGC::CurrentCarCategory.get(), Position(), "car_video", car->_TestDriveAdsValue, "video"));
        if (auto* ui = BaseGarageUIManager::instance.get())
            if (auto* s = ui->SelectCurrentCar.get()) s->SetActive(true);
    }
    // For a car that videos can also unlock, the same video counts towards both goals: with
    // _AdsValue 3, two test-drive videos leave one to watch for ownership. UnlockCarbyAds
    // reinitialises the garage itself, hence the else.
    if (car->_UnlockByAds) UnlockCarbyAds();
    else ReInit();
}

void BaseGarage::OpenStore() { km::SceneManager::LoadScene("Store", km::LoadMode::Additive); }

// ---- leaving -----------------------------------------------------------------------------------

void BaseGarage::LogStartLevelGAEvent(int) { AnalyticsHelper::START_LEVEL_SOURCE = "catalogue"; }

// Acts only for the listed modes, and they all lead to the same scene; for another mode no scene
// is loaded.
void BaseGarage::GoToLevelSelect() {
    static constexpr const char* modes[] = {"License", "ParkingGarage", "CarControl", "RoadSigns", "Night", "FreeDrive", "Weather"};
    const std::string mode = VGC::GameMode.get();
    for (const char* m : modes)
        if (mode == m) {
            km::SceneManager::LoadScene("ChapterSelect");
            return;
        }
}

// Makes the shown car the one to drive. It needs the record, the visible model and its script, and
// does nothing while one of them is absent. The name is taken from the script on the model.
void BaseGarage::SelectCar() {
    CarRecord car = ShownCar();
    if (!car || !_currentVisibleCar || !_currentCarScript) return;
    const std::string name = _currentCarScript->carName;
    // A test drive starting here gives back the owned car driven before when it ends.
    if (BaseGarageUIManager::ButtonsFor(*car).testDrive) {
        // Has to run before CurrentCar is overwritten. Only an unlocked car is remembered: going
        // from owned car A to a test drive of B stores A, and moving on from B to a test drive of
        // C leaves A stored, as B is not unlocked.
        auto* cat = CarDynamicData::carDynamicData.get();
        const CarRecord before = cat ? cat->GetCarProperties(VGC::CurrentCar.get()) : nullptr;
        if (before && before->_IsCarUnlocked && before->_CarName != name) km::Prefs::SetString("CarBeforeTestDrive", before->_CarName);
    }
    VGC::CurrentCar = name;
    km::Prefs::Save();
    auto& packs = LevelPackManager::Instance();
    packs.CancelDownload();
    // Finds the car's index in the sorted catalogue by name. Empty entries are skipped, and
    // without a match the old index stays.
    if (auto* cat = CarDynamicData::carDynamicData.get())
        for (size_t i = 0; i < cat->SortedDynamicCars.size(); ++i)
            if (cat->SortedDynamicCars[i] && cat->SortedDynamicCars[i]->_CarName == name) VGC::CurrentCarIndex = static_cast<int>(i);
    packs.UnloadAB_bundle();
    garageanalytics::LogCarSelect(*car, name, Position());
    garageexit::AfterSelect(*this);
}

// The first open layer takes the press, in this order: the loading and download popups, the cancel
// confirmation, the customisation screen, and only then the garage itself. Moving a check changes
// what one press closes.
void BaseGarage::BackButtonPressed() {
    if ((GarageLoadingPopup && GarageLoadingPopup->activeInHierarchy()) || (DownloadingPanel && DownloadingPanel->activeInHierarchy()) ||
        (CarRedownloadPopup && CarRedownloadPopup->activeInHierarchy())) {
        CancelDownload();
        return;
    }
    if (DownloadingCancelConfirmPanel && DownloadingCancelConfirmPanel->activeInHierarchy()) {
        // Back on the confirmation counts as answering no to the cancellation.
        CancelDownloadNo();
        return;
    }
    // The customisation screen, when open, goes back one step instead of the garage leaving.
    if (CustomisationBack* c = BackButtonLinks::customisation.get(); c && c->Back()) return;
    BackToChapterSelectButton();
}

// Stops any download and unloads the bundle before leaving. Each route loads the same scene, so
// gameState is what sets them apart.
void BaseGarage::BackToChapterSelectButton() {
    auto& packs = LevelPackManager::Instance();
    packs.CancelDownload();
    packs.UnloadAB_bundle();
    if (VGC::GarageFromLevelSelect) {
        // The origin flags are used up here, so a later visit to the garage does not return by
        // this visit's route.
        VGC::GarageFromLevelSelect = false;
        VGC::gameState = VGC::GameStates::LEVEL_SELECT_LICENSE_TEST;
    } else if (VGC::GarageFromLevelEnd || VGC::GarageFromInterimScreen || VGC::GarageFromPauseScreen) {
        VGC::GarageFromLevelEnd = false;
        VGC::GarageFromInterimScreen = false;
        VGC::GarageFromPauseScreen = false;
        VGC::gameState = VGC::GameStates::LEVEL_SELECT_LICENSE_TEST;
    } else {
        VGC::gameState = VGC::GameStates::CHAPTER_SELECT;
    }
    km::SceneManager::LoadScene("ChapterSelect");
}
