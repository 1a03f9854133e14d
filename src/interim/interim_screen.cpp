/*
 * Runs the results screen from load to exit. Awake publishes the instance and takes the level's
 * coins; Start then fills the texts, writes the level's records, counts the test drive and decides
 * on the rating prompt before the chapter pop-up, because the second waits for the first. After
 * that Update refreshes the balance and handles the back key, while the button methods pay
 * rewards, change settings or load another scene. Closing the rating prompt goes through the focus
 * methods, which can bring up a chapter pop-up that was waiting.
 */
#include "interim/interim_screen.hpp"

#include "interim/interim_coin_flip.hpp"
#include "interim/interim_xp_panel.hpp"

#include <random>

#include "content/car_dynamic_data.hpp"
#include "hud/hud_common.hpp"
#include "content/level_data_manager.hpp"
#include "content/load_dynamic_data.hpp"
#include "level/game_manager.hpp"
#include "levelend/level_flow.hpp"
#include "levelend/particle_spawner.hpp"
#include "levelend/upsell_manager.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/services/url_opener.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "services/analytics_helper.hpp"
#include "services/feedback_script.hpp"
#include "services/vrel_events_manager.hpp"
#include "state/date_master.hpp"
#include "sound/interface_sounds.hpp"
#include "state/game_session.hpp"
#include "state/score_manager.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/daily_rewards.hpp"
#include "store/not_enough_coins_popup.hpp"
#include "store/reward_system.hpp"
#include "store/store_links.hpp"
#include "store/vrel_ad_helper.hpp"
#include "engine/core/random.hpp"

using VGC = VrelGameConstants;
using GS = VGC::GameStates;

KM_COMPONENT(InterimScreen) {
    t.Field("star", &InterimScreen::star);
    t.Field("captionText", &InterimScreen::captionText);
    t.Field("youEarnedText", &InterimScreen::youEarnedText);
    t.Field("totalCoinText", &InterimScreen::totalCoinText);
    t.Field("coinBalanceText", &InterimScreen::coinBalanceText);
    t.Field("interimCanvas", &InterimScreen::interimCanvas);
    t.Field("mainCamera", &InterimScreen::mainCamera);
    t.Field("carCamera", &InterimScreen::carCamera);
    t.Field("doubleCoinsPopup", &InterimScreen::doubleCoinsPopup);
    t.Field("doubleCoinIntructorImage", &InterimScreen::doubleCoinIntructorImage);
    t.Field("doubleCoinIntructorSprites", &InterimScreen::doubleCoinIntructorSprites);
    t.Field("collectedTextDoubleCoin", &InterimScreen::collectedTextDoubleCoin);
    t.Field("doubleCoinsBtn", &InterimScreen::doubleCoinsBtn);
    t.Field("coin3x2xPanel", &InterimScreen::coin3x2xPanel);
    t.Field("disableAdsPopup", &InterimScreen::disableAdsPopup);
    t.Field("beforeAdFree", &InterimScreen::beforeAdFree);
    t.Field("afterAdFree", &InterimScreen::afterAdFree);
    t.Field("adFreeBtnText", &InterimScreen::adFreeBtnText);
    t.Field("pauseAdsBonusCoinsText", &InterimScreen::pauseAdsBonusCoinsText);
    t.Field("giftPopup", &InterimScreen::giftPopup);
    t.Field("collectedTextGift", &InterimScreen::collectedTextGift);
    t.Field("collectGiftBtn", &InterimScreen::collectGiftBtn);
    t.Field("dailyRewardButton", &InterimScreen::dailyRewardButton);
    t.Field("dailyRewardBlip", &InterimScreen::dailyRewardBlip);
    t.Field("carUnlockBlip", &InterimScreen::carUnlockBlip);
    t.Field("chapterUnlockPopupParent", &InterimScreen::chapterUnlockPopupParent);
    t.Field("chapterUnlockPopups", &InterimScreen::chapterUnlockPopups);
    t.Field("chapterUnlockBtn", &InterimScreen::chapterUnlockBtn);
    t.Field("chapterDriveBtns", &InterimScreen::chapterDriveBtns);
    t.Field("chapterUnlockedInfoTexts", &InterimScreen::chapterUnlockedInfoTexts);
    t.Field("rateUsPanel", &InterimScreen::rateUsPanel);
    t.Field("feedbackPanel", &InterimScreen::feedbackPanel);
    t.Field("nextButton", &InterimScreen::nextButton);
    t.Field("chapterCloseBtn", &InterimScreen::chapterCloseBtn);
    t.Field("chapterToUnlock", &InterimScreen::chapterToUnlock);
    t.Method("UpdateLocalisedTexts", &InterimScreen::UpdateLocalisedTexts);
    t.Method("StartCoinAnim", &InterimScreen::StartCoinAnim);
    t.Method("TempDisableAds", &InterimScreen::TempDisableAds);
    t.Method("RewardTempDisableAds", &InterimScreen::RewardTempDisableAds);
    t.Method("RewardDoubleCoins", &InterimScreen::RewardDoubleCoins);
    t.Method("WatchVideoForDoubleCoins", &InterimScreen::WatchVideoForDoubleCoins);
    t.Method("DailyRewardButton", &InterimScreen::DailyRewardButton);
    t.Method("ShowGiftScreen", &InterimScreen::ShowGiftScreen);
    t.Method("UnlockChapter", &InterimScreen::UnlockChapter);
    t.Method("CloseChapterUnlockPopup", &InterimScreen::CloseChapterUnlockPopup);
    t.Method("OpenChapter", &InterimScreen::OpenChapter);
    t.Method("OpenLevelSelect", &InterimScreen::OpenLevelSelect);
    t.Method("RateUsNow", &InterimScreen::RateUsNow);
    t.Method("RateUsLater", &InterimScreen::RateUsLater);
    t.Method("RateUsDislike", &InterimScreen::RateUsDislike);
    t.Method("FeedbackButton", &InterimScreen::FeedbackButton);
    t.Method("ShowEndScreen", &InterimScreen::ShowEndScreen);
    t.Method("ReloadInterimScreen", &InterimScreen::ReloadInterimScreen);
    t.Method("OpenChapterSelect", &InterimScreen::OpenChapterSelect);
    t.Method("OpenStore", &InterimScreen::OpenStore);
    t.Method("OpenGarage", &InterimScreen::OpenGarage);
    t.Method("CHP_UnlockChapterVideos", &InterimScreen::CHP_UnlockChapterVideos);
    t.Method("OpenNextLevel", &InterimScreen::OpenNextLevel);
    t.Method("Replay", &InterimScreen::Replay);
}

namespace {

using levelflow::SetText;
using levelflow::Show;
std::string Loc(std::string_view key) { return StateLinks::Localise(key); }
bool Active(const km::Ref<km::Object>& o) { return o && o->activeInHierarchy(); }
bool XPPanelShown() {
    auto* xp = InterimScreenXPManager::_inst.get();
    return xp && xp->gameObject()->activeInHierarchy();
}
// An inactive control is passed over and the focus stays where it was, so a panel must be shown
// before its control is selected.
void SelectControl(const km::Ref<km::Object>& o) {
    if (Active(o)) hud::Select(o.get());
}
// The path is looked up below the parent, and both parent and child must be active in the
// hierarchy. A missing child leaves the focus alone.
void SelectChild(const km::Ref<km::Object>& parent, std::string_view path) {
    if (!Active(parent)) return;
    if (auto* t = parent->transform().Find(path); t && t->gameObject()->activeInHierarchy()) hud::Select(t->gameObject());
}

// The chapters the pop-up may offer, in the order it looks at them.
struct ChapterRow {
    const char* mode;
    int code;
    int index;   // panel and drive-button index
    // The three settings are held by reference: reading one gives its present value, and assigning
    // through the row changes the setting itself rather than a copy.
    const Setting<int>& price;
    const Setting<bool>& offered;
    const Setting<int>& unlocked;
};
// The order decides which chapter is offered when the balance covers several: Weather is tried
// first, ParkingGarage last. Code and index are separate numbers, since code 5 has no row: 7, 6,
// 4, 3, 2 go with 4, 3, 2, 1, 0.
const std::vector<ChapterRow>& ChapterRows() {
    static const std::vector<ChapterRow> rows = {
        {"Weather", 7, 4, VGC::UnlockWeatherReqCoins, VGC::WeatherUnlockPopupShown, VGC::IsWeatherUnlocked},
        {"Night", 6, 3, VGC::UnlockNightReqCoins, VGC::NightUnlockPopupShown, VGC::IsNightUnlocked},
        {"RoadSigns", 4, 2, VGC::UnlockRoadSignsReqCoins, VGC::RoadSignsUnlockPopupShown, VGC::IsRoadSignsUnlocked},
        {"CarControl", 3, 1, VGC::UnlockCarControlReqCoins, VGC::CarControlUnlockPopupShown, VGC::IsCarControlUnlocked},
        {"ParkingGarage", 2, 0, VGC::UnlockParkingGarageReqCoins, VGC::ParkingGarageUnlockPopupShown,
         VGC::IsParkingGarageUnlocked},
    };
    return rows;
}
// Gives null for a code without a row, such as 5, so the caller has to test the result.
const ChapterRow* RowByCode(int code) {
    for (auto& r : ChapterRows())
        if (r.code == code) return &r;
    return nullptr;
}

using levelflow::NextLevelNumber;
using levelflow::ThisLevelNumber;

void LoadSingle(const char* scene) { km::SceneManager::LoadScene(scene); }

}  // namespace

// ---- creation, start-up, frame -----------------------------------------------------------------

void InterimScreen::Awake() {
    instance = this;
    // Taken once here and kept: the XP reveal prints this number, and RewardDoubleCoins works out
    // both its credit and its total from it.
    totalCoinsEarned = VGC::TotalCoinsEarned();
    StoreLinks::interim.Bind(*this);
    FeedbackScript::interimCarView.Bind(*this);
}

void InterimScreen::OnDestroy() {
    FeedbackScript::interimCarView.Unbind(*this);
    // If a newer screen has already taken over the instance, the old one must not clear it or the
    // store's link. The car view's unbinding above names this object, so it runs in either case.
    if (instance.get() != this) return;
    instance = nullptr;
    StoreLinks::interim.Unbind(*this);
}

void InterimScreen::OnDisable() {
    // The handler captures this screen, so it is taken off the event as the screen goes; left
    // there, a later claim could call into a destroyed object. Zeroing the token marks that
    // nothing is registered.
    DailyRewardsInterface::interimScreenCameraEvent.Remove(claimToken_);
    claimToken_ = 0;
}

std::string InterimScreen::AdFreeButtonText(int seconds) {
    // Minutes are whole and rounded down, and the unit follows them: 119 s gives 1 with the
    // singular, 120 s gives 2 with the plural, and 150 s also gives 2.
    std::string unit = Loc(seconds >= 120 ? "InterimScreen.AdFree.Mins" : "InterimScreen.AdFree.Min");
    return km::Localization::Format(Loc("InterimScreen.AdFree.Button"), {seconds / 60, unit});
}

void InterimScreen::Start() {
    // The base for SinceLoadMoreThan, which holds back the garage and feedback buttons just after
    // loading.
    loadedAt_ = km::Time::realtimeSinceStartup();
    SetText(youEarnedText, Loc("InterimScreen.YouEarned.Text"));
    VGC::levelEndTime = DateTime::Now();
    VrelAdHelper::ToggleBanner(true, "interim start");
    Show(disableAdsPopup, false);
    Show(giftPopup, false);
    Show(chapterUnlockPopupParent, false);
    SetText(totalCoinText, "");
    if (auto* c = interimCanvas.get()) c->renderMode = km::RenderMode::ScreenSpaceCamera;
    SetText(pauseAdsBonusCoinsText, std::to_string(VGC::PauseAdsRewardCoins.get()));
    SetText(adFreeBtnText, AdFreeButtonText(VGC::PauseAdsTimerInterimScreen.get()));
    WriteLevelRecords(ThisLevelNumber());
    // Through day 30, and with a connection, the button stays and its blip follows the reward's
    // availability. On a later day or offline the whole button is hidden.
    if (km::Prefs::GetInt("currentDay", 0) <= 30 && VGC::IsInternetAvailable()) Show(dailyRewardBlip, VGC::isRewardAvailable);
    else Show(dailyRewardButton, false);
    SetText(coinBalanceText, std::to_string(ScoreManager::GetCoinBalance()));
    Show(carUnlockBlip, VGC::CarUnlockBlip.get());
    claimToken_ = DailyRewardsInterface::interimScreenCameraEvent.Add(this, [this] { HandleDailyRewardsClaim(); });
    // The free gift's availability comes from the store's gift clock, refreshed here.
    RewardSystem::Ensure().CheckifRewardsAvailable();
    // The stars earned, not three for any win.
    for (size_t i = 0; i < star.size(); ++i) Show(star[i], VGC::IsLevelWon && static_cast<int>(i) < VGC::currentStarCount);
    if (VGC::IsLevelWon) InterfaceSounds::Play(InterfaceSounds::kReward, 0.9f);   // the win's fanfare
    // Must come before ShowChapterUnlockPopup, which looks at whether the rating panel is up. A
    // player who has rated or chosen dislike isn't asked again.
    if (!VGC::RateUsDone.get()) CheckRating();
    CheckTestDriveEnd();
    if (auto* img = doubleCoinIntructorImage.get(); img && !doubleCoinIntructorSprites.empty()) {
        std::mt19937& rng = km::Random::Engine();
        // Picks among the first four sprites at most. The distribution includes both ends, hence n
        // - 1: with six sprites n is 4 and the index runs from 0 to 3. The test for an empty list
        // keeps n at 1 or more.
        int n = std::min<int>(4, static_cast<int>(doubleCoinIntructorSprites.size()));
        img->SetSprite(doubleCoinIntructorSprites[std::uniform_int_distribution<int>(0, n - 1)(rng)]);
    }
    Show(doubleCoinsPopup, true);
    ShowChapterUnlockPopup();
}

void InterimScreen::Update() {
    // This can only hide the blip, as when the reward is claimed while the screen is open; showing
    // it is left to Start.
    if (!VGC::isRewardAvailable) Show(dailyRewardBlip, false);
    if (Active(collectedTextGift) || Active(collectGiftBtn)) GiftCheck();
    // The balance is read afresh each frame, so coins earned or spent by any route appear without
    // that code having to tell this screen.
    SetText(coinBalanceText, std::to_string(ScoreManager::GetCoinBalance()));
    if (km::Input::GetKeyUp(km::KeyCode::Escape)) OnBackKey();
}

// The back key takes one step: the top pop-up closes, else the screen goes home like its Home
// button. An overlay scene (store, settings, daily reward) handles the key itself, and the XP
// panel waits for its Collect.
void InterimScreen::OnBackKey() {
    // Tested before the overlay and XP checks because the prompt lies above the XP panel. Back
    // counts as Later here, so the question may return on another day.
    if (Active(rateUsPanel)) {
        RateUsLater();
        return;
    }
    // More than one loaded scene means an overlay is open over this one. Without this test a
    // single press could close the overlay and also leave the screen.
    if (km::EventSystem::backPressTaken() || km::SceneManager::sceneCount() > 1) return;
    if (XPPanelShown()) return;
    if (Active(feedbackPanel)) return;
    if (Active(chapterUnlockPopupParent)) {
        // The panel is hidden here because CloseChapterUnlockPopup restores only the car camera
        // and the focus.
        Show(chapterUnlockPopupParent, false);
        CloseChapterUnlockPopup();
        return;
    }
    OpenChapterSelect();
}

// Three and two stars have their own captions; any other count, 0 included, gets the last one.
std::string InterimScreen::GetInterimCaptionText(int starCount) {
    if (starCount == 3) return Loc("InterimScreen.Superb.Text");
    if (starCount == 2) return Loc("InterimScreen.Great.Text");
    return Loc("InterimScreen.YouCanDoBetter.Text");
}

int InterimScreen::StarCount() { return VGC::currentStarCount; }

void InterimScreen::UpdateLocalisedTexts() {
    // Every text this screen set itself, so a language chosen over it shows everywhere.
    SetText(youEarnedText, Loc(doubled_ ? "InterimScreen.TotalEarned.Text" : "InterimScreen.YouEarned.Text"));
    SetText(captionText, GetInterimCaptionText(VGC::currentStarCount));
    SetText(adFreeBtnText, AdFreeButtonText(VGC::PauseAdsTimerInterimScreen.get()));
    for (auto& t : chapterUnlockedInfoTexts) SetText(t, Loc("ChapterUnlocked.PopUp.Text"));
    if (auto* xp = InterimScreenXPManager::_inst.get()) xp->UpdateLocalisedTexts();
    if (auto* flip = InterimCoinFlipPanel::Instance.get()) flip->UpdateLocalisedTexts();
}

void InterimScreen::GiftCheck() {
    // Nothing changes while the gift can still be collected. Once it is gone, the button gives way
    // to the collected text, and repeating this on later frames does no harm.
    if (RewardSystem::Ensure().isRewardAvailable()) return;
    Show(collectedTextGift, true);
    Show(collectGiftBtn, false);
}

void InterimScreen::SetCarCamera(bool shown) { Show(carCamera, shown); }

// Measured in real time, so a changed time scale doesn't stretch the wait. Exactly the given
// number of seconds is not yet enough.
bool InterimScreen::SinceLoadMoreThan(double seconds) const {
    return km::Time::realtimeSinceStartup() - loadedAt_ > seconds;
}

// A replay never lowers a chapter's record, and no record passes the chapter's own size.
void InterimScreen::WriteLevelRecords(int thisLevelNumber) {
    // The record is raised to the level after this one: after level 4 the value asked for is 5. A
    // negative result means there is no record to show, and the text falls back to that same 5.
    const int value = levelflow::RaiseChapterRecord(thisLevelNumber + 1);
    LastUnlockedLevelText = std::to_string(value < 0 ? thisLevelNumber + 1 : value);
}

// Counts this level against a test drive and gives the earlier car back when the count runs out.
// It applies only if the current car differs from the one before the drive, is in the catalogue,
// isn't unlocked and has no videos left to watch.
void InterimScreen::CheckTestDriveEnd() {
    const std::string before = km::Prefs::GetString("CarBeforeTestDrive", "Mini_Cooper");
    const std::string current = VGC::CurrentCar.get();
    if (before == current) return;
    auto* catalogue = CarDynamicData::carDynamicData.get();
    if (!catalogue) return;
    CarRecord car;
    for (auto& c : catalogue->SortedDynamicCars)
        if (c && c->_CarName == current) {
            car = c;
            break;
        }
    if (!car) return;
    if (km::Prefs::GetInt("CarIsUnlock_" + current, 0) == 1) return;
    // The car's own video count is the default, so a car with nothing stored yet still counts as
    // having all its videos to watch.
    if (km::Prefs::GetInt(current + "_TDWatchAdC", car->_TestDriveAdsValue) > 0) return;
    const int n = km::Prefs::GetInt(current + "_TDLPC", VGC::TestDriveLevelsCount);
    // The key joins car, mode and level, so a level takes one from the count the first time and
    // replaying it with the same car costs nothing more.
    const std::string counted = current + "_TDLP_" + VGC::GameMode.get() + "_" + std::to_string(VGC::currentLevelNum);
    if (km::Prefs::GetInt(counted, 0) == 1) return;
    VrelEventsManager::FireEndLevelTestDriveEvent(VGC::IsLevelWon);
    km::Prefs::SetInt(current + "_TDLPC", n - 1);
    // With 3 levels left the stored count goes 2, 1, 0 over three different levels, and the third
    // one puts the earlier car back.
    if (n - 1 <= 0) VGC::CurrentCar = before;
    km::Prefs::SetInt(counted, 1);
    km::Prefs::Save();
}

// ---- coins, ad-free video, gifts -------------------------------------------------------------------

bool InterimScreen::PopupOpen() const {
    // The XP panel is left out here; CoinFlipCovered adds it.
    return Active(chapterUnlockPopupParent) || Active(rateUsPanel) || Active(feedbackPanel);
}

// True while something lies over the coin flip: the XP panel, one of this screen's pop-ups, or a
// loaded overlay scene. A new overlay that can cover the offer needs its name in the list below.
bool InterimScreen::CoinFlipCovered() const {
    if (XPPanelShown() || PopupOpen()) return true;
    // The overlays this screen opens over itself.
    for (const char* overlay : {"Store", "Settings", "DailyReward", "Rewards", "Deals", "Loading"})
        if (km::SceneManager::GetSceneByName(overlay)) return true;
    return false;
}

void InterimScreen::StartCoinAnim() {
    Show(coin3x2xPanel, true);
    AnalyticsHelper::LogEvent("double_it_interimscreen", {"chapter_name", AnalyticsHelper::ToChapternameString(VGC::ChapterName()),
                                                          "current_level_played", ThisLevelNumber(), "action", "shown"});
}

void InterimScreen::TempDisableAds() {
    // The video call below carries no callback, so the session has to know what the video is for
    // before it starts.
    GameSession::Current().WatchFor(WatchVideoFor::TempAdsDisableInterim);
    VrelAdHelper::ShowRewardedVideo(std::string());
}

void InterimScreen::RewardTempDisableAds() {
    VrelAdHelper::ToggleBanner(false, "interim ad disable event");
    VGC::TempAdsDisabled = true;
    const int bonus = VGC::PauseAdsRewardCoins.get();
    ScoreManager::EarnCoins(bonus);
    // A pause still running is extended, never shortened.
    DateTime now = DateTime::Now();
    DateTime end = VrelAdHelper::adEnableTime.get();
    // With a 30-minute pause at 12:00, an end still ahead at 12:10 moves to 12:40. An end already
    // past, say 11:50, is first brought up to now, giving 12:30 instead of 12:20.
    if (now >= end) end = now;
    VrelAdHelper::adEnableTime.set(end.AddSeconds(VGC::PauseAdsTimerInterimScreen.get()));
    ParticleSpawner::Instance().SpawnCoinFallingBGEffect();
    Show(beforeAdFree, false);
    Show(afterAdFree, true);
}

void InterimScreen::RewardDoubleCoins(int multiplier) {
    const int t = totalCoinsEarned;
    ParticleSpawner::Instance().SpawnCoinFallingBGEffect();
    std::string key = std::string(VGC::KEY_DOUBLECOINVIDEOCOUNT) + "Level_1_" + std::to_string(ThisLevelNumber());
    km::Prefs::SetInt(key, km::Prefs::GetInt(key, 0) + 1);
    // The level's own coins are already in the balance, so only the difference is credited. With
    // 100 earned, doubling credits 100 and shows 200, tripling credits 200 and shows 300. Any
    // multiplier but 2 is credited as a triple, so callers should pass 2 or 3.
    const int credit = multiplier == 2 ? t : 2 * t;
    ScoreManager::EarnCoins(credit);
    SetText(totalCoinText, std::to_string(multiplier * t));
    SetText(youEarnedText, Loc("InterimScreen.TotalEarned.Text"));
    // Remembered so that a change of language writes the total-earned label again and not the
    // first one.
    doubled_ = true;
    Show(collectedTextDoubleCoin, true);
    Show(doubleCoinsBtn, false);
}

void InterimScreen::WatchVideoForDoubleCoins() {
    // When no video is ready the call has already told the player why, so there is nothing more to
    // do here.
    if (!UpsellManager::VideoReadyOrExplain()) return;
    // Coins are paid from the callback, and only if it reports a reward; a video that ends without
    // one leaves the offer in place.
    VrelAdHelper::ShowRewardedVideo([this](bool rewarded) {
        if (rewarded) RewardDoubleCoins(2);
    }, "rewards_video", this);
}

void InterimScreen::DailyRewardButton() {
    VrelAdHelper::ToggleBanner(false, "");
    VGC::isRewardedScreenOpen = true;
    VGC::ShowingDailyRewardsFromFreeGift = true;
    // A scene that is already loaded has its root objects switched on again, which avoids a second
    // copy. The flags above are set first so that they hold on either path.
    if (auto* s = km::SceneManager::GetSceneByName("DailyReward"); s && s->isLoaded()) {
        for (auto* root : s->GetRootObjects()) root->SetActive(true);
        return;
    }
    km::SceneManager::LoadScene("DailyReward", km::LoadMode::Additive);
}

void InterimScreen::HandleDailyRewardsClaim() {
    // Switched off and straight on again, so the camera ends up on whatever state the claim left
    // it in.
    Show(mainCamera, false);
    Show(mainCamera, true);
}

void InterimScreen::ShowGiftScreen() {
    if (VGC::IsInternetAvailable()) km::SceneManager::LoadScene("Rewards", km::LoadMode::Additive);
    else VGC::ShowNoInternetPopup();
}

// ---- chapter-unlock pop-up -------------------------------------------------------------------------

void InterimScreen::ShowChapterUnlockPopup() {
    for (const ChapterRow& r : ChapterRows()) {
        // The balance must exceed the price: at a price of 500, 500 coins bring no offer and 501
        // do. A chapter already offered or unlocked is passed over for the next row.
        if (ScoreManager::GetCoinBalance() > r.price.get() && !r.offered.get() && r.unlocked.get() == 0) {
            // Marked before the pop-up is seen, so a chapter is offered once even if the player
            // leaves while it is still waiting. The return below limits a visit to one offer.
            r.offered = true;
            chapterToUnlock = r.code;
            // The chapter's panel is switched on under a parent that may still be hidden, so
            // ShowWaitingChapterPopup has only the parent to show.
            if (r.index < static_cast<int>(chapterUnlockPopups.size())) Show(chapterUnlockPopups[r.index], true);
            // One pop-up at a time: under the XP panel or the rating prompt it waits for them.
            chapterPopupWaiting_ = true;
            if (!XPPanelShown() && !Active(rateUsPanel)) ShowWaitingChapterPopup();
            return;
        }
    }
}

void InterimScreen::UnlockChapter() {
    if (const ChapterRow* r = RowByCode(chapterToUnlock)) {
        const int price = r->price.get();
        // The chapter is unlocked only after the coins have been taken. The price is read once, so
        // the amount tested, spent and reported is the same.
        if (ScoreManager::SpendCoins(price)) {
            r->unlocked = 1;
            Show(chapterUnlockBtn, false);
            if (r->index < static_cast<int>(chapterDriveBtns.size())) Show(chapterDriveBtns[r->index], true);
            ScoreManager::IsCoinsBought(price);
        } else {
            // The balance fell below the price since the pop-up opened: the videos path instead.
            NotEnoughCoinsPopup::Ensure().ShowNotEnoughCoins(true, r->mode, nullptr);
        }
    }
    for (auto& t : chapterUnlockedInfoTexts) SetText(t, Loc("ChapterUnlocked.PopUp.Text"));
}

void InterimScreen::CloseChapterUnlockPopup() {
    SetCarCamera(true);
    SelectControl(nextButton);
}

void InterimScreen::ShowWaitingChapterPopup() {
    if (!chapterPopupWaiting_) return;
    // Cleared first, so the pop-up comes up once however often the focus methods ask. The parent
    // is shown before the focus is set, because SelectControl ignores inactive controls.
    chapterPopupWaiting_ = false;
    Show(chapterUnlockPopupParent, true);
    SetCarCamera(false);
    // Close, never the purchase, takes the focus.
    SelectControl(chapterCloseBtn);
}

void InterimScreen::FocusNextButton() {
    // The rating prompt has first claim on the focus, and a waiting chapter pop-up stays back
    // until it is answered.
    if (Active(rateUsPanel)) return SelectChild(rateUsPanel, "Window/Later");
    if (!XPPanelShown()) ShowWaitingChapterPopup();
    // Tested after the line above, so a pop-up it has just brought up gets the focus on its close
    // button instead of Next.
    SelectControl(Active(chapterUnlockPopupParent) ? chapterCloseBtn : nextButton);
}

void InterimScreen::OpenChapter(std::string mode) {
    static const std::pair<const char*, GS> states[] = {
        {"License", GS::LEVEL_SELECT_LICENSE_TEST}, {"ParkingGarage", GS::LEVEL_SELECT_PARKING_GARAGE},
        {"CarControl", GS::LEVEL_SELECT_CAR_CONTROL}, {"RoadSigns", GS::LEVEL_SELECT_ROAD_SIGNS},
        {"Night", GS::LEVEL_SELECT_NIGHT}, {"Weather", GS::LEVEL_SELECT_WEATHER}};
    // Free drive opens the chapter screen without touching GameMode or gameState. A mode that is
    // neither this nor in the table does nothing.
    if (mode == "FreeDrive") {
        LoadSingle("ChapterSelect");
        return;
    }
    for (auto& [m, s] : states) {
        if (mode == m) {
            // Mode and state are set before the load, so the next scene starts with both in place.
            VGC::GameMode = mode;
            VGC::gameState = s;
            LoadSingle("ChapterSelect");
            return;
        }
    }
}

// The level list of the chapter just played: GameMode already names it.
void InterimScreen::OpenLevelSelect() {
    VGC::gameState = GS::LEVEL_SELECT_LICENSE_TEST;
    LoadSingle("ChapterSelect");
}

// ---- rating prompt ---------------------------------------------------------------------------------

void InterimScreen::CheckRating() {
    // Without a DateMaster the day is 0, which the range test below turns away, so no prompt
    // appears.
    const int day = DateMaster::instance ? static_cast<int>(DateMaster::instance->returnDays()) : 0;
    struct Day { const Setting<int>& wins; const Setting<bool>& shown; int needed; };
    // Day 1 asks for three wins, days 2 and 3 for one each. Every day has its own count and shown
    // flag, so a prompt put off on day 1 can come back on day 2.
    const Day days[] = {{VGC::RateUs_3_StarCountDay_1, VGC::RateUs_3_StarPopupShownDay_1, 3},
                        {VGC::RateUs_3_StarCountDay_2, VGC::RateUs_3_StarPopupShownDay_2, 1},
                        {VGC::RateUs_3_StarCountDay_3, VGC::RateUs_3_StarPopupShownDay_3, 1}};
    if (day < 1 || day > 3) return;
    // The range test above keeps this index within the table: day 1 reads entry 0 and day 3 entry
    // 2.
    const Day& d = days[day - 1];
    if (d.wins.get() < d.needed || d.shown.get()) return;
    Show(rateUsPanel, true);
    AnalyticsHelper::LogEvent("rate_us", {"action", "shown"});
    d.shown = true;
    SetCarCamera(false);
    // The prompt lies over the XP panel: its Later, not the Collect beneath, takes Enter.
    SelectChild(rateUsPanel, "Window/Later");
}

// Once the prompt is answered the focus goes back to the XP panel while it waits for its Collect.
void InterimScreen::FocusAfterRating() {
    if (auto* xp = InterimScreenXPManager::_inst.get(); xp && XPPanelShown()) {
        // Collect gets the focus while it can be pressed; otherwise it goes to the panel's OK
        // button, if that is showing.
        if (auto* c = xp->collectBtn.get(); c && c->interactable) {
            hud::Select(c->gameObject());
            return;
        }
        SelectControl(xp->okButton);
        return;
    }
    FocusNextButton();
}

void InterimScreen::RateUsLater() {
    Show(rateUsPanel, false);
    // The order matters. The prompt is hidden first, or FocusNextButton would select it again. The
    // camera comes back before the focus call, because that call may show a waiting chapter pop-up
    // and switch the camera off once more.
    SetCarCamera(true);
    FocusAfterRating();
    AnalyticsHelper::LogEvent("rate_us", {"action", "later"});
}

void InterimScreen::RateUsNow() {
    Show(rateUsPanel, false);
    SetCarCamera(true);
    FocusAfterRating();
    // Offline the method stops before RateUsDone is set, so the player can still be asked on a
    // later day.
    if (!VGC::IsInternetAvailable()) {
        VGC::ShowNoInternetPopup();
        return;
    }
    AnalyticsHelper::LogEvent("rate_us", {"action", "rate_us"});
    km::UrlOpener::Open(VGC::RateUsLink());
    VGC::RateUsDone = true;
}

void InterimScreen::RateUsDislike() {
    Show(rateUsPanel, false);
    FocusAfterRating();
    // Set whether or not there is a connection, so a dislike ends the prompts for good; the
    // feedback form itself opens only online.
    VGC::RateUsDone = true;
    AnalyticsHelper::LogEvent("rate_us", {"action", "feedback"});
    if (VGC::IsInternetAvailable()) FeedbackScript::Open("rateus_popup");
}

void InterimScreen::FeedbackButton() {
    // Taps in the first three seconds are ignored, as with the garage button.
    if (!SinceLoadMoreThan(3.0)) return;
    if (!VGC::IsInternetAvailable()) {
        VGC::ShowNoInternetPopup();
        return;
    }
    SetCarCamera(false);
    FeedbackScript::Open();
}

// ---- navigation ------------------------------------------------------------------------------------

void InterimScreen::ShowEndScreen() {
    AnalyticsHelper::LogEvent("interim_and_win_screen", {"tap", "next", "chapter_name",
                                                         AnalyticsHelper::ToChapternameString(VGC::ChapterName()),
                                                         "current_level_played", ThisLevelNumber()});
    LoadSingle("GameOver");
}

void InterimScreen::ReloadInterimScreen() {
    // Set before the load, so the new screen's caption and stars read 3; the stars still show only
    // for a won level.
    VGC::currentStarCount = 3;
    LoadSingle("GameOver");
}

void InterimScreen::OpenChapterSelect() {
    VGC::gameState = GS::CHAPTER_SELECT;
    LoadSingle("ChapterSelect");
}

void InterimScreen::OpenStore() {
    VGC::gameState = GS::STORE;
    // Loaded on top, so this screen stays alive beneath, and its back key stands aside while the
    // scene count is above one.
    km::SceneManager::LoadScene("Store", km::LoadMode::Additive);
}

void InterimScreen::OpenGarage(bool) {
    if (!SinceLoadMoreThan(3.0)) return;
    VGC::GarageFromInterimScreen = true;
    LoadSingle("Garage");
}

void InterimScreen::CHP_UnlockChapterVideos() {
    VGC::LevelPreviewInfo.state = VGC::LevelPreviewState::UnlockByVideos;
    OpenChapterSelect();
}

// Levels up to the grace number start without a connection: if it is 5, level 5 starts offline and
// level 6 needs the internet.
bool InterimScreen::MayStartOffline(int level) { return level <= VGC::Grace_plays.get() || VGC::IsInternetAvailable(); }

void InterimScreen::OpenNextLevel() {
    // A false result sends the player to the chapter screen with unlocking by videos, and no level
    // starts.
    if (!levelflow::LeavePreview()) {
        CHP_UnlockChapterVideos();
        return;
    }
    // Zero means the chapter has no further level, and the chapter order below takes over.
    if (const int next = NextLevelNumber(); next != 0) {
        levelflow::StartNextLevel(*this, next);
        return;
    }
    // The interim screen's chapter order after a chapter's last level.
    static const std::vector<levelflow::ChapterStep> order = {
        {"License", "ParkingGarage", VGC::LastUnlockedLevelParkingGarage},
        {"ParkingGarage", "CarControl", VGC::LastUnlockedLevelCarControl},
        {"CarControl", "RoadSigns", VGC::LastUnlockedLevelRoadSigns},
        {"RoadSigns", "Weather", VGC::LastUnlockedLevelWeather},
        {"Weather", "Night", VGC::LastUnlockedLevelNight}};
    // Each step names the finished chapter, the one that follows and that one's record. Weather
    // comes before Night here, and Night has no step of its own.
    levelflow::AfterChapterEnd(order);
}

void InterimScreen::Replay() {
    AnalyticsHelper::LogEvent("interim_and_win_screen", {"tap", "replay", "chapter_name",
                                                         AnalyticsHelper::ToChapternameString(VGC::ChapterName()),
                                                         "current_level_played", ThisLevelNumber()});
    // The stored bonus is cleared and saved before the level restarts, so the replay doesn't begin
    // with this run's bonus.
    km::Prefs::SetInt("CurrentXPBonus", 0);
    km::Prefs::Save();
    if (auto* ads = VrelAdHelper::instance.get()) ads->CheckForMopubInterstitial();
    if (VGC::GameMode.get() != "FreeDrive") {
        if (auto* l = LevelDataManager::instance.get()) l->RestartLevel(ThisLevelNumber());
        return;
    }
    if (!VGC::IsPlayingFreeDriveDay.get()) km::SceneManager::LoadScene(LevelDataManager::kLoadingScene, km::LoadMode::Additive);
    // The routine runs on this component, which is why the loading scene is added on top:
    // replacing this scene would destroy the object that carries the routine.
    StartRoutine(levelflow::LoadFreeDrive(0.f));
}
