/*
 * Offers a tripled or doubled coin total for watching a video within a time limit. Enabling the
 * panel picks the offer, and Update starts and drains the countdown; if it runs out, the missed
 * notice shows. A tap records the offer in GameSession and starts the video. When UpsellManager
 * reports the reward paid, GiveReward switches to the congratulation panels and adds no coins
 * itself. offered_ carries the choice through these steps.
 */
#include "interim/interim_coin_flip.hpp"

#include <algorithm>

#include "interim/interim_screen.hpp"
#include "levelend/upsell_manager.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/graphic.hpp"
#include "state/game_session.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/vrel_ad_helper.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(InterimCoinFlipPanel) {
    t.Field("timer", &InterimCoinFlipPanel::timer);
    t.Field("option1", &InterimCoinFlipPanel::option1);
    t.Field("option2", &InterimCoinFlipPanel::option2);
    t.Field("x3CoinFlip", &InterimCoinFlipPanel::x3CoinFlip);
    t.Field("x2CoinFlip", &InterimCoinFlipPanel::x2CoinFlip);
    t.Field("x3Text", &InterimCoinFlipPanel::x3Text);
    t.Field("x2Text", &InterimCoinFlipPanel::x2Text);
    t.Field("coinFlipAnim", &InterimCoinFlipPanel::coinFlipAnim);
    t.Field("panelWatchVideo", &InterimCoinFlipPanel::panelWatchVideo);
    t.Field("panelRewarded", &InterimCoinFlipPanel::panelRewarded);
    t.Field("panelTimer", &InterimCoinFlipPanel::panelTimer);
    t.Field("panelOopsYouMissedIt", &InterimCoinFlipPanel::panelOopsYouMissedIt);
    t.Field("x3Congrats", &InterimCoinFlipPanel::x3Congrats);
    t.Field("x2Congrats", &InterimCoinFlipPanel::x2Congrats);
    t.Field("lblCongrats2x3x", &InterimCoinFlipPanel::lblCongrats2x3x);
    t.Field("rewardText", &InterimCoinFlipPanel::rewardText);
    t.Field("duration", &InterimCoinFlipPanel::duration);
    t.Field("multiplier", &InterimCoinFlipPanel::multiplier);
    t.Method("StartTimer", &InterimCoinFlipPanel::StartTimer);
    t.Method("OnWatchAVideoTapped", &InterimCoinFlipPanel::OnWatchAVideoTapped);
    t.Method("GiveReward", &InterimCoinFlipPanel::GiveReward);
    t.Method("SetMultiplier", &InterimCoinFlipPanel::SetMultiplier);
    t.Method("ReduceMultiplier", &InterimCoinFlipPanel::ReduceMultiplier);
    t.Method("ShowYouMissedIt", &InterimCoinFlipPanel::ShowYouMissedIt);
}

KM_COMPONENT(CoinflipAnimationScript) {
    t.Field("coinFlipPanel", &CoinflipAnimationScript::coinFlipPanel);
    t.Method("Three3X", &CoinflipAnimationScript::Three3X);
    t.Method("Two2X", &CoinflipAnimationScript::Two2X);
}

namespace {
void Show(const km::Ref<km::Object>& o, bool on) {
    if (auto* p = o.get()) p->SetActive(on);
}
}  // namespace

void InterimCoinFlipPanel::Awake() { Instance = this; }

void InterimCoinFlipPanel::OnDestroy() {
    if (Instance.get() == this) Instance = nullptr;
}

void InterimCoinFlipPanel::OnDisable() {
    shown_ = false;
    // The callback holds this panel's raw pointer, so it is removed whenever the panel goes off;
    // OnEnable adds it again.
    UpsellManager::rewardPaid.Remove(paidToken_);
}

void InterimCoinFlipPanel::OnEnable() {
    // A repeated call with no OnDisable between would subscribe twice and flip the offer.
    if (shown_) return;
    shown_ = true;
    paidToken_ = UpsellManager::rewardPaid.Add([this](int) { GiveReward(); });
    armPending_ = true;   // the timer starts once the offer can be seen (Update)
    // At least one second, since StartTimer divides by duration.
    duration = static_cast<float>(std::max(1, VGC::InterimCoinFlipTimer.get()));
    Show(option1, false);
    Show(option2, false);
    Show(x3Text, false);
    Show(x2Text, false);
    totalCoinsEarned = VGC::TotalCoinsEarned();
    Show(option1, true);
    // Offers alternate: 0 gives a triple and leaves 1, so the next enabling gives a double and
    // leaves 0.
    offered_ = toggleMultiplier == 0 ? 3 : 2;
    multiplier = static_cast<float>(offered_);
    Show(offered_ == 3 ? x3CoinFlip : x2CoinFlip, true);
    Show(offered_ == 3 ? x3Text : x2Text, true);
    toggleMultiplier = offered_ == 3 ? 1.f : 0.f;
    if (auto* t = rewardText.get()) t->SetText(std::to_string(offered_ * totalCoinsEarned));
}

void InterimCoinFlipPanel::StartTimer() {
    if (auto* t = timer.get()) t->fillAmount = 1;
    timerStarted = true;
    // The share of the bar lost per second: duration 5 gives 0.2, so a 0.02 s frame takes off
    // 0.004.
    timerDelta = 1.f / duration;
}

// With no interim screen present the offer counts as in view and its time runs.
bool InterimCoinFlipPanel::Covered() {
    auto* screen = InterimScreen::instance.get();
    return screen && screen->CoinFlipCovered();
}

void InterimCoinFlipPanel::Update() {
    // An offer's time runs only while the player can see it: not under the XP panel, a pop-up or
    // an overlay screen.
    if (Covered()) return;
    if (armPending_) {
        // Cleared first so that the start is scheduled once. If the panel gets covered during the
        // half second, StartTimer just fills the bar, and the drain waits for the check above.
        armPending_ = false;
        Invoke("StartTimer", 0.5f);   // once the coin has flipped in
    }
    if (!timerStarted) return;
    auto* t = timer.get();
    // The image's fillAmount is itself the remaining time, so without the image the offer does not
    // run out.
    if (!t) return;
    t->fillAmount = std::clamp(t->fillAmount - timerDelta * km::Time::deltaTime(), 0.f, 1.f);
    if (t->fillAmount <= 1e-4f) {
        timerStarted = false;
        if (auto* a = coinFlipAnim.get()) a->speed = 0;
        Show(panelWatchVideo, false);
        ShowYouMissedIt(true);
    }
}

void InterimCoinFlipPanel::ShowYouMissedIt(bool v) {
    for (auto& o : panelOopsYouMissedIt) Show(o, v);
    // Hiding the notice does not bring the options back; option1 returns with the next OnEnable.
    if (v) {
        Show(option1, false);
        Show(option2, false);
    }
}

void InterimCoinFlipPanel::OnWatchAVideoTapped() {
    mulWhenVideoWatched = multiplier;
    // With no video ready the session stays untouched. Otherwise it is filled in before the ad
    // opens, so the offer is on record when the reward comes.
    if (!UpsellManager::VideoReadyOrExplain()) return;
    // The reward pays the multiplier this panel offers, not the level end's last variant.
    GameSession::Current().upsellMultiplier = offered_;
    GameSession::Current().WatchFor(WatchVideoFor::DoubleCoinInterimScreen);
    VrelAdHelper::ShowRewardedVideo("rewards_video");
}

void InterimCoinFlipPanel::GiveReward() {
    // A pending StartTimer would restart the countdown under the reward panel; clearing
    // armPending_ covers a reward that arrives before Update has scheduled it.
    CancelInvoke("ReduceMultiplier");
    CancelInvoke("StartTimer");
    armPending_ = false;
    timerStarted = false;
    Show(panelTimer, false);
    Show(panelWatchVideo, false);
    // The time may have run out before the reward came, so the missed notice is taken down.
    ShowYouMissedIt(false);
    Show(panelRewarded, true);
    const int m = offered_;
    Show(x3Congrats, m == 3);
    Show(x2Congrats, m == 2);
    // Comes after panelRewarded is shown, because it returns at once while that panel is inactive.
    UpdateLocalisedTexts();
}

void InterimCoinFlipPanel::UpdateLocalisedTexts() {
    if (!panelRewarded || !panelRewarded->activeSelf()) return;
    if (auto* l = lblCongrats2x3x.get())
        l->SetText(StateLinks::Localise(std::string("Interimscreen.Congrats.") + (offered_ == 3 ? "TRIPLED" : "DOUBLED")));
}

void CoinflipAnimationScript::Three3X() {
    km::Log::Info("3X Now");
    if (auto* p = coinFlipPanel.get()) p->SetMultiplier(3);
}

void CoinflipAnimationScript::Two2X() {
    km::Log::Info("2X Now");
    if (auto* p = coinFlipPanel.get()) p->SetMultiplier(2);
}
