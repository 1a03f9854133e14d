#pragma once
// The home screen ("ChapterSelect"): coin balance, chapter grid and bottom tabs, the chapter
// panels with their level lists, the lock and unlocked pop-ups, the first-run start of License
// level 1, chapter previews, the update pop-up and the entries to the other screens; and the
// level start that composes a level out of its chapter's scenes behind the loading overlay.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include <glm/vec4.hpp>

#include "state/setting.hpp"

namespace km {
class Object;
class Image;
class UiText;
class Toggle;
class ToggleGroup;

}  // namespace km

class ChapterUnlock;
class LevelSelectPanel;

// One chapter's unlock terms. Prices and XP levels are game-state settings (remote values are
// copied into them); video and level counts are remote values with the built-in defaults here,
// so a value the server does not send never reads as 0.
struct ChapterRule {
    const char* mode;
    int option;                          // chapterUnlockPopupOption
    const Setting<int>* flag;
    const Setting<int>* price;
    const char* videosKey;
    int videosDefault;
    const char* levelsKey;
    int levelsDefault;
    const Setting<int>* xpLevel;
    const char* analyticsName;
    const char* shortCode;
    const char* nameKey;                 // localised chapter name
    const char* picture;

    int VideosNeeded() const;
    int LevelsNeeded() const;
    int VideosWatched() const;
    void AddVideo() const;
    std::string VideosKey() const;       // "rvs_watched_for_" + chapter in lower case
};

struct ChapterRules {
    static const std::array<ChapterRule, 6>& All();
    static const ChapterRule* Of(std::string_view mode);
    static const ChapterRule* OfOption(int option);
    static std::string AnalyticsName(std::string_view mode);   // License gives "license_quest"
    static std::string ShortCode(std::string_view mode);       // License gives "lt"
    // The last unlocked level of a chapter (1 while never written; 1 for chapters without levels).
    static int LastUnlockedLevel(std::string_view mode);
    // The number of levels a chapter has (its table's size); 0 for chapters without levels.
    static int LevelCount(std::string_view mode);
};

class ChapterSelect : public km::Component {
public:
    static inline km::Ref<ChapterSelect> _inst;
    static inline int chapterUnlockPopupOption = 0;

    km::Ref<km::UiText> coinBalance;
    km::Ref<km::Object> CarUnlockBlip;
    km::Ref<km::Object> xpBar, alsoPlayCaption;
    // The six also-play tiles' pictures (on the tile buttons) and the note shown while none has one.
    // The scene gives them the game's own tiles; a tile the content server sent replaces its picture.
    km::Ref<km::Image> alsoPlayImg01, alsoPlayImg02, alsoPlayImg03, alsoPlayImg04, alsoPlayImg05, alsoPlayImg06;
    km::Ref<km::Object> alsoPlayNone;
    // The same six tiles on the more-games panel.
    std::vector<km::Ref<km::Image>> moreGamesTiles;
    km::Ref<km::UiText> xpText;
    km::Ref<km::Object> ChapterSelectParent, MoreGames, LevelSelectBackButton;
    km::Ref<km::Object> _lssLicense, _lssRoadSigns, _lssNight, _lssFreeDrive, _lssWeather, _moreGames;
    km::Ref<class ChapterButton> _LicenceChapterButton, _RoadSignsChapterButton, _NightChapterButton, _WeatherChapterButton;
    std::vector<km::Ref<km::Toggle>> _toggles;
    km::Ref<km::ToggleGroup> _chapterTogglesGroup;
    km::Ref<km::Toggle> _toggleMoreGames;
    km::Ref<km::Object> updateGamePopup, permissionPopup, noInternetPopup, FTUE_LoadingCanvas, CHEAT_UNLOCK_BUILD;

    // Lock and unlock pop-ups.
    km::Ref<km::Object> chapterLockedPopup, chapterUnlockedPopup, chapterLockedPanelFreeDrive, chapterNotEnoughCoinsPopup;
    km::Ref<km::Object> chapterLockUnlockNowbtn, orDivider, videoIconTryChapter, btnTryChapter, tryFreeDriveScreen;
    km::Ref<km::Image> LockedChapterImage, UnLockedChapterImage;
    std::vector<km::Ref<km::UiText>> LockedChapterName;
    km::Ref<km::UiText> chapterLockInfoText, chapterLockInfoTextFreeDrive;
    km::Ref<km::UiText> lblCoinsToUnlockChapter, lblCoinsToUnlockChapterFreeDrive;
    km::Ref<km::UiText> lblRVsToUnlockChapter, lblRVsToUnlockChapterFreeDrive;
    km::Ref<km::UiText> UnLockedChapterName, chapterUnlockedInfoText;
    km::Ref<km::Image> LockedNotEnoughCoinsChapterImage;
    km::Ref<km::UiText> LockedNotEnoughCoinsChapterName;
    std::string lockedPopupShownFor;
    km::Ref<km::Object> popupFocus_;   // the control of the pop-up showing that last held the focus

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    km::Routine StartRoutine2();
    // True once both start steps have run and the screen answers input.
    bool interactive() const { return started_; }

    // Chapters and tabs.
    void OpenChapter(const std::string& mode);
    void PreBottomTabSwitched(const std::string& mode);
    void BacktoChapterSelect();
    void ProcessChapterProgression();
    void GotoNextChapter(int i);
    void GotoPreviousChapter(int i);
    void OpenStore(int panelNum);
    void Garage();
    void OpenSettings();
    void OpenMoreGames();
    void openAlsoPlay();
    // Tile n's cached picture from the data folder; the first that is missing or does not decode
    // ends the loading, and that tile and the later ones stay hidden. Returns the tiles shown.
    int LoadPromotionTiles();
    // A tile's link (the cached one, else the tile's built-in link) and its promotion event.
    void PromoClick(int n);
    void promoClick1() { PromoClick(1); }
    void promoClick2() { PromoClick(2); }
    void promoClick3() { PromoClick(3); }
    void promoClick4() { PromoClick(4); }
    void promoClick5() { PromoClick(5); }
    void promoClick6() { PromoClick(6); }
    void OnGameCenter();
    // The location-permission explainer's button, and the request it makes half a second later.
    void RequestPermission();
    void ShowNativePermissionPopup();
    void BacktoIntro();
    void ShowUpdatePopup();
    void KeepKeysInPopup();
    void UpdateNow();
    void UpdateLater();
    void AndroidBackButtonHandler();
    static bool GetLoadedSceneByName(const std::string& name);

    // Locks and unlocking.
    bool CheckForUnlockUsingRVs(const std::string& chapter);
    void ShowChapterLockedPopup(const std::string& chapter);
    static std::string GetLocalisedChapterName(std::string_view chapter);
    void WatchRVForChapterUnlock();
    void VideoWatchedForChapter(bool success);
    void RVWatchedFor(const std::string& chapter);
    void UnlockChapter();
    void OnNECDone(bool unlocked);
    void ShowChapterUnlockedPopup(int option);
    void ChapterUnlockedOpenChapter();
    void ChapterUnlockedOpenChapterLater();
    void CloseChapterLockedPopup();
    void ChapterLockPopupLater();
    void ChapterLockPopupOpenStore();
    static void UnlockChaptersIfAny_5_0();

    // Level start.
    void StartLevel(int level);
    // The level start every level-selection screen shares: the chapter's tables, the offline play
    // limit (and, when asked, a connection for free drive), then the loading overlay and the
    // level's scenes. False (with the offline pop-up or a log line) when the level does not start.
    static bool LaunchLevel(km::Component& owner, int level, const km::Ref<km::Object>& offlinePopup, const km::Ref<km::Object>& loadingCanvas,
                            bool freeDriveNeedsConnection);
    // The loading overlay, the play state and the scene loads (a routine of `owner`), without checks.
    static void BeginLevelStart(km::Component& owner, int level);
    void StartFreeDrive(const std::string& levelName);
    static km::Routine StartSceneCoLS(int level);
    // The scenes of a level of `mode`; empty (with `why`) for a level its chapter does not have.
    static std::vector<std::string> ScenesFor(const std::string& mode, int level, std::string* why);

    // Previews.
    static bool PreviewNeedsVideo();
    void TryChapter();
    void PreviewLevel();
    void OnPreviewRVCallback(bool success);
    void TryChapterFreeDrive();
    void PreviewLevelFreeMode(int level);

    // Version-keyed save passes and the three-chapter merge, first thing when the screen is made.
    static void ProcessUpdateScenario();
    static void ProcessMerge3ChaptersUpdateScenario();

private:
    void InstallBackLinks();
    void SetVideosText(const ChapterRule& r);
    void RefreshCoins();
    bool started_ = false;
};

class ChapterButton : public km::Component {
public:
    static inline bool ignoreToggle = false;
    km::Ref<km::Toggle> myToggle;
    km::Ref<km::UiText> lblChapterName;
    glm::vec4 textNormalColor{0.85f, 0.88f, 0.92f, 1.f};
    glm::vec4 textSelectedColor{1.f, 0.78f, 0.2f, 1.f};
    std::string _mode;
    km::Ref<class ChapterProgression> chapterProgression;
    km::Ref<km::Object> lockBadge;   // shown while the chapter is locked

    void Start() override;
    void SetChapterProgress();
    void OnToggleChanged(bool on);
    void OnChapterSelect();
};

class ChapterProgression : public km::Component {
public:
    km::Ref<km::Image> progressionFill;
    km::Ref<km::UiText> progressionTxt;
    int MaxLevels = 0;
    int LastPlayedLevel = 0;

    void UpdateChapterProgress(const std::string& mode);
    float CalculatePercentage() const { return MaxLevels > 0 ? float(LastPlayedLevel) / float(MaxLevels) : 0.f; }
};

class ChapterUnlock : public km::Component {
public:
    static inline km::Ref<ChapterUnlock> instance;
    void Awake() override;
    void OnDestroy() override;
    static bool IsChapterUnlocked(const std::string& chapter);
    void OpenChapter(const std::string& chapter);
};

class ChapterUnlockText : public km::Component {
public:
    km::Ref<km::UiText> myText;
    bool isParkingGarage = false, isCarControl = false, isRoadSigns = false, isNight = false, isWeather = false;
    void Start() override;
};
