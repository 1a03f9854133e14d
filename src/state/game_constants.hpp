/*
 * Groups values by how long they last. Plain members belong to the one live component and start
 * afresh with it, static members last for the run and can be used without an instance, and Setting
 * members stand for saved values under a text key. The component's callbacks fill in the screen
 * size, the start count and the user id, while GameData has no instance at all and is changed
 * directly by its users.
 */
#pragma once
// The older constants object of the first screens and the old level flow: one persistent
// component (frame rate, app-start count, physical screen size), static run values, a few saved
// settings, and the static per-level values of the old flow (GameData).
#include <string>

#include <glm/vec3.hpp>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "state/setting.hpp"

class GameConstants : public km::Component {
public:
    enum class Modes {
        Licence_test = 0, Parking_garage = 1, Car_test = 2, City_test = 3, Snow = 4, Rain = 5,
        Road_Signs = 6, Free = 7, New_City1 = 8, New_City2 = 9, New_City3 = 10,
    };
    enum class Scenes { MAIN_MENU = 0, LEVEL_SELECT = 1, CAR_SELECT = 2, MODE_SELECT = 3, FREE = 4, INTRO = 5 };
    // None is 3, not 0, so a zeroed Scenario means Night.
    enum class Scenario { Night = 0, Day = 1, open = 2, None = 3 };

    // Claimed in Awake and cleared when the holder is destroyed, so it can be null before and
    // after that.
    static inline km::Ref<GameConstants> constants;

    Scenes currentScene = Scenes::MAIN_MENU;
    Modes currentMode = Modes::Licence_test;
    Scenario currentScenario = Scenario::Night;
    // Player car and main camera, kept by the world-streaming gate across a city-part load.
    bool keepPlayerStats = false;
    glm::vec3 playerPos{0}, playerRot{0}, cameraPos{0}, cameraRot{0}, playerVelocity{0};
    int isReviveOnFromServer = 1;
    int isBannerFromServer = 1;
    // Start sets this to false, so a playerAuthenticated call that arrives earlier is lost.
    bool authenticated = false;
    // Follows the focus: true from losing it until it returns or the component is enabled again.
    bool externalLinkclicked = false;

    // The four screen values are written together by MeasureScreen, in Awake and on each
    // IsAndroidPhone call. Read directly, they show the last measurement, not necessarily the
    // current display.
    static inline bool isAndroidPhone = false;
    static inline float screenWidth = 0;    // in
    static inline float screenHeight = 0;   // in
    // The phone limit here is 6 inches inclusive, while DeviceSize::isPhone uses 6.5, so a
    // 6.2-inch screen is a phone there but not here.
    static inline double androidDevSize = 0;   // diagonal, in
    static inline int gameplayCount = 0;
    static inline int gamesPlayed = 0;
    static inline int restartCount = 0;
    static inline bool isReviveOn = false;
    static inline int themeNumber = 0;
    static inline std::string fromScreen;
    static inline bool homeFromLevelEnd = false;
    static inline bool comingFromCarUnlockPopUp = false;
    static inline int carCounterOverride = 0;
    static inline int revTempCamCounter = 0;
    // One slot shared by both notification kinds: a second notification replaces the text of the
    // first.
    static inline std::string currentNotificationText;

    // The objects are const because they only name a key and a default; assigning to one, as Awake
    // does with sessioncount, changes the stored value.
    static inline const Setting<int> collectedStars{.key = "coll stars"};
    static inline const Setting<int> OfferwallStars{.key = "offerwall stars"};
    static inline const Setting<int> prevCamCounter{.key = "prevCamCounter"};
    static inline const Setting<int> camCounter{.key = "cam"};
    static inline const Setting<int> RewardedStars{.key = "rewardedStars", .def = 5};
    static inline const Setting<std::string> feedbackstring{.key = "feedbacktext", .def = "LIKE THE GAME?\nTELL US MORE!"};
    static inline const Setting<int> StarsRespawnTime{.key = "starRespawn", .def = 5};        // s
    static inline const Setting<int> StarSelfDestructTime{.key = "starSelfDestruct", .def = 15}; // s
    static inline const Setting<int> instructor{.key = "instructor", .def = -1};
    static inline const Setting<bool> dynamic_rateus{.key = "dynamic_rateus", .def = true};
    static inline const Setting<bool> isBannerOnFromBack{.key = "BannerOnBack", .def = true};
    static inline const Setting<bool> ShowNewxCarBlip{.key = "ShowNewxCarBlip"};
    static inline const Setting<bool> ShowNewChapterBlip{.key = "ShowNewChapterBlip", .def = true};
    static inline const Setting<bool> LegacyNoDamageRight{.key = "NoDamage"};
    static inline const Setting<int> sessioncount{.key = "sessioncount"};
    // Written again at each Start of the live instance from DeviceIdentity, so a value set
    // elsewhere does not last.
    static inline const Setting<std::string> userid{.key = "userid"};
    // An int used as a flag: ShowRateUsPopUp sets it to 1.
    static inline const Setting<int> OnceRatePopedUp{.key = "OnceRatePopedUp"};

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;
    void OnApplicationFocus(bool focused) override;

    static bool IsAndroidPhone();
    static std::string androidDevType();
    static bool isNetConnected();
    // The result is dropped on purpose of the check's side effect: the no-internet pop-up when
    // offline.
    static void OnGameCenter() { isNetConnected(); }
    static void ShowRateUsPopUp();
    static void ShowNotification(const std::string& text);
    static void ShowNotificationChapter(const std::string& text);
    void playerAuthenticated() { authenticated = true; }

private:
    static void MeasureScreen();
};

struct GameData {
    static constexpr const char* gameVersion = "1.5";
    static inline bool levelWon = false;
    // True at launch but false after ClearLevelData, so parking has to be allowed again after a
    // clear.
    static inline bool canPark = true;
    static inline int level = 1;
    static inline int checkpoints = 0;
    static inline int mode = 0;
    static inline int currentLevel = 0;
    static inline int score = 0;
    static inline int InterstitFreq = 0;
    static inline bool isURLOpened = false;
    static inline bool isBadgeClicked = false;
    static inline std::string currentScreen;
    static inline std::string reasonToLose;
    static inline const Setting<bool> shouldAttemptLogin{.key = "shouldAttemptLogin", .save = Save::NoFlush};
    // The push id and environment are service identifiers: see ServicesConfig.
    static std::string pnsID();
    static std::string pnsEnvironment();
    // Resets these two values only. Level, checkpoints, score and reasonToLose carry over, so a
    // caller that needs them fresh must set them itself.
    static void ClearLevelData() {
        levelWon = false;
        canPark = false;
    }
};
