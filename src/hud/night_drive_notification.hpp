#pragma once
// The one-time instructor hints of the night and weather chapters (headlights on and to high
// beam, headlights before a turn, wipers in the rain) in a box beside the controls of the
// driver's side, and their small companions: the older night panel, the weather chapter's
// character intro, the lower-notification flag and the instructor pictures.
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "state/setting.hpp"

namespace km {
class Object;
class Image;
class UiText;
class RectTransform;
class Collider;
}  // namespace km

namespace hud {
// The notices over the view take turns, so that no two stand over the road at once: the level's
// start notice first, then the friends' card low on the screen, then the hint boxes beside the
// controls. True while the start notice or the card is up (or the card is waiting its turn).
bool EarlierNoticeUp();
}  // namespace hud

// Shared by the hint boxes: the box of a side, its text and face.
struct HintBoxes {
    km::Ref<km::RectTransform> notificationL, notificationR;
    km::Ref<km::UiText> instructionTextL, instructionTextR;
    km::Ref<km::Image> instructorL, instructorR;
    void HideBoth() const;
    // Shows the left or right box with a text; `at` moves it when given.
    void Show(bool left, const std::string& key, const glm::vec2* at = nullptr) const;
    void SetFace(const std::string& sprite) const;
};

class NightDriveNotification : public km::Component, public HintBoxes {
public:
    static inline km::Event<> changeHeadlightNotification;
    static inline km::Event<> showTurnHeadlightNotification;
    static inline km::Event<> redrawNotification;
    static inline km::Event<> redrawWeatherNightNotification;
    static inline int controlSide = 2;   // copy of "drive": 2 puts the hints on the left

    static inline const Setting<int> NotificationNum{.key = "NotificationNum"};
    static inline const Setting<bool> NightDriveNotificationShown{.key = "NightDriveNotificationShown"};
    static inline const Setting<bool> NightDriveWeatherNotificationShown{.key = "NightDriveWeatherNotificationShown"};
    static inline const Setting<bool> NightDriveTurnNotificationShown{.key = "NightDriveTurnNotificationShown"};

    std::vector<std::string> instructorSprites;   // Amelia, Daniel, Emma, Jason
    std::vector<std::string> instructionStrings{"NightDrive.L1.C1", "NightDrive.L1.C2", "NightDrive.L1.C3"};
    int notificationNum = 0;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void HeadlightTogglePressed();
    void DrawNotification();
    void DrawWeatherNotification();
    void ShowTurnNotification();
    void HideBoxes();

private:
    km::Routine ShowInTurn();
    bool inTurn_ = false;   // the first box may show: the notices before it have gone
    bool FirstNightHint() const;
    static glm::vec2 BesideEngineButton(bool left);
    bool WeatherNightHint() const;
    void SetIntructorFace();
    std::string Step(int i) const;   // the key of hint i
    std::vector<km::Event<>::Token> tokens_;
};

class NightTurnNotification : public km::Component {
public:
    void OnTriggerEnter(km::Collider& other) override;
};

class WeatherWiperNotification : public km::Component, public HintBoxes {
public:
    static inline km::Event<> redrawNotification;
    static inline int controlSide = 2;   // 2 puts the hint on the right
    static inline const Setting<bool> WeatherNotificationShown{.key = "WeatherNotificationShown"};

    std::vector<std::string> instructionStrings{"NightDrive.L6.C1", "NightDrive.L1.C3"};
    int notificationNum = 0;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void WiperButtoPressed();
    void DrawNotification();
    void HideBoxes();

private:
    bool Active() const;
    km::Routine ShowInTurn();
    bool inTurn_ = false;   // the first box may show: the notices before it have gone
    km::Event<>::Token redrawToken_ = 0, wiperToken_ = 0;
};

class NightTutorial : public km::Component {
public:
    static inline const Setting<bool> nightTutorialDone{.key = "nightTutorialDone"};
    km::Ref<km::Image> instructorImage, instructorImage2;
    km::Ref<km::UiText> instructionsText, instructionsText2;
    km::Ref<km::Object> panel1, panel2;
    int textCounter = 0;

    void Start() override;
    void Update() override;
    void UpdateNightTutorial();
    void UpdateText();
    void HidePopUp();
    void HideSelf();

private:
    void SetTexts(const std::string& key);
};

class LowerNotificationSystem : public km::Component {
public:
    static inline km::Ref<LowerNotificationSystem> instance;
    bool isImportantNotificationShowing = false;
    km::Event<> OnNotificationShown;
    void Awake() override;
};

class LowerNotification : public km::Component {
public:
    void NotificationShowing();
    void NotificationDone();
};

class Intructor : public km::Component {
public:
    km::Ref<km::Image> characterImage;
    std::vector<std::string> characterImages;
    void Start() override;
};

class CharacterImageTeamSelection : public km::Component {
public:
    std::string team_one, team_two;
    void OnEnable() override;
};

class WeatherCharIntro : public km::Component {
public:
    static inline const Setting<bool> WeatherCharIntroShown{.key = "WeatherCharIntroShown"};
    void Start() override;

private:
    km::Routine PlayInTurn();
};

class CheckWiperPos : public km::Component {
public:
    void OnEnable() override;
    void Place();
};
