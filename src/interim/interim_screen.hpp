#pragma once
// The interim screen between a won level and the level-end screen: stars, coins earned, the XP
// panel and coin flip, the double-coins and ad-free video offers, gift and daily-reward entries,
// the rating prompt and the chapter-unlock pop-up, and the ways on.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "state/setting.hpp"
#include "services/feedback_script.hpp"
#include "store/store_links.hpp"

namespace km { class Object; class UiText; class Image; class Canvas; }

class InterimScreen : public km::Component, public RewardedInterim, public FeedbackCarView {
public:
    static inline km::Ref<InterimScreen> instance;
    // The text record of the last unlocked level, beside the chapters' own records.
    static inline const Setting<std::string> LastUnlockedLevelText{.key = "LastUnlockedLevel"};

    int totalCoinsEarned = 0;
    int chapterToUnlock = 0;   // code of the open chapter-unlock pop-up; 0 while none was shown

    std::vector<km::Ref<km::Object>> star;
    km::Ref<km::UiText> captionText, youEarnedText, totalCoinText, coinBalanceText;
    km::Ref<km::Canvas> interimCanvas;
    km::Ref<km::Object> mainCamera, carCamera;
    km::Ref<km::Object> doubleCoinsPopup;
    km::Ref<km::Image> doubleCoinIntructorImage;
    std::vector<std::string> doubleCoinIntructorSprites;
    km::Ref<km::Object> collectedTextDoubleCoin, doubleCoinsBtn, coin3x2xPanel;
    km::Ref<km::Object> disableAdsPopup, beforeAdFree, afterAdFree;
    km::Ref<km::UiText> adFreeBtnText, pauseAdsBonusCoinsText;
    km::Ref<km::Object> giftPopup, collectedTextGift, collectGiftBtn;
    km::Ref<km::Object> dailyRewardButton, dailyRewardBlip, carUnlockBlip;
    km::Ref<km::Object> chapterUnlockPopupParent;
    std::vector<km::Ref<km::Object>> chapterUnlockPopups;   // 5: Parking Garage, Car Control, Road Signs, Night, Weather
    km::Ref<km::Object> chapterUnlockBtn, chapterCloseBtn;
    std::vector<km::Ref<km::Object>> chapterDriveBtns;      // 5, in the same order
    std::vector<km::Ref<km::UiText>> chapterUnlockedInfoTexts;
    km::Ref<km::Object> rateUsPanel, feedbackPanel;
    km::Ref<km::Object> nextButton;   // takes the keyboard and controller focus once the XP panel is gone

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Texts and captions.
    void UpdateLocalisedTexts() override;
    static std::string GetInterimCaptionText(int starCount);
    static int StarCount();
    static std::string AdFreeButtonText(int seconds);

    // Coins, ad-free video, gifts.
    void StartCoinAnim();
    // Something lies over the coin flip (the XP panel, a pop-up, an overlay scene): its time waits.
    bool CoinFlipCovered() const;
    // A pop-up of this screen (chapter unlock, rating, feedback) is open.
    bool PopupOpen() const;
    // Once the XP panel is gone: Next takes the focus, or the chapter pop-up's Close while it shows.
    void FocusNextButton();
    void FocusAfterRating();
    void TempDisableAds();
    void RewardTempDisableAds() override;
    void RewardDoubleCoins(int multiplier);
    // The double-coins offer's button: a rewarded video whose reward doubles the level's coins.
    void WatchVideoForDoubleCoins();
    void DailyRewardButton();
    void HandleDailyRewardsClaim();
    void ShowGiftScreen();

    // Chapter unlock pop-up.
    void ShowChapterUnlockPopup();
    void UnlockChapter();
    void CloseChapterUnlockPopup();
    void OpenChapter(std::string mode);
    void OpenLevelSelect();

    // Rating prompt.
    void CheckRating();
    void RateUsNow();
    void RateUsLater();
    void RateUsDislike();
    void FeedbackButton();

    // Navigation.
    void ShowEndScreen();
    void ReloadInterimScreen();
    void OpenChapterSelect();
    void OpenStore();
    void OpenGarage(bool comingFromPopup);
    void CHP_UnlockChapterVideos();
    void OpenNextLevel();
    void Replay();

    // Rules shared with tests.
    static void WriteLevelRecords(int thisLevelNumber);
    static void CheckTestDriveEnd();
    static bool MayStartOffline(int level);

private:
    void GiftCheck();
    void OnBackKey();
    void ShowWaitingChapterPopup();
    bool chapterPopupWaiting_ = false;   // chosen at the start, shown once nothing lies over it
    bool doubled_ = false;   // the coins were doubled: the caption says the total
    double loadedAt_ = 0;    // real time the scene started, for the 3 s guards
    int claimToken_ = 0;     // the daily-reward claim subscription
    void SetCarCamera(bool shown) override;
    void ShowInterimCarCamera() override { SetCarCamera(true); }
    bool SinceLoadMoreThan(double seconds) const;
};
