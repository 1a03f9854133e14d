/*
 * Steps the coin price up with each revive already paid for, charges it, and times the wait for a
 * choice.
 */
#include "level/revive_offer.hpp"

#include <string>

#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"

namespace revive_offer {

using VGC = VrelGameConstants;

int Price() {
    switch (VGC::reviveCounter) {
        case 0: return VGC::Revive_Coins_1.get();
        case 1: return VGC::Revive_Coins_2.get();
        default: return VGC::Revive_Coins_3.get();
    }
}

bool CanPayCoins() { return ScoreManager::GetCoinBalance() >= Price(); }

bool PayCoins() {
    const int price = Price();
    if (ScoreManager::GetCoinBalance() < price) {
        km::Log::Info("level: revive refused: " + std::to_string(price) + " coins needed");
        return false;
    }
    ScoreManager::UpdateCoinBalance(-price);
    // Moves Price() on to its next step, which is why the charge is held in a local.
    VGC::reviveCounter += 1;
    VGC::reviveCoinsSpentInLevel += price;
    return true;
}

}  // namespace revive_offer

void ReviveWait::Start() {
    waiting_ = true;
    since_ = km::Time::realtimeSinceStartup();
}

// Started at 100.0, the wait is over from 107.0 on, until Stop; before Start it is never over.
bool ReviveWait::Over() const { return waiting_ && km::Time::realtimeSinceStartup() - since_ >= 7.0; }
