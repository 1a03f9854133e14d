#pragma once
// What the level session asks of the parts built above it: the in-level interface (the HUD's
// `UIManager.ui`, its steering wheel and intro pages), the level-end panel and the free-drive
// preview. Each is an interface whose owner binds an object while it can answer; until then the
// fallback stated beside each applies, so a level plays on its own, headless and without HUD.
#include <optional>
#include <string>
#include <utility>

#include "engine/core/event.hpp"
#include "engine/core/port.hpp"

// The in-level interface, bound while it lives; its answers act only while it is the live one.
class LevelInterface {
public:
    virtual ~LevelInterface() = default;
    // The interface of the running level exists (it is the live one).
    virtual bool Present() const = 0;
    // The level's intro pages exist (they open play and the driver's walk-in).
    virtual bool IntroPresent() const = 0;
    // Presses the OK of the interface's dialog in front (the intro's page, how to play, the
    // start notice), as a click would.
    virtual void PressFrontDialog() = 0;
    // Notification box: the message upper-cased, hidden after 5 s; an unimportant message waits
    // while an important one shows.
    virtual void ShowNotificationPanel(const std::string& message, bool isImportant) = 0;
    // Analytics of a shown notification (isLocalised: message is a localisation key).
    virtual void DisplayNotificationEvent(const std::string& message, bool isLocalised) = 0;
    virtual void UpdateInstructorCharacter(bool isHappy, bool isNotification) = 0;
    // Redraws the life marks from the level controller's maxDamage and currentDamage.
    virtual void UpdateDamage() = 0;
    // Speed display (the car's speed, whole number).
    virtual void UpdateSpeed(int value) = 0;
    virtual void UpdateStars(int stars) = 0;
    virtual void UpdateRevivePopup(const std::string& text) = 0;
    // Opens the revive panel when a video is ready, else ends the level by the skip path.
    virtual void UpdateRevivePanel(bool isAdAvailable) = 0;
    // Notification box hidden and health display shown.
    virtual void HideNotificationPanel() = 0;
    // Only the notification box object (a parking spot hides it when it reports).
    virtual void HideNotificationBox() = 0;
    virtual void HideOnScreenUI() = 0;
    virtual void ShowGoodText() = 0;
    virtual void HideGoodText() = 0;
    // Pedals of the interface: Accelerator(0) and Brake(0) release them.
    virtual void Accelerator(float value) = 0;
    virtual void Brake(float value) = 0;
    // The pause menu opened from the back key (`_Pause`), and whether it is up (`IsEscapePause`).
    virtual void Pause() = 0;
    virtual bool IsEscapePause() const = 0;
    virtual void UpdateDrive() = 0;
    virtual void UpdateWiperNotificationPosition() = 0;
    virtual void ShowRewardPenaltyNotification(int reward, const std::string& reason) = 0;
    virtual void ShowBlinkersNotification() = 0;
    virtual void BlinkRearCamBtn() = 0;
    // The on-screen steering wheel's angle over its maximum (-1..1); empty: no wheel in use.
    virtual std::optional<float> SteeringAngle() const = 0;
    // The time-trial clock text.
    virtual void SetTimerText(const std::string& text) = 0;
    // The mini-map object hidden at a level's end.
    virtual void HideMap() = 0;
    // The level-end next button stops reacting (final loss).
    virtual void DisableNextButton() = 0;
    // Rainy level: camera buttons hidden and the wiper button shown; dry level: the reverse.
    virtual void SetWeatherButtons(bool rainy) = 0;
    virtual bool FeedbackPanelShowing() const = 0;
    // bGameWon of the interface (a win outside a chapter preview).
    virtual void SetGameWon(bool won) = 0;
    // The brake button shown when the car enters a trigger zone after the first-time gate.
    virtual void ShowBrakeButton() = 0;
    // The intro pages' background fade (InGameHUD.FadeIntroBG).
    virtual void FadeIntroBackground() = 0;
    // Phones: the cross-promotion tile moved to anchored x -615 at the level's end. The desktop
    // interface has no such tile.
    virtual void MovePromoTileForPhone() {}
};

// The free-drive chapter preview's time-up window.
class PreviewTimeUp {
public:
    virtual ~PreviewTimeUp() = default;
    virtual void ShowPreviewTimeUpWindow() = 0;
};

// The level scene's own end panel.
class LevelEndLoseTexts {
public:
    virtual ~LevelEndLoseTexts() = default;
    // Lose texts (children 0, 1 and 3 of its lose screen; the third scaled to 0.8).
    virtual void SetLevelEndLoseTexts(const std::string& child0, const std::string& child1,
                                      const std::string& child3) = 0;
};

struct LevelLinks {
    // Unbound: no interface; the level's notices go to the log, the level controller makes its own revive
    // offer (the level waits in REVIVE for ReviveByVideo / ReviveByCoins / SkipRevive, or 7 s of
    // real time), releases the car's pedals itself, and the back key does nothing.
    static inline km::Port<LevelInterface> hud;
    // Unbound: an information line.
    static inline km::Port<PreviewTimeUp> preview;
    // Unbound: nothing.
    static inline km::Port<LevelEndLoseTexts> endPanel;

    // The level-end screen's reason to lose ("Crash", "Road Sign").
    static inline std::string reasonToLose;

    // ---- Events of the level (for the world's life: traffic, pedestrians, weather) --------------
    // Raised when a level controller has spawned its car and is ready, and when its level ends
    // (won: true; finally lost: false).
    static inline km::Event<> levelReady;
    static inline km::Event<bool> levelEnded;

    // Calls with the fallbacks above.
    static bool Interface() { return hud && hud->Present(); }
    static bool Intro() { return hud && hud->IntroPresent(); }
    static bool EscapePaused() { return hud && hud->IsEscapePause(); }
    static bool FeedbackShowing() { return hud && hud->FeedbackPanelShowing(); }
    // A call on the interface, or on another port, when it is bound; nothing otherwise.
    template <class... P, class... A>
    static void Tell(void (LevelInterface::*call)(P...), A&&... args) {
        Tell(hud, call, std::forward<A>(args)...);
    }
    template <class I, class... P, class... A>
    static void Tell(const km::Port<I>& port, void (I::*call)(P...), A&&... args) {
        if (I* to = port.get()) (to->*call)(std::forward<A>(args)...);
    }
    static void SetReasonToLose(const std::string& reason) { reasonToLose = reason; }
};
