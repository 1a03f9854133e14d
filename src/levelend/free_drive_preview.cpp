/*
 * Runs the last seconds of a free-drive preview and the choice that follows. A request through the
 * level's port finds or makes the component and resets its clocks; Update then counts down frame
 * by frame and, at zero, swaps the countdown for the time's-up panel. From there one button clears
 * the preview state, reports the level's end and loads the chapter scene, while the other plays a
 * rewarded video whose callback hides the panel and calls the level controller's preview check.
 * `startTimer` is the switch between these phases: while it is false, Update does nothing.
 */
#include "levelend/free_drive_preview.hpp"

#include <cmath>

#include "level/game_manager.hpp"
#include "level/level_links.hpp"
#include "levelend/level_flow.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/selectable.hpp"
#include "services/analytics_helper.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/store_links.hpp"
#include "store/vrel_ad_helper.hpp"
#include "levelend/upsell_manager.hpp"

using VGC = VrelGameConstants;
using levelflow::Show;

// The quoted names are plain text to the compiler: renaming a member does not change them, and
// changing one here breaks whatever refers to it by that name.
KM_COMPONENT(FreeDrivePreview) {
    t.Field("timerPanel", &FreeDrivePreview::timerPanel);
    t.Field("timesUpPanel", &FreeDrivePreview::timesUpPanel);
    t.Field("timerText", &FreeDrivePreview::timerText);
    t.Field("timerFillerImage", &FreeDrivePreview::timerFillerImage);
    t.Field("allButtonsToDisable", &FreeDrivePreview::allButtonsToDisable);
    t.Field("timeUpPopupCount", &FreeDrivePreview::timeUpPopupCount);
    t.Method("showTimerWindow", &FreeDrivePreview::showTimerWindow);
    t.Method("OnLaterButtonClicked", &FreeDrivePreview::OnLaterButtonClicked);
    t.Method("OnLetsGoButtonClicked", &FreeDrivePreview::OnLetsGoButtonClicked);
}

namespace {
// The level controller asks for the window through its port; the level scenes need not carry
// the component themselves.
struct TimeUpWindow final : PreviewTimeUp {
    void ShowPreviewTimeUpWindow() override {
        if (FreeDrivePreview* p = FreeDrivePreview::Ensure()) p->showTimerWindow();
    }
};
// Binding happens as a side effect of initialising this constant, so no call from elsewhere is
// needed. The window is a function static and therefore outlives every level scene that asks
// through the port.
[[maybe_unused]] const bool kLinked = [] {
    static TimeUpWindow window;
    LevelLinks::preview.Bind(window);
    return true;
}();

std::string ChapterWord() { return AnalyticsHelper::ToChapternameString(VGC::ChapterName()); }
std::string OnOff(bool on) { return on ? "on" : "off"; }
}  // namespace

// Gives the live component if there is one, else builds the prefab. The result is null when the
// prefab cannot be made or holds no such component, so callers must check it.
FreeDrivePreview* FreeDrivePreview::Ensure() {
    if (auto* p = instance.get()) return p;
    km::Object* o = km::InstantiatePrefab(kPrefab);
    if (!o) return nullptr;
    auto* p = o->GetComponentInChildren<FreeDrivePreview>(true);
    if (p && !instance) instance = p;
    return p;
}

// Hidden as the component wakes: one made on demand opens its window before its first frame.
void FreeDrivePreview::Awake() {
    // Takes the slot only if it is empty, while Start takes it regardless: with two components
    // alive, the one started last is the one used.
    if (!instance) instance = this;
    Show(timerPanel, false);
}

void FreeDrivePreview::Start() { instance = this; }

void FreeDrivePreview::OnDestroy() {
    // Only the current holder clears the slot, so an older component going away does not wipe out
    // its successor.
    if (instance.get() == this) instance = nullptr;
}

void FreeDrivePreview::TimeUpEvent(const char* action) {
    AnalyticsHelper::LogEvent("display_time_up_popup", {"content_name", ChapterWord(), "level", levelflow::LevelLabel(), "action", action,
                                                        "time_up_popup_count", timeUpPopupCount});
}

// Each call restarts the countdown from three seconds. The count is raised before the event is
// sent, so from a count of 0 the first window reports 1.
void FreeDrivePreview::showTimerWindow() {
    timer = 3;
    fillerTime = 0;
    startTimer = true;
    Show(timerPanel, true);
    StartRoutine(disableButtons());
    ++timeUpPopupCount;
    TimeUpEvent("shown");
}

void FreeDrivePreview::Update() {
    if (!startTimer) return;
    const float dt = km::Time::deltaTime();
    // Drawn before this frame's time is taken off, so the text opens at 3. Rounding to the nearest
    // shows 3 down to 2.5 seconds, 2 down to 1.5, 1 down to 0.5, then 0.
    if (auto* t = timerText.get()) t->SetText(std::to_string(static_cast<int>(std::lround(timer))));
    timer -= dt;
    if (timer <= 0) {
        Show(timerPanel, false);
        Show(timesUpPanel, true);
        // Stops Update at its first line from the next frame on, so the swap of panels happens
        // once per countdown. The rest of this frame still brings the filler to its end.
        startTimer = false;
    }
    fillerTime += dt;
    // The share of three seconds gone by: 1.5 seconds gives 0.5. The cap absorbs the overshoot of
    // the last frame. The divisor has to match the start value of `timer`.
    if (auto* f = timerFillerImage.get()) f->fillAmount = std::min(1.f, fillerTime / 3.f);
}

// Disabling the driving buttons for one frame lets go of any press held on them.
km::Routine FreeDrivePreview::disableButtons() {
    for (auto& b : allButtonsToDisable)
        if (auto* p = b.get()) p->interactable = false;
    // The references are resolved again after this wait, so a button destroyed meanwhile is
    // skipped. The earlier state is not remembered: each listed button comes back enabled, even
    // one that was disabled before.
    co_await km::EndOfFrame{};
    for (auto& b : allButtonsToDisable)
        if (auto* p = b.get()) p->interactable = true;
    auto* gm = GameManager::gameManager.get();
    if (gm && gm->myCarRigidbody && glm::length(gm->myCarRigidbody->velocity()) > 0.4f)
        StoreLinks::Tell(StoreLinks::hud, &RewardedInterface::AutoBrakeOnFreeDrive);
}

void FreeDrivePreview::OnLaterButtonClicked() {
    VGC::LevelPreviewInfo.state = VGC::LevelPreviewState::None;
    // The flag marks a preview that was started from the night chapter. It is cleared as it is
    // used, so a later preview does not return to the night list by mistake.
    if (km::Prefs::GetInt("isFreeModeSampleFromNightMode", 0) == 1) {
        km::Prefs::SetInt("isFreeModeSampleFromNightMode", 0);
        VGC::GameMode = std::string("Night");
        VGC::gameState = VGC::GameStates::LEVEL_SELECT_NIGHT;
    } else {
        VGC::gameState = VGC::GameStates::LEVEL_SELECT_FREE_DRIVE;
    }
    TimeUpEvent("close");
    const std::string level = levelflow::LevelLabel();
    const int coins = GameManager::gameManager.everSet() ? GameManager::gameManager.totalCoinEarned() : 0;
    AnalyticsHelper::LogEvent("end_level_preview",
                              {"chapter_name", ChapterWord(), "current_level_played", level, "closing_coin_balance",
                               ScoreManager::GetCoinBalance(), "end_reason", "lose_by_time", "stars", VGC::currentStarCount, "coins_earned",
                               coins, "time", VGC::GetLevelDuration(), "revive_coin_used", VGC::reviveCoinsSpentInLevel,
                               "revive_video_watched", VGC::reviveVideosWatchedInLevel, "source", AnalyticsHelper::START_LEVEL_SOURCE,
                               "type", AnalyticsHelper::START_LEVEL_TYPE});
    // The music and sound settings default to 1, so a player who never touched them is reported as
    // "on".
    AnalyticsHelper::LogEvent("get_end_level_controls_preview",
                              {"content_name", ChapterWord(), "level", level, "controls", levelflow::ControlsName(),
                               "manual", OnOff(VGC::IsManualDriveOn.get()), "abs", OnOff(VGC::ABSOn.get()), "music",
                               OnOff(km::Prefs::GetInt("MUSIC_STATE", 1) == 1), "flip", OnOff(VGC::ControlsFlipped.get()), "end_reason",
                               "lose_by_time", "sfx", OnOff(km::Prefs::GetInt("SFX_STATE", 1) == 1)});
    km::SceneManager::LoadScene("ChapterSelect");
}

void FreeDrivePreview::OnLetsGoButtonClicked() {
    TimeUpEvent("tap_video_button");
    // The tap is reported before this check, so taps without a ready video are counted too. In
    // that case the panel stays open.
    if (!UpsellManager::VideoReadyOrExplain()) return;
    // The video can finish after the scene has gone; the reference is tested in the callback in
    // place of a raw `this`.
    km::Ref<FreeDrivePreview> self(this);
    VrelAdHelper::ShowRewardedVideo([self](bool ok) { if (self) self->OnRVWatchedForFreeDrive(ok); }, "preview_chapter_video_home", this);
}

void FreeDrivePreview::OnRVWatchedForFreeDrive(bool isWatched) {
    // A video that was not watched through changes nothing, and the panel stays up for another
    // choice.
    if (!isWatched) return;
    Show(timesUpPanel, false);
    if (auto* gm = GameManager::gameManager.get()) gm->checkFreeDrivePreview();
    const AnalyticsArgs a = {"content_name", ChapterWord(), "level", VGC::lastPlayedLevel.get(), "source", "levelend", "action", "video",
                             "item_type", "chapter_preview", "type", "preview_chapter_video_levelend", "item_name", ChapterWord(),
                             "time_up_popup_count", timeUpPopupCount, "count", 1};
    // Attempt and unlock go out together with the same arguments, because this point is reached
    // only once the video has been watched.
    AnalyticsHelper::LogEvent("unlock_item_attempt", a);
    AnalyticsHelper::LogEvent("unlock_item", a);
}
