#pragma once
// What one screen leaves for the next during a run and never saves: why a rewarded video is being
// watched, which reward a level-end or interim video pays, the free-drive break's interstitial.
// The game's entry point owns one session for the whole run; a test's fixture binds a fresh one,
// so nothing a test set here reaches the next test.
#include <bitset>
#include <cstdint>

#include "engine/core/port.hpp"

// Why a rewarded video is being watched. A screen marks its reason just before it asks for the
// video; when the video pays and neither a callback nor a reward handler took it, the reward
// router serves the first reason still marked, in this order.
enum class WatchVideoFor : std::uint8_t {
    TestDriveUnlockFromGameOver,   // the level end's test-drive offer
    TestDriveFromReviveScreen,     // the revive pop-up's test-drive offer
    TestDriveUnlock,               // the garage: a test drive of the shown car
    CarUnlock,                     // the garage: one video toward owning the shown car
    RewardFromStore,               // the store's free coins
    DoubleCoinGameOver,            // the level end's coin multiplier
    DoubleCoinInterimScreen,       // the interim screen's coin flip
    RewardScreen,                  // the free gift's timer reset
    TempAdsDisableInterim,         // a break from ads, asked on the interim screen
    TempAdsDisableEndscreen,       // a break from ads, asked on the level end
    RewardDoubleCoin,              // the free gift doubled
    CarCustomisation,              // a customisation option (paid by its own screen)
    ReviveVideo,                   // the revive pop-up's life (paid through the revive hook)
    Count
};

class GameSession {
public:
    static constexpr std::size_t kReasons = static_cast<std::size_t>(WatchVideoFor::Count);
    using Reasons = std::bitset<kReasons>;

    // ---- why a video is watched -----------------------------------------------------------
    void WatchFor(WatchVideoFor why) { watching_.set(Index(why)); }
    void StopWatchingFor(WatchVideoFor why) { watching_.reset(Index(why)); }
    bool WatchingFor(WatchVideoFor why) const { return watching_.test(Index(why)); }
    // The reasons marked now, and a way to put several back or clear them at once.
    Reasons Watching() const { return watching_; }
    void WatchFor(Reasons reasons) { watching_ |= reasons; }
    void StopWatchingFor(Reasons reasons) { watching_ &= ~reasons; }
    static Reasons Only(WatchVideoFor why) { return Reasons{}.set(Index(why)); }

    // ---- rewards handed from a screen to the router ---------------------------------------
    // The coin multiplier of the level-end or interim video being asked for (0: none pending);
    // the reward pays it, not a variant some other screen stored since.
    int upsellMultiplier = 0;
    // The free-drive ad break marked the interstitial it shows: that showing's close is the
    // break's, after which the mark goes.
    bool freeDriveInterstitialMarked = false;
    // Rewarded videos that reached a receiver this run.
    int rewardsPaid = 0;

    // ---- who holds the run's session ------------------------------------------------------
    // The session bound now. A program that binds none (a tool, a bench) works on one of its own.
    static GameSession& Current();
    static km::Port<GameSession>& Live();

private:
    static std::size_t Index(WatchVideoFor why) { return static_cast<std::size_t>(why); }
    Reasons watching_;
};

// Binds a fresh session for as long as it lives: the game's run, one test.
class FreshSession {
public:
    FreshSession() : bound_(GameSession::Live(), session_) {}
    GameSession& operator*() { return session_; }
    GameSession* operator->() { return &session_; }

private:
    GameSession session_;
    km::Bound<GameSession> bound_;
};
