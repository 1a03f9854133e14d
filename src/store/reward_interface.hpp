#pragma once
// The free-gift screen of the additive scene "Rewards": a row of shuffled boxes while a gift is
// available, the coins won with a double-it video, and the countdown to the next gift with a
// reset-by-video offer; plus the box and the gift button other screens carry.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "state/game_session.hpp"

namespace km {
class Button;
class Canvas;
class Image;
class Object;
class UiText;
}  // namespace km

class RewardBox : public km::Component {
public:
    km::Ref<km::Button> BoxButton;
    int coins = 0;
    int index = 0;
    void Awake() override;
};

class RewardInterface : public km::Component {
public:
    static inline km::Ref<RewardInterface> instance;

    km::Ref<km::Canvas> myCanvas;
    km::Ref<km::UiText> Title;
    km::Ref<km::Object> TimeRemainingPanel;
    km::Ref<km::UiText> TimerText;
    km::Ref<km::Button> CollectNowButton;
    km::Ref<km::Button> DoubleItButton;
    km::Ref<km::Object> BoxesPanel;
    km::Ref<km::Object> RewardScreenPanel;
    km::Ref<km::Object> CoinsWonPanel;
    km::Ref<km::Image> BoxWon;
    km::Ref<km::UiText> CoinsWon;
    km::Ref<km::UiText> CoinsWonCaptionText;
    km::Ref<km::UiText> TotalCoinsDisplay;
    int TotalRewardCoinsEarned = 0;
    std::vector<km::Ref<RewardBox>> Rboxes;
    int _coinsWon = 0;

    static bool isRewardsUnlockablebyVideo();
    static void setRewardsUnlockablebyVideo(bool v);
    int CoinIncrementStep() const;

    void ShowRewardScreen(bool byvideo);
    void GiveDoubleCoins();
    void RewardBoxOpened(int coins, int boxNo);
    void WatchVideoToResetRewardTimer();
    void WatchVideoToDoubleCoins();
    void CloseRewardInterface();
    void OpenStore();
    void CloseCoinsWonPanel();
    void UpdateCoinsWonPanel(int Woncoins);
    void InitialiseRewardBoxes();
    void ShuffleBoxes();
    void ShuffleRewards();
    void RewardBoxesEnable(bool enable);
    // Text of a countdown: hours (days dropped), minutes and seconds.
    static std::string Countdown(double seconds);

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Build();
    void WatchFor(WatchVideoFor why, const char* placement, const char* sourceType);
    km::Routine TotalCoinUpdateAnimation(int before, int coins);
    km::RoutineHandle countUp_;
    unsigned ticks_ = 0;   // frames of coin count, for its ticks
    int backToken_ = 0;
    bool built_ = false;
};

class RewardButton : public km::Component {
public:
    km::Ref<km::Image> _image;
    km::Ref<km::Button> _button;
    km::Ref<km::Object> blip;
    km::Ref<km::UiText> timer;
    std::string availableImage, originalImage;

    void OpenRewardScreen();
    void UpdateRewardButton();
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    double nextRefresh_ = 0;
};
