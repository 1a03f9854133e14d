#pragma once
// The driver's screen of a running level: the control layout for either hand and for wheel,
// arrows or tilt, the pedals and car buttons, the pause entry, the instruments (lives, speed,
// stars, timer, coins), the short notices, the instructor banner and the revive pop-up. One per
// level, reachable through `ui`; the level controller drives it by direct calls.
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/value.hpp"
#include "hud/interface_ports.hpp"
#include "hud/start_notice.hpp"
#include "hud/revive_countdown.hpp"

namespace km {
class Object;
class RectTransform;
class Image;
class UiText;
class Button;
class Animator;
}  // namespace km

class UIManager : public km::Component {
public:
    // ---- statics ----
    static inline km::Ref<UIManager> ui;
    static inline bool IsEscapePause = false;       // the pause menu is open
    static inline bool manualDriveForward = true;   // manual gearbox: forward selected

    // ---- layout targets ----
    km::Ref<km::RectTransform> steeringWheel, acc, brakes, leftBlinkerButton, rightBlinkerButton, seatBeltButton,
        engineStartButton, camButton, camButton2, miniMapBtn, honkButton, headlightToggle, wiperBtn, coinsPanel;
    km::Ref<km::Object> touchButtonsLeft, touchButtonsRight;
    km::Ref<km::Object> weatherCharIntro;   // the weather chapter's friends' card, shown in its rain
    km::Ref<km::Object> steering;   // the steering-wheel input's object (on `steeringWheel`)
    km::Ref<km::RectTransform> leftStartEngineNotification, rightStartEngineNotification;
    km::Ref<km::Image> imageManualDrive;
    km::Ref<km::UiText> timer;      // its parent is the timer panel
    km::Ref<km::RectTransform> box1;

    // ---- engine, seat belt, gears, brakes ----
    km::Ref<km::Button> engineButton;
    std::string engineStartedSprite, engineStoppedSprite;
    std::string seatBeltOnSprite, seatBeltOffSprite;
    km::Ref<km::Object> gearOn, gearReverse;
    std::string spriteManualD, spriteManualR;
    km::Ref<km::Image> brakeButton;
    std::string spriteBrake, spriteBrakeReverse;
    km::Ref<km::Image> brakeImage;
    std::string brakeSprite, brakeReverseSprite;

    // ---- wiper, lights ----
    km::Ref<km::Image> wiperBtnImage;
    std::vector<std::string> wiperBtnSprites;
    std::vector<std::string> headlightToggleSprites;   // off, dipped, high
    km::Ref<km::Object> spotLightNightMode;

    // ---- map and notices ----
    km::Ref<km::Object> map, noMapNotification, miniMapNANotificationL, miniMapNANotificationR;

    // ---- panels ----
    km::Ref<km::Object> onScreenUIPanel, firstTimeTutorial;
    km::Ref<km::Animator> rearCamBtnAnimator;
    km::Ref<km::Object> nextButton, Zindle, feedBackPanel, levelEndPanel;
    km::Ref<km::UiText> distanceText;
    bool transferCharacters = false;

    // ---- state ----
    bool engineStarted = false;
    bool seatBeltOn = false;
    bool seatBeltRewarded = false;
    bool headlightsOn = false;
    int currentGear = 0;     // automatic gear button: 0 forward, 1 reverse
    int wiperCount = 0;
    int camcounter = 0;
    bool bGameWon = false;
    km::Ref<km::Object> CarLight;
    int originalMaxTimeInSec = 0;   ///< s

    // ---- instruments ----
    km::Ref<km::Object> healthPanel6, healthPanel5, healthPanel4, healthPanel3;
    std::vector<km::Ref<km::Image>> lives, lives5Health, lives4Health, lives3Health;
    std::string damageGreen, damageYellow, damageRed, damageGray;
    km::Ref<km::UiText> speedText;
    std::vector<km::Ref<km::Image>> stars;
    std::string starSprite;
    km::Ref<km::UiText> coinsText, creditsText;
    km::Ref<km::Object> rewardPenaltyObj;
    km::Ref<km::UiText> coinsRewardText, rewardText;
    km::Color redCoinsColor{0.9f, 0.2f, 0.2f, 1}, greenCoinsColor{0.2f, 0.85f, 0.3f, 1};
    km::Ref<km::Object> seatbeltNotificationLHC, seatbeltNotificationRHC;
    km::Ref<km::UiText> seatbeltNotificationTextLHC, seatbeltNotificationTextRHC;
    km::Ref<km::Object> leftBlinkersNotification, rightBlinkersNotification, blinkersNotificationPanel;
    km::Ref<km::RectTransform> wiperNotificationPanel;
    km::Ref<km::Object> notificationPanel;
    km::Ref<km::UiText> notificationText;
    km::Ref<km::Animator> notificationAnim;
    std::vector<km::Ref<km::Object>> objectsToHideOnInstructorPopUp;
    km::Ref<km::Object> notificationPanelFull;
    km::Ref<km::UiText> FullNotificationText;
    km::Ref<km::Image> instructorFace;
    std::string happyFace, angryFace;
    bool isShowingImportantNotifiacation = false;
    std::string pendingNotification;

    // ---- revive pop-up ----
    km::Ref<km::Object> revivePanel;
    km::Ref<km::UiText> reviveText;
    km::Ref<km::Image> reviveTimer;
    km::Ref<km::Button> reviveVideoButton, reviveCoinsButton;
    km::Ref<km::UiText> reviveCoinsPriceText;
    bool isRevivePanelTimerOn = false;
    bool skippedRevive = false;

    // ---- lifecycle ----
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;

    // ---- start and layout ----
    void StartGame();
    void StartGame2();
    void ShowStartButton();
    void ShowFirstTimeTutorial();
    void HideOnScreenUI();
    void UpdateDrive();
    void updatebrakeButton();

    // ---- buttons ----
    void Accelerator(float value);
    void Brake(float value);
    void autoBrakeOnFreeDrive();
    void Turn(float amount);
    void TurnLeftButton(float value);
    void TurnRightButton(float value);
    void StartEngine();
    void SeatBelt();
    void Honk();
    void ToggleHeadlights();
    void ToggleDipperLights(bool fromUI);
    void ToggleWiper();
    void SwitchGear();
    void ToggleManualDriveGear();
    void checkAndUpdateManualDriveGear();
    void BackCam();
    void NormalCam();
    void camFixOnAccel();
    void BlinkRearCamBtn();
    void MiniMapBtnPressed();
    void ClearMiniMapNotification();
    void ShowMap();
    void HideNoMap();
    void _Pause();
    void ResumeGame();
    void IsEscapePauseValue();   // 0.1 s after ResumeGame
    void ToGarage();
    void GotoModeSelect();
    void OpenSettings();
    void ShowOfferWall();
    void ShowFeedbackPanel();
    void HideFeedbackPanel();
    void HideFeedbackPanelLater();
    void MoreGames() {}
    void quickWinTest();
    void ChangeCarCheat();
    void WinLevel();
    void UpdateStars();

    // ---- instruments and banner ----
    void UpdateDamage();
    // The pips for `current` lives left of `maximum` (the drawing rule of UpdateDamage).
    void DrawDamage(int current, int maximum);
    void UpdateSpeed(int value);
    void UpdateStars(int num);
    void UpdateCoins();
    void ShowRewardPenaltyNotification(int reward, std::string reason);
    void HideReward();
    void ShowSeatbeltNotification(std::string msg);
    void HideSeatbeltNotification();
    void ShowBlinkersNotification();
    void HideBlinkersNotification();
    void ShowGoodText() {}
    void HideGoodText() {}
    void UpdateHeadlightButton(int) {}
    void updateWiperNotificationPosition();
    void ShowNotificationPanel(std::string message, bool isImportant);
    void HideNotificationPanel();
    void ShowNotificationFull(std::string txt);
    void OKOnFullNotification();
    // The start notice waits (hidden) while a modal dialog of the interface is up, and comes back
    // after it: one dialog at a time.
    void HoldFullNotice(bool hold);
    bool FullNoticeOpen() const;
    static constexpr float kFullNoticeSeconds = 6.f;   ///< s of play it stays once seen
    void displayNotificationEvent(std::string message, bool isLocalised);
    void UpdateInstructorCharacter(bool isHappy, bool isNotification);
    void UpdateCharacter();
    void UpdateInstructor();
    // The picture resource's path ("Char/Emma_happy" -> resources/Char/Emma_happy.png), or
    // empty when there is none.
    static std::string GetSpriteFromResources(const std::string& name);

    // ---- revive pop-up ----
    void UpdateRevivePanel(bool isAdAvailable);
    void ShowRevivePanel(bool show);
    void UpdateRevivePopup(std::string text);
    void UpdateReviveTimer(float amt);
    void WatchAd();
    void ReviveUsingCoins();
    void NoThanksOnRevive(bool fromEditor);
    void ToggleVehicleLight(bool on);
    void checkForCarCameraLight();
    void disableCarCameraLight();
    // Closes the pop-up after a rewarded revive video paid out (the advertising facade's part).
    void ReviveByVideoReward();
    // The price of the next coin revive in this level.
    static int NextRevivePrice();
    bool RevivePanelOpen() const;
    // Seconds the time-out has counted since the pop-up opened (real time, long steps left out).
    float reviveTimeoutCounted() const { return reviveClock_.Counted(); }
    static constexpr float kReviveTimeout = 7.f;   ///< s of real time
    // Canvas units the engine and seat-belt row is moved down from its laid-out place.
    static constexpr float kStartRowOffset = -60.f, kStartRowRainOffset = -144.f;

private:
    void ShowHealth(bool show);
    void UpdateManualDriveStatus();
    void MarkEngineStarted();
    void ShowPanel(km::Object* o, bool on);
    void PausedByApplication();
    void RefreshReviveCoinButton();
    void EndReviveTimeout();
    void ReviveShown(bool shown);
    km::Routine CloseRevivePanel();
    km::Routine BlinkRearCam();
    km::Routine StartSceneAfterFrame(std::string scene);

    km::Routine FullNoticeTimeOut();
    void FitRewardNotice(bool withReason);

    km::RoutineHandle reviveTimeout_;
    km::RoutineHandle fullNoticeTimeOut_;
    startnotice::StartNotice startNotice_{kFullNoticeSeconds};
    revivecountdown::Countdown reviveClock_{kReviveTimeout};
    bool developer_ = false;
    // The reward notice as the scene lays it out (amount over reason), kept to return to it.
    struct TwoLineNotice {
        bool read = false;
        float height = 0.f;            // canvas units
        glm::vec2 amountAnchorMin{0.f}, amountOffsetMin{0.f};
    } rewardTwoLines_;
    hud::InterfacePorts ports_{*this};   // what the level and the car ask of this interface
};
