#pragma once
// What the store, ads and rewards ask of the screens built above them (level, in-level
// interface, end screens, garage, front end). Each owner installs its function when its screen
// starts and removes it (or leaves it to answer "not alive") when the screen ends; until then
// the fallback beside each hook applies: the screen counts as absent and nothing happens.
#include <functional>
#include <string>

namespace km {
class Object;
}

struct StoreLinks {
    // ---- the front end ----------------------------------------------------------------------
    // Makes `view` (a scroll view over one child per page) the store's two-page snap scroller,
    // with its arrows and page dots (one child of `dots` per page). Installed by the front end,
    // whose scroller it is; absent: the pages stay side by side, the first one in view.
    static inline std::function<void(km::Object* view, km::Object* prev, km::Object* next, km::Object* dots)> storePager;


    // ---- rows of the reward router; absent: the target screen is not alive ----------------
    static inline std::function<void()> gameOverUnlockTestDriveByAds;       // GameOver.UnlockTestDriveByAds
    static inline std::function<void()> reviveScreenUnlockTestDriveByAds;   // ReviveScreenUpdate.UnlockTestDriveByAds
    static inline std::function<void()> garageTestDriveCarbyAds;            // BaseGarage.TestDriveCarbyAds
    static inline std::function<void()> garageUnlockCarbyAds;               // BaseGarage.UnlockCarbyAds
    static inline std::function<void()> upsellGiveReward;                   // UpsellManager.Instance.GiveReward
    static inline std::function<void()> interimRewardTempDisableAds;        // InterimScreen.instance.RewardTempDisableAds
    static inline std::function<void()> gameOverRewardTempDisableAds;       // GameOver._inst.RewardTempDisableAds
    static inline std::function<void()> spawnCoinFallingEffect;             // ParticleSpawner.instance

    // ---- the running level ----------------------------------------------------------------
    // The revive of the car by a rewarded video (velocity 0, lives refilled, controls back, revive
    // panel hidden, light on, damage redrawn, engine sound shown). Installed while a level with
    // its in-level interface runs; absent: no level, nothing to revive.
    static inline std::function<void()> reviveCar;
    // The level's number while the level controller is alive; absent: the last played level.
    static inline std::function<int()> runningLevelNumber;
    // The in-level interface's revive countdown (UIManager.ui.isRevivePanelTimerOn); absent: no
    // interface.
    static inline std::function<void(bool on)> setRevivePanelTimer;
    // Resumes the pause menu when it is open (Pause.pause.Resume); absent: no pause menu.
    static inline std::function<void()> resumePause;
    // GameOver.RewardedVideoButtonTapped = true: keeps the level-end interstitial back.
    static inline std::function<void()> markRewardedVideoButtonTapped;
    // The level controller is alive (GameManager.gameManager), for the banner rule.
    static inline std::function<bool()> levelControllerAlive;
    // Releases the car after the free-drive ad break (GameManager.StartCar).
    static inline std::function<void()> startCar;
    // The revive dialog is shown: the free-drive ad break's countdown stands still.
    static inline std::function<bool()> freeDriveBreakHeld;
    // UIManager.ui.autoBrakeOnFreeDrive, and the in-level interface's touch input on or off.
    static inline std::function<void()> autoBrakeOnFreeDrive;
    static inline std::function<void(bool on)> setHudTouch;

    // ---- end screens ------------------------------------------------------------------------
    // GameOver._inst.OpenNextLevel (the car-for-coins offer's drive button).
    static inline std::function<void()> gameOverOpenNextLevel;
    // GameOver._inst.UpdateCoinsFromStore and GameOver.UpdateLocalisation, while it is open.
    static inline std::function<void()> gameOverUpdateCoinsFromStore;
    // GameOver.UpdateLocalisation: the level-end screen sets its own texts again (the settings
    // screen asks when it closes, after a language change over it).
    static inline std::function<void()> gameOverUpdateLocalisation;
    // The interim screen's car camera shown or hidden, and its texts refreshed.
    static inline std::function<void(bool shown)> interimCarCamera;
    static inline std::function<void()> interimUpdateLocalisedTexts;
};
