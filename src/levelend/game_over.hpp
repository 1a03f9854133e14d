#pragma once
// The level-end screen ("GameOver"), shown when a level is won (after the interim screen) or
// finally lost: the result, the coins the level paid counting up, the progress records, the skip
// offer after repeated losses, the achievements, the two offer panels (the coin multiplier on the
// left; a car, the next chapter or a promotion video on the right), the rating prompt and the
// ways on. The panels' operations live in game_over_*.cpp beside this file.
#include <map>
#include <string>
#include <vector>

#include "content/car_properties.hpp"
#include "content/car_type_data.hpp"
#include "content/packs/pack_links.hpp"
#include "levelend/upsell_manager.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "state/vrel_game_constants.hpp"

namespace km { class Object; class UiText; class Button; class Image; class VideoPlayer; class RectTransform; }
class LevelEndAnimationManager;

// The car offer's unlock ways ("isEnabled", "unlockType": 0 videos, 1 coins).
using TestDriveUnlockCollection = TestDriveUnlockData;

class GameOver : public km::Component {
public:
    using UpsellOption = UpsellManager::UpsellOption;
    using Status = VrelGameConstants::GameOverCarUpsellStatusEnum;

    static inline km::Ref<GameOver> _inst;
    static inline bool RewardedVideoButtonTapped = false;
    static inline std::string reasonToLose;
    // Counters of the offer rotation; they keep counting over the level ends of one run.
    static inline int carUnlockFreqCounter = 0;
    static inline int _leftHandupsellOptionCounter = -1;
    static inline int _upsellOptionCounter = -1;
    static inline int _upsellSwitchedCounter = 0;
    static inline bool hasTriedAChapter = false;

    const std::vector<UpsellOption> _upsellOptionSequence{UpsellOption::TestDrive, UpsellOption::TestDrive};
    const std::vector<UpsellOption> _leftHandupsellOptionSequence{UpsellOption::Coins2X, UpsellOption::Coins3X};
    const std::vector<std::string> chaptersOrder{"License", "Weather", "RoadSigns", "Night", "FreeDrive"};

    int totalCoinsEarned = 0;
    int doubleCoinVideoCount = 0;
    UpsellOption _upsellOptionToShow = UpsellOption::TestDrive;
    bool isFTUEComplete = false;
    std::string zindleClickURL;
    std::string unlockedChapter;
    // The car offer's unlock settings as the screen started with them; no flow reads them yet.
    TestDriveUnlockCollection _testdriveUnlockData;

    // ---- results and ways on ----
    km::Ref<km::Object> _winPanel, _losePanel;
    km::Ref<km::Button> nextButton;
    km::Ref<km::Object> retryButtonSmall, retryButtonBig;
    km::Ref<km::Object> normalLoseTexts, openWorldLoseTexts;
    km::Ref<km::UiText> LevelStatusText, LevelLoseTryAgain;
    km::Ref<km::Object> CarUnlockBlip;
    km::Ref<km::UiText> coinsEarnedText, coinBalanceText;
    km::Ref<km::Object> noInternetPopup;
    std::vector<km::Ref<km::Object>> stars;   // the won stars, shown up to the count earned
    float coinCountSeconds = 1.2f;   ///< s of real time the earned coins count up
    km::Ref<LevelEndAnimationManager> _animationManager;
    km::Ref<UpsellManager> _upsellManager;

    // ---- tutorial dialogs of a new player's first License levels ----
    km::Ref<km::Object> FTUE_5_0_Panel, FTUE_Dialog1, FTUE_Dialog2, FTUE_Dialog3;
    std::vector<km::Ref<km::Object>> FTUE_Dialog1_ObjectsToBeDisabled, FTUE_Dialog1_ObjectsToBeEnabled;
    std::vector<km::Ref<km::Object>> FTUE_Dialog2_ObjectsToBeDisabled, FTUE_Dialog2_ObjectsToBeEnabled;
    std::vector<km::Ref<km::Object>> FTUE_Dialog3_ObjectsToBeDisabled, FTUE_Dialog3_ObjectsToBeEnabled;

    // ---- left panel: the coin multiplier ----
    km::Ref<km::UiText> _2x3xSubtitle, earnedCoinsText, youEarnedText, earnedCoinsAmountText, rewardsClaimedText, multiplierText;

    // ---- right panel: the car offer ----
    km::Ref<km::Object> rightCarUpsellPanel;
    km::Ref<km::Object> rightCarUpsellTestDriveGO, rightCarUpsellCoinGO, rightCarUpsellVideoGO, rightCarUpsellDriveButtonGO;
    km::Ref<km::UiText> rightCarUpsellTitleText, rightCarUpsellTestDriveText, rightCarUpsellTestDriveLevelsText,
        rightCarUpsellDriveText, rightCarUpsellCoinText, rightCarUpsellVideoText, rightCarUpsellCarName;
    km::Ref<km::Object> carCamera, carSpawnPoint, notEnoughCoins;
    km::Ref<km::Object> CarToDisplay;
    km::Ref<km::RectTransform> carViewRect;   // where on the panel the 3D car is seen
    float carTurnSpeed = 20.f;                 ///< degrees per second of the shown car
    CarRecord currentShownUpsellCarProperties;
    int currentCarPositionInThatCategory = 0;

    // ---- right panel: the chapter offer and the chapter-unlocked pop-up ----
    km::Ref<km::Object> popupChapterUnlocked;
    km::Ref<km::Image> UnLockedChapterImage;
    km::Ref<km::UiText> UnLockedChapterName, chapterUnlockedInfoText;
    km::Ref<km::Object> chp_tryChapterPopup, btnTryChapter, btnUnlockChapterCoins, btnUnlockChapterVideos,
        btnDriveUnlockedChapter, chpTryVideoIcon, chpTryVideoIcon2, tryChapterNormal, tryChapterFreeDrive,
        tryFreeModeOptionScreen;
    km::Ref<km::Image> chp_ChapterImage;
    km::Ref<km::UiText> chp_ChapterName, chp_Videos, lblChapterCoins;
    std::map<std::string, std::string> chapterSprites, chp_sprites;   // chapter key -> picture file

    // ---- rating prompt, feedback, promotion video ----
    km::Ref<km::Object> RateUsPanel, zindlePanel;   // the feedback form is the services' own screen
    km::Ref<km::VideoPlayer> zindleVideo;
    km::Ref<km::Image> zindleImage;
    std::string defaultZindleLink;

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

    // ---- start-up and results ----
    // The chapter's record after a win: the higher of it and the next level, within the chapter.
    static void SetLastUnlockedLevels(int thisLevelNumber);
    static std::string ResultKey(int stars);
    static std::string GetCurrentGameMode();
    void CheckTestDriveOver();
    // The unlock settings stored under `key`, else the game's own; kept under `key` and parsed.
    static TestDriveUnlockCollection SetTestDriveUnlockData(const std::string& key);
    // Stores `data` under `key` and parses it; unreadable text gives the game's own settings.
    static TestDriveUnlockCollection SetTestDriveData(const std::string& data, const std::string& key);
    static void UnlockColors(const std::string& carName);

    // ---- offer panels ----
    void ShowRightPanelUpsellOption();
    void ShowLeftPanelUpsellOption();
    void ShowUpsellOption();
    void AnimationEnded();
    void StartAnimationOnInterstitialClosed();
    void StartAnimationOnUpsellPopupClosed();

    // ---- coins and the ad-free video ----
    void DoubleYourCoins();
    void TempDisableAds();
    void RewardTempDisableAds();
    void DailyRewardButton();
    void UpdateCoinsFromStore();
    // The older doubling reward: the finished level's coins once more, through the wallet.
    void RewardDoubleCoins();
    // The coin count after a doubling: each value from the balance before it to the balance now,
    // one step a tenth of a second, goes to the debug log; with `animate` false it ends at once.
    km::Routine UpdateCoins(bool animate);
    void SetCoinsEarnedPositionAfterDoubleCoins() {}

    // ---- navigation ----
    void OpenNextLevel();
    void DriveNowUnlockedCar() { OpenNextLevel(); }
    void Replay();
    void OpenLevelSelect();
    void OpenChapterSelect();
    void Garage();
    void OpenStore();
    void OpenSettings();
    // The older unlock pop-up's buttons: free drive, and the challenges, each for coins.
    void DriveNowFreeDrive();
    void LaterFreeDrive() {}
    void DriveNow_ChallengeUnlockePopup();

    // ---- car offer ----
    void ShowRightSideCarUpsell();
    void UpdateLocalisation();
    void UnlockTestDriveByAds();
    void CarUpsellWatchVideoToTestDrivePressed();
    void CarUpsellWatchVideoToUnlockCarButtonPressed();
    void TD_UnlockRVWatched(bool success);
    void CarUpsellDriveButtonPressed();
    void CoinPurchaseButton();
    void LaterCar();
    void CarPopUpStore();
    void CloseCarupsellPopup();
    bool ShowTheCarByCoinsUpsellPopup();
    static bool CarShouldNotBeShownForChapter(bool flag);

    // ---- chapter offers ----
    bool CheckForChapterUnlock();
    void ShowChapterUnlockedPopup(const std::string& chapter);
    static std::string GetLocalisedChapterName(const std::string& chapter);
    void UnlockedChapterLater();
    void UnlockedChapterDriveNow();
    std::string GetNextChapter() const;
    static bool NextChapterIsUnlocked();
    void CHP_ShowRightSideChapterPreviewUpsell();
    static std::string GetCoinsToUnlock();
    void CHP_TryChapter();
    void PreviewLevel();
    void OnPreviewRVCallback(bool ok);
    void OnPreviewRVCallbackFreeMode(bool ok);
    void PreviewLevelFreeMode(int level);
    void CHP_UnlockChapterCoins();
    void OnNECDone(bool unlocked);
    void CHP_DriveNowChapter();
    void CHP_UnlockChapterVideos();
    void OpenChapter(const std::string& mode);
    static int RemainingChapterVideos(const std::string& chapter);

    // ---- rating prompt, feedback, promotion ----
    bool RateUsCheck();
    bool CheckForRateUsPopup();
    void RateUsNow();
    void RateUsDislike();
    void RateUsLater();
    void CloseRateUs() { RateUsLater(); }
    void FeedbackButton();
    void CloseFeedback();
    void Zindle();
    void MoreGames();
    // The pop-up of this screen that is open, or null.
    km::Object* OpenPopup() const;
    // After a pop-up closed: the keyboard and controller are back on Next (or Replay).
    void Refocus();

private:
    km::Routine CountCoins();
    km::Routine StartSceneCo(std::string levelno);
    km::Routine LoadZindle();
    km::Routine ContinueVideo();
    void ShowNext(bool on);
    void ShowFtueDialog();
    // Car offer internals.
    void ChooseCar();   // the choice itself is caroffer::Choose
    void ShowCar(const CarRecord& car);
    void ShowButtonsForStatus();
    void ShowTestDriveButtonCarUpsell();
    void ShowDriveButtonCarUpsell();
    void ShowTestDriveNowButtonCarUpsell();
    void ShowCoinButtonCarUpsell();
    void ShowNextCar(int depth);
    void ResetTheCarUpsellButtons(const CarRecord& car);
    void CarUnlockByVideoAdsDecrease();
    void InstantiateCar(const std::string& carName, const PackRequest& pack = nullptr);
    void RightSideUpsellEvent(const std::string& action);
    void ShowCarButtonGroup(const km::Ref<km::Object>& group);
    void PlaceCarView();
    // Chapter internals.
    void ShowChapterUnlockedButton(int coins);
    void TryChapterFreeMode();
    void PreviewTap();
    void StartPreview(int level);
    int passes_ = 0;   // car offers passed over in the current choice
};
