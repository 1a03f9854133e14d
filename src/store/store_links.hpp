#pragma once
// What the store, ads and rewards ask of the screens built above them (level, in-level
// interface, end screens, garage, front end). Each is an interface whose screen binds an object
// while it can answer; until then the fallback stated beside each applies: the screen counts as
// absent and nothing happens.
#include "engine/core/port.hpp"

namespace km {
class Object;
}

// The front end's two-page snap scroller.
class StorePager {
public:
    virtual ~StorePager() = default;
    // Makes `view` (a scroll view over one child per page) the store's scroller, with its arrows
    // and page dots (one child of `dots` per page).
    virtual void MakePager(km::Object* view, km::Object* prev, km::Object* next, km::Object* dots) = 0;
};

// The running level's controller.
class RewardedLevel {
public:
    virtual ~RewardedLevel() = default;
    // The revive of the car after a rewarded video, when no interface wraps it.
    virtual void ReviveCar() = 0;
    // Releases the car after the free-drive ad break (GameManager.StartCar).
    virtual void StartCar() = 0;
    // The free-drive ad break's countdown stands still (a preview, or the level waits for a revive).
    virtual bool FreeDriveBreakHeld() const = 0;
};

// The in-level interface.
class RewardedInterface {
public:
    virtual ~RewardedInterface() = default;
    // The revive of the car by a rewarded video (velocity 0, lives refilled, controls back, revive
    // panel hidden, light on, damage redrawn, engine sound shown).
    virtual void ReviveCar() = 0;
    // The revive countdown (UIManager.ui.isRevivePanelTimerOn).
    virtual void SetRevivePanelTimer(bool on) = 0;
    // Resumes the pause menu when it is open (Pause.pause.Resume).
    virtual void ResumePause() = 0;
    // ReviveScreenUpdate.UnlockTestDriveByAds.
    virtual void ReviveScreenUnlockTestDriveByAds() = 0;
    // The revive dialog is shown, or a free-drive preview runs: the ad break's countdown stands still.
    virtual bool FreeDriveBreakHeld() const = 0;
    // UIManager.ui.autoBrakeOnFreeDrive, and the interface's touch input on or off. Not asked of
    // the desktop interface.
    virtual void AutoBrakeOnFreeDrive() {}
    virtual void SetHudTouch(bool on) {}
};

// The level-end screen, while it is open.
class RewardedLevelEnd {
public:
    virtual ~RewardedLevelEnd() = default;
    virtual void UnlockTestDriveByAds() = 0;       // GameOver._inst.UnlockTestDriveByAds
    virtual void RewardTempDisableAds() = 0;       // GameOver._inst.RewardTempDisableAds
    virtual void OpenNextLevel() = 0;              // the car-for-coins offer's drive button
    // GameOver._inst.UpdateCoinsFromStore and UpdateLocalisation.
    virtual void UpdateCoinsFromStore() = 0;
    // GameOver.UpdateLocalisation: the screen sets its own texts again (the settings screen asks
    // when it closes, after a language change over it).
    virtual void UpdateLocalisation() = 0;
};

// GameOver.RewardedVideoButtonTapped = true: keeps the level-end interstitial back.
class InterstitialHold {
public:
    virtual ~InterstitialHold() = default;
    virtual void MarkRewardedVideoButtonTapped() = 0;
};

// The coin multiplier offer's reward (UpsellManager.Instance.GiveReward).
class UpsellReward {
public:
    virtual ~UpsellReward() = default;
    virtual void GiveReward() = 0;
};

// The interim screen.
class RewardedInterim {
public:
    virtual ~RewardedInterim() = default;
    virtual void RewardTempDisableAds() = 0;   // InterimScreen.instance.RewardTempDisableAds
    // Its car camera shown or hidden, and its texts refreshed.
    virtual void SetCarCamera(bool shown) = 0;
    virtual void UpdateLocalisedTexts() = 0;
};

// The garage.
class RewardedGarage {
public:
    virtual ~RewardedGarage() = default;
    virtual void TestDriveCarbyAds() = 0;   // BaseGarage.TestDriveCarbyAds
    virtual void UnlockCarbyAds() = 0;      // BaseGarage.UnlockCarbyAds
};

// The falling coins of a reward (ParticleSpawner.instance); nothing binds it on the desktop.
class CoinEffect {
public:
    virtual ~CoinEffect() = default;
    virtual void SpawnCoinFallingEffect() = 0;
};

struct StoreLinks {
    static inline km::Port<StorePager> pager;            // unbound: the pages stay side by side, the first in view
    static inline km::Port<RewardedLevel> level;         // bound while a level controller lives; unbound: no level
    static inline km::Port<RewardedInterface> hud;       // unbound: no interface, no pause menu
    static inline km::Port<RewardedLevelEnd> levelEnd;   // unbound: no level-end screen open
    static inline km::Port<InterstitialHold> interstitialHold;   // unbound: nothing
    static inline km::Port<UpsellReward> upsell;         // unbound: no offer, nothing paid
    static inline km::Port<RewardedInterim> interim;     // unbound: no interim screen
    static inline km::Port<RewardedGarage> garage;       // unbound: no garage
    static inline km::Port<CoinEffect> coinEffect;       // unbound: no effect

    // A call on a port when it is bound; nothing otherwise.
    template <class I, class... P, class... A>
    static void Tell(const km::Port<I>& port, void (I::*call)(P...), A&&... args) {
        if (I* to = port.get()) (to->*call)(static_cast<A&&>(args)...);
    }

    // A rewarded video with no screen of its own revives the car: the interface's revive when it
    // is up, else the level's own; false when no level runs.
    static bool ReviveCar();
    // The ad break's countdown stands still: the interface says when it is up, else the level.
    static bool FreeDriveBreakHeld();
};
