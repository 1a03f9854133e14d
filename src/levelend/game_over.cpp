/*
 * Drives the screen shown after a level: the result, the coins, the ways onward and the offers.
 * Awake settles the coin total and binds the ports through which the store, the back key and
 * downloaded car packs reach the open screen; Start then books the level record, works out which
 * buttons may show and starts the offers, animation and coin count. Button handlers write the
 * shared game state first and load a scene after it, since the next scene starts from that state.
 * Rewarded videos started without a callback note their purpose in the session, and their rewards
 * arrive later through the store port.
 */
#include "levelend/game_over.hpp"

#include <algorithm>

#include "content/car_dynamic_data.hpp"
#include "content/level_data_manager.hpp"
#include "content/packs/pack_links.hpp"
#include "level/game_manager.hpp"
#include "sound/interface_sounds.hpp"
#include "state/game_session.hpp"
#include "state/settings_links.hpp"
#include "level/level_links.hpp"
#include "levelend/level_end_achievements.hpp"
#include "levelend/level_end_animation.hpp"
#include "levelend/level_end_report.hpp"
#include "levelend/level_end_links.hpp"
#include "levelend/level_flow.hpp"
#include "levelend/particle_spawner.hpp"
#include "levelend/skip_offer.hpp"
#include "levelend/test_drive.hpp"
#include "engine/app/app.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/video/video_player.hpp"
#include "services/analytics_helper.hpp"
#include "services/feedback_script.hpp"
#include "services/game_services_helper.hpp"
#include "services/vrel_events_manager.hpp"
#include "sound/audio_manager.hpp"
#include "interface/back_button_helper.hpp"
#include "state/date_master.hpp"
#include "state/score_manager.hpp"
#include "state/state_links.hpp"
#include "store/not_enough_coins_popup.hpp"
#include "store/store_links.hpp"
#include "store/vrel_ad_helper.hpp"

using VGC = VrelGameConstants;
using GS = VGC::GameStates;
using levelflow::SetKeyText;
using levelflow::SetText;
using levelflow::Show;

KM_COMPONENT(GameOver) {
    t.Field("_winPanel", &GameOver::_winPanel);
    t.Field("_losePanel", &GameOver::_losePanel);
    t.Field("nextButton", &GameOver::nextButton);
    t.Field("retryButtonSmall", &GameOver::retryButtonSmall);
    t.Field("retryButtonBig", &GameOver::retryButtonBig);
    t.Field("normalLoseTexts", &GameOver::normalLoseTexts);
    t.Field("openWorldLoseTexts", &GameOver::openWorldLoseTexts);
    t.Field("LevelStatusText", &GameOver::LevelStatusText);
    t.Field("LevelLoseTryAgain", &GameOver::LevelLoseTryAgain);
    t.Field("CarUnlockBlip", &GameOver::CarUnlockBlip);
    t.Field("coinsEarnedText", &GameOver::coinsEarnedText);
    t.Field("coinBalanceText", &GameOver::coinBalanceText);
    t.Field("noInternetPopup", &GameOver::noInternetPopup);
    t.Field("stars", &GameOver::stars);
    t.Field("coinCountSeconds", &GameOver::coinCountSeconds);
    t.Field("_animationManager", &GameOver::_animationManager);
    t.Field("_upsellManager", &GameOver::_upsellManager);
    t.Field("FTUE_5_0_Panel", &GameOver::FTUE_5_0_Panel);
    t.Field("FTUE_Dialog1", &GameOver::FTUE_Dialog1);
    t.Field("FTUE_Dialog2", &GameOver::FTUE_Dialog2);
    t.Field("FTUE_Dialog3", &GameOver::FTUE_Dialog3);
    t.Field("FTUE_Dialog1_ObjectsToBeDisabled", &GameOver::FTUE_Dialog1_ObjectsToBeDisabled);
    t.Field("FTUE_Dialog1_ObjectsToBeEnabled", &GameOver::FTUE_Dialog1_ObjectsToBeEnabled);
    t.Field("FTUE_Dialog2_ObjectsToBeDisabled", &GameOver::FTUE_Dialog2_ObjectsToBeDisabled);
    t.Field("FTUE_Dialog2_ObjectsToBeEnabled", &GameOver::FTUE_Dialog2_ObjectsToBeEnabled);
    t.Field("FTUE_Dialog3_ObjectsToBeDisabled", &GameOver::FTUE_Dialog3_ObjectsToBeDisabled);
    t.Field("FTUE_Dialog3_ObjectsToBeEnabled", &GameOver::FTUE_Dialog3_ObjectsToBeEnabled);
    t.Field("_2x3xSubtitle", &GameOver::_2x3xSubtitle);
    t.Field("earnedCoinsText", &GameOver::earnedCoinsText);
    t.Field("youEarnedText", &GameOver::youEarnedText);
    t.Field("earnedCoinsAmountText", &GameOver::earnedCoinsAmountText);
    t.Field("rewardsClaimedText", &GameOver::rewardsClaimedText);
    t.Field("multiplierText", &GameOver::multiplierText);
    t.Field("rightCarUpsellPanel", &GameOver::rightCarUpsellPanel);
    t.Field("rightCarUpsellTestDriveGO", &GameOver::rightCarUpsellTestDriveGO);
    t.Field("rightCarUpsellCoinGO", &GameOver::rightCarUpsellCoinGO);
    t.Field("rightCarUpsellVideoGO", &GameOver::rightCarUpsellVideoGO);
    t.Field("rightCarUpsellDriveButtonGO", &GameOver::rightCarUpsellDriveButtonGO);
    t.Field("rightCarUpsellTitleText", &GameOver::rightCarUpsellTitleText);
    t.Field("rightCarUpsellTestDriveText", &GameOver::rightCarUpsellTestDriveText);
    t.Field("rightCarUpsellTestDriveLevelsText", &GameOver::rightCarUpsellTestDriveLevelsText);
    t.Field("rightCarUpsellDriveText", &GameOver::rightCarUpsellDriveText);
    t.Field("rightCarUpsellCoinText", &GameOver::rightCarUpsellCoinText);
    t.Field("rightCarUpsellVideoText", &GameOver::rightCarUpsellVideoText);
    t.Field("rightCarUpsellCarName", &GameOver::rightCarUpsellCarName);
    t.Field("carCamera", &GameOver::carCamera);
    t.Field("carViewRect", &GameOver::carViewRect);
    t.Field("carTurnSpeed", &GameOver::carTurnSpeed);
    t.Field("carSpawnPoint", &GameOver::carSpawnPoint);
    t.Field("notEnoughCoins", &GameOver::notEnoughCoins);
    t.Field("popupChapterUnlocked", &GameOver::popupChapterUnlocked);
    t.Field("UnLockedChapterImage", &GameOver::UnLockedChapterImage);
    t.Field("UnLockedChapterName", &GameOver::UnLockedChapterName);
    t.Field("chapterUnlockedInfoText", &GameOver::chapterUnlockedInfoText);
    t.Field("chp_tryChapterPopup", &GameOver::chp_tryChapterPopup);
    t.Field("btnTryChapter", &GameOver::btnTryChapter);
    t.Field("btnUnlockChapterCoins", &GameOver::btnUnlockChapterCoins);
    t.Field("btnUnlockChapterVideos", &GameOver::btnUnlockChapterVideos);
    t.Field("btnDriveUnlockedChapter", &GameOver::btnDriveUnlockedChapter);
    t.Field("chpTryVideoIcon", &GameOver::chpTryVideoIcon);
    t.Field("chpTryVideoIcon2", &GameOver::chpTryVideoIcon2);
    t.Field("tryChapterNormal", &GameOver::tryChapterNormal);
    t.Field("tryChapterFreeDrive", &GameOver::tryChapterFreeDrive);
    t.Field("tryFreeModeOptionScreen", &GameOver::tryFreeModeOptionScreen);
    t.Field("chp_ChapterImage", &GameOver::chp_ChapterImage);
    t.Field("chp_ChapterName", &GameOver::chp_ChapterName);
    t.Field("chp_Videos", &GameOver::chp_Videos);
    t.Field("lblChapterCoins", &GameOver::lblChapterCoins);
    t.Field("RateUsPanel", &GameOver::RateUsPanel);
    t.Field("zindlePanel", &GameOver::zindlePanel);
    t.Field("zindleVideo", &GameOver::zindleVideo);
    t.Field("zindleImage", &GameOver::zindleImage);
    t.Field("defaultZindleLink", &GameOver::defaultZindleLink);
    t.Method("OpenNextLevel", &GameOver::OpenNextLevel);
    t.Method("DriveNowUnlockedCar", &GameOver::DriveNowUnlockedCar);
    t.Method("Replay", &GameOver::Replay);
    t.Method("OpenLevelSelect", &GameOver::OpenLevelSelect);
    t.Method("OpenChapterSelect", &GameOver::OpenChapterSelect);
    t.Method("Garage", &GameOver::Garage);
    t.Method("OpenStore", &GameOver::OpenStore);
    t.Method("OpenSettings", &GameOver::OpenSettings);
    t.Method("DoubleYourCoins", &GameOver::DoubleYourCoins);
    t.Method("RewardDoubleCoins", &GameOver::RewardDoubleCoins);
    t.Method("SetCoinsEarnedPositionAfterDoubleCoins", &GameOver::SetCoinsEarnedPositionAfterDoubleCoins);
    t.Method("TempDisableAds", &GameOver::TempDisableAds);
    t.Method("DailyRewardButton", &GameOver::DailyRewardButton);
    t.Method("DriveNowFreeDrive", &GameOver::DriveNowFreeDrive);
    t.Method("LaterFreeDrive", &GameOver::LaterFreeDrive);
    t.Method("DriveNow_ChallengeUnlockePopup", &GameOver::DriveNow_ChallengeUnlockePopup);
    t.Method("CarUpsellWatchVideoToTestDrivePressed", &GameOver::CarUpsellWatchVideoToTestDrivePressed);
    t.Method("CarUpsellWatchVideoToUnlockCarButtonPressed", &GameOver::CarUpsellWatchVideoToUnlockCarButtonPressed);
    t.Method("CarUpsellDriveButtonPressed", &GameOver::CarUpsellDriveButtonPressed);
    t.Method("CoinPurchaseButton", &GameOver::CoinPurchaseButton);
    t.Method("LaterCar", &GameOver::LaterCar);
    t.Method("CarPopUpStore", &GameOver::CarPopUpStore);
    t.Method("CloseCarupsellPopup", &GameOver::CloseCarupsellPopup);
    t.Method("UnlockedChapterLater", &GameOver::UnlockedChapterLater);
    t.Method("UnlockedChapterDriveNow", &GameOver::UnlockedChapterDriveNow);
    t.Method("CHP_TryChapter", &GameOver::CHP_TryChapter);
    t.Method("PreviewLevelFreeMode", &GameOver::PreviewLevelFreeMode);
    t.Method("CHP_UnlockChapterCoins", &GameOver::CHP_UnlockChapterCoins);
    t.Method("CHP_DriveNowChapter", &GameOver::CHP_DriveNowChapter);
    t.Method("RateUsNow", &GameOver::RateUsNow);
    t.Method("RateUsDislike", &GameOver::RateUsDislike);
    t.Method("RateUsLater", &GameOver::RateUsLater);
    t.Method("CloseRateUs", &GameOver::CloseRateUs);
    t.Method("FeedbackButton", &GameOver::FeedbackButton);
    t.Method("CloseFeedback", &GameOver::CloseFeedback);
    t.Method("Zindle", &GameOver::Zindle);
    t.Method("MoreGames", &GameOver::MoreGames);
    t.Method("UpdateLocalisation", &GameOver::UpdateLocalisation);
}

namespace {
// What the store asks of the level-end screen, answered by the open one; a rewarded video
// started anywhere keeps the next level end's interstitial back.
struct LevelEndAnswers final : RewardedLevelEnd, InterstitialHold, ScreenOpen {
    // Looked up afresh on each call, because the answering object outlives any one screen. With no
    // screen open, the reward and refresh calls do nothing.
    static GameOver* Open() { return GameOver::_inst.get(); }
    bool IsOpen() const override { return Open() != nullptr; }
    void UnlockTestDriveByAds() override {
        if (auto* g = Open()) g->UnlockTestDriveByAds();
    }
    void RewardTempDisableAds() override {
        if (auto* g = Open()) g->RewardTempDisableAds();
    }
    void OpenNextLevel() override {
        if (auto* g = Open()) g->OpenNextLevel();
    }
    void UpdateCoinsFromStore() override {
        if (auto* g = Open()) {
            g->UpdateCoinsFromStore();
            g->UpdateLocalisation();
        }
    }
    void UpdateLocalisation() override {
        if (auto* g = Open()) g->UpdateLocalisation();
    }
    // Writes a static flag, so unlike its neighbours this answer works with no level-end screen
    // open.
    void MarkRewardedVideoButtonTapped() override { GameOver::RewardedVideoButtonTapped = true; }
};
// One object serves all the store-side ports. As a function static it keeps its address, so the
// unbinding in OnDestroy names the same object that Awake bound.
LevelEndAnswers& StoreAnswers() {
    static LevelEndAnswers answers;
    return answers;
}

// The back key closes the feedback form, then the open pop-up of this screen, first.
struct BackSteps final : LevelEndBack {
    // Wider than its name: an open pop-up counts as well as the feedback form. The back key
    // therefore has something to close here in either case.
    bool FeedbackPanelShown() override {
        auto* g = GameOver::_inst.get();
        return g && (FeedbackScript::IsOpen() || g->OpenPopup() != nullptr);
    }
    void HideFeedbackPanel() override {
        auto* g = GameOver::_inst.get();
        if (!g) return;
        // One step per call. With the form open over a pop-up, the first call closes the form and
        // the second hides the pop-up.
        if (FeedbackScript::IsOpen()) g->CloseFeedback();
        else if (km::Object* p = g->OpenPopup()) {
            p->SetActive(false);
            // The selected button may have been on the pop-up just hidden, so the selection moves
            // to a main button of the screen.
            g->Refocus();
        }
    }
};
BackSteps& BackAnswers() {
    static BackSteps answers;
    return answers;
}
}  // namespace

void GameOver::Awake() {
    VGC::levelEndTime = DateTime::Now();
    AnalyticsHelper::LogFTUEEvent("ftue_end_level_1", {"level_1", VGC::GAGameMode()});
    AnalyticsHelper::LogEvent("screen_seen", {"screen_type", "levelend"});
    // Only an empty slot is taken. A second screen created meanwhile stays out of it, and
    // OnDestroy then leaves the bindings alone for that one.
    if (!_inst) _inst = this;
    // The level controller books the paid coins only at a win. A lost level paid none: what an
    // earlier win of this run left there is neither shown nor multiplied.
    if (!VGC::IsLevelWon) VGC::rewardedCoinsEarned = VGC::bonusCoinsEarned = 0;
    // Copied once, after the clearing above. The count-up, the doubling reward and its analytics
    // work from this copy, so a later change of the shared counters does not alter what this
    // screen shows or pays.
    totalCoinsEarned = VGC::TotalCoinsEarned();
    // A headless run has no picture to show, so video frames are not decoded there.
    km::VideoPlayer::decodeFrames = !km::App::options().headless;
    StoreLinks::levelEnd.Bind(StoreAnswers());
    StoreLinks::interstitialHold.Bind(StoreAnswers());
    VrelEventsManager::levelEnd.Bind(StoreAnswers());
    // A downloaded model replaces the world kit's build of the car on display.
    struct CarShow final : PackCarShow {
        bool ShowTheCar(const PackRequest& r) override {
            // Cleared before the checks, so a request that is turned down ends the caching state
            // as well.
            VGC::isCacheingFromLevelEnd = false;
            auto* g = _inst.get();
            // A download can finish after the panel has moved on. The model is taken only if its
            // asset name still matches the car on display; otherwise the caller gets false and the
            // display stays as it is.
            if (!g || !r || !g->CarToDisplay || g->CarToDisplay->name != r->assetName) return false;
            g->InstantiateCar(r->assetName, r);
            return true;
        }
    };
    static CarShow carShow;
    PackLinks::levelEnd.Bind(carShow);
    BackButtonLinks::levelEnd.Bind(BackAnswers());

    const bool won = VGC::IsLevelWon;
    const bool preview = VGC::LevelPreviewInfo.state == VGC::LevelPreviewState::Preview;
    if (won) endreport::LogWonLevel();
    // Set after the won level has been logged, so the new source belongs to the level started
    // next. A won preview keeps the source it has.
    if (won && !preview) AnalyticsHelper::START_LEVEL_SOURCE = "endscreen_win";
    if (!won)
        if (auto* ads = VrelAdHelper::instance.get()) ads->CheckForMopubInterstitial();
    // Counts this level against a running test drive. Being in Awake, it is done before Start
    // builds the car offers.
    CheckTestDriveOver();
    Show(_winPanel, won);
    Show(_losePanel, !won);
}

void GameOver::OnEnable() {
    if (auto* a = AudioManager::aud.get()) a->gameObject()->SetActive(true);
}

void GameOver::OnDestroy() {
    if (_inst.get() != this) return;
    _inst = nullptr;
    // The interstitial hold and the pack port stay bound. Both cope without a screen: the first
    // only sets a static flag, and the second returns false once `_inst` is empty.
    StoreLinks::levelEnd.Unbind(StoreAnswers());
    VrelEventsManager::levelEnd.Unbind(StoreAnswers());
    BackButtonLinks::levelEnd.Unbind(BackAnswers());
}

// Next has priority, then the big retry button. If neither is visible the selection is left as it
// was.
void GameOver::Refocus() {
    auto* es = km::EventSystem::current();
    if (!es) return;
    if (nextButton && nextButton->gameObject()->activeInHierarchy()) es->SetSelectedGameObject(nextButton->gameObject());
    else if (retryButtonBig && retryButtonBig->activeInHierarchy()) es->SetSelectedGameObject(retryButtonBig.get());
}

// The order of the list decides which pop-up is returned when several are open, and the back key
// closes them in that same order. Visibility is tested through the whole hierarchy, so a pop-up
// switched on under a hidden parent does not count.
km::Object* GameOver::OpenPopup() const {
    for (const km::Ref<km::Object>* p : {&RateUsPanel, &popupChapterUnlocked, &tryFreeModeOptionScreen, &notEnoughCoins,
                                         &noInternetPopup})
        if (p->get() && (*p)->activeInHierarchy()) return p->get();
    return nullptr;
}

std::string GameOver::ResultKey(int stars) {
    if (stars == 3) return "LevelEndScreen.WellDone.Text";
    if (stars == 2) return "LevelEndScreen.YouCanDoBetter.Text";
    // One star and none share this caption, as does any value other than 2 or 3.
    return "LevelEndScreen.WantToTryAgain.Text";
}

// Builds a key prefix from the mode: "Night" gives "Night_1_". A mode outside the list, FreeDrive
// included, falls back to the License prefix.
std::string GameOver::GetCurrentGameMode() {
    const std::string mode = VGC::GameMode.get();
    for (const char* m : {"ParkingGarage", "CarControl", "RoadSigns", "Night", "Weather"})
        if (mode == m) return mode + "_1_";
    return "License_1_";
}

// A lost level does not move the record; records never fall and stop at the chapter's size.
void GameOver::SetLastUnlockedLevels(int thisLevelNumber) {
    // Winning level 7 asks for a record of 8, the level that the win opens.
    if (VGC::IsLevelWon) levelflow::RaiseChapterRecord(thisLevelNumber + 1);
}

namespace {
// The first of the game's own unlock settings; a default record (disabled, no ways) without any.
TestDriveUnlockCollection BuiltInUnlockData() {
    auto all = TestDriveUnlockCollection::LoadAll(TestDriveUnlockCollection::AssetPath);
    if (all.empty()) {
        km::Log::Warning("level end: the game's own car-offer unlock settings are missing; none offered");
        return {};
    }
    return all.front();
}
}  // namespace

// Uses the text stored under the key, or the built-in settings when that text is empty. Either way
// the text used is written back, so the key is filled afterwards.
TestDriveUnlockCollection GameOver::SetTestDriveUnlockData(const std::string& key) {
    std::string text = km::Prefs::GetString(key, "");
    if (text.empty()) text = BuiltInUnlockData().ToJson();
    return SetTestDriveData(text, key);
}

TestDriveUnlockCollection GameOver::SetTestDriveData(const std::string& data, const std::string& key) {
    // Stored before it is parsed, so unreadable text stays under the key while the built-in
    // settings are returned in its place. The caller gets a usable record in both cases.
    km::Prefs::SetString(key, data);
    if (auto parsed = TestDriveUnlockCollection::FromJson(data)) return *parsed;
    km::Log::Warning("level end: the car-offer unlock settings under " + key + " are not readable; the game's own are used");
    return BuiltInUnlockData();
}

void GameOver::CheckTestDriveOver() { testdrive::CountLevelAtLevelEnd(); }
void GameOver::UnlockColors(const std::string& carName) { testdrive::UnlockColors(carName); }

void GameOver::ShowNext(bool on) {
    if (auto* b = nextButton.get()) b->gameObject()->SetActive(on);
}

void GameOver::Start() {
    const bool won = VGC::IsLevelWon;
    const int thisLevel = levelflow::ThisLevelNumber();
    const int next = levelflow::NextLevelNumber();
    // Has to run before `IsLevelUnlocked(next)` is asked further down, so that a level opened by
    // this very win is already booked.
    SetLastUnlockedLevels(thisLevel);
    // The remote text replaces what an earlier level end stored, and it must be in place before
    // the next line reads the same key. An empty text leads to the built-in settings there.
    km::Prefs::SetString("game_over_test_drive_unlock_data", levelend::RemoteString("game_over_test_drive_unlock_data"));
    _testdriveUnlockData = SetTestDriveUnlockData("game_over_test_drive_unlock_data");
    km::Prefs::SetInt("PNSPopupLevelCount", km::Prefs::GetInt("PNSPopupLevelCount", 0) + 1);
    // The chapters' pictures of the unlock pop-up and the chapter panel.
    for (const char* c : {"ParkingGarage", "CarControl", "RoadSigns", "Night", "FreeDrive", "Weather"}) {
        // Each chapter name in the loop needs an entry here, because `at` throws for a missing
        // one. "Night" becomes "prefabs/frontend/chapter_night.png".
        static const std::map<std::string, std::string> files = {
            {"ParkingGarage", "parking"}, {"CarControl", "carcontrol"}, {"RoadSigns", "roadsigns"},
            {"Night", "night"},           {"FreeDrive", "freedrive"},   {"Weather", "weather"}};
        chapterSprites[c] = chp_sprites[c] = "prefabs/frontend/chapter_" + files.at(c) + ".png";
    }
    zindleClickURL = defaultZindleLink;
    // Game time runs at normal speed again, whatever scale the level left behind.
    km::Time::timeScale = 1.f;
    km::Prefs::SetInt("CurrentXPBonus", 0);
    VGC::SkipButtonEnabled = false;
    AnalyticsHelper::LogEvent("Gameplays", {"gplay_count", VGC::GamePlayCounter.get()});

    // `next` is 0 after the last level of a chapter, so there is no level to open. A win still
    // shows the Next button then, and OpenNextLevel takes its end-of-chapter path.
    const bool nextOpen = next > 0 && ScoreManager::IsLevelUnlocked(next);
    Show(retryButtonSmall, nextOpen);
    Show(retryButtonBig, !nextOpen);
    ShowNext(nextOpen || (won && next == 0));
    const std::string mode = VGC::GameMode.get();
    // A won preview gets the Next button whatever the record says, because that button is also the
    // way out of the preview.
    if (won && VGC::LevelPreviewInfo.state != VGC::LevelPreviewState::None) {
        ShowNext(true);
        Show(retryButtonSmall, true);
        Show(retryButtonBig, false);
    }
    // A lost free drive has its own texts and the big retry button alone. Being limited to losses,
    // this block and the preview block above cannot both apply.
    if (!won && mode == "FreeDrive") {
        ShowNext(false);
        Show(retryButtonSmall, false);
        Show(retryButtonBig, true);
        Show(normalLoseTexts, false);
        Show(openWorldLoseTexts, true);
    }
    // Star indexes start at 0: two earned stars light entries 0 and 1. A loss lights none, even if
    // a star count is still set.
    for (size_t i = 0; i < stars.size(); ++i) Show(stars[i], won && static_cast<int>(i) < VGC::currentStarCount);
    if (won) {
        SetKeyText(LevelStatusText, ResultKey(VGC::currentStarCount));
        if (auto* t = LevelLoseTryAgain.get()) t->gameObject()->SetActive(false);
    } else {
        // Must follow the blocks that hide the Next button, since a skip offer brings it back
        // although the next level is still locked. The call also does the counting, so it belongs
        // in the loss branch and runs once per level end.
        if (skipoffer::CountLoss(next)) ShowNext(true);
        SetKeyText(LevelStatusText, "LevelLose.Text");
        if (auto* t = LevelLoseTryAgain.get()) t->gameObject()->SetActive(true);
        VrelAdHelper::GA_ReviveUsed = false;
    }
    // Replaces the caption chosen just above, for a win and a loss alike, so it has to come after
    // both branches.
    if (VGC::gameOverByPedestrian) SetKeyText(LevelStatusText, "LevelLose.Hit.Text");
    // One result line: after a win the caption by stars says it (the win animation types it in),
    // so the status line shows only a loss or a pedestrian hit.
    if (auto* t = LevelStatusText.get()) t->gameObject()->SetActive(!won || VGC::gameOverByPedestrian);
    for (const std::string& id : achievements::For(mode, thisLevel)) GameServicesHelper::UnlockAchievement(id);
    CheckForChapterUnlock();
    // Settles the retry pair again, because a skip offer can show the Next button after the pair
    // was chosen. On a loss with such an offer the big retry button gives way to the small one
    // beside Next. A Next button that cannot be pressed does not count.
    if (nextButton && nextButton->gameObject()->activeSelf() && nextButton->interactable) {
        Show(retryButtonBig, false);
        Show(retryButtonSmall, true);
    }
    ShowRightPanelUpsellOption();
    ShowLeftPanelUpsellOption();
    // Done before either animation call below, so both paths start from the panels as this step
    // leaves them.
    if (auto* anim = _animationManager.get(); anim && _winPanel)
        if (auto* result = _winPanel->transform().parent())
            anim->CloseUpPanels(result->gameObject()->GetComponent<km::RectTransform>());
    if (auto* anim = _animationManager.get()) {
        if (won) anim->StartAnimation();
        else anim->ShowWithoutAnimation();
    }
    UpdateCoinsFromStore();
    StartRoutine(CountCoins());
}

km::Routine GameOver::CountCoins() {
    // The paid coins count up on the screen; the wallet was paid by the level already.
    const int target = totalCoinsEarned;
    // Multiplying before dividing keeps the whole amount: 100 coins show 3, 6, 10 and so on up to
    // exactly 100, whereas dividing first would end at 90.
    const int steps = 30;
    for (int i = 1; i <= steps && target > 0; ++i) {
        SetText(coinsEarnedText, std::to_string(target * i / steps));
        // Every second step ticks, which makes 15 ticks for a full count.
        if (i % 2 == 0) InterfaceSounds::Play(InterfaceSounds::kCoinTick, 0.6f);
        // Waits in real time, so the count takes about `coinCountSeconds` whatever the time scale
        // is.
        co_await km::WaitRealSeconds{coinCountSeconds / steps};
    }
    // Also covers an empty reward: with nothing earned the loop is skipped and the text reads 0.
    SetText(coinsEarnedText, std::to_string(target));
}

// The blip and the balance are polled each frame, so changes made by scenes opened on top, such as
// the store, appear without a message. For the promotion video a new sprite is created only when
// the texture differs from the one already shown.
void GameOver::Update() {
    Show(CarUnlockBlip, VGC::CarUnlockBlip.get());
    SetText(coinBalanceText, VGC::ConvertNumber(ScoreManager::GetCoinBalance()));
    PlaceCarView();
    // The promotion video's current frame on its picture.
    if (auto* v = zindleVideo.get())
        if (auto* img = zindleImage.get())
            if (auto tex = v->texture(); tex && (!img->activeSprite() || img->activeSprite()->texture != tex))
                img->SetSprite(km::Sprite::Create(tex, km::Rect{0, 0, float(tex->width()), float(tex->height())}));
}

// Called at the start and through the store port. The text is set here directly, since the routine
// returns at once when its argument is false.
void GameOver::UpdateCoinsFromStore() {
    SetText(coinBalanceText, VGC::ConvertNumber(ScoreManager::GetCoinBalance()));
    StartRoutine(UpdateCoins(false));
}

void GameOver::RewardDoubleCoins() {
    ParticleSpawner::Instance().SpawnCoinFallingBGEffect();
    // The number of doubling videos is kept per level: level 4 uses a key ending in "Level_1_4",
    // and its first video stores 1 there.
    const std::string key =
        std::string(VGC::KEY_DOUBLECOINVIDEOCOUNT) + "Level_1_" + std::to_string(levelflow::ThisLevelNumber());
    doubleCoinVideoCount = km::Prefs::GetInt(key, 0) + 1;
    km::Prefs::SetInt(key, doubleCoinVideoCount);
    // The wallet saves the balance and raises both balance events, so every coin display
    // follows; it saturates instead of wrapping.
    ScoreManager::UpdateCoinBalance(totalCoinsEarned);
    ScoreManager::CoinsEarned = ScoreManager::CoinsEarned.get() + totalCoinsEarned;
    // Started after the wallet has been paid, because the routine takes the balance it finds as
    // its end value and works back from it.
    StartRoutine(UpdateCoins(true));
    // The level's own payment plus this one: 50 coins earned are reported as 100. Widening to 64
    // bits first keeps the doubling from overflowing.
    LegacyEventHelper::LogEvent("Total Coins Earned", "Video", std::to_string(2 * static_cast<int64_t>(totalCoinsEarned)));
}

km::Routine GameOver::UpdateCoins(bool animate) {
    if (!animate) co_return;
    const int64_t to = ScoreManager::GetCoinBalance();
    // A twentieth of the reward per step, and at least 1, without which a reward below 20 would
    // give a step of 0 and a loop that never ends. With a new balance of 1100 after 100 coins, it
    // runs from 1000 in steps of 5, about two seconds in all. The values go to the debug log;
    // Update keeps the visible balance current.
    const int64_t step = std::max<int64_t>(1, totalCoinsEarned / 20);
    for (int64_t v = to - totalCoinsEarned; v < to; v += step) {
        VGC::DebugLog(std::to_string(v));
        co_await km::WaitRealSeconds{0.1f};
    }
}

// ---- coins and the ad-free video ------------------------------------------------------------

void GameOver::DoubleYourCoins() {
    if (!UpsellManager::VideoReadyOrExplain()) return;
    // Callbacks left from earlier videos are dropped, so that this video does not trigger them
    // too.
    VrelAdHelper::ClearRewardedVideoSubscribers();
    GameSession::Current().upsellMultiplier = UpsellManager::Multiplier();
    // The multiplier and the purpose are stored before the video starts. No callback is passed, so
    // the session is what tells the reward side what was watched for.
    GameSession::Current().WatchFor(WatchVideoFor::DoubleCoinGameOver);
    VrelAdHelper::ShowRewardedVideo("");
}

void GameOver::TempDisableAds() {
    if (!UpsellManager::VideoReadyOrExplain()) return;
    // As with the coin video, the purpose has to be in the session before the video starts.
    GameSession::Current().WatchFor(WatchVideoFor::TempAdsDisableEndscreen);
    VrelAdHelper::ShowRewardedVideo("");
}

void GameOver::RewardTempDisableAds() {
    VrelAdHelper::ToggleBanner(false, "interim ad disable event");
    VGC::TempAdsDisabled = true;
    const DateTime now = VrelAdHelper::ClockNow();
    DateTime end = VrelAdHelper::adEnableTime.get();
    // Time still left is extended, not replaced. With a pause of 300 seconds and 120 left, ads
    // stay off for 420 seconds from now; if the old end has passed, the pause counts from now.
    if (!(now < end)) end = now;
    VrelAdHelper::adEnableTime = end.AddSeconds(VGC::PauseAdsTimerEndScreen.get());
}

void GameOver::DailyRewardButton() {
    VrelAdHelper::ToggleBanner(false, "");
    VGC::isRewardedScreenOpen = true;
    VGC::ShowingDailyRewardsFromFreeGift = true;
    // A daily reward screen that is already loaded is switched on again in place of loading a
    // second copy. The first load is additive, so the level-end screen stays alive underneath.
    if (km::Object* o = levelflow::FindLoaded("DailyReward")) o->SetActive(true);
    else km::SceneManager::LoadScene("DailyReward", km::LoadMode::Additive);
}

// ---- navigation -----------------------------------------------------------------------------

void GameOver::OpenNextLevel() {
    // The result and the chapter name are read before the preview is left, so the events below
    // describe the level just played.
    const bool won = VGC::IsLevelWon;
    const std::string chapter = AnalyticsHelper::ToChapternameString(VGC::ChapterName());
    if (won && VGC::V5_0_FTUE && VGC::GameMode.get() == "License" && VGC::FTUE_5_0_Counter.get() <= 2)
        AnalyticsHelper::LogEvent("display_ftue", {"content_name", chapter, "level", levelflow::LevelLabel(), "screen_name",
                                                   "gameover", "button_name", "next", "action", "tap"});
    // When the preview cannot simply be left, the tap turns into the chapter's unlock by video and
    // no level is started.
    if (!levelflow::LeavePreview()) {
        CHP_UnlockChapterVideos();
        return;
    }
    if (const int next = levelflow::NextLevelNumber(); next != 0) {
        // True for a level beyond the free allowance while offline: with an allowance of 5, level
        // 6 is limited and level 5 is not. It only selects the event here; the attempt to start
        // the level further down decides whether the no-internet pop-up opens.
        const bool limited = next > VGC::Grace_plays.get() && !VGC::IsInternetAvailable();
        if (limited) AnalyticsHelper::LogEvent("graceplay_popup", {"shown", "popup_shown"});
        else if (VGC::gracePlayPopupShown && VGC::IsInternetAvailable())
            AnalyticsHelper::LogEvent("graceplay_popup", {"internet", "internet_on"});
        // A start that came from the car offer keeps that source, which would otherwise be
        // overwritten with the plain win or lose one.
        if (AnalyticsHelper::START_LEVEL_SOURCE != "upsell_car_popup")
            AnalyticsHelper::START_LEVEL_SOURCE = std::string("endscreen_") + (won ? "win" : "lose");
        AnalyticsHelper::LogEvent("screen_button_tap", {"source", "levelend", "button_name", "next"});
        AnalyticsHelper::LogEvent("tap_levelend_next", {"source", "levelend", "content_name", chapter, "level",
                                                        VGC::lastPlayedLevel.get(), "button_name", "next"});
        if (!levelflow::StartNextLevel(*this, next)) Show(noInternetPopup, true);
        return;
    }
    // Reached only when the chapter has no next level.
    AnalyticsHelper::START_LEVEL_SOURCE = "endscreen_win_completed_alllevels";
    // The level-end screen's chapter order after a chapter's last level.
    static const std::vector<levelflow::ChapterStep> order = {
        {"License", "RoadSigns", VGC::LastUnlockedLevelRoadSigns},
        {"ParkingGarage", "CarControl", VGC::LastUnlockedLevelCarControl},
        {"CarControl", "RoadSigns", VGC::LastUnlockedLevelRoadSigns},
        {"RoadSigns", "Weather", VGC::LastUnlockedLevelWeather},
        {"Weather", "Night", VGC::LastUnlockedLevelNight}};
    // A mode without a row in the table, such as Night or FreeDrive, logs nothing here. The same
    // table is still handed on below.
    for (const auto& s : order)
        if (VGC::GameMode.get() == s.from)
            AnalyticsHelper::LogEvent("select_chapter", {"chapter_name", AnalyticsHelper::ToChapternameString(s.to), "chapter_state",
                                                         "unlocked", "source", "endscreen_win_completed_alllevels"});
    levelflow::AfterChapterEnd(order);
}

void GameOver::Replay() {
    auto& preview = VGC::LevelPreviewInfo;
    if (preview.state == VGC::LevelPreviewState::Preview) AnalyticsHelper::START_LEVEL_TYPE = "preview_replay_levelend";
    AnalyticsHelper::LogEvent("screen_button_tap", {"source", "levelend", "button_name", "replay"});
    AnalyticsHelper::LogEvent("tap_replay", {"source", "levelend", "content_name", AnalyticsHelper::ToChapternameString(VGC::ChapterName()),
                                             "level", VGC::lastPlayedLevel.get(), "button_name", "replay"});
    // A finished preview becomes a running one again, so the replay counts as a preview. This has
    // to precede the next line, which picks its prefix by that state: replaying after a win then
    // gives "preview_end_replay_win".
    if (preview.state == VGC::LevelPreviewState::PreviewDone) preview.state = VGC::LevelPreviewState::Preview;
    AnalyticsHelper::START_LEVEL_SOURCE = std::string(preview.state == VGC::LevelPreviewState::Preview ? "preview_end_replay_" : "endscreen_replay_") +
                                          (VGC::IsLevelWon ? "win" : "lose");
    auto* loader = LevelDataManager::instance.get();
    // Without a level loader nothing restarts, though the state and events above have already been
    // written.
    if (!loader) return;
    // Free drive has its own restart, which takes no level number.
    if (VGC::GameMode.get() == "FreeDrive") loader->RestartFreeDrive();
    else loader->RestartLevel(levelflow::ThisLevelNumber());
}

void GameOver::OpenLevelSelect() {
    // Leaving for the level list drops the count of lost levels, while Replay leaves it standing.
    VGC::LostLevelCount = 0;
    // The result is ignored, unlike in OpenNextLevel: going back to the list is possible either
    // way. The mode is read only afterwards, so the list follows any mode set by this call.
    levelflow::LeavePreview();
    VGC::gameState = levelflow::LevelListOf(VGC::GameMode.get());
    km::SceneManager::LoadScene("ChapterSelect");
}

void GameOver::OpenChapterSelect() {
    // The same scene serves the chapter list and the level lists, so the state set before loading
    // is what tells them apart.
    VGC::gameState = GS::CHAPTER_SELECT;
    AnalyticsHelper::LogEvent("screen_button_tap", {"source", "levelend", "button_name", "levelselect"});
    AnalyticsHelper::LogEvent("tap_replay", {"source", "levelend", "content_name", AnalyticsHelper::ToChapternameString(VGC::ChapterName()),
                                             "level", VGC::lastPlayedLevel.get(), "button_name", "replay"});
    km::SceneManager::LoadScene("ChapterSelect");
}

void GameOver::Garage() {
    const std::string chapter = AnalyticsHelper::ToChapternameString(VGC::ChapterName());
    if (VGC::IsLevelWon && isFTUEComplete && VGC::GameMode.get() == "License")
        AnalyticsHelper::LogEvent("display_ftue", {"content_name", chapter, "level", levelflow::LevelLabel(), "screen_name",
                                                   "gameover", "button_name", "catalogue", "action", "tap"});
    // Without a date keeper the event reports one day since install.
    const double days = DateMaster::instance ? DateMaster::instance->returnDays() : 1.0;
    AnalyticsHelper::LogEvent("display_catalogue", {"content_name", chapter, "level", levelflow::LevelLabel(), "source", "levelend",
                                                    "session", VGC::SessionCounter.get(), "days_since_install", days,
                                                    "gameplays", VGC::GamePlayCounter.get()});
    // Set before the load, so the garage can tell that it was opened from this screen.
    VGC::GarageFromLevelEnd = true;
    km::SceneManager::LoadScene("Garage");
}

void GameOver::OpenStore() {
    VGC::gameState = GS::STORE;
    // Loaded on top, so this screen stays alive and its port can refresh the coins after a
    // purchase.
    km::SceneManager::LoadScene("Store", km::LoadMode::Additive);
}

void GameOver::OpenSettings() {
    SettingsLinks::OpeningFrom("Game Over");
    AnalyticsHelper::LogEvent("screen_button_tap", {"source", "levelend", "button_name", "settings"});
    LegacyEventHelper::LogEvent("Open Settings", "Source", "Game Over");
    km::SceneManager::LoadScene("Settings", km::LoadMode::Additive);
}

// Both spend through the checked wallet: a balance short of the price opens the not-enough-coins
// pop-up and changes nothing.
void GameOver::DriveNowFreeDrive() {
    // The coins are taken before anything is unlocked, and the early return keeps the chapter
    // locked and the scene unchanged when they fall short.
    if (!ScoreManager::SpendCoins(VGC::UnlockFreeDriveReqCoins.get())) {
        NotEnoughCoinsPopup::Ensure().ShowNotEnoughCoins(true, "FreeDrive", [](bool) {});
        return;
    }
    VGC::IsFreeDriveUnlocked = 1;
    VGC::gameState = GS::GAME_PLAY;
    // Loaded on top rather than in place of this scene, because the routine started next belongs
    // to this component and needs it alive.
    km::SceneManager::LoadScene(LevelDataManager::kLoadingScene, km::LoadMode::Additive);
    StartRoutine(StartSceneCo("Level_free"));
}

void GameOver::DriveNow_ChallengeUnlockePopup() {
    if (!ScoreManager::SpendCoins(VGC::UnlockParkingGarageReqCoins.get())) {
        NotEnoughCoinsPopup::Ensure().ShowNotEnoughCoins(true, "ParkingGarage", [](bool) {});
        return;
    }
    VGC::IsChallengesUnlocked = true;
    VGC::gameState = GS::LEVEL_SELECT_LICENSE_TEST;
}

// The short wait lets the loading scene come up first. The base scene then replaces what is open
// and the level is added to it; in the reverse order the base scene would throw the level out
// again.
km::Routine GameOver::StartSceneCo(std::string levelno) {
    co_await km::WaitSeconds{0.1f};
    km::SceneManager::LoadScene("roadsigns");
    km::SceneManager::LoadScene(levelno, km::LoadMode::Additive);
}

void GameOver::OnApplicationPause(bool paused) {
    // Back in the foreground: the promotion video plays on.
    if (!paused && zindlePanel && zindlePanel->activeInHierarchy()) StartRoutine(ContinueVideo());
}

// Playback starts at the end of the frame, after the panel is certain to be shown, and a missing
// player is passed over.
km::Routine GameOver::ContinueVideo() {
    Show(zindlePanel, true);
    co_await km::EndOfFrame{};
    if (auto* v = zindleVideo.get()) v->Play();
}
