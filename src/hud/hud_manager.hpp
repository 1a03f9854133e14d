#pragma once
// Reveals the in-level interface once the camera rig's opening view is ready (the show event),
// shows the first-time how-to-play screen, and carries the developer panel for the steering
// angle and the engine log.
#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "state/setting.hpp"

namespace km {
class Object;
class RectTransform;
class UiText;
class InputField;
class Toggle;
}  // namespace km

class HUDManager : public km::Component {
public:
    // Raised by the chase camera, the view switcher and the pause menu's resume.
    static inline km::Event<> hudElementsShowEvent;
    static inline const Setting<bool> HowToPlayShown{.key = "HowToPlayShown"};
    static inline const Setting<int> debugToggle{.key = "debugToggle"};

    km::Ref<km::Object> hudCanvas, introScreen, howToPlay;
    bool camReady = false;
    km::Ref<km::RectTransform> brakes;
    km::Ref<km::Object> nightDriveNotification, weatherNotification;
    km::Ref<km::Object> debugNextCarButton, debugEnableToggle;
    km::Ref<km::Object> revivePopup;
    km::Ref<km::InputField> maxSteerAngle;
    km::Ref<km::UiText> MaxSteerAngle, CurrentMaxSteerAngle;
    int threeCounter = 0;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;

    void EnableHUDCanvas();
    void debuggerToggler();
    void UpdateCarSteerAngle();
    void GetMaxSteerAngle();
    void HowToPlayOk();
    // Presses the OK of the dialog in front (the intro's page, how to play, then the start
    // notice), if one is up.
    void PressFrontDialog();
    // The how-to-play card is shown, or waits to be shown once the intro has faded.
    bool HowToPlayOpen() const;
    // The card is on the screen.
    bool HowToPlayUp() const;

private:
    bool revealHeld_ = false;   // a reveal asked for before the driver was ready
    km::Routine TimeScaleAgain();
    km::Routine ShowHowToPlay();
    bool howToPlayPending_ = false;   // shown once the intro's background has faded
    km::Event<>::Token token_ = 0;
};
