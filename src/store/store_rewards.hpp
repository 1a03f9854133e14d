#pragma once
// What the reward router pays on the store's own rows: the store's free coins and the free
// gift's timer reset and double coins.
#include <functional>

struct StoreRewards {
    static void GiveStoreCoins();
    static void ResetFreeGiftTimer();
    static void GiveFreeGiftDoubleCoins();

    // The open store's coin count-up and the free-gift screen's rows, set while those screens live.
    static inline std::function<void(int coins)> storeCountUp;
    static inline std::function<void()> freeGiftShowRewardScreen;
    static inline std::function<void()> freeGiftDoubleCoins;
    static inline std::function<void()> freeGiftVideoReset;   // the clock's "available by video"
};
