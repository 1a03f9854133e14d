#pragma once
// What the reward router pays on the store's own rows: the store's free coins and the free
// gift's timer reset and double coins.
#include <functional>

struct StoreRewards {
    static void GiveStoreCoins();
    static void ResetFreeGiftTimer();
    static void GiveFreeGiftDoubleCoins();

    // The store's coin count-up, set once a store screen has started.
    static inline std::function<void(int coins)> storeCountUp;
};
