#pragma once
// Small components that screens place to show the coin balance and open the store, and the two
// older overlays: the deals screen (scene "Deals") and the offers screen (scene "Offers").
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km {
class Button;
class Object;
class UiText;
}  // namespace km

// Opens the store overlay over the current screen.
void OpenStoreOverlay();

class CoinBalance : public km::Component {
public:
    km::Ref<km::UiText> CoinValue;
    km::Ref<km::Button> PlusStoreButton;
    bool isStoreButton = true;
    void Start() override;
    void UpdateDisplayCoins();
    void OpenStore() { OpenStoreOverlay(); }
};

class StoreButton : public km::Component {
public:
    km::Ref<km::UiText> _lblCoinBalance;
    static inline float _lastUpdateTime = 0;   // s of real time
    static inline float _interval = 0;         // s
    void Update() override;
};

class OpenShop : public km::Component {
public:
    km::Ref<km::Button> _button;
    void Awake() override;
    void LoadShopState() { OpenStoreOverlay(); }
};

class Deals : public km::Component {
public:
    km::Ref<km::Object> CarUnlockBlip;
    km::Ref<km::UiText> coinBalance;
    km::Ref<km::Object> DealsMainScreen, BrenfoldPackScreen, SUVPackScreen, PolicePackScreen;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void BackFromDeals();
    void ViewCarin3D(std::string CarName);
    void GarageBtn();
    void OpenStore() { OpenStoreOverlay(); }
    void SettingsBtn();
    void ShowPack(int which);   // 0 Brenfold, 1 SUV, 2 Police

private:
    void Build();
    int backToken_ = 0;
    bool built_ = false;
};

class EarnFreeStars : public km::Component {
public:
    km::Ref<km::Object> congratsPopUp;
    km::Ref<km::UiText> starsText;
    static int numOfAdsWatched();
    static void setNumOfAdsWatched(int n);

    void Awake() override;
    void OnDestroy() override;
    void CloseOffers();
    void ShowOffers();
    void ShowAd();
    void ShowThankYou(int stars);
    void CloseThankYouPopUp();

private:
    void Build();
    int backToken_ = 0;
    bool built_ = false;
};
