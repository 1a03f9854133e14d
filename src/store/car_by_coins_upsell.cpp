#include "store/car_by_coins_upsell.hpp"

#include "platform/core/paths.hpp"

#include <algorithm>
#include <random>

#include "content/car_dynamic_data.hpp"
#include "platform/core/log.hpp"
#include "platform/core/object.hpp"
#include "platform/core/registry.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/event_system.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/localization.hpp"
#include "platform/ui/selectable.hpp"
#include "state/prefs_broker.hpp"
#include "state/score_manager.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/currency_purchaser.hpp"
#include "store/store_analytics.hpp"
#include "store/store_links.hpp"
#include "store/store_ui.hpp"
#include "store/vrel_ad_helper.hpp"
#include "platform/core/random.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(CarByCoinUpsellItem) {
    t.Method("UnlockCar", &CarByCoinUpsellItem::UnlockCar);
    t.Method("DriveCar", &CarByCoinUpsellItem::DriveCar);
}
KM_COMPONENT(CarByCoinsUpsellManager) {
    t.Method("ClosePopup", &CarByCoinsUpsellManager::ClosePopup);
    t.Method("TryShow", &CarByCoinsUpsellManager::TryShow);
    t.Method("DriveUnlockedCar", &CarByCoinsUpsellManager::DriveUnlockedCar);
    t.Method("InvokeClosedEvent", &CarByCoinsUpsellManager::InvokeClosedEvent);
}

namespace {
std::mt19937& Rng() {
    std::mt19937& rng = km::Random::Engine();
    return rng;
}
CarRecord Pick(const std::vector<CarRecord>& list) {
    if (list.empty()) return nullptr;
    return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(Rng())];
}
CarDynamicData* Catalogue() { return CarDynamicData::carDynamicData.get(); }
CarRecord CatalogueRecord(const std::string& name) {
    if (auto* c = Catalogue())
        for (auto& r : c->SortedDynamicCars)
            if (r && r->_CarName == name) return r;
    return nullptr;
}
std::string ChapterWord() { return StoreAnalytics::ChapterWord(); }
}  // namespace

// ---- slot ----------------------------------------------------------------------------------

std::string CarByCoinUpsellItem::PicturePath(const std::string& carName) {
    // Catalogue names become file names only when they are plain names inside the pictures folder.
    if (!km::Paths::IsSafeFileName(carName + ".png")) return {};
    std::string path = "world/cars/pictures/" + carName + ".png";
    std::error_code ec;
    const auto file = km::Paths::Asset(path);
    return !file.empty() && std::filesystem::exists(file, ec) ? path : std::string();
}

void CarByCoinUpsellItem::ShowCar(const CarRecord& car, int discountedPrice) {
    gameObject()->SetActive(true);
    myCar = car;
    offerPrice = discountedPrice;
    unlocked = false;
    if (auto* t = carName.get()) t->SetText(car->shownName());
    if (auto* img = carPicture.get()) {
        const std::string path = PicturePath(car->_CarName);
        img->SetSprite(path);
        img->color = path.empty() ? km::Color{1, 1, 1, 0} : km::Color::White();   // no picture: the plain backdrop
    }
    if (auto* t = upsellPrice.get()) t->SetText(std::to_string(price()));
    if (auto* o = offer.get()) o->SetActive(discountedPrice >= 0);
    if (discountedPrice >= 0)
        if (auto* t = discountedFromPrice.get()) t->SetText(std::to_string(car->_CoinValue));
    if (auto* b = carHealthBar.get()) b->fillAmount = std::clamp(float(car->_Health) * 0.1f, 0.f, 1.f);
    if (auto* b = carSpeedBar.get()) b->fillAmount = std::clamp(float(car->_Speed) * 0.0053f, 0.f, 1.f);
    RefreshAffordable();
}

void CarByCoinUpsellItem::RefreshAffordable() {
    if (auto* b = btnUnlockCar.get()) b->interactable = unlocked || (myCar && ScoreManager::GetCoinBalance() >= price());
}

void CarByCoinUpsellItem::UnlockCar() {
    if (!myCar) return;
    if (unlocked) {
        DriveCar();
        return;
    }
    // The coins are checked now, through the wallet: another slot may have spent them.
    if (!CurrencyPurchaser::Purchase(PriceOptions::COINS, price())) {
        km::Log::Info("Not enough coins for " + myCar->_CarName + " any more");
        RefreshAffordable();
        return;
    }
    VGC::CarIsUnlocked.set(myCar->_CarName, true);
    myCar->_IsCarUnlocked = true;
    myCar->_UnlockByCoin = false;
    myCar->_UnlockByAds = false;
    // Every tier shares the catalogue's own record; a stale copy of the same name is replaced.
    for (auto& [p, list] : CarByCoinsUpsellManager::carsByCoinPrices)
        for (auto& r : list)
            if (r && r->_CarName == myCar->_CarName && !r->_IsCarUnlocked) r = myCar;
    if (StateLinks::RemoteInt("unlock_colors_with_car") == 1) {
        for (int i = 0; i < 4; ++i) PrefsPassThrough::setInt("color_" + std::to_string(i) + "_unlocked_" + myCar->_CarName, 1);
        km::Prefs::Save();
    }
    if (auto* c = Catalogue()) c->SaveCarData();
    StoreAnalytics::LogEvent("unlock_item", {{"content_name", ChapterWord()},
                                             {"level", VGC::lastPlayedLevel.get()},
                                             {"source", "unlock_car_upsell_popup"},
                                             {"item_type", "car"},
                                             {"item_no", std::to_string(myCar->_CarNumbInGarage)},
                                             {"type", "car_coins"},
                                             {"item_name", myCar->_CarName},
                                             {"count", std::to_string(myCar->_CoinValue)}});
    unlocked = true;
    if (auto* t = upsellPrice.get()) t->SetText(km::Localization::Get("Cars.Driving.Button"));
    RefreshAffordable();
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

void CarByCoinsUpsellManager::OnDestroy() {
    if (backToken_) km::EventSystem::backPressed.Remove(backToken_);
    if (Instance.get() == this) Instance.reset();
}

void CarByCoinsUpsellManager::BuildPriceTiers(bool rebuild) {
    if (!carsByCoinPrices.empty() && !rebuild) return;
    carsByCoinPrices.clear();
    auto* c = Catalogue();
    if (!c) return;
    for (auto& r : c->SortedDynamicCars)
        if (r && r->_CoinValue > 0) carsByCoinPrices[r->_CoinValue].push_back(r);
}

bool CarByCoinsUpsellManager::Eligible(const CarRecord& car) {
    if (!car || car->_IsCarUnlocked) return false;
    if (CarRecord cat = CatalogueRecord(car->_CarName); cat && cat->_IsCarUnlocked) return false;
    if (VGC::CarIsUnlocked.get(car->_CarName)) return false;
    for (const char* n : excludedCars)
        if (car->_CarName == n) return false;
    if (car->isAssetBundle) {
        int status = PrefsPassThrough::getInt(car->_CarName + "_status", 0);
        if (status != 2 && status != 3) return false;   // never start a download from here
    }
    return true;
}

void CarByCoinsUpsellManager::Build() {
    if (built_) return;
    built_ = true;
    using namespace store_ui;
    km::Object* root = gameObject();
    MakeCanvas(root, VGC::LAYER + 1);
    km::Object* p = Panel(root, "Panel", Fill(), Hex(0x000000, 0.7f));
    panel = p;
    km::Object* w = Panel(p, "Window", At({0.5f, 0.5f}, {1160, 600}), Hex(0x111827));
    Label(w, "Title", At({0.5f, 1.f}, {800, 60}, {0, -45}), "CarUpsell.Title", 38, Hex(0xFDE68A), true);
    txtYouHaveCoins = Label(w, "YouHaveCoins", At({0.5f, 1.f}, {800, 40}, {0, -95}), "", 24, Hex(0xE5E7EB));
    userCoinAmount = Label(w, "UserCoins", At({1.f, 1.f}, {200, 40}, {-120, -45}), "", 26, Hex(0xFBBF24), true);
    carOriginalPrice = Label(w, "OriginalPrice", At({1.f, 0.f}, {200, 30}, {-120, 30}), "", 18, Hex(0x9CA3AF));
    for (int i = 0; i < 3; ++i) {
        km::Object* slot = Panel(w, "Slot" + std::to_string(i + 1), At({0.18f + 0.32f * float(i), 0.45f}, {340, 380}), Hex(0x1F2937));
        auto* item = slot->AddComponent<CarByCoinUpsellItem>();
        item->carName = Label(slot, "CarName", At({0.5f, 0.88f}, {220, 50}, {-50, 0}), "", 26, km::Color::White(), true);
        // The car's own picture, rendered from its model (the garage pictures of the world kit).
        Panel(slot, "CarBackdrop", At({0.5f, 0.65f}, {256, 128}), Hex(0x374151));
        auto* pic = Panel(slot, "Car", At({0.5f, 0.65f}, {256, 128}), Hex(0xFFFFFF))->GetComponent<km::Image>();
        pic->preserveAspect = true;
        pic->raycastTarget = false;
        item->carPicture = pic;
        Label(slot, "HealthLabel", At({0.f, 0.44f}, {100, 30}, {60, 0}), "CarUpsell.Health", 18, Hex(0xD1D5DB));
        km::Object* hb = Panel(slot, "HealthBar", At({0.6f, 0.44f}, {180, 14}), Hex(0x4B5563));
        auto* hf = Panel(hb, "Fill", Fill(), Hex(0x22C55E))->GetComponent<km::Image>();
        hf->type = km::ImageType::Filled;
        hf->fillMethod = km::FillMethod::Horizontal;
        item->carHealthBar = hf;
        Label(slot, "SpeedLabel", At({0.f, 0.34f}, {100, 30}, {60, 0}), "CarUpsell.Speed", 18, Hex(0xD1D5DB));
        km::Object* sb = Panel(slot, "SpeedBar", At({0.6f, 0.34f}, {180, 14}), Hex(0x4B5563));
        auto* sf = Panel(sb, "Fill", Fill(), Hex(0x3B82F6))->GetComponent<km::Image>();
        sf->type = km::ImageType::Filled;
        sf->fillMethod = km::FillMethod::Horizontal;
        item->carSpeedBar = sf;
        km::Object* badge = Panel(slot, "Offer", At({1.f, 1.f}, {110, 56}, {-60, -30}), Hex(0xDC2626));
        Label(badge, "Tag", At({0.5f, 0.72f}, {100, 24}), "CarUpsell.Offer", 16, km::Color::White(), true);
        item->discountedFromPrice = Label(badge, "From", At({0.5f, 0.28f}, {100, 24}), "", 16, Hex(0xFDE68A));
        item->offer = badge;
        auto* b = Button(slot, "UnlockButton", At({0.5f, 0.f}, {260, 64}, {0, 50}), "", Hex(0xF59E0B),
                         [item] { item->UnlockCar(); }, slot);
        item->upsellPrice = Label(b->gameObject(), "Price", Fill(), "", 28, Hex(0x1F2937), true);
        item->btnUnlockCar = b;
        slot->SetActive(false);
        upsellPanels[size_t(i)] = item;
    }
    Button(w, "CloseButton", At({0.f, 1.f}, {140, 56}, {90, -45}), "CarUpsell.Close", Hex(0x4B5563), [this] { ClosePopup(); }, this);
    km::Object* congrats = Panel(root, "CarUnlockedPopup", At({0.5f, 0.5f}, {700, 360}), Hex(0x065F46));
    Label(congrats, "Text", At({0.5f, 0.75f}, {640, 60}), "CarUpsell.Congrats", 28, km::Color::White(), true);
    unlockedCarName = Label(congrats, "CarName", At({0.5f, 0.5f}, {640, 60}), "", 36, Hex(0xFDE68A), true);
    Button(congrats, "DriveButton", At({0.5f, 0.f}, {280, 64}, {0, 60}), "CarUpsell.DriveNow", Hex(0xF59E0B),
           [this] { DriveUnlockedCar(); }, this);
    congrats->SetActive(false);
    carUnlockedPopup = congrats;
    p->SetActive(false);
}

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
    int a = 0;
    while (a < int(prices.size()) && prices[size_t(a)] <= coins) ++a;
    if (a == 0) {
        km::Log::Info("User does not have " + std::to_string(prices.empty() ? 0 : prices[0]) +
                      " or more coins. Cannot show popup.");
        return false;
    }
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
    car1 = car2 = car3 = nullptr;
    int t2 = -1;
    for (int t = a - 1; t >= 0 && !car2; --t)
        if (auto l = eligibleIn(t, {}); !l.empty()) {
            car2 = Pick(l);
            t2 = t;
        }
    if (!car2) return false;
    for (int t = 0; t <= std::max(0, t2 - 1) && !car1; ++t)
        if (auto l = eligibleIn(t, {&car2}); !l.empty()) car1 = Pick(l);
    if (!car1) return false;
    int highest = int(prices.size()) - 1;
    for (int t = (t2 == highest ? t2 : t2 + 1); t >= 0 && !car3; --t)
        if (auto l = eligibleIn(t, {&car2, &car1}); !l.empty()) car3 = Pick(l);
    if (!car3) return false;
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
    if (!backToken_) backToken_ = km::EventSystem::backPressed.Add(this, [this] {
        if (!panel || !panel->activeSelf()) return;
        km::EventSystem::TakeBackPress();
        ClosePopup();
    });
    if (auto* es = km::EventSystem::current()) es->SetSelectedGameObject(upsellPanels[0]->btnUnlockCar->gameObject());
    return true;
}

void CarByCoinsUpsellManager::RefreshSlots() {
    for (auto& s : upsellPanels)
        if (auto* item = s.get()) item->RefreshAffordable();
}

void CarByCoinsUpsellManager::LogShown(const char* action) {
    auto name = [](const CarRecord& c) { return c ? c->_CarName : std::string(); };
    auto price = [](const CarRecord& c) { return c ? std::to_string(c->_CoinValue) : std::string("0"); };
    StoreAnalytics::LogEvent("display_popup_unlock_car_upsell",
                             {{"action", action}, {"content_name", ChapterWord()}, {"level", VGC::lastPlayedLevel.get()},
                              {"car_name_1", name(car1)}, {"car_price_1", price(car1)}, {"car_name_2", name(car2)},
                              {"car_price_2", price(car2)}, {"car_name_3", name(car3)}, {"car_price_3", price(car3)}});
}

void CarByCoinsUpsellManager::UnlockedCar(const CarRecord& car) {
    unlockedCar = car;
    if (auto* t = unlockedCarName.get()) t->SetText(car->shownName());
    StoreAnalytics::LogEvent("display_car_unlock_congralutation", {{"content_name", ChapterWord()},
                                                                   {"level", VGC::lastPlayedLevel.get()},
                                                                   {"car_no", std::to_string(car->_CarNumbInGarage)},
                                                                   {"car_name", car->_CarName},
                                                                   {"action", "shown"}});
    if (auto* p = carUnlockedPopup.get()) p->SetActive(true);
}

void CarByCoinsUpsellManager::DriveUnlockedCar() {
    if (!unlockedCar) return;
    StoreAnalytics::LogEvent("display_car_unlock_congralutation", {{"content_name", ChapterWord()},
                                                                   {"level", VGC::lastPlayedLevel.get()},
                                                                   {"car_no", std::to_string(unlockedCar->_CarNumbInGarage)},
                                                                   {"car_name", unlockedCar->_CarName},
                                                                   {"action", "drive"}});
    PrefsPassThrough::setString("START_LEVEL_SOURCE", "upsell_car_popup");
    VGC::CurrentCar = unlockedCar->_CarName;
    if (StoreLinks::gameOverOpenNextLevel) StoreLinks::gameOverOpenNextLevel();
}

void CarByCoinsUpsellManager::ClosePopup() {
    if (StoreLinks::gameOverUpdateCoinsFromStore) StoreLinks::gameOverUpdateCoinsFromStore();
    LogShown("close");
    if (auto* p = panel.get()) p->SetActive(false);
    if (auto* p = carUnlockedPopup.get()) p->SetActive(false);
    if (backToken_) km::EventSystem::backPressed.Remove(backToken_);
    backToken_ = 0;
    PopupClosedEvent.Raise();
}
