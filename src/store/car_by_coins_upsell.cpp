/*
 * Runs the popup that offers three locked cars for coins, and the congratulation that follows a
 * purchase. The manager groups the catalogue's cars by price, picks three that the balance can pay
 * for and hands them to the slots, each of which shows its car as a picture and then as a turning
 * 3D model drawn by its own camera. A slot takes the payment and records the unlock itself, then
 * reaches the manager through Instance to refresh the other slots and open the congratulation.
 * Awake has to build the widgets before an offer can be shown, and the price tiers are static, so
 * they outlive a single manager.
 */
#include "store/car_by_coins_upsell.hpp"

#include "engine/core/paths.hpp"

#include <algorithm>
#include <random>

#include "content/car_dynamic_data.hpp"
#include "engine/core/time.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/texture.hpp"
#include "world/cars/car_model.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/selectable.hpp"
#include "state/prefs_broker.hpp"
#include "state/score_manager.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/currency_purchaser.hpp"
#include "store/store_analytics.hpp"
#include "store/store_links.hpp"
#include "interface/layout_kit.hpp"
#include "store/store_ui.hpp"
#include "store/vrel_ad_helper.hpp"
#include "engine/core/random.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(CarByCoinUpsellItem) {
    t.Field("CarToDisplay", &CarByCoinUpsellItem::CarToDisplay);
    t.Method("UnlockCar", &CarByCoinUpsellItem::UnlockCar);
    t.Method("DriveCar", &CarByCoinUpsellItem::DriveCar);
}
KM_COMPONENT(CarByCoinsUpsellManager) {
    t.Method("ClosePopup", &CarByCoinsUpsellManager::ClosePopup);
    t.Method("TryShow", &CarByCoinsUpsellManager::TryShow);
    t.Method("DriveUnlockedCar", &CarByCoinsUpsellManager::DriveUnlockedCar);
    t.Method("CloseCongratulation", &CarByCoinsUpsellManager::CloseCongratulation);
    t.Method("InvokeClosedEvent", &CarByCoinsUpsellManager::InvokeClosedEvent);
}

namespace {
// Returned by reference, so a pick advances the engine's shared generator and not a copy that
// would repeat the same draws.
std::mt19937& Rng() {
    std::mt19937& rng = km::Random::Engine();
    return rng;
}
// Gives each car in the list an equal chance. The empty check must come first: size() - 1 on an
// empty list wraps round to a huge index. Null means there was nothing to pick.
CarRecord Pick(const std::vector<CarRecord>& list) {
    if (list.empty()) return nullptr;
    return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(Rng())];
}
CarDynamicData* Catalogue() { return CarDynamicData::carDynamicData.get(); }
// Searches by the internal _CarName, not the shown name. Null means either that there is no
// catalogue or that no record has that name, so callers have to test the result.
CarRecord CatalogueRecord(const std::string& name) {
    if (auto* c = Catalogue())
        for (auto& r : c->SortedDynamicCars)
            if (r && r->_CarName == name) return r;
    return nullptr;
}
std::string ChapterWord() { return StoreAnalytics::ChapterWord(); }
}  // namespace

// ---- slot ----------------------------------------------------------------------------------

std::string CarByCoinUpsellItem::PicturePath(const std::string& carName) { return store_ui::CarPicture(carName); }

// Fills the slot for one car, which must not be null. A discountedPrice of -1 means full price; 0
// or more replaces the car's own price. myCar, offerPrice and unlocked are set first because
// price() and RefreshAffordable read them further down.
void CarByCoinUpsellItem::ShowCar(const CarRecord& car, int discountedPrice) {
    gameObject()->SetActive(true);
    myCar = car;
    offerPrice = discountedPrice;
    unlocked = false;
    if (auto* t = carName.get()) t->SetText(car->shownName());
    // The picture stands in until the 3D car is placed (and stays when the car has no model).
    if (auto* img = carPicture.get()) {
        const std::string path = PicturePath(car->_CarName);
        img->SetSprite(path);
        img->color = path.empty() ? km::Color{1, 1, 1, 0} : km::Color::White();   // no picture: the plain backdrop
    }
    // The previous car's model goes before the new one is placed, and the camera view stays hidden
    // until PlaceModel has something for it to show.
    if (auto* old = CarToDisplay.get()) km::Destroy(old);
    CarToDisplay.reset();
    if (auto* v = carView.get()) v->gameObject()->SetActive(false);
    // A placement still waiting from an earlier call is stopped first; otherwise it would wake up
    // and put the earlier car on the same stand.
    StopRoutine(placing_);
    placing_ = StartRoutine(PlaceModel(car));
    if (auto* t = upsellPrice.get()) t->SetText(std::to_string(price()));
    if (auto* o = offer.get()) o->SetActive(discountedPrice >= 0);
    // The badge carries the full price and the button the reduced one: a 5000-coin car offered at
    // 3000 shows 5000 here and 3000 on the button.
    if (discountedPrice >= 0)
        if (auto* t = discountedFromPrice.get()) t->SetText(std::to_string(car->_CoinValue));
    // Scales the figures to a fill of 0 to 1. A health of 7 fills 0.7 of the bar and 10 or more
    // fills it; a speed of 150 fills about 0.8, and the bar is full from 189.
    if (auto* b = carHealthBar.get()) b->fillAmount = std::clamp(float(car->_Health) * 0.1f, 0.f, 1.f);
    if (auto* b = carSpeedBar.get()) b->fillAmount = std::clamp(float(car->_Speed) * 0.0053f, 0.f, 1.f);
    RefreshAffordable();
}

// The slot's car as a 3D model, placed a tenth of a second after the slot shows, as the built-in
// cars are: at the slot's stand, without its cockpit and its driver. A downloaded pack car is shown
// as the world kit builds it. A car without a model keeps its picture.
km::Routine CarByCoinUpsellItem::PlaceModel(CarRecord car) {
    // The routine takes the car by value so that it holds its own record across this wait; a
    // reference could outlive the record it was given.
    co_await km::WaitRealSeconds{0.1f};
    km::Object* stand = spawnPoint.get();
    if (!stand || !car) co_return;
    km::Object* model = km::CreateObject(car->_CarName, stand);
    // With no model, the empty object is removed and CarToDisplay stays unset. That keeps the
    // drawn picture in the slot, and UnlockedCar later takes the same unset reference as its cue
    // to use the drawn picture too.
    if (!world::BuildCarModel(car->_CarName, model)) {
        km::Destroy(model);
        co_return;
    }
    // These are child paths within the model. A model without one of these parts is left as it is,
    // since a failed Find is skipped.
    for (const char* hidden : {"Interior", "Driver", "Body/bmw_driver", "Body/mercedes_driver"})
        if (km::Transform* t = model->transform().Find(hidden)) t->gameObject()->SetActive(false);
    // The view and the picture are swapped only now that the model is complete, so the slot does
    // not show an empty stand.
    CarToDisplay = model;
    if (auto* v = carView.get()) v->gameObject()->SetActive(true);
    if (auto* img = carPicture.get()) img->gameObject()->SetActive(false);
}

// Returns the slot to its picture, ready for the next ShowCar. The routine is stopped first so it
// cannot place a model afterwards, and the model is destroyed by hand because it hangs under a
// studio stand, not under this slot.
void CarByCoinUpsellItem::OnDisable() {
    StopRoutine(placing_);
    if (auto* c = CarToDisplay.get()) km::Destroy(c);
    CarToDisplay.reset();
    if (auto* img = carPicture.get()) img->gameObject()->SetActive(true);
}

// An unlocked slot stays usable whatever the balance, because its button no longer costs anything.
// Otherwise the balance must reach price(), the discounted figure when there is one; an exact
// match is enough.
void CarByCoinUpsellItem::RefreshAffordable() {
    if (auto* b = btnUnlockCar.get()) b->interactable = unlocked || (myCar && ScoreManager::GetCoinBalance() >= price());
}

// The same button has two roles. The first successful press pays and unlocks; once unlocked is
// set, further presses go to DriveCar and charge nothing.
void CarByCoinUpsellItem::UnlockCar() {
    if (!myCar) return;
    if (unlocked) {
        DriveCar();
        return;
    }
    // The coins are checked now, through the wallet: another slot may have spent them.
    if (!CurrencyPurchaser::Purchase(PriceOptions::COINS, price())) {
        // A refused payment ends here, before any ownership flag is touched, and the button is
        // brought into line with the present balance.
        km::Log::Info("Not enough coins for " + myCar->_CarName + " any more");
        RefreshAffordable();
        return;
    }
    // The unlock is written both to the stored flag and to the record, as Eligible reads both.
    // Either one is enough to keep the car out of later offers.
    VGC::CarIsUnlocked.set(myCar->_CarName, true);
    myCar->_IsCarUnlocked = true;
    myCar->_UnlockByCoin = false;
    myCar->_UnlockByAds = false;
    // Every tier shares the catalogue's own record; a stale copy of the same name is replaced.
    for (auto& [p, list] : CarByCoinsUpsellManager::carsByCoinPrices)
        for (auto& r : list)
            if (r && r->_CarName == myCar->_CarName && !r->_IsCarUnlocked) r = myCar;
    // When the remote value is 1, the car's colours 0 to 3 are unlocked along with it, under keys
    // of the form color_0_unlocked_ followed by the car's name. One save covers all four.
    if (StateLinks::RemoteInt("unlock_colors_with_car") == 1) {
        for (int i = 0; i < 4; ++i) PrefsPassThrough::setInt("color_" + std::to_string(i) + "_unlocked_" + myCar->_CarName, 1);
        km::Prefs::Save();
    }
    // Saved after the record's flags have changed, so that the catalogue is written with the car
    // unlocked.
    if (auto* c = Catalogue()) c->SaveCarData();
    StoreAnalytics::LogEvent("unlock_item", {{"content_name", ChapterWord()},
                                             {"level", VGC::lastPlayedLevel.get()},
                                             {"source", "unlock_car_upsell_popup"},
                                             {"item_type", "car"},
                                             {"item_no", std::to_string(myCar->_CarNumbInGarage)},
                                             {"type", "car_coins"},
                                             {"item_name", myCar->_CarName},
                                             {"count", std::to_string(myCar->_CoinValue)}});
    // Has to be set before RefreshAffordable, or the button could be disabled by the balance the
    // purchase has just lowered.
    unlocked = true;
    if (auto* t = upsellPrice.get()) t->SetText(km::Localization::Get("Cars.Driving.Button"));
    RefreshAffordable();
    // The other slots are checked again because the coins are shared: with 5000 coins, buying at
    // 3000 leaves 2000, and a slot priced at 2500 must then be disabled.
    if (auto* m = CarByCoinsUpsellManager::Instance.get()) {
        m->RefreshSlots();
        m->UnlockedCar(myCar);
    }
}

void CarByCoinUpsellItem::DriveCar() {
    if (auto* m = CarByCoinsUpsellManager::Instance.get()) m->ClosePopup();
}

// ---- manager ---------------------------------------------------------------------------------

void CarByCoinsUpsellManager::Awake() {
    Instance = this;
    BuildPriceTiers();
    Build();
}

// The studio is created without a parent, so it does not go away with this object and is destroyed
// here. Instance is cleared only if it still points to this manager, which leaves a newer one in
// place. A backToken_ of 0 means no handler is registered.
void CarByCoinsUpsellManager::OnDestroy() {
    if (backToken_) km::EventSystem::backPressed.Remove(backToken_);
    if (Instance.get() == this) Instance.reset();
    if (auto* s = studio_.get()) km::Destroy(s);
}

// Groups priced cars by coin value. std::map keeps its keys in ascending order, and
// TryShowUpsellPopup depends on that to walk from cheap to dear. Cars at 500, 1000 and 500 give
// two tiers, the first with two cars. If the catalogue was absent, the map stays empty and the
// next call tries again.
void CarByCoinsUpsellManager::BuildPriceTiers(bool rebuild) {
    if (!carsByCoinPrices.empty() && !rebuild) return;
    carsByCoinPrices.clear();
    auto* c = Catalogue();
    if (!c) return;
    for (auto& r : c->SortedDynamicCars)
        if (r && r->_CoinValue > 0) carsByCoinPrices[r->_CoinValue].push_back(r);
}

// Decides whether a car may be offered. Ownership is checked in the given record, in the
// catalogue's record of the same name and in the stored flag, because the record held in a tier
// may be out of date.
bool CarByCoinsUpsellManager::Eligible(const CarRecord& car) {
    if (!car || car->_IsCarUnlocked) return false;
    if (CarRecord cat = CatalogueRecord(car->_CarName); cat && cat->_IsCarUnlocked) return false;
    if (VGC::CarIsUnlocked.get(car->_CarName)) return false;
    for (const char* n : excludedCars)
        if (car->_CarName == n) return false;
    // A bundled car passes only with status 2 or 3. The default of 0 means a car with no stored
    // status is turned away.
    if (car->isAssetBundle) {
        int status = PrefsPassThrough::getInt(car->_CarName + "_status", 0);
        if (status != 2 && status != 3) return false;   // never start a download from here
    }
    return true;
}

void CarByCoinsUpsellManager::BuildStudio() {
    // Three stands far below the level end's scene, each with its own light and camera that draws
    // the stand's car into the slot's picture. They turn slowly while the offer is open.
    km::Object* studio = km::CreateObject("CarUpsellStudio");
    studio->transform().SetPosition({0.f, -4000.f, 0.f});
    studio_ = studio;
    km::Object* lamp = km::CreateObject("Lamp", studio);
    lamp->transform().SetLocalPosition({12.f, 8.f, 10.f});
    auto* light = lamp->AddComponent<km::Light>();
    light->intensity = 2.2f;
    light->range = 120.f;
    // Stands are at x 0, 30 and 60, and each camera is about 7 units from its car, so the wide
    // spacing and narrow view keep the neighbouring cars out of the picture.
    for (int i = 0; i < 3; ++i) {
        km::Object* stand = km::CreateObject("Stand" + std::to_string(i + 1), studio);
        stand->transform().SetLocalPosition({float(i) * 30.f, 0.f, 0.f});
        km::Object* eye = km::CreateObject("Eye" + std::to_string(i + 1), studio);
        eye->transform().SetLocalPosition({float(i) * 30.f + 4.6f, 1.9f, 5.2f});
        eye->transform().LookAt(stand->transform().TransformPoint({0.f, 0.55f, 0.f}));
        // The texture is twice as wide as it is high, like the slot's 320 by 160 view and the 440
        // by 220 congratulation picture, so the car is not stretched in either. Change these sizes
        // together.
        auto picture = km::RenderTexture::Create(512, 256);
        carRTs[size_t(i)] = picture;
        auto* cam = eye->AddComponent<km::Camera>();
        cam->targetTexture = picture;
        cam->clearFlags = km::CameraClearFlags::SolidColor;
        // Clearing to zero alpha lets the slot's backdrop show around the car.
        cam->backgroundColor = km::Color{0, 0, 0, 0};
        cam->fieldOfView = 26.f;
        cam->nearClipPlane = 0.3f;
        cam->farClipPlane = 40.f;
        cam->depth = -20.f;
        // Needs the slots to exist already, which is why Build calls this after creating them. The
        // sprite is made once and covers later cars too, as the camera keeps drawing into the same
        // texture.
        if (auto* item = upsellPanels[size_t(i)].get()) {
            item->spawnPoint = stand;
            if (auto* v = item->carView.get()) v->SetSprite(km::Sprite::Create(picture));
        }
    }
}

// Turns the stands while the panel is visible; a model turns with the stand it is parented to. The
// test is for names beginning with "Stand", so the lamp and cameras keep still, and renaming the
// stands would stop the motion.
void CarByCoinsUpsellManager::Update() {
    if (!panel || !panel->activeInHierarchy() || !studio_) return;
    for (km::Transform* t : studio_->transform().children())
        if (t->gameObject()->name.rfind("Stand", 0) == 0) {
            glm::vec3 e = t->localEulerAngles();
            // Unscaled time keeps the cars turning when the game's time scale is 0. At this rate a
            // full turn takes 18 seconds.
            e.y += 20.f * km::Time::unscaledDeltaTime();   // degrees per second
            t->SetLocalEulerAngles(e);
        }
}

// Creates both popups, the slots and the studio once, and leaves the popups hidden; built_ makes a
// second call do nothing.
void CarByCoinsUpsellManager::Build() {
    if (built_) return;
    built_ = true;
    using namespace layout;
    using store_ui::CarPicture;
    namespace pal = look::palette;
    km::Object* root = gameObject();
    MakeCanvas(root, VGC::LAYER + 1);
    // Popup hands back the inner window, where the content goes. Its parent is kept as the panel,
    // since that is the object switched on and off.
    km::Object* w = Popup(root, "Panel", {1180, 620}, "CarUpsell.Title");
    panel = w->transform().parent()->gameObject();
    if (km::Transform* t = w->transform().Find("Title"))
        if (auto* title = t->gameObject()->GetComponent<km::UiText>()) title->color = Hex(pal::star);
    txtYouHaveCoins = Label(w, "YouHaveCoins", At({0.5f, 1.f}, {700, 36}, {0, -100}), "", look::type::body, Hex(pal::textMuted));
    // The balance, as everywhere: the coin and the number.
    km::Object* balance = Rounded(w, "Balance", At({1.f, 1.f}, {220, 56}, {-140, -52}), Hex(pal::sunken), look::Corner::Medium);
    Icon(balance, "Coin", {{0, 0.5f}, {0, 0.5f}, {look::space::m, -18}, {look::space::m + 36, 18}}, look::icon::coin);
    userCoinAmount = Label(balance, "UserCoins", {{0, 0}, {1, 1}, {56, 0}, {-look::space::l, 0}}, "", look::type::subheading,
                           Hex(pal::coin), true);
    carOriginalPrice = Label(w, "OriginalPrice", At({0.5f, 0.f}, {300, 24}, {0, 18}), "", look::type::small, Hex(pal::textDim));
    carOriginalPrice->gameObject()->SetActive(false);   // each discounted slot's badge says what it cost before
    // Slot centres fall at 0.18, 0.50 and 0.82 of the window's width. Across 1180 that is about
    // 378 apart, which leaves a gap of roughly 28 between slots 350 wide.
    for (int i = 0; i < 3; ++i) {
        km::Object* slot = Rounded(w, "Slot" + std::to_string(i + 1), At({0.18f + 0.32f * float(i), 0.44f}, {350, 420}),
                                   Hex(pal::card), look::Corner::Large);
        auto* item = slot->AddComponent<CarByCoinUpsellItem>();
        // The car turns on its stand in a well at the top of the slot.
        km::Object* well = Rounded(slot, "CarBackdrop", At({0.5f, 1.f}, {326, 170}, {0, -97}), Hex(pal::sunken), look::Corner::Medium);
        well->GetComponent<km::Image>()->raycastTarget = false;
        auto* pic = Icon(slot, "Car", At({0.5f, 1.f}, {300, 150}, {0, -97}), "");
        item->carPicture = pic;
        auto* vi = Icon(slot, "CarView", At({0.5f, 1.f}, {320, 160}, {0, -97}), "");
        vi->preserveAspect = false;
        vi->gameObject()->SetActive(false);
        item->carView = vi;
        item->carName = Label(slot, "CarName", At({0.5f, 1.f}, {320, 44}, {0, -212}), "", look::type::subheading, Hex(pal::text), true);
        // Makes a labelled track and returns its fill image. The horizontal fill mode is what lets
        // ShowCar set the bar's length through fillAmount, from 0 to 1.
        auto bar = [&](const char* label, const char* name, float y, unsigned fill) {
            Label(slot, std::string(name) + "Label", At({0.f, 1.f}, {96, 28}, {66, y}), label, look::type::caption, Hex(pal::textMuted));
            km::Object* track = Rounded(slot, name, At({0.6f, 1.f}, {190, 14}, {14, y}), Hex(pal::sunken), look::Corner::Small);
            auto* f = Panel(track, "Fill", Fill(), Hex(fill))->GetComponent<km::Image>();
            f->type = km::ImageType::Filled;
            f->fillMethod = km::FillMethod::Horizontal;
            return f;
        };
        item->carHealthBar = bar("CarUpsell.Health", "HealthBar", -262, pal::go);
        item->carSpeedBar = bar("CarUpsell.Speed", "SpeedBar", -296, pal::info);
        // A discount shows as a badge on the well's corner: what the car cost before.
        km::Object* badge = Rounded(slot, "Offer", At({1.f, 1.f}, {120, 54}, {-58, -22}), Hex(pal::danger), look::Corner::Small);
        Label(badge, "Tag", At({0.5f, 0.72f}, {110, 22}), "CarUpsell.Offer", look::type::small, Hex(pal::text), true);
        item->discountedFromPrice = Label(badge, "From", At({0.5f, 0.3f}, {110, 22}), "", look::type::small, Hex(pal::text));
        item->offer = badge;
        auto* b = Button(slot, "UnlockButton", At({0.5f, 0.f}, {280, 64}, {0, 52}), "", look::ButtonKind::Primary,
                         [item] { item->UnlockCar(); }, slot);
        Icon(b->gameObject(), "Coin", {{0, 0.5f}, {0, 0.5f}, {look::space::l, -18}, {look::space::l + 36, 18}}, look::icon::coin);
        // The button's own caption is left empty because this label serves as its text: ShowCar
        // writes the price here and UnlockCar later replaces it with the driving caption.
        item->upsellPrice = Label(b->gameObject(), "Price", {{0, 0}, {1, 1}, {60, 0}, {-look::space::l, 0}}, "", look::type::subheading,
                                  Hex(pal::textDark), true);
        item->btnUnlockCar = b;
        slot->SetActive(false);
        upsellPanels[size_t(i)] = item;
    }
    AddIcon(Button(w, "CloseButton", At({0.f, 1.f}, {160, 56}, {112, -52}), "CarUpsell.Close", look::ButtonKind::Secondary,
                   [this] { ClosePopup(); }, this), look::icon::close);
    BuildStudio();

    // The congratulation: the new car as its slot's camera sees it, its name, and the drive.
    km::Object* cw = Popup(root, "CarUnlockedPopup", {720, 470}, "CarUpsell.Congrats");
    km::Object* congrats = cw->transform().parent()->gameObject();
    if (km::Transform* t = cw->transform().Find("Title")) t->gameObject()->name = "Text";
    Rounded(cw, "CarBackdrop", At({0.5f, 0.5f}, {440, 220}, {0, 30}), Hex(pal::sunken), look::Corner::Medium);
    imageUnlockedCar = Icon(cw, "Car", At({0.5f, 0.5f}, {440, 220}, {0, 30}), "");
    unlockedCarName = Label(cw, "CarName", At({0.5f, 0.f}, {640, 50}, {0, 128}), "", look::type::heading, Hex(pal::star), true);
    AddIcon(Button(cw, "DriveButton", At({0.5f, 0.f}, {300, 66}, {-100, 58}), "CarUpsell.DriveNow", look::ButtonKind::Go,
                   [this] { DriveUnlockedCar(); }, this), look::icon::play);
    Button(cw, "CloseButton", At({0.5f, 0.f}, {180, 66}, {170, 58}), "CarUpsell.Close", look::ButtonKind::Secondary,
           [this] { CloseCongratulation(); }, this);
    congrats->SetActive(false);
    carUnlockedPopup = congrats;
    panel->SetActive(false);
}

// Opens the offer and returns true only if three different eligible cars are found; otherwise the
// panel is not opened. Take tiers of 1000, 2000, 3000 and 5000 with an eligible car in each, and
// 3500 coins: the middle car comes from 3000, the cheap one from 1000 and the top one from 5000.
// They are offered at 2000, 1000 and 3000.
bool CarByCoinsUpsellManager::TryShowUpsellPopup(int coins) {
    if (VGC::AllCarsRight.get() || VGC::AllChaptersRight.get()) return false;
    BuildPriceTiers();
    currentUserCoinValue = coins;
    if (auto* t = userCoinAmount.get()) t->SetText(std::to_string(coins));
    if (auto* t = txtYouHaveCoins.get())
        t->SetText(km::Localization::GetFormat("Congrats.You.Have.Coins", {"<color=#FBA313FF>" + std::to_string(coins) + "</color>"}));
    std::vector<int> prices;
    std::vector<const std::vector<CarRecord>*> tiers;
    for (auto& [p, list] : carsByCoinPrices) {
        prices.push_back(p);
        tiers.push_back(&list);
    }
    // Counts the tiers the balance can pay for in full. Prices ascend, so these are indices 0 to a
    // - 1; with 3500 coins in the example above, a is 3.
    int a = 0;
    while (a < int(prices.size()) && prices[size_t(a)] <= coins) ++a;
    if (a == 0) {
        km::Log::Info("User does not have " + std::to_string(prices.empty() ? 0 : prices[0]) +
                      " or more coins. Cannot show popup.");
        return false;
    }
    // Lists a tier's eligible cars, leaving out the ones already picked. Comparison is by name, so
    // another copy of a picked car's record is left out as well.
    auto eligibleIn = [&](int t, std::initializer_list<const CarRecord*> not_) {
        std::vector<CarRecord> out;
        for (auto& r : *tiers[size_t(t)]) {
            if (!Eligible(r)) continue;
            bool taken = false;
            for (auto* n : not_)
                if (*n && (*n)->_CarName == r->_CarName) taken = true;
            if (!taken) out.push_back(r);
        }
        return out;
    };
    // Cleared on each attempt, because the loops below stop as soon as their car is set and would
    // otherwise keep the previous offer's picks.
    car1 = car2 = car3 = nullptr;
    int t2 = -1;
    // The middle car is chosen first, from the dearest affordable tier that has an eligible car.
    // t2 keeps that tier because the other two searches are placed around it.
    for (int t = a - 1; t >= 0 && !car2; --t)
        if (auto l = eligibleIn(t, {}); !l.empty()) {
            car2 = Pick(l);
            t2 = t;
        }
    if (!car2) return false;
    // The cheap car is sought from the lowest tier up to just under the middle one. The max keeps
    // tier 0 in the search when the middle car is itself from tier 0; a second car from that tier
    // is then needed.
    for (int t = 0; t <= std::max(0, t2 - 1) && !car1; ++t)
        if (auto l = eligibleIn(t, {&car2}); !l.empty()) car1 = Pick(l);
    if (!car1) return false;
    int highest = int(prices.size()) - 1;
    // The top car starts one tier above the middle one, which may cost more than the balance, and
    // falls back to lower tiers. Its discount brings it down to the price of the tier beneath, so
    // it still costs no more than the middle tier's full price.
    for (int t = (t2 == highest ? t2 : t2 + 1); t >= 0 && !car3; --t)
        if (auto l = eligibleIn(t, {&car2, &car1}); !l.empty()) car3 = Pick(l);
    if (!car3) return false;
    // The discounted price is that of the next lower tier, such as 3000 for a 5000-coin car in the
    // example. A car in the lowest tier has nothing beneath it and gets -1, which ShowCar reads as
    // no discount.
    auto below = [&](const CarRecord& c) {
        auto it = std::find(prices.begin(), prices.end(), c->_CoinValue);
        return it == prices.begin() || it == prices.end() ? -1 : *(it - 1);
    };
    if (auto* p = panel.get()) p->SetActive(true);
    upsellPanels[0]->ShowCar(car1, -1);
    upsellPanels[1]->ShowCar(car2, below(car2));
    upsellPanels[2]->ShowCar(car3, below(car3));
    if (auto* t = carOriginalPrice.get()) t->SetText(std::to_string(car3->_CoinValue));
    VrelAdHelper::ToggleBanner(false, "");
    LogShown("shown");
    // The token check prevents a second handler when the offer is shown again without being
    // closed. A press that arrives while the panel is hidden is left untaken.
    if (!backToken_) backToken_ = km::EventSystem::backPressed.Add(this, [this] {
        if (!panel || !panel->activeSelf()) return;
        km::EventSystem::TakeBackPress();
        // One layer a press: the congratulation first, then the offer.
        if (carUnlockedPopup && carUnlockedPopup->activeSelf()) CloseCongratulation();
        else ClosePopup();
    });
    if (auto* es = km::EventSystem::current()) es->SetSelectedGameObject(upsellPanels[0]->btnUnlockCar->gameObject());
    return true;
}

void CarByCoinsUpsellManager::RefreshSlots() {
    for (auto& s : upsellPanels)
        if (auto* item = s.get()) item->RefreshAffordable();
}

// Missing cars are logged as an empty name and a price of 0, because closing can happen when no
// complete set of three was picked.
void CarByCoinsUpsellManager::LogShown(const char* action) {
    auto name = [](const CarRecord& c) { return c ? c->_CarName : std::string(); };
    auto price = [](const CarRecord& c) { return c ? std::to_string(c->_CoinValue) : std::string("0"); };
    StoreAnalytics::LogEvent("display_popup_unlock_car_upsell",
                             {{"action", action}, {"content_name", ChapterWord()}, {"level", VGC::lastPlayedLevel.get()},
                              {"car_name_1", name(car1)}, {"car_price_1", price(car1)}, {"car_name_2", name(car2)},
                              {"car_price_2", price(car2)}, {"car_name_3", name(car3)}, {"car_price_3", price(car3)}});
}

// Opens the congratulation for a car just bought; the slot calls this after payment and after its
// own state is updated.
void CarByCoinsUpsellManager::UnlockedCar(const CarRecord& car) {
    unlockedCar = car;
    if (auto* t = unlockedCarName.get()) t->SetText(car->shownName());
    StoreAnalytics::LogEvent("display_car_unlock_congralutation", {{"content_name", ChapterWord()},
                                                                   {"level", VGC::lastPlayedLevel.get()},
                                                                   {"car_no", std::to_string(car->_CarNumbInGarage)},
                                                                   {"car_name", car->_CarName},
                                                                   {"action", "shown"}});
    if (auto* img = imageUnlockedCar.get()) {
        // The slot's own camera picture of the car; its drawn picture when it has no model.
        img->SetSprite(std::shared_ptr<km::Sprite>());
        img->color = km::Color::White();
        for (size_t i = 0; i < upsellPanels.size(); ++i)
            if (auto* item = upsellPanels[i].get(); item && item->IsMyCar(car)) {
                // With a model in place, the picture shares the slot camera's texture, so the car
                // goes on turning here. If the model has not been placed yet, the drawn picture is
                // used.
                if (item->CarToDisplay && carRTs[i]) img->SetSprite(km::Sprite::Create(carRTs[i]));
                else img->SetSprite(CarByCoinUpsellItem::PicturePath(car->_CarName));
            }
    }
    if (auto* p = carUnlockedPopup.get()) p->SetActive(true);
    if (auto* es = km::EventSystem::current())
        if (km::Transform* t = carUnlockedPopup ? carUnlockedPopup->transform().Find("Window/DriveButton") : nullptr)
            es->SetSelectedGameObject(t->gameObject());
}

// Moves the selection back to the slot holding the bought car, so that it does not stay on a
// button that is now hidden.
void CarByCoinsUpsellManager::CloseCongratulation() {
    if (auto* p = carUnlockedPopup.get()) p->SetActive(false);
    for (auto& s : upsellPanels)
        if (auto* item = s.get(); item && unlockedCar && item->IsMyCar(unlockedCar))
            if (auto* es = km::EventSystem::current()) es->SetSelectedGameObject(item->btnUnlockCar->gameObject());
}

void CarByCoinsUpsellManager::DriveUnlockedCar() {
    if (!unlockedCar) return;
    StoreAnalytics::LogEvent("display_car_unlock_congralutation", {{"content_name", ChapterWord()},
                                                                   {"level", VGC::lastPlayedLevel.get()},
                                                                   {"car_no", std::to_string(unlockedCar->_CarNumbInGarage)},
                                                                   {"car_name", unlockedCar->_CarName},
                                                                   {"action", "drive"}});
    // The level source and the current car are stored before the level end is told to go on, so
    // both are in place when OpenNextLevel runs.
    PrefsPassThrough::setString("START_LEVEL_SOURCE", "upsell_car_popup");
    VGC::CurrentCar = unlockedCar->_CarName;
    StoreLinks::Tell(StoreLinks::levelEnd, &RewardedLevelEnd::OpenNextLevel);
}

// Closes both layers and is also where a slot's DriveCar ends up. Zeroing the token lets the next
// offer register its back handler again. The closed event is raised last, so its listeners find
// the popup already hidden.
void CarByCoinsUpsellManager::ClosePopup() {
    StoreLinks::Tell(StoreLinks::levelEnd, &RewardedLevelEnd::UpdateCoinsFromStore);
    LogShown("close");
    if (auto* p = panel.get()) p->SetActive(false);
    if (auto* p = carUnlockedPopup.get()) p->SetActive(false);
    if (backToken_) km::EventSystem::backPressed.Remove(backToken_);
    backToken_ = 0;
    PopupClosedEvent.Raise();
}
