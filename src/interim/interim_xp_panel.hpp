#pragma once
// The interim screen's XP panel: the XP bar with its level label and the coin balance, and the
// level-up bonus the player collects with a count-up. The bonus is credited through the wallet
// when Collect is pressed; the count-up only animates the number shown.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "state/setting.hpp"

namespace km { class Object; class Slider; class UiText; class Button; }

class InterimScreenXPManager : public km::Component {
public:
    static inline km::Ref<InterimScreenXPManager> _inst;
    // The level-up bonus in coins; the level end and a replay reset it.
    static inline const Setting<int> CurrentXPBonus{.key = "CurrentXPBonus"};

    km::Ref<km::Object> XPPanel;
    int duration = 3;   ///< s of the bar animation
    km::Ref<km::Slider> XPFillSlider;
    km::Ref<km::UiText> XPLevelText;
    km::Ref<km::Object> okButton;
    km::Ref<km::Object> XPBarGlow;
    float xpLevel = 0;
    int xpLevelUP = 0;
    float xpLevelInc = 0;
    km::Ref<km::Object> interimCar;
    km::Ref<km::UiText> bonusText;
    km::Ref<km::UiText> coinBalance;
    km::Ref<km::Button> collectBtn;
    km::Ref<km::Button> storeBtn;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void StartXPAnim();
    void XPProgress(float target);
    void OK();
    void CalculateBonus();
    // The bonus line again, in the language now chosen.
    void UpdateLocalisedTexts();
    void CollectCoins();
    void CloseInterimXPScreen();
    void ShowInterimScreenRandomCar();

    // The count-up's step for a bonus: a thirtieth, at least 1.
    static int CountStep(int bonus);
    // This win took the player to a new XP level (only then is there a bonus to collect).
    bool LevelGained() const { return xpLevelUP > levelBefore_; }

private:
    km::Routine CountIn();
    bool collected_ = false;
    int levelBefore_ = 1;   // XP level before this win
};

// The panel animation's event that starts the bar.
class StartXPAnim : public km::Component {
public:
    void StartXPAnimation();
};
