/*
 * Pays out extra level coins for a rewarded video. A tap stores the offered multiplier in
 * GameSession before the video starts, and the finished video comes back through the
 * StoreLinks::upsell link that Awake binds. With a live component the reward also updates the
 * panel; with none it goes straight to PayMultiplier. Both routes end there, where the coins are
 * credited, the stored multiplier is cleared and rewardPaid is raised.
 */
#include "levelend/upsell_manager.hpp"

#include "levelend/level_flow.hpp"
#include "levelend/particle_spawner.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/graphic.hpp"
#include "state/game_session.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/store_links.hpp"
#include "store/vrel_ad_helper.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(UpsellManager) {
    t.Field("coins2XObjects", &UpsellManager::coins2XObjects);
    t.Field("coins3XObjects", &UpsellManager::coins3XObjects);
    t.Field("_watchVideoButton", &UpsellManager::_watchVideoButton);
    t.Field("_totalCoinText", &UpsellManager::_totalCoinText);
    t.Field("_videoWatched", &UpsellManager::_videoWatched);
    t.Method("EnableGOsForCurrentOption", &UpsellManager::EnableGOsForCurrentOption);
    t.Method("OnWatchAVideoTapped", &UpsellManager::OnWatchAVideoTapped);
    t.Method("GiveReward", &UpsellManager::GiveReward);
    t.Method("GiveCoinReward2x3x", &UpsellManager::GiveCoinReward2x3x);
    t.Method("RewardDoubleCoins", &UpsellManager::RewardDoubleCoins);
}

namespace {
// The multiplier the pending video was asked for; the current offer when none was.
int AskedMultiplier() {
    // Zero means no video is pending, since PayMultiplier resets the field to 0 after each
    // payment.
    const int asked = GameSession::Current().upsellMultiplier;
    return asked ? asked : UpsellManager::Multiplier();
}
}  // namespace

int UpsellManager::Multiplier() {
    switch (static_cast<UpsellOption>(CurrentUpsellOption.get())) {
        case UpsellOption::Coins2X: return 2;
        case UpsellOption::Coins3X: return 3;
        default: return 1;
    }
}

void UpsellManager::Awake() {
    Instance = this;
    // A variant whose list is empty in the scene gets no entry, so EnableGOsForCurrentOption finds
    // nothing to switch on for it.
    if (!coins2XObjects.empty()) _upsellOptionObjects.push_back({"Coins2X", UpsellOption::Coins2X, coins2XObjects});
    if (!coins3XObjects.empty()) _upsellOptionObjects.push_back({"Coins3X", UpsellOption::Coins3X, coins3XObjects});
    // A reward after the screen closed still pays, through the wallet, what was on offer.
    struct Reward final : UpsellReward {
        void GiveReward() override {
            if (auto* u = Instance.get()) u->GiveReward();
            else PayMultiplier(AskedMultiplier());
        }
    };
    // Static, because it has to answer for a reward that arrives when this component is already
    // gone.
    static Reward reward;
    StoreLinks::upsell.Bind(reward);
}

void UpsellManager::OnDestroy() {
    // A newer instance may have taken the slot in its own Awake; only the current holder clears
    // it.
    if (Instance.get() == this) Instance = nullptr;
}

// Stores the option before touching the objects, as Multiplier() reads the stored value. Objects
// of the other variants are left as they are, not hidden.
void UpsellManager::EnableGOsForCurrentOption(int opt) {
    CurrentUpsellOption = opt;
    for (auto& e : _upsellOptionObjects)
        if (static_cast<int>(e.upsellOption) == opt)
            for (auto& o : e.optionObjects)
                if (auto* obj = o.get()) obj->SetActive(true);
}

bool UpsellManager::VideoReadyOrExplain() {
    if (!VGC::IsInternetAvailable()) {
        VGC::ShowNoInternetPopup();
        return false;
    }
    if (!VrelAdHelper::IsRewardedVideoAvailable()) {
        VGC::ShowNoVideoPopup();
        return false;
    }
    return true;
}

void UpsellManager::OnWatchAVideoTapped() {
    if (!VideoReadyOrExplain()) return;
    // Must be stored before the video is shown, so that the reward finds the multiplier offered at
    // the tap.
    GameSession::Current().upsellMultiplier = Multiplier();
    GameSession::Current().WatchFor(WatchVideoFor::DoubleCoinInterimScreen);
    VrelAdHelper::ShowRewardedVideo("rewards_video");
}

void UpsellManager::GiveReward() {
    if (auto* b = _watchVideoButton.get()) b->SetActive(false);
    if (auto* v = _videoWatched.get()) v->SetActive(true);
    GiveCoinReward2x3x(AskedMultiplier());
}

void UpsellManager::GiveCoinReward2x3x(int mul) {
    RewardDoubleCoins(mul);
    km::Log::Info("you have achieved " + std::to_string(mul) + "x reward for coin flip");
}

int UpsellManager::PayMultiplier(int multiplier) {
    ParticleSpawner::Instance().SpawnCoinFallingBGEffect();
    std::string key = std::string(VGC::KEY_DOUBLECOINVIDEOCOUNT) + "Level_1_" + std::to_string(levelflow::ThisLevelNumber());
    km::Prefs::SetInt(key, km::Prefs::GetInt(key, 0) + 1);
    const int coins = VGC::TotalCoinsEarned();
    // The level's own coins were paid already, so only the difference is added: with 120 earned,
    // 2x adds 120 and 3x adds 240.
    const int extra = multiplier == 2 ? coins : 2 * coins;
    ScoreManager::EarnCoins(extra);
    // Cleared before the event, so a listener sees no pending offer.
    GameSession::Current().upsellMultiplier = 0;
    rewardPaid.Raise(multiplier);
    return extra;
}

void UpsellManager::RewardDoubleCoins(int multiplier) {
    PayMultiplier(multiplier);
    // Shows the whole sum, not the extra: 3x on 120 earned reads 360.
    if (auto* t = _totalCoinText.get()) t->SetText(std::to_string(multiplier * VGC::TotalCoinsEarned()));
}
