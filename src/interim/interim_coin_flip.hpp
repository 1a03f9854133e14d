#pragma once
// The interim coin flip: a spinning coin offers to triple or double the level's coins for a
// rewarded video while a timer bar drains. The offers alternate within a run (triple first). The
// video pays, and the panel congratulates with, the multiplier the panel showed.
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km { class Object; class Image; class UiText; class Animator; }

class InterimCoinFlipPanel : public km::Component {
public:
    static inline km::Ref<InterimCoinFlipPanel> Instance;
    static inline float toggleMultiplier = 0;   // 0: the next showing offers the triple

    km::Ref<km::Image> timer;
    km::Ref<km::Object> option1, option2;
    km::Ref<km::Object> x3CoinFlip, x2CoinFlip, x3Text, x2Text;
    km::Ref<km::Animator> coinFlipAnim;
    km::Ref<km::Object> panelWatchVideo, panelRewarded, panelTimer;
    std::vector<km::Ref<km::Object>> panelOopsYouMissedIt;
    km::Ref<km::Object> x3Congrats, x2Congrats;
    km::Ref<km::UiText> lblCongrats2x3x;
    km::Ref<km::UiText> rewardText;
    bool timerStarted = false;
    float duration = 6;          ///< s the timer runs
    float multiplier = 3;        // the multiplier the coin shows
    float timerDelta = 0;        ///< fill lost per second
    int totalCoinsEarned = 0;
    float mulWhenVideoWatched = 3;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

    void StartTimer();
    void OnWatchAVideoTapped();
    void GiveReward();
    void SetMultiplier(int mul) { multiplier = static_cast<float>(mul); }
    void ReduceMultiplier() { multiplier = 2; }
    void ShowYouMissedIt(bool v);
    // The congratulation again, in the language now chosen (when it is shown).
    void UpdateLocalisedTexts();

    // The multiplier this showing offers (what the video pays).
    int OfferedMultiplier() const { return offered_; }

private:
    int offered_ = 3;
    bool shown_ = false;
    bool armPending_ = false;   // enabled, its timer not yet started because nothing has seen it
    static bool Covered();
    int paidToken_ = -1;   // enabling an already shown panel does not advance the alternation
};

// The flip animation's events at the triple and the double face.
class CoinflipAnimationScript : public km::Component {
public:
    km::Ref<InterimCoinFlipPanel> coinFlipPanel;
    void Three3X();
    void Two2X();
};
