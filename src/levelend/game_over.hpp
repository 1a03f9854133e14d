#pragma once
// The level-end screen ("GameOver"), shown when a level is won (after the interim screen) or
// finally lost: the result, the coins the level paid counting up, the progress records, the skip
// offer after repeated losses, and the ways on.
#include <string>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/routine.hpp"

namespace km { class Object; class UiText; class Button; }

class GameOver : public km::Component {
public:
    static inline km::Ref<GameOver> _inst;
    static inline bool RewardedVideoButtonTapped = false;

    int totalCoinsEarned = 0;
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

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // The chapter's record after a win: the higher of it and the next level, within the chapter.
    static void SetLastUnlockedLevels(int thisLevelNumber);
    // Counts a loss toward the skip offer; true when the next level was unlocked for a skip.
    static bool CountLossForSkip(int nextLevelNumber);
    static std::string ResultKey(int stars);
    static std::string GetCurrentGameMode();

    void OpenNextLevel();
    void DriveNowUnlockedCar() { OpenNextLevel(); }
    void Replay();
    void OpenLevelSelect();
    void OpenChapterSelect();
    void Garage();
    void OpenStore();
    void OpenSettings();
    void UpdateCoinsFromStore();

private:
    km::Routine CountCoins();
    void ShowNext(bool on);
};
