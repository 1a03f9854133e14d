#pragma once
// What the level session asks of the parts built above it: the in-level interface (the HUD's
// `UIManager.ui`, its steering wheel and intro pages), the settings overlay, the level-end screen
// and the free-drive preview. Each owner installs its functions once when it starts (the HUD's
// hooks act only while its `UIManager.ui` exists and do nothing otherwise); until then the
// fallback stated beside each one applies, so a level plays on its own, headless and without HUD.
#include <functional>
#include <optional>
#include <string>

#include "engine/core/event.hpp"

struct LevelLinks {
    // ---- In-level interface (installed by the HUD) ----------------------------------------------
    // True while the interface of the running level exists. Fallback: false.
    static inline std::function<bool()> interfacePresent;
    // True while the level's intro pages exist (they open play and the driver's walk-in).
    // Fallback: false.
    static inline std::function<bool()> introPresent;
    // Presses the OK of the interface's dialog in front (the intro's page, how to play, the
    // start notice), as a click would. Absent: nothing.
    static inline std::function<void()> pressFrontDialog;
    // Notification box: the message upper-cased, hidden after 5 s; an unimportant message waits
    // while an important one shows. Fallback: an information line in the log.
    static inline std::function<void(const std::string& message, bool isImportant)> showNotificationPanel;
    // Analytics of a shown notification (isLocalised: message is a localisation key). Fallback: nothing.
    static inline std::function<void(const std::string& message, bool isLocalised)> displayNotificationEvent;
    static inline std::function<void(bool isHappy, bool isNotification)> updateInstructorCharacter;
    // Redraws the life marks from the level controller's maxDamage and currentDamage.
    static inline std::function<void()> updateDamage;
    // Speed display (the car's speed, whole number).
    static inline std::function<void(int value)> updateSpeed;
    static inline std::function<void(int stars)> updateStars;
    static inline std::function<void(const std::string& text)> updateRevivePopup;
    // Opens the revive panel when a video is ready, else ends the level by the skip path.
    // Fallback (not installed, or no interface): the level controller's own revive offer:
    // the level waits in REVIVE for ReviveByVideo / ReviveByCoins / SkipRevive, or 7 s of real time.
    static inline std::function<void(bool isAdAvailable)> updateRevivePanel;
    // Notification box hidden and health display shown.
    static inline std::function<void()> hideNotificationPanel;
    // Only the notification box object (a parking spot hides it when it reports).
    static inline std::function<void()> hideNotificationBox;
    static inline std::function<void()> hideOnScreenUI;
    static inline std::function<void()> showGoodText;
    static inline std::function<void()> hideGoodText;
    // Pedals of the interface: Accelerator(0) and Brake(0) release them. Fallback: the level
    // controller releases the car's pedals itself.
    static inline std::function<void(float value)> accelerator;
    static inline std::function<void(float value)> brake;
    // The pause menu opened from the back key (`_Pause`), and whether it is up (`IsEscapePause`).
    static inline std::function<void()> pause;
    static inline std::function<bool()> isEscapePause;      // fallback false
    static inline std::function<void()> updateDrive;
    static inline std::function<void()> updateWiperNotificationPosition;
    static inline std::function<void(int reward, const std::string& reason)> showRewardPenaltyNotification;
    static inline std::function<void()> showBlinkersNotification;
    static inline std::function<void()> blinkRearCamBtn;
    // The on-screen steering wheel's angle over its maximum (-1..1). Fallback: empty (no wheel).
    static inline std::function<std::optional<float>()> steeringAngle;
    // The time-trial clock text.
    static inline std::function<void(const std::string& text)> setTimerText;
    // The mini-map object hidden at a level's end.
    static inline std::function<void()> hideMap;
    // The level-end next button stops reacting (final loss).
    static inline std::function<void()> disableNextButton;
    // Rainy level: camera buttons hidden and the wiper button shown; dry level: the reverse.
    static inline std::function<void(bool rainy)> setWeatherButtons;
    static inline std::function<bool()> feedbackPanelShowing;    // fallback false
    // bGameWon of the interface (a win outside a chapter preview).
    static inline std::function<void(bool won)> setGameWon;
    // The brake button shown when the car enters a trigger zone after the first-time gate.
    static inline std::function<void()> showBrakeButton;
    // The cross-promotion tile moved to anchored x -615 (phones, at the level's end).
    static inline std::function<void()> movePromoTileForPhone;
    // The intro pages' background fade (InGameHUD.FadeIntroBG).
    static inline std::function<void()> fadeIntroBackground;

    // ---- Other screens above the level ----------------------------------------------------------
    // True while the settings overlay is open (the level ignores the back key). Fallback: false.
    static inline std::function<bool()> settingsOpen;
    // The free-drive chapter preview's time-up window. Fallback: an information line.
    static inline std::function<void()> showPreviewTimeUpWindow;
    // The level-end screen's reason to lose ("Crash", "Road Sign"). Also kept in `reasonToLose`.
    static inline std::function<void(const std::string& reason)> setReasonToLose;
    static inline std::string reasonToLose;
    // Lose texts of the level scene's own end panel (children 0, 1 and 3 of its lose screen; the
    // third scaled to 0.8). Fallback: nothing.
    static inline std::function<void(const std::string& child0, const std::string& child1,
                                     const std::string& child3)> setLevelEndLoseTexts;

    // ---- Events of the level (for the world's life: traffic, pedestrians, weather) --------------
    // Raised when a level controller has spawned its car and is ready, and when its level ends
    // (won: true; finally lost: false).
    static inline km::Event<> levelReady;
    static inline km::Event<bool> levelEnded;

    // Calls with the fallbacks above.
    static bool Interface() { return interfacePresent && interfacePresent(); }
    static bool Intro() { return introPresent && introPresent(); }
    static bool EscapePaused() { return isEscapePause && isEscapePause(); }
    static bool SettingsOpen() { return settingsOpen && settingsOpen(); }
    static bool FeedbackShowing() { return feedbackPanelShowing && feedbackPanelShowing(); }
    template <class Fn, class... A>
    static void Call(const Fn& fn, A&&... args) {
        if (fn) fn(std::forward<A>(args)...);
    }
    static void SetReasonToLose(const std::string& reason) {
        reasonToLose = reason;
        if (setReasonToLose) setReasonToLose(reason);
    }
};
