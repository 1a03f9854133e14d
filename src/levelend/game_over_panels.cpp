// The level-end screen's two offer panels (the coin multiplier on the left; the car, the next
// chapter or the promotion video on the right), what happens when the win animation ends, and
// the rating prompt, feedback and promotion video.
#include <cmath>
#include <map>
#include <memory>

#include "levelend/game_over.hpp"
#include "levelend/level_end_animation.hpp"
#include "levelend/level_end_links.hpp"
#include "levelend/level_flow.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/scene.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/services/remote_config.hpp"
#include "engine/services/url_opener.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/video/video_player.hpp"
#include "services/analytics_helper.hpp"
#include "services/promotions.hpp"
#include "services/feedback_script.hpp"
#include "services/rate_us.hpp"
#include "services/remote_config_helper.hpp"
#include "state/date_master.hpp"
#include "state/score_manager.hpp"
#include "state/state_links.hpp"
#include "store/car_by_coins_upsell.hpp"
#include "store/vrel_ad_helper.hpp"

using VGC = VrelGameConstants;
using levelflow::SetKeyText;
using levelflow::SetText;
using levelflow::Show;

namespace {
std::string ChapterWord() { return AnalyticsHelper::ToChapternameString(VGC::ChapterName()); }

void ShowAll(const std::vector<km::Ref<km::Object>>& list, bool on) {
    for (const auto& o : list) Show(o, on);
}

// An unset label is skipped, so callers can recolour a fixed set without checking which labels the
// scene holds.
void Colour(const km::Ref<km::UiText>& t, km::Color c) {
    if (auto* p = t.get()) p->color = c;
}
}  // namespace

// ---- right panel ------------------------------------------------------------------------------

void GameOver::ShowFtueDialog() {
    // The references bind to the component's own members, so building the table copies no object
    // lists.
    struct Dialog {
        km::Ref<km::Object>& panel;
        std::vector<km::Ref<km::Object>>& off;
        std::vector<km::Ref<km::Object>>& on;
        const char* button;
    };
    Dialog dialogs[] = {{FTUE_Dialog1, FTUE_Dialog1_ObjectsToBeDisabled, FTUE_Dialog1_ObjectsToBeEnabled, "next"},
                        {FTUE_Dialog2, FTUE_Dialog2_ObjectsToBeDisabled, FTUE_Dialog2_ObjectsToBeEnabled, "next"},
                        {FTUE_Dialog3, FTUE_Dialog3_ObjectsToBeDisabled, FTUE_Dialog3_ObjectsToBeEnabled, "catalogue"}};
    // The counter picks the dialog and indexes the table unchecked, so the caller must have it
    // within 0 to 2, as ShowRightPanelUpsellOption does. It moves up only on the matching level: 0
    // to 1 on level 1, 1 to 2 on level 2, 2 to 3 on level 3. On another level the first two
    // dialogs stay due.
    const int counter = VGC::FTUE_5_0_Counter.get();
    const int level = VGC::currentLevelNum;
    Dialog& d = dialogs[counter];
    Show(d.panel, true);
    ShowAll(d.off, false);
    ShowAll(d.on, true);
    // The first dialog moves on after its event, the others before it.
    if (counter >= 1 && level == counter + 1) VGC::FTUE_5_0_Counter = counter + 1;
    // The local still holds the value read at the top, so this tests the dialog just shown, not
    // the number that may have been stored above. The third dialog ends the tutorial whatever the
    // level.
    if (counter == 2) {
        VGC::V5_0_FTUE = false;
        isFTUEComplete = true;
    }
    AnalyticsHelper::LogEvent("display_ftue", {"content_name", ChapterWord(), "level", levelflow::LevelLabel(), "screen_name",
                                               "gameover", "button_name", d.button, "action", "shown"});
    if (counter == 0 && level == 1) VGC::FTUE_5_0_Counter = 1;
}

// Picks one offer by priority, and the first match returns: a lost level, the tutorial, a level
// preview, a pending car offer, each fourth turn's chapter preview, the promotion video, then the
// rotating sequence. Moving a branch changes which offer wins when several apply.
void GameOver::ShowRightPanelUpsellOption() {
    if (!VGC::IsLevelWon) {
        Show(_losePanel, true);
        ShowRightSideCarUpsell();
        return;
    }
    const std::string mode = VGC::GameMode.get();
    if (VGC::V5_0_FTUE && mode == "License") {
        Show(FTUE_5_0_Panel, true);
        // A tutorial pass counts as a turn too, so it shifts when the every-fourth and video
        // branches below come round.
        ++_upsellSwitchedCounter;
        const int counter = VGC::FTUE_5_0_Counter.get();
        if (counter >= 0 && counter <= 2) {
            ShowFtueDialog();
            return;
        }
    }
    if (VGC::LevelPreviewInfo.state == VGC::LevelPreviewState::Preview) {
        CHP_ShowRightSideChapterPreviewUpsell();
        return;
    }
    using S = Status;
    const S s = VGC::eGameOverCarUpsellStatus;
    // The four statuses listed leave the choice to the rotation. Any other one goes straight to
    // the car offer and does not advance the turn counter.
    if (s != S::None && s != S::TestDriveShown && s != S::VideoAdShown && s != S::DriveButtonShown) {
        ShowRightSideCarUpsell();
        return;
    }
    const int c = ++_upsellSwitchedCounter;
    // Turns 4, 8, 12 and so on try the next chapter's preview. When its conditions fail, the turn
    // goes to the normal sequence and the video is not considered.
    if (c % 4 == 0) {
        _upsellOptionToShow = UpsellOption::ChapterPreview;
        const std::string next = GetNextChapter();
        std::string lower = next;
        // tolower is undefined for negative values, which a plain char may hold, hence the cast to
        // unsigned char first. Only the remote key uses the lowered name; the preference key keeps
        // the original case.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const int level = VGC::currentLevelNum;
        // The level >= 4 test keeps out level 0, which also divides by 4. For example, level 8
        // passes if the next chapter is still locked and 3 of its levels have been previewed
        // against a limit of 4; a fourth preview closes the offer.
        if (level % 4 == 0 && level >= 4 && mode != "FreeDrive" && !NextChapterIsUnlocked() &&
            km::Prefs::GetInt(next + "_levels_previewed_count", 0) < levelend::RemoteInt("preview_levels_" + lower, 4)) {
            CHP_ShowRightSideChapterPreviewUpsell();
            return;
        }
        ShowUpsellOption();
        return;
    }
    // zindleLevel is the turn from which the video is next due. If it stands at 3, turn 3 shows
    // the video and moves it to 7. Turn 4 has already been taken by the branch above.
    if (c >= VGC::zindleLevel && !VGC::NoAdsRight.get()) {
        _upsellOptionToShow = UpsellOption::Zindle;
        StartRoutine(LoadZindle());
        VGC::zindleLevel += 4;
        return;
    }
    ShowUpsellOption();
}

// Steps forward before reading, so the entry at the stored index is the one last shown. The
// sequence must not be empty, since its size is the divisor.
void GameOver::ShowUpsellOption() {
    _upsellOptionCounter = (_upsellOptionCounter + 1) % static_cast<int>(_upsellOptionSequence.size());
    _upsellOptionToShow = _upsellOptionSequence[_upsellOptionCounter];
    ShowRightSideCarUpsell();
}

// ---- left panel ---------------------------------------------------------------------------------

void GameOver::ShowLeftPanelUpsellOption() {
    // Flips between 0 and 1 on each call. The choice goes into _upsellOptionToShow, which the
    // right panel's methods also write, so that field holds whichever panel chose last.
    _leftHandupsellOptionCounter = (_leftHandupsellOptionCounter + 1) % 2;
    _upsellOptionToShow = _leftHandupsellOptionSequence[_leftHandupsellOptionCounter];
    const bool triple = _upsellOptionToShow == UpsellOption::Coins3X;
    auto* upsell = _upsellManager.get();
    SetKeyText(_2x3xSubtitle, triple ? "LevelEnd.3X.Subtitle" : "LevelEnd.2X.Subtitle");
    if (triple && upsell) upsell->EnableGOsForCurrentOption(static_cast<int>(UpsellOption::Coins3X));
    const km::Color c = triple ? km::Color{0, 0, 0, 1} : km::Color{1, 1, 1, 1};
    for (auto* t : {&earnedCoinsText, &youEarnedText, &earnedCoinsAmountText}) Colour(*t, c);
    if (triple) Colour(rewardsClaimedText, c);
    SetText(multiplierText, triple ? "3X" : "2X");
    if (!triple && upsell) upsell->EnableGOsForCurrentOption(static_cast<int>(UpsellOption::Coins2X));
    // With no manager to switch the option's objects, the static choice is still set here.
    if (!upsell) UpsellManager::CurrentUpsellOption = static_cast<int>(_upsellOptionToShow);
    // A level that paid nothing has nothing to multiply: the offer is not made (the alternation
    // still moves on), rather than a video "to get 0".
    if (VGC::TotalCoinsEarned() <= 0) {
        // The panel's own object is switched off, which is the state CloseUpPanels reads to decide
        // whether the other two should close up.
        if (auto* anim = _animationManager.get())
            if (auto* panel = anim->_leftPanel.get()) panel->gameObject()->SetActive(false);
        return;
    }
    AnalyticsHelper::LogEvent("display_levelend_leftpanel", {"content_name", ChapterWord(), "level", levelflow::LevelLabel(),
                                                             "item_type", "rewards_video", "item_no", triple ? 3 : 2, "action", "shown"});
}

// ---- end of the win animation -------------------------------------------------------------------

void GameOver::AnimationEnded() {
    if (VGC::IsLevelWon) RateUsCheck();
    // Counts finished animations. With a frequency of 5 the fifth one tries the car popup and
    // restarts the count, even if the popup then declines to open.
    ++carUnlockFreqCounter;
    bool popup = false;
    if (levelend::RemoteInt("gameover_car_unlock_popup_freq", 5) == carUnlockFreqCounter) {
        carUnlockFreqCounter = 0;
        popup = ShowTheCarByCoinsUpsellPopup();
    }
    // At most one interruption follows the animation: the interstitial is considered only when no
    // car popup opened and the player has not just used the rewarded video button.
    if (!popup && !RewardedVideoButtonTapped)
        if (auto* ads = VrelAdHelper::instance.get()) ads->CheckForMopubInterstitial();
    // The tap excuses a single pass, so the flag is cleared once it has been read.
    RewardedVideoButtonTapped = false;
}

void GameOver::StartAnimationOnInterstitialClosed() {
    if (auto* a = _animationManager.get()) a->StartAnimation();
}

void GameOver::StartAnimationOnUpsellPopupClosed() {
    if (auto* a = _animationManager.get()) a->StartAnimation();
}

// False also covers a missing manager, so AnimationEnded then goes on to the interstitial check.
bool GameOver::ShowTheCarByCoinsUpsellPopup() {
    auto* m = CarByCoinsUpsellManager::Instance.get();
    return m && m->TryShowUpsellPopup(ScoreManager::GetCoinBalance());
}

void GameOver::CloseCarupsellPopup() {
    if (auto* m = CarByCoinsUpsellManager::Instance.get()) m->ClosePopup();
}

// ---- rating prompt and feedback -----------------------------------------------------------------

bool GameOver::RateUsCheck() { return VGC::RateUsDone.get() ? false : CheckForRateUsPopup(); }

bool GameOver::CheckForRateUsPopup() {
    // Part days are dropped, so 2.7 becomes day 2. Without a DateMaster the first day's rules
    // apply.
    const int day = DateMaster::instance ? static_cast<int>(std::floor(DateMaster::instance->returnDays())) : 1;
    struct Day { const Setting<int>& wins; int needed; const Setting<bool>& shown; };
    // One row for each of days 1 to 3: the count needed and the flag that the prompt was shown.
    // Day 1 asks for 3, the later days for 1. The rows refer to the live settings, so the static
    // table reads current values and the write to shown reaches the setting itself.
    static const Day days[] = {{VGC::RateUs_3_StarCountDay_1, 3, VGC::RateUs_3_StarPopupShownDay_1},
                               {VGC::RateUs_3_StarCountDay_2, 1, VGC::RateUs_3_StarPopupShownDay_2},
                               {VGC::RateUs_3_StarCountDay_3, 1, VGC::RateUs_3_StarPopupShownDay_3}};
    if (day < 1 || day > 3) return false;
    const Day& d = days[day - 1];
    if (d.wins.get() < d.needed || d.shown.get()) return false;
    levelflow::ShowPopup(RateUsPanel);
    AnalyticsHelper::LogEvent("rate_us", {"action", "shown"});
    // Marked when the prompt opens, not when it is answered, so each day's row can prompt once,
    // even if the player picks later.
    d.shown = true;
    return true;
}

// RateUsDone is left alone, so the row of a following day can still bring the prompt back.
void GameOver::RateUsLater() {
    Show(RateUsPanel, false);
    Refocus();
    AnalyticsHelper::LogEvent("rate_us", {"action", "later"});
}

void GameOver::RateUsDislike() {
    // Tested before anything changes: offline, the prompt stays open and RateUsDone stays unset,
    // so the player can try again.
    if (!VGC::IsInternetAvailable()) {
        VGC::ShowNoInternetPopup();
        return;
    }
    Show(RateUsPanel, false);
    // Ends the prompting for good as far as RateUsCheck goes, since it returns early once this is
    // set.
    VGC::RateUsDone = true;
    AnalyticsHelper::LogEvent("rate_us", {"action", "feedback"});
    FeedbackScript::Open("rateus_popup");
}

void GameOver::RateUsNow() {
    if (!VGC::IsInternetAvailable()) {
        VGC::ShowNoInternetPopup();
        return;
    }
    Show(RateUsPanel, false);
    levelflow::RateInStore();
}

void GameOver::FeedbackButton() {
    if (!VGC::IsInternetAvailable()) {
        VGC::ShowNoInternetPopup();
        return;
    }
    // The form keeps the source it was last opened with.
    FeedbackScript::Open();
}

// Focus is restored even when there is no feedback form to hide.
void GameOver::CloseFeedback() {
    if (auto* f = FeedbackScript::feedbackScript.get()) f->HideFeedBackPanel();
    Refocus();
}

// ---- promotion video ----------------------------------------------------------------------------

km::Routine GameOver::LoadZindle() {
    // Real seconds, so the wait does not depend on the game's time scale.
    co_await km::WaitRealSeconds{1.25f};
    int index = km::Prefs::GetInt("currentzindlecount", 0);
    // Wraps past the last cached clip: with 3 clips, a stored 3 is above 2 and becomes 0. With a
    // count of 0 the index is also 0.
    if (index > km::Prefs::GetInt("zindleCount", 0) - 1) index = 0;
    const std::string file = VrelZindlecaching::ClipToPlay(index);
    zindleClickURL = km::Prefs::GetString("zindle_click_url" + std::to_string(index), defaultZindleLink);
    Show(zindlePanel, true);
    if (auto* v = zindleVideo.get()) {
        v->url = file;
        v->isLooping = true;
        km::Ref<km::VideoPlayer> player(v);
        // The handler outlives this routine's frame, so its own token lives with it, not here.
        auto token = std::make_shared<int>(0);
        *token = v->prepareCompleted.Add([player, token](km::VideoPlayer* p) {
            // Removing itself first makes the handler run once. The shared token is needed because
            // its value is known only after Add returns, when the lambda has already captured it.
            if (player) player->prepareCompleted.Remove(*token);
            p->isLooping = true;
            p->Play();
        });
        // Called after the handler is attached, so even an immediate completion is caught.
        v->Prepare();
    }
    // The stored number does two jobs: it is the next index to play and the one-based number of
    // the clip now showing. After index 2 it holds 3, which Zindle reports on a tap and the next
    // load wraps to 0 if there are 3 clips.
    km::Prefs::SetInt("currentzindlecount", index + 1);
    const std::string campaign = VGC::GetCampaignID(index + 1, false);
    AnalyticsHelper::LogEvent("display_levelend_rightpanel", {"content_name", ChapterWord(), "level", levelflow::LevelLabel(),
                                                              "item_type", "zindle", "campaign_id", campaign, "action", "shown"});
    AnalyticsHelper::LogPromoEvent(index + 1, false, "shown");
}

void GameOver::Zindle() {
    if (!VGC::IsInternetAvailable()) {
        VGC::ShowNoInternetPopup();
        return;
    }
    // Already one-based, as LoadZindle left it, so it goes out without adding 1 and the tap
    // matches the shown event.
    const int slot = km::Prefs::GetInt("currentzindlecount", 0);
    AnalyticsHelper::LogEvent("display_levelend_rightpanel", {"content_name", ChapterWord(), "level", levelflow::LevelLabel(),
                                                              "item_type", "zindle", "campaign_id",
                                                              VGC::GetCampaignID(slot, false), "action", "tap"});
    AnalyticsHelper::LogPromoEvent(slot, false, "tap");
    // The link was set by LoadZindle together with the clip, so the two belong to the same index.
    km::UrlOpener::Open(zindleClickURL);
}

void GameOver::MoreGames() {
    VGC::MoreGamesClicked = true;
    AnalyticsHelper::LogEvent("screen_button_tap", {"source", "levelend", "button_name", "play_more_games"});
    AnalyticsHelper::LogEvent("tap_more_games", {"source", "levelend", "content_name", ChapterWord(), "level", VGC::lastPlayedLevel.get()});
    km::SceneManager::LoadScene("ChapterSelect");
}
