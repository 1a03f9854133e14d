#pragma once
// The store screen of the additive scene "Store": the free-coins rewarded video with its
// cooldown on the network clock, the coin balance counted up after a reward, and the ways to the
// garage, settings, deals and daily rewards.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km {
class Button;
class Canvas;
class Object;
class Transform;
class UiText;
}  // namespace km

struct StoreNameTransform {
    std::string name;
    km::Ref<km::Object> storePanel;
};

class Store : public km::Component {
public:
    km::Ref<km::Canvas> myCanvas;
    km::Ref<km::UiText> totalCoinsText;
    km::Ref<km::UiText> videoBtnText;
    km::Ref<km::Object> CarUnlockBlip;
    km::Ref<km::Button> watchVideoBtn;
    static inline int storePanelActiveNum = 1;
    static inline km::Ref<Store> instance;
    static inline std::string source;
    std::vector<StoreNameTransform> _StoreNameTransforms;

    void WatchRewardedVideo();
    void BackButton();
    void GarageBtn();
    void SettingsBtn();
    void OpenDeals();
    void DailyRewardButton();
    void UpdateCoinBalance();
    void AddCoins();   // developer builds only
    void WatchVideoBtn();
    // The count-up after a store reward; runs on the advertising facade's object.
    static void UpdateCoins(int coinsToAdd);

    // The caption's countdown text for a remaining time (minutes and seconds; hours not shown).
    static std::string CountdownCaption(double remainingSeconds);
    static std::string StoreSource();

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;

private:
    void Build();
    void OrderPanels();
    void UpdateCountdown();
    bool countdownOn_ = false;
    bool built_ = false;
};
