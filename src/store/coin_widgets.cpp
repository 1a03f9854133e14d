#include "store/coin_widgets.hpp"

#include "platform/core/object.hpp"
#include "platform/core/registry.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/ui/event_system.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/localization.hpp"
#include "platform/ui/selectable.hpp"
#include "state/score_manager.hpp"
#include "state/setting.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/store_ui.hpp"
#include "store/vrel_ad_helper.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(CoinBalance) {
    t.Field("isStoreButton", &CoinBalance::isStoreButton);
    t.Method("UpdateDisplayCoins", &CoinBalance::UpdateDisplayCoins);
    t.Method("OpenStore", &CoinBalance::OpenStore);
}
KM_COMPONENT(StoreButton) {}
KM_COMPONENT(OpenShop) { t.Method("LoadShopState", &OpenShop::LoadShopState); }
KM_COMPONENT(Deals) {
    t.Method("BackFromDeals", &Deals::BackFromDeals);
    t.Method("ViewCarin3D", &Deals::ViewCarin3D);
    t.Method("GarageBtn", &Deals::GarageBtn);
    t.Method("OpenStore", &Deals::OpenStore);
    t.Method("SettingsBtn", &Deals::SettingsBtn);
    t.Method("ShowPack", &Deals::ShowPack);
}
KM_COMPONENT(EarnFreeStars) {
    t.Method("CloseOffers", &EarnFreeStars::CloseOffers);
    t.Method("ShowOffers", &EarnFreeStars::ShowOffers);
    t.Method("ShowAd", &EarnFreeStars::ShowAd);
    t.Method("ShowThankYou", &EarnFreeStars::ShowThankYou);
    t.Method("CloseThankYouPopUp", &EarnFreeStars::CloseThankYouPopUp);
}

namespace {
const Setting<int> kNumOfAdsWatched{.key = "numOfAdsWatched"};
std::string Balance() { return std::to_string(ScoreManager::GetCoinBalance()); }
}  // namespace

void OpenStoreOverlay() {
    VGC::gameState = VGC::GameStates::STORE;
    km::SceneManager::LoadScene("Store", km::LoadMode::Additive);
}

// ---- balance widgets ----------------------------------------------------------------------------

void CoinBalance::Start() {
    if (!CoinValue) CoinValue = gameObject()->GetComponentInChildren<km::UiText>(true);
    if (isStoreButton) {
        PlusStoreButton = gameObject()->GetComponent<km::Button>();
        if (auto* b = PlusStoreButton.get()) b->onClick.AddListener(this, [this] { OpenStore(); });
    }
}

void CoinBalance::UpdateDisplayCoins() {
    if (auto* t = CoinValue.get()) t->SetText(Balance());
}

void StoreButton::Update() {
    float now = float(km::Time::realtimeSinceStartup());
    if (now - _lastUpdateTime <= _interval) return;
    _lastUpdateTime = now;
    if (auto* t = _lblCoinBalance.get()) t->SetText(Balance());
}

void OpenShop::Awake() {
    if (!_button) _button = gameObject()->GetComponent<km::Button>();
    if (auto* b = _button.get()) b->onClick.AddListener(this, [this] { LoadShopState(); });
}

// ---- deals --------------------------------------------------------------------------------------

void Deals::Awake() { Build(); }

void Deals::Build() {
    if (built_) return;
    built_ = true;
    using namespace store_ui;
    km::Object* root = gameObject();
    km::Object* header = ScreenFrame(root, "Deals.Title", 0x111827, 0x7C2D12, VGC::LAYER + 1);
    Button(header, "BackButton", At({0.f, 0.5f}, {160, 60}, {100, 0}), "Store.Back", Hex(0x334155), [this] { BackFromDeals(); }, this);
    coinBalance = CoinBox(header, At({1.f, 0.5f}, {260, 60}, {-150, 0}));
    km::Object* main = Panel(root, "DealsMainScreen", {{0, 0}, {1, 1}, {60, 140}, {-60, -130}}, Hex(0, 0));
    DealsMainScreen = main;
    const struct {
        const char* name;
        const char* key;
        unsigned colour;
    } packs[] = {{"BrenfoldPack", "Deals.Brenfold", 0x1D4ED8}, {"SUVPack", "Deals.SUV", 0x047857}, {"PolicePack", "Deals.Police", 0x1E293B}};
    km::Ref<km::Object>* views[] = {&BrenfoldPackScreen, &SUVPackScreen, &PolicePackScreen};
    for (int i = 0; i < 3; ++i) {
        km::Object* card = Panel(main, std::string(packs[i].name) + "Card", At({0.18f + 0.32f * float(i), 0.5f}, {340, 380}), Hex(packs[i].colour));
        Label(card, "Title", At({0.5f, 0.85f}, {320, 60}), packs[i].key, 32, km::Color::White(), true);
        Label(card, "Line", At({0.5f, 0.5f}, {300, 110}), "Deals.PackLine", 22, Hex(0xE5E7EB));
        Button(card, "ViewButton", At({0.5f, 0.f}, {240, 60}, {0, 55}), "Deals.ViewCars", Hex(0xF59E0B), [this, i] { ShowPack(i); }, this);
        km::Object* view = Panel(root, std::string(packs[i].name) + "Screen", {{0, 0}, {1, 1}, {60, 140}, {-60, -130}}, Hex(packs[i].colour));
        Label(view, "Title", At({0.5f, 0.8f}, {800, 70}), packs[i].key, 44, km::Color::White(), true);
        Label(view, "Line", At({0.5f, 0.55f}, {800, 60}), "Deals.PackLine", 26, Hex(0xE5E7EB));
        Button(view, "GarageButton", At({0.5f, 0.f}, {260, 60}, {0, 60}), "Store.Garage", Hex(0x2563EB), [this] { GarageBtn(); }, this);
        view->SetActive(false);
        *views[i] = view;
    }
    km::Object* bar = Panel(root, "Bottom", {{0, 0}, {1, 0}, {0, 0}, {0, 120}}, Hex(0x0B1220));
    km::Button* garage = Button(bar, "GarageButton", At({0.3f, 0.5f}, {230, 64}), "Store.Garage", Hex(0x2563EB), [this] { GarageBtn(); }, this);
    Button(bar, "StoreButton", At({0.5f, 0.5f}, {230, 64}), "Store.Title", Hex(0x2563EB), [this] { OpenStore(); }, this);
    Button(bar, "SettingsButton", At({0.7f, 0.5f}, {230, 64}), "Store.Settings", Hex(0x2563EB), [this] { SettingsBtn(); }, this);
    km::Object* blip = Panel(garage->gameObject(), "CarUnlockBlip", At({1.f, 1.f}, {70, 30}, {-20, -4}), Hex(0xDC2626));
    Label(blip, "Text", Fill(), "Store.New", 16, km::Color::White(), true);
    blip->SetActive(false);
    CarUnlockBlip = blip;
}

void Deals::Start() {
    VrelAdHelper::ToggleBanner(false, "");
    if (auto* t = coinBalance.get()) t->SetText(Balance());
    store_ui::FocusFirstButton(DealsMainScreen.get());
    backToken_ = km::EventSystem::backPressed.Add(this, [this] {
        km::EventSystem::TakeBackPress();
        BackFromDeals();
    });
}

void Deals::Update() {
    if (auto* b = CarUnlockBlip.get()) b->SetActive(VGC::CarUnlockBlip.get());
}

void Deals::OnDestroy() {
    if (backToken_) km::EventSystem::backPressed.Remove(backToken_);
}

void Deals::ShowPack(int which) {
    km::Ref<km::Object>* views[] = {&BrenfoldPackScreen, &SUVPackScreen, &PolicePackScreen};
    if (which < 0 || which > 2) return;
    if (auto* m = DealsMainScreen.get()) m->SetActive(false);
    for (int i = 0; i < 3; ++i)
        if (auto* v = views[i]->get()) v->SetActive(i == which);
    store_ui::FocusFirstButton(views[which]->get());
}

void Deals::BackFromDeals() {
    bool packOpen = false;
    for (auto* v : {BrenfoldPackScreen.get(), SUVPackScreen.get(), PolicePackScreen.get()})
        if (v && v->activeSelf()) {
            packOpen = true;
            v->SetActive(false);
        }
    if (!packOpen) {
        km::SceneManager::LoadScene("Garage");
        return;
    }
    if (auto* m = DealsMainScreen.get()) m->SetActive(true);
    store_ui::FocusFirstButton(DealsMainScreen.get());
}

void Deals::ViewCarin3D(std::string) { km::SceneManager::LoadScene("DealsCarsView"); }
void Deals::GarageBtn() { km::SceneManager::LoadScene("Garage"); }
void Deals::SettingsBtn() { km::SceneManager::LoadScene("Settings", km::LoadMode::Additive); }

// ---- offers -------------------------------------------------------------------------------------

int EarnFreeStars::numOfAdsWatched() { return kNumOfAdsWatched.get(); }
void EarnFreeStars::setNumOfAdsWatched(int n) { kNumOfAdsWatched = n; }

void EarnFreeStars::Awake() {
    Build();
    // The back key closes the screen half a second later.
    backToken_ = km::EventSystem::backPressed.Add(this, [this] {
        km::EventSystem::TakeBackPress();
        Invoke("CloseOffers", 0.5f);
    });
}

void EarnFreeStars::OnDestroy() {
    if (backToken_) km::EventSystem::backPressed.Remove(backToken_);
}

void EarnFreeStars::Build() {
    if (built_) return;
    built_ = true;
    using namespace store_ui;
    km::Object* root = gameObject();
    km::Object* header = ScreenFrame(root, "Offers.Title", 0x0F172A, 0x0E7490, VGC::LAYER + 1);
    Button(header, "CloseButton", At({0.f, 0.5f}, {160, 60}, {100, 0}), "Offers.Close", Hex(0x334155), [this] { CloseOffers(); }, this);
    Button(root, "WatchButton", At({0.5f, 0.5f}, {360, 80}, {0, 40}), "Offers.Watch", Hex(0x059669), [this] { ShowAd(); }, this);
    Button(root, "OffersButton", At({0.5f, 0.5f}, {360, 80}, {0, -80}), "Offers.Offers", Hex(0x2563EB), [this] { ShowOffers(); }, this);
    km::Object* popup = Panel(root, "CongratsPopUp", At({0.5f, 0.5f}, {640, 300}), Hex(0x1E3A8A));
    starsText = Label(popup, "StarsText", At({0.5f, 0.65f}, {600, 80}), "", 32, Hex(0xFDE68A), true);
    Button(popup, "OkButton", At({0.5f, 0.f}, {200, 60}, {0, 60}), "Offers.Close", Hex(0x334155), [this] { CloseThankYouPopUp(); }, this);
    popup->SetActive(false);
    congratsPopUp = popup;
}

void EarnFreeStars::CloseOffers() { km::SceneManager::UnloadScene("Offers"); }
void EarnFreeStars::ShowOffers() { VGC::ShowNoInternetPopup(); }

void EarnFreeStars::ShowAd() {
    if (VGC::IsInternetAvailable()) setNumOfAdsWatched(numOfAdsWatched() + 1);
    else VGC::ShowNoInternetPopup();
}

void EarnFreeStars::ShowThankYou(int stars) {
    if (auto* t = starsText.get()) t->SetText(km::Localization::GetFormat("Offers.ThankYou", {stars}));
    if (auto* p = congratsPopUp.get()) p->SetActive(true);
}

void EarnFreeStars::CloseThankYouPopUp() {
    if (auto* p = congratsPopUp.get()) p->SetActive(false);
}
