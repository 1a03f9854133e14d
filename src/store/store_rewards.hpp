#pragma once
// What the reward router pays on the store's own rows: the store's free coins and the free
// gift's timer reset and double coins.
struct StoreRewards {
    static void GiveStoreCoins();
    static void ResetFreeGiftTimer();
    static void GiveFreeGiftDoubleCoins();
};
