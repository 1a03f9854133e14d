#pragma once
// The intro pages of a level (its description in the instructor's words, the first control
// choice) and the start of play, a simpler pager of intro pages, and a previous/next pager of
// tutorial pages.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "state/setting.hpp"

namespace km {
class Object;
class Image;
class UiText;
class Button;
}  // namespace km

class InGameHUD : public km::Component {
public:
    static inline km::Ref<InGameHUD> instance;
    static inline const Setting<bool> tutorialCompleted{.key = "tutorialCompleted"};
    static inline const Setting<int> InitalControlSetup{.key = "InitalControlSetup"};

    std::vector<km::Ref<km::Object>> allPages;
    int pageCounter = 0;
    bool isTutorial = false;
    km::Ref<km::Object> tutorialObj, selectControlPanel, lhcSelected, rhcSelected;
    km::Ref<km::UiText> introText, introTitle;
    km::Ref<km::Image> instructorFace;
    std::vector<std::string> instructorFaceSprites;      // Amelia, Daniel, Emma, Jason
    std::vector<std::string> weatherFriendsSprites;
    std::vector<std::string> weatherFriendNameSprites;   // names in the order of the pictures
    std::vector<std::string> weatherFriendsNames;        // the friend of each Weather level
    km::Ref<km::UiText> lblOKButtontext;
    km::Ref<km::Image> introBG;
    std::string robotoMediumFont;
    // The control that takes the keyboard focus on each page (its OK button).
    std::vector<km::Ref<km::Object>> pageButtons;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // The OK of the page shown, when a page is up and the player can see it (not under the
    // loading overlay); else null.
    km::Object* ShownPageButton() const;
    // The intro's background still darkens the screen (it fades once the car is in place).
    bool BackgroundShowing() const;

    void NextPage();
    void StartGame();
    void SelectControl(int num);
    void ContinuePressedSelectControlScreen();
    void ShowInitialControlSelection();
    void StartCam();
    void FadeIntroBG();

    // The description key of a level ("RoadSigns", 9 -> "RoadSigns.Description.L9"); empty
    // for a mode without one.
    static std::string DescriptionKey(const std::string& mode, int level);

private:
    void ShowPage(int index);
    void StartOfPlayBookkeeping();
    void SirenIfPolice();
    km::Routine TranslateOk(km::Object* page);
    km::Routine FadeBackground();
    km::Routine StartGameLater();
    bool started_ = false;   // play starts once per level
    bool fadeStarted_ = false;
    int focusPending_ = -1;   // page whose OK takes the focus once the loading overlay is gone
    void ReleaseBackground();
};

class InGameIntro : public km::Component {
public:
    std::vector<km::Ref<km::Object>> allPages;
    int pageCounter = 0;
    km::Ref<km::Image> characterImage;
    km::Ref<km::UiText> levelIntroText;
    std::vector<std::string> characterImages;
    std::vector<std::string> levelIntroTexts;

    void Awake() override;
    void Start() override;
    void Continue();
};

class Tutorials : public km::Component {
public:
    std::vector<km::Ref<km::Object>> tutorialPages;
    km::Ref<km::Button> prevButton, nextButton;
    int counter = 0;

    void ShowNextTutorial();
    void ShowPrevTutorial();

private:
    void ShowOnly(int index);
    static void KeepFocus(const km::Ref<km::Button>& from, const km::Ref<km::Button>& to);
};

// Index of an instructor's picture ("Amelia" 0 .. "Jason" 3), or -1.
int InstructorIndex(const std::string& name);
