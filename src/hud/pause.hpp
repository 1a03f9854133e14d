#pragma once
// The pause menu: the overlay scene "Pause" added over a running level. Resume; restart or leave
// (home, the chapter's level list, the garage) after a confirmation; settings and more games;
// and on the menu itself the control side, steering input, tilt sensitivity, gearbox, anti-lock
// brakes and the music and effects volumes. The level is held by the time scale 0 alone.
#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace km {
class Object;
class Image;
class UiText;
class Slider;
class Toggle;
class Button;
class RectTransform;
}  // namespace km

class Pause : public km::Component {
public:
    static inline km::Ref<Pause> pause;
    static inline bool inPause = false;

    // panels
    km::Ref<km::Object> pausePanel, reallyWantToQuitPanel, reallyWantToRestartPanel, Replay;
    // labels
    km::Ref<km::UiText> _currentChapter, _currentLevel;
    km::Ref<km::Object> carUnlockBlip;
    // audio
    km::Ref<km::Slider> sfxSlider, musicSlider;
    km::Ref<km::Button> musicButton, sfxButton;
    std::string audioMuteButton, audioOnButton;
    // control side
    km::Ref<km::Object> lhcSelectBtn, lhcSelectedBtn, rhcSelectBtn, rhcSelectedBtn;
    km::Ref<km::Toggle> flipControlsToggle;
    km::Ref<km::Image> imageSteeringThumb, imageArrowsThumb;
    std::string spriteSteeringNormal, spriteSteeringFlipped, spriteArrowsNormal, spriteArrowsFlipped;
    // steering input and other controls
    km::Ref<km::Object> chkSteering, chkArrows;
    km::Ref<km::Object> sensitivitySlider;   // carries the sensitivity slider
    km::Ref<km::Object> sensitivityLabel;    // its row's label
    km::Ref<km::Object> chkManualDrive;
    km::Ref<km::UiText> txtManualControl;
    km::Ref<km::Toggle> absToggle;
    // the controls that take the keyboard focus when a panel opens
    km::Ref<km::Object> firstSelected, quitFirstSelected, restartFirstSelected;

    // state
    bool OnClickedLevelHome = false;
    bool OnClickedGarageBtn = false;
    bool ignoreToggleChanges = true;
    km::Ref<km::Object> carSoundSettings;   // the car's engine-sound object, off while paused

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

    void Resume();
    void Home();
    void LevelSelect();
    void GarageBtn();
    void Yes();
    void No();
    void Restart();
    void RestartYes();
    void RestartNo();
    void OpenSettings();
    void OpenMoreGames();
    void OpenChapterSelect();
    void CHP_UnlockChapterVideos();
    void SelectControl(int num);
    void FlipControlsNew();
    void SelectArrows();
    void SelectSteering();
    void ToggleManualControl();
    void ToggleABS();
    void ChangeSensitivity();
    void UpdateSFX();
    void UpdateMusic();
    void toggleMusic();
    void toggleSFX();
    void GASound();
    void GAControls();

    // The stored tilt sensitivity of a car, within the steering table (0..11).
    static int StoredSensitivity(const std::string& car);
    // The localisation key of the chapter button for a game mode.
    static std::string ChapterKey(const std::string& mode);

private:
    void CloseUpBelowSensitivity(bool closeUp);
    std::vector<std::pair<km::Ref<km::RectTransform>, float>> belowSensitivity_;   // rows under it, at their laid-out y
    void ChapterDisplay();
    void SteeringInputDisplay();
    void ManualDriveDisplay();
    void ControlSideDisplay();
    void ShowSide(bool rightHand);
    void BackToMenu();
    km::Routine AllowToggleEvents();
    km::Slider* SensitivitySliderControl() const;
};
