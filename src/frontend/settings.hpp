#pragma once
// The settings overlay ("Settings"), added over the home screen, the pause menu and the other
// screens: controls (side, wheel or arrows, tilt sensitivity, gearbox, anti-lock brakes), music
// and effect volumes and switches, language and instructor pages, how-to-play, privacy policy,
// achievements, store, more games and sharing. Every choice is stored at once.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace km {
class Object;
class Image;
class UiText;
class Toggle;
class Slider;
class Canvas;
}  // namespace km

class Settings : public km::Component {
public:
    static inline km::Ref<Settings> settings;
    static inline std::string gaSettingsSource = "Chapter";

    km::Ref<km::Canvas> myCanvas;
    km::Ref<km::Object> controlsPanel, tutorialsPanel, selectInstructorPanel, LanguaueScreen, thaiLanguageButton, audioPanel;
    km::Ref<km::Object> btnBackSubMenu;
    km::Ref<km::Object> mainMenu;   // the page of entries, hidden while a sub-screen is open
    km::Ref<km::Toggle> flipControlsToggle;
    km::Ref<km::Object> LHCSelectedBtn, RHCSelectedBtn;
    km::Ref<km::Image> imageSteeringThumb, imageArrowsThumb;
    std::string spriteSteeringNormal, spriteSteeringFlipped, spriteArrowsNormal, spriteArrowsFlipped;
    km::Ref<km::Object> chkSteering, chkArrows, txtSelectSteering, txtSelectArrows;
    km::Ref<km::Object> chkManualDrive;
    km::Ref<km::UiText> txtManualControl;
    km::Ref<km::Slider> tiltSensitivitySlider, sfxSlider, musicSlider;
    km::Ref<km::Toggle> absToggle;
    km::Ref<km::Image> switchButton;
    km::Ref<km::UiText> lblArabicText;
    km::Ref<km::Object> lblAchAndroid, lblAchiOS, icloudText;
    km::Ref<km::Object> _DEBUG_UI;
    bool ignoreToggleChanges = false;

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

    void GoBack();
    bool IsSubScreenOpen() const;
    void CloseSubScreen();

    void FlipControlsNew();
    void SelectSteering();
    void SelectArrows();
    void ChangeSensitivity();
    void ToggleManualControl();
    void ToggleABS();
    void UpdateSFX();
    void UpdateMusic();
    void MuteMusic();
    void MuteSFX();
    void SoundsButtonAnalyticsEvent();
    void ShowControlsPanel();
    void ShowAudioPanel();
    void ShowTutorials();
    void ShowInstructorSelect(bool show);
    void ShowSharePanel();
    void ShowLanguageScreen();
    void CloseLanguageScreen();
    void CloseSubMenu();
    void LanguageEvent();
    void OpenPrivacyPolicy();
    void OnGameCenter();
    void MoreGames();
    void OpenStore();
    void WhatsappShare();
    // The rating slot's other button: the feedback form over the settings.
    void OpenFeedback();
    void SwitchRevive();
    void ClearCloudData();

private:
    void ShowPage(const km::Ref<km::Object>& page);
    void RefreshManual();
    void RefreshSteering();
    void RefreshSide();
    void RefreshRevive();
    void Tap(const std::string& button, const std::string& source = "settings");
    void CloseStatics();
    void HideTiltWithoutSensor();
    km::Routine ReleaseGuard();
    std::string CarSensitivityKey() const;
    km::Ref<km::Object> menuEntry_;   // the main page's entry that opened the page showing
};

// One entry of the language screen.
class LanguageToggle : public km::Component {
public:
    static inline bool isCheckEnabled = false;
    km::Ref<km::Toggle> t;
    std::string l;                 // the language's key (its name)
    std::string languageKey = "languageKey";
    bool listenToChangeEvent = true;

    void OnEnable() override;
    void OnDisable() override;
    void OnLanguageChange();
    km::Routine Listen();
};
