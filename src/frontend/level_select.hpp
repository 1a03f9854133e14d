#pragma once
// The older level-selection screens: one scene per chapter ("LevelSelectLicenseTest" and the
// others) with pages of ten level buttons in a paged snap scroller, a lock badge, the coin
// balance and the store, garage, settings and back buttons; the paged scroller hands over to the
// neighbouring chapter's screen at its ends. The oldest chapter screen "Chapters" leads to the
// first lists. Every look is recomputed from the game state when shown.
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

class ScrollSnapRect;

namespace km {
class Object;
class UiText;
class Image;
class Button;
class ScrollRect;
class Sprite;
}  // namespace km

class LevelSelect : public km::Component {
public:
    static inline km::Ref<LevelSelect> instance;

    km::Ref<km::UiText> coinBalance;
    km::Ref<km::Object> CarUnlockBlip, noInternetPopup, FTUE_LoadingCanvas;
    km::Ref<km::UiText> tempLevelNo;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void StartLevel(const std::string& levelName);
    void LevelCarUnlockedPanelPopup();
    void OpenStore(int num);
    void BackButton();
    void GarageBtn();
    void SettingsBtn();

    static bool GetLoadedSceneByName(const std::string& name);
    // The whole of a built-in picture as a sprite (100 pixels per unit); null when it is missing.
    static std::shared_ptr<km::Sprite> GetSpriteFromResources(const std::string& name);
    // Older scene pickers: the scene each would load for a level.
    static std::string LicenseTestCitySceneFor(int level);
    static std::string OstrelCitySceneFor(int level, const std::string& suffix);
    static void ChooseLicenseTestCityScene(int level);
    static void ChooseOstrelCityScene(int level, const std::string& suffix);

    // Stored positions of two older containers ("x,y"; 0, 20 until written), saved at once.
    static glm::vec2 LTContainerAnchoredPosition();
    static void SetLTContainerAnchoredPosition(glm::vec2 p);
    static glm::vec2 AContainerAnchoredPosition();
    static void SetAContainerAnchoredPosition(glm::vec2 p);
};

// A row of panels with left and right arrows; one switch animates at a time.
class LevelSelectionAnim : public km::Component {
public:
    std::vector<km::Ref<km::Object>> panels;
    int currentPanel = 0, panelNum = 0;
    km::Ref<km::Button> left, right;
    static inline bool canSwitch = true, swipeenable = false;
    bool isBasement = false, isCartest = false, isCity = false, isSnow = false, isRain = false, isRoadSigns = false,
         isNewCity1 = false, isNewCity2 = false, isNewCity3 = false;

    // The preference holding the panel shown first.
    std::string StatusKey() const;
    void OnEnable() override;
    void OnDestroy() override;
    void OpenPanel(int n);
    void Leftbutton();
    void RightBtn();
    void buttonEnable();

private:
    km::Routine FinishSwitch(km::Ref<km::Object> old);
    bool switching_ = false;
};

// Pages of ten levels shown one at a time with previous and next buttons, opening on the page of
// the chapter's last unlocked level. Over a paged scroller (`scrollRect` carries a
// ScrollSnapRect) the pages stay side by side: the scroller opens on that page and pages them,
// and the scroller's own arrows stay its own.
class LevelPage : public km::Component {
public:
    std::vector<km::Ref<km::Object>> pages;
    int pageCounter = 0;
    km::Ref<km::Button> prevBtn, nextBtn;
    km::Ref<km::ScrollRect> scrollRect;

    // The page of a chapter's last unlocked level, for the chapters these pages serve.
    static int PageOf(const std::string& mode);
    void Awake() override;
    void Start() override;
    void Update() override;
    void NextPage();
    void PrevPage();
    void ValueChanged() {}

private:
    void ShowPage(int i);
    void CollectPages();
    int OpeningPage() const;
    ScrollSnapRect* Scroller() const;
};

// One level button of the older lists; its object's name is its level number.
class SelectLevelButtons : public km::Component {
public:
    int myButtonNumber = 1;
    std::string star, noStar;   // pictures
    km::Ref<km::Image> star1, star2, star3;
    km::Ref<km::Object> locksprite, text;

    void OnEnable() override;
    void Start() override;
    void TaskOnClick();
    // The older record "Level" + n: 0 locked, 1 open without stars, 2..4 one to three stars.
    static int Record(int level);

private:
    void Ping();
};

// The lock badge of one chapter with its stars and a short toast when a locked one is tapped.
class ChapterStatus : public km::Component {
public:
    std::string playerprefs_name;
    km::Ref<km::Object> lockImage, starImage, toast, lockStar, lockStatus;
    std::vector<km::Ref<km::UiText>> lockcondition;
    int Stars_achived = 0, stars_required = 0, totalStarsForThisChapter = 60;
    bool isLicence = false;

    void Start() override;
    void toastedMsg();
    void showtoast(float time);
    void HideToast();
    bool toastShowing() const { return toastShowing_; }

private:
    bool Locked() const;
    km::Routine HideAfter(float seconds);
    bool toastShowing_ = false;
};

// The oldest chapter screen.
class Chapters : public km::Component {
public:
    void Parking() { Go("Parking Levels"); }
    void Racing() { Go("Racing Levels"); }
    void TimeTrial() { Go("Time Trial"); }

private:
    static void Go(const char* scene);
};

// Placeholders that older scenes carry; they do nothing.
class OstrelSelect : public km::Component {};
class SharePanel : public km::Component {};
