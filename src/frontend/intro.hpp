#pragma once
// The title screen ("Intro"): picks the rendering quality, signs in to game services once per
// run (only after the privacy choice), continues after a tap or 3 s, and asks for the privacy
// consent until the player has once accepted it. The back key opens the exit pop-up.
#include <array>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km {
class Object;
class Image;
class UiText;
}  // namespace km

class Intro : public km::Component {
public:
    static inline km::Ref<Intro> instance;

    km::Ref<km::Object> exitGamePanel;
    km::Ref<km::Object> CharacterSelectPanel;
    km::Ref<km::Object> characterIntroScreen;
    km::Ref<km::Object> vrelPrivacyPopup;
    km::Ref<km::Object> patch_Android;
    km::Ref<km::Object> logo_Android;
    km::Ref<km::Object> logo_iOS;
    km::Ref<km::Image> bgImage;
    km::Ref<km::Object> FTUE_LoadingCanvas;

    // Device memory in megabytes, as the quality table reads it (the app layer may set them).
    static inline int systemMemoryMB = 4096;
    static inline int graphicsMemoryMB = 1024;
    static inline int qualityLevel = 0;   // the engine quality index in force
    // Quality index and QLevel for a device's memory.
    static std::pair<int, int> QualityFor(int systemMB, int graphicsMB);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void TapToContinue();
    void ShowCharacterSelectPanel();
    void AcceptVrelPrivayPolicy();
    void AttPopupCallback();
    void CharacterSelectContinue();
    void ShowCharacterIntroScreen();
    void CharacterIntroContinuePressed();
    void ExitGameNo();
    void ExitGameYes();
    void StaticExitAd();
    void TermsOfService();
    void PrivacyPolicy();
    void BackKey();
    static std::string GetLocaleCode();

private:
    void FirstFrame();
    void SilentSignIn();
    bool firstFrameDone_ = false;
    int64_t continuedFrame_ = -1;   // the frame of the last continue
};

// The instructor's introduction screen.
class CharacterIntro : public km::Component {
public:
    km::Ref<km::UiText> characterIntroText;
    km::Ref<km::Image> characterIntroImage;
    std::vector<std::string> characterImages;   // pictures: Amelia, Daniel, Emma, Jason
    void OnEnable() override;
};

// The instructor page, on the title screen and on the settings screen.
class SelectInstructor : public km::Component {
public:
    std::vector<km::Ref<km::Object>> Chosen_CharacterTick;   // Amelia, Daniel, Emma, Jason
    km::Ref<km::Object> ContinueCharacterSelection;          // the continue button's object
    km::Ref<km::UiText> ContinueBtnText;
    bool isSettings = false;

    static constexpr std::array<const char*, 4> kNames{"Amelia", "Daniel", "Emma", "Jason"};

    void OnEnable() override;
    void SelectCharacter(int TickNo);

private:
    void SetContinue(bool on);
    bool shownOnce_ = false;
};
