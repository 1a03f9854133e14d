/*
 * Shows the coin balance in labels, opens the store over the current screen, and runs the deals
 * and offers screens. The small widgets read the balance from ScoreManager and hand presses to
 * OpenStoreOverlay. Deals and EarnFreeStars build their object trees in code during Awake and keep
 * references to the parts they later show, hide or fill. Deals swaps a main panel of three cards
 * for one pack screen at a time: ShowPack goes in, BackFromDeals comes out. Both screens listen to
 * the back key and drop that listener in OnDestroy.
 */
#include "store/coin_widgets.hpp"

#include "content/car_dynamic_data.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/selectable.hpp"
#include "state/score_manager.hpp"
#include "state/setting.hpp"
#include "state/vrel_game_constants.hpp"
#include "interface/layout_kit.hpp"
#include "store/store_ui.hpp"
#include "store/vrel_ad_helper.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(CoinBalance) {
    t.Field("isStoreButton", &CoinBalance::isStoreButton);
    t.Method("UpdateDisplayCoins", &CoinBalance::UpdateDisplayCoins);
    t.Method("OpenStore", &CoinBalance::OpenStore);
}
KM_COMPONENT(StoreButton) { t.Field("_lblCoinBalance", &StoreButton::_lblCoinBalance); }
KM_COMPONENT(OpenShop) {
    t.Field("_button", &OpenShop::_button);
    t.Method("LoadShopState", &OpenShop::LoadShopState);
}
KM_COMPONENT(Deals) {
    t.Method("BackFromDeals", &Deals::BackFromDeals);
    t.Method("ViewCarin3D", &Deals::ViewCarin3D);
    t.Method("GarageBtn", &Deals::GarageBtn);
    t.Method("OpenStore", &Deals::OpenStore);
    t.Method("SettingsBtn", &Deals::SettingsBtn);
    t.Method("ShowPack", &Deals::ShowPack);
}
KM_COMPONENT(EarnFreeStars) {
    // The back handler in EarnFreeStars::Awake passes this same string to Invoke, so the two have
    // to stay equal.
    t.Method("CloseOffers", &EarnFreeStars::CloseOffers);
    t.Method("ShowOffers", &EarnFreeStars::ShowOffers);
    t.Method("ShowAd", &EarnFreeStars::ShowAd);
    t.Method("ShowThankYou", &EarnFreeStars::ShowThankYou);
    t.Method("CloseThankYouPopUp", &EarnFreeStars::CloseThankYouPopUp);
}

namespace {
// The count is stored under this key; with another key the number already stored would no longer
// be found.
const Setting<int> kNumOfAdsWatched{.key = "numOfAdsWatched"};
std::string Balance() { return std::to_string(ScoreManager::GetCoinBalance()); }
}  // namespace

// Shared by every widget here that leads to the store. The state is set before the load, so code
// started by the Store scene already finds STORE. The additive load keeps the current screen in
// place underneath.
void OpenStoreOverlay() {
    VGC::gameState = VGC::GameStates::STORE;
    km::SceneManager::LoadScene("Store", km::LoadMode::Additive);
}

// ---- balance widgets ----------------------------------------------------------------------------

void CoinBalance::Start() {
    // A label assigned beforehand wins; the children are searched only when there is none.
    if (!CoinValue) CoinValue = gameObject()->GetComponentInChildren<km::UiText>(true);
    // With isStoreButton off the widget only displays the balance and no click listener is
    // attached.
    if (isStoreButton) {
        PlusStoreButton = gameObject()->GetComponent<km::Button>();
        if (auto* b = PlusStoreButton.get()) b->onClick.AddListener(this, [this] { OpenStore(); });
    }
}

// The label changes only when this is called: Start finds the label but does not fill it, and
// there is no per-frame refresh as in StoreButton.
void CoinBalance::UpdateDisplayCoins() {
    if (auto* t = CoinValue.get()) t->SetText(Balance());
}

void StoreButton::Update() {
    float now = float(km::Time::realtimeSinceStartup());
    // The wait must be exceeded, not just reached. With an interval of 0 the label is therefore
    // rewritten whenever the clock has moved since the last refresh.
    if (now - _lastUpdateTime <= _interval) return;
    _lastUpdateTime = now;
    if (auto* t = _lblCoinBalance.get()) t->SetText(Balance());
}

void OpenShop::Awake() {
    // Falls back to the button on the same object when none was assigned.
    if (!_button) _button = gameObject()->GetComponent<km::Button>();
    if (auto* b = _button.get()) b->onClick.AddListener(this, [this] { LoadShopState(); });
}

// ---- deals --------------------------------------------------------------------------------------

void Deals::Awake() { Build(); }

namespace {
// The cars of each pack, the first shown on its card; pictures from km-carpics.
const char* const kPackCars[3][3] = {{"Ford Mustang 1969", "Shelby kr pro", "Svt Raptor"},
                                     {"Range_Rover", "Hummer_H3", "Jeep_Compass"},
                                     {"Dodge_Charger_Police", "ambulance", "firetruck"}};

// Turns a car's internal name into the one shown to the player by a linear search through the
// sorted car list, skipping null entries.
std::string ShownName(const std::string& car) {
    if (auto* c = CarDynamicData::carDynamicData.get())
        for (auto& r : c->SortedDynamicCars)
            if (r && r->_CarName == car) return r->shownName();
    // Without car data, or with no entry of that name, the internal name is shown, for example
    // "firetruck", so a tile is never left without a caption.
    return car;
}
}  // namespace

void Deals::Build() {
    // A second call must not add a second set of panels under the same root.
    if (built_) return;
    built_ = true;
    using namespace layout;
    using store_ui::CarPicture;
    namespace pal = look::palette;
    km::Object* root = gameObject();
    // VGC::LAYER is only read here, to place the frame one layer above the current value; the
    // shared counter is not advanced.
    km::Object* header = ScreenFrame(root, "Deals.Title", pal::ember, VGC::LAYER + 1);
    // The offset is that of the button's centre: 85 is half its width of 170, which puts its left
    // side exactly at the edge spacing. The coin box on the right does the same with 120 for a
    // width of 240.
    km::Button* back = Button(header, "BackButton", At({0.f, 0.5f}, {170, 60}, {look::space::edge + 85, 0}), "Store.Back",
                              look::ButtonKind::Secondary, [this] { BackFromDeals(); }, this);
    AddIcon(back, look::icon::back);
    coinBalance = CoinBox(header, At({1.f, 0.5f}, {240, 60}, {-look::space::edge - 120, 0}));
    // Fully transparent, it only groups the cards. The bottom inset of 140 keeps it clear of the
    // bar, which is 120 high. The pack screens use the same rectangle, so one takes the place of
    // the other.
    km::Object* main = Panel(root, "DealsMainScreen", {{0, 0}, {1, 1}, {60, 140}, {-60, -130}}, Hex(0, 0));
    DealsMainScreen = main;
    // The order is an index shared with the rows of kPackCars, with views below and with ShowPack.
    // Moving a pack means moving it in all four places; entry 1, for example, is the SUV pack
    // everywhere.
    const struct {
        const char* name;
        const char* key;
        unsigned tone;
    } packs[] = {{"BrenfoldPack", "Deals.Brenfold", pal::info}, {"SUVPack", "Deals.SUV", pal::go}, {"PolicePack", "Deals.Police", pal::violet}};
    // Pointers to the member references, so that the loop can store each finished screen in its
    // own member.
    km::Ref<km::Object>* views[] = {&BrenfoldPackScreen, &SUVPackScreen, &PolicePackScreen};
    for (int i = 0; i < 3; ++i) {
        // A card: the pack's colour behind its first car, the name, a line and the way in.
        km::Object* card = Card(main, std::string(packs[i].name) + "Card", At({0.18f + 0.32f * float(i), 0.5f}, {350, 400}),
                                Hex(packs[i].tone), 0.52f);
        // A car without a picture leaves the card without an icon; the texts and the button are
        // still built.
        if (std::string pic = CarPicture(kPackCars[i][0]); !pic.empty())
            Icon(card, "Car", At({0.5f, 0.74f}, {300, 150}), pic);
        Label(card, "Title", At({0.5f, 0.43f}, {320, 50}), packs[i].key, look::type::heading, Hex(pal::text), true);
        Label(card, "Line", At({0.5f, 0.31f}, {310, 56}), "Deals.PackLine", look::type::caption, Hex(pal::textMuted));
        // The index is captured by value, because the press comes long after the loop variable is
        // gone.
        Button(card, "ViewButton", At({0.5f, 0.f}, {250, 62}, {0, 52}), "Deals.ViewCars", look::ButtonKind::Primary,
               [this, i] { ShowPack(i); }, this);
        // The pack's screen: its three cars and the way to the garage.
        km::Object* view = Rounded(root, std::string(packs[i].name) + "Screen", {{0, 0}, {1, 1}, {60, 140}, {-60, -130}},
                                   Hex(pal::card), look::Corner::Large);
        Label(view, "Title", At({0.5f, 1.f}, {800, 60}, {0, -50}), packs[i].key, look::type::title, Hex(pal::text), true);
        Label(view, "Line", At({0.5f, 1.f}, {800, 40}, {0, -100}), "Deals.PackLine", look::type::body, Hex(pal::textMuted));
        for (int k = 0; k < 3; ++k) {
            // The tiles are centred at 0.2, 0.5 and 0.8 of the screen's width.
            km::Object* tile = Rounded(view, "Car" + std::to_string(k + 1), At({0.2f + 0.3f * float(k), 0.5f}, {320, 200}, {0, -10}),
                                       Hex(packs[i].tone, 0.35f), look::Corner::Medium);
            if (std::string pic = CarPicture(kPackCars[i][k]); !pic.empty())
                Icon(tile, "Picture", At({0.5f, 0.58f}, {280, 140}), pic);
            // The caption is car data and not a text key like the labels above, so it is set
            // directly on the finished label.
            Label(tile, "Name", At({0.5f, 0.f}, {300, 40}, {0, 26}), "", look::type::body, Hex(pal::text), true)
                ->SetText(ShownName(kPackCars[i][k]));
        }
        km::Button* garage = Button(view, "GarageButton", At({0.5f, 0.f}, {280, 64}, {0, 56}), "Store.Garage", look::ButtonKind::Go,
                                    [this] { GarageBtn(); }, this);
        AddIcon(garage, look::icon::garage);
        // Each pack screen starts hidden, which leaves the main panel as the first view until
        // ShowPack is called.
        view->SetActive(false);
        *views[i] = view;
    }
    Panel(root, "BottomBar", {{0, 0}, {1, 0}, {0, 0}, {0, 120}}, Hex(pal::panel));
    km::Object* bar = Panel(root, "Bottom", {{0, 0}, {1, 0}, {0, 0}, {0, 120}}, Hex(0, 0));
    // This transparent panel covers the same area as the coloured strip and only carries the
    // buttons, so its own image is kept out of pointer hits. The buttons have their own images and
    // still react.
    bar->GetComponent<km::Image>()->raycastTarget = false;
    km::Button* garage = Button(bar, "GarageButton", At({0.3f, 0.5f}, {236, 64}), "Store.Garage", look::ButtonKind::Secondary,
                                [this] { GarageBtn(); }, this);
    AddIcon(garage, look::icon::garage);
    AddIcon(Button(bar, "StoreButton", At({0.5f, 0.5f}, {236, 64}), "Store.Title", look::ButtonKind::Secondary,
                   [this] { OpenStore(); }, this), look::icon::store);
    AddIcon(Button(bar, "SettingsButton", At({0.7f, 0.5f}, {236, 64}), "Store.Settings", look::ButtonKind::Secondary,
                   [this] { SettingsBtn(); }, this), look::icon::gear);
    // Parented to the garage button of the bottom bar, so the mark keeps its place at that
    // button's top right corner. The garage buttons inside the pack screens carry no such mark.
    km::Object* blip = Rounded(garage->gameObject(), "CarUnlockBlip", At({1.f, 1.f}, {70, 30}, {-20, -4}), Hex(pal::danger),
                               look::Corner::Small);
    Label(blip, "Text", Fill(), "Store.New", look::type::small, Hex(pal::text), true);
    blip->SetActive(false);
    CarUnlockBlip = blip;
    // Comes last, when all the panels exist under the root.
    FitScreenShape(root);
}

// Runs after Awake has built the tree, so the coin label and the main panel are there to fill and
// focus. The balance is written once here and not refreshed by Update.
void Deals::Start() {
    VrelAdHelper::ToggleBanner(false, "");
    if (auto* t = coinBalance.get()) t->SetText(Balance());
    layout::FocusFirstButton(DealsMainScreen.get());
    backToken_ = km::EventSystem::backPressed.Add(this, [this] {
        // The press is taken first, before BackFromDeals changes the panel or loads another scene.
        km::EventSystem::TakeBackPress();
        BackFromDeals();
    });
}

void Deals::Update() {
    // The flag is polled every frame, so the mark follows a change without any event.
    if (auto* b = CarUnlockBlip.get()) b->SetActive(VGC::CarUnlockBlip.get());
}

void Deals::OnDestroy() {
    // The handler captures this object, so it has to go before the object does. A token of 0 means
    // that Start never subscribed.
    if (backToken_) km::EventSystem::backPressed.Remove(backToken_);
}

// Shows one pack screen in place of the main panel. For which = 1 the main panel and the screens 0
// and 2 are switched off and the SUV screen is switched on.
void Deals::ShowPack(int which) {
    km::Ref<km::Object>* views[] = {&BrenfoldPackScreen, &SUVPackScreen, &PolicePackScreen};
    // Checked before anything is hidden, so a bad index leaves the present view as it was.
    if (which < 0 || which > 2) return;
    if (auto* m = DealsMainScreen.get()) m->SetActive(false);
    for (int i = 0; i < 3; ++i)
        if (auto* v = views[i]->get()) v->SetActive(i == which);
    // The button that had the focus is now on a hidden panel, so keyboard or pad control needs a
    // new one.
    layout::FocusFirstButton(views[which]->get());
}

// Goes back one level at a time: from an open pack to the main panel, and from the main panel to
// the garage. The header button and the back key both come through here.
void Deals::BackFromDeals() {
    bool packOpen = false;
    for (auto* v : {BrenfoldPackScreen.get(), SUVPackScreen.get(), PolicePackScreen.get()})
        if (v && v->activeSelf()) {
            packOpen = true;
            // The loop goes on after a hit, so the main panel never returns with a pack screen
            // still open beside it.
            v->SetActive(false);
        }
    if (!packOpen) {
        km::SceneManager::LoadScene("Garage");
        return;
    }
    if (auto* m = DealsMainScreen.get()) m->SetActive(true);
    layout::FocusFirstButton(DealsMainScreen.get());
}

void Deals::ViewCarin3D(std::string) { km::SceneManager::LoadScene("DealsCarsView"); }
void Deals::GarageBtn() { km::SceneManager::LoadScene("Garage"); }
// Loaded additively, so the deals screen stays in place underneath.
void Deals::SettingsBtn() { km::SceneManager::LoadScene("Settings", km::LoadMode::Additive); }

// ---- offers -------------------------------------------------------------------------------------

int EarnFreeStars::numOfAdsWatched() { return kNumOfAdsWatched.get(); }
void EarnFreeStars::setNumOfAdsWatched(int n) { kNumOfAdsWatched = n; }

void EarnFreeStars::Awake() {
    Build();
    // The back key closes the screen half a second later.
    backToken_ = km::EventSystem::backPressed.Add(this, [this] {
        km::EventSystem::TakeBackPress();
        // Only the back key takes this delay; the close button calls CloseOffers directly.
        Invoke("CloseOffers", 0.5f);
    });
}

void EarnFreeStars::OnDestroy() {
    // Removes the handler, which captures this object, before the object goes away.
    if (backToken_) km::EventSystem::backPressed.Remove(backToken_);
}

void EarnFreeStars::Build() {
    // Keeps a repeated call from building the buttons and the pop-up twice.
    if (built_) return;
    built_ = true;
    using namespace layout;
    using store_ui::CarPicture;
    km::Object* root = gameObject();
    namespace pal = look::palette;
    km::Object* header = ScreenFrame(root, "Offers.Title", pal::info, VGC::LAYER + 1);
    AddIcon(Button(header, "CloseButton", At({0.f, 0.5f}, {170, 60}, {look::space::edge + 85, 0}), "Offers.Close",
                   look::ButtonKind::Secondary, [this] { CloseOffers(); }, this), look::icon::close);
    km::Object* card = Rounded(root, "Card", At({0.5f, 0.5f}, {560, 360}, {0, -30}), Hex(pal::card), look::Corner::Large);
    Icon(card, "Picture", At({0.5f, 1.f}, {120, 110}, {0, -80}), look::icon::star);
    // The card is decoration: the buttons drawn over it are children of the root, and its image is
    // left out of pointer hits.
    card->GetComponent<km::Image>()->raycastTarget = false;
    AddIcon(Button(root, "WatchButton", At({0.5f, 0.5f}, {400, 76}, {0, -40}), "Offers.Watch", look::ButtonKind::Primary,
                   [this] { ShowAd(); }, this), look::icon::video, Hex(pal::textDark));
    Button(root, "OffersButton", At({0.5f, 0.5f}, {400, 76}, {0, -140}), "Offers.Offers", look::ButtonKind::Info,
           [this] { ShowOffers(); }, this);
    km::Object* popup = Popup(root, "CongratsPopUp", {640, 300}, "");
    // Left without text until ShowThankYou writes the number of stars.
    starsText = Label(popup, "StarsText", At({0.5f, 0.62f}, {580, 90}), "", look::type::heading, Hex(pal::star), true);
    Button(popup, "OkButton", At({0.5f, 0.f}, {220, 64}, {0, 64}), "Offers.Close", look::ButtonKind::Primary,
           [this] { CloseThankYouPopUp(); }, this);
    // The pop-up's backdrop is the object shown and hidden.
    km::Object* backdrop = popup->transform().parent()->gameObject();
    // Hiding only the inner panel would leave the backdrop lying over the buttons of the screen.
    backdrop->SetActive(false);
    congratsPopUp = backdrop;
    FitScreenShape(root);
}

// Unloads only its own scene; the screen over which the offers were opened stays loaded.
void EarnFreeStars::CloseOffers() { km::SceneManager::UnloadScene("Offers"); }
void EarnFreeStars::ShowOffers() { VGC::ShowNoInternetPopup(); }

void EarnFreeStars::ShowAd() {
    if (VGC::IsInternetAvailable()) setNumOfAdsWatched(numOfAdsWatched() + 1);
    else VGC::ShowNoInternetPopup();
}

// The text is written before the pop-up is switched on, so it never appears with the stars of an
// earlier call.
void EarnFreeStars::ShowThankYou(int stars) {
    if (auto* t = starsText.get()) t->SetText(km::Localization::GetFormat("Offers.ThankYou", {stars}));
    if (auto* p = congratsPopUp.get()) p->SetActive(true);
}

void EarnFreeStars::CloseThankYouPopUp() {
    if (auto* p = congratsPopUp.get()) p->SetActive(false);
}
