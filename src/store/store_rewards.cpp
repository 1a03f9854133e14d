/*
 * Pays the store's free coins and the two free-gift rewards once a video has earned them. The
 * reward router calls these from its table; each changes saved or session state directly and tells
 * a screen only if one exists. Nothing here checks that a video was watched, so the caller must
 * have settled that.
 */
#include "store/store_rewards.hpp"

#include "state/date_master.hpp"
#include "state/game_session.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/reward_interface.hpp"
#include "store/reward_system.hpp"
#include "store/store_analytics.hpp"
#include "store/store_links.hpp"
#include "store/store_screen.hpp"
#include "store/vrel_ad_helper.hpp"

using VGC = VrelGameConstants;

void StoreRewards::GiveStoreCoins() {
    // Read once, so the wallet, both events and the store's display all use the same amount.
    int coins = VGC::RewardVideo_Store_Coins.get();
    // Raised before the event is logged, so the event includes this video: a count of 3 is sent as
    // 4.
    VGC::Free_Coins_Store_Video_Count = VGC::Free_Coins_Store_Video_Count.get() + 1;
    StoreAnalytics::LogEvent("store_free_coins",
                             {{"content_name", StoreAnalytics::ChapterWord()},
                              {"level", VGC::lastPlayedLevel.get()},
                              {"video_watched_count", std::to_string(VGC::Free_Coins_Store_Video_Count.get())},
                              {"coins_collect", std::to_string(coins)}});
    GameSession::Current().StopWatchingFor(WatchVideoFor::RewardFromStore);
    // Through the wallet, so every balance display hears of it.
    ScoreManager::EarnCoins(coins);
    // The wait runs from the payment, not from the tap that asked for the video.
    VrelAdHelper::nextVideoTapTime = VrelAdHelper::ClockNow().AddSeconds(VGC::StoreRewardedVideoTimer.get());
    StoreLinks::Tell(StoreLinks::coinEffect, &CoinEffect::SpawnCoinFallingEffect);
    StoreAnalytics::LogEvent("watch_rewarded_video", {{"content_name", StoreAnalytics::ChapterWord()},
                                                      {"level", VGC::lastPlayedLevel.get()},
                                                      {"type", "free_coins_store_video"},
                                                      {"source", "store"},
                                                      {"count_video", "1"},
                                                      {"count_coins", std::to_string(coins)}});
    // The open store counts its balance up to the new one.
    if (Store::instance) Store::UpdateCoins(coins);
}

void StoreRewards::ResetFreeGiftTimer() {
    if (auto* screen = RewardInterface::instance.get()) screen->ShowRewardScreen(true);
    GameSession::Current().StopWatchingFor(WatchVideoFor::RewardScreen);
    RewardInterface::setRewardsUnlockablebyVideo(false);
    // Makes isRewardAvailable true whatever the stored gift time says, until ResetTimer clears the
    // flag.
    RewardSystem::setRewardAvailablebyVideo(true);
}

void StoreRewards::GiveFreeGiftDoubleCoins() {
    // The screen itself pays the double coins, so without one nothing is given.
    if (auto* screen = RewardInterface::instance.get()) screen->GiveDoubleCoins();
}
