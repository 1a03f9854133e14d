/*
 * Keeps the garage screen in step with the shown car. While enabled, the component listens for
 * vehicle, coin-balance and add-car-panel events; a vehicle event carries a car record into
 * UpdateVehicleDetails, which writes the texts and lets ButtonsFor decide from the record and the
 * saved counters which buttons appear. The saved counters are read here and counted down by the
 * garage's video handlers. The tutorial is a small state machine kept in VrelGameConstants, so it
 * outlives this component, and a coin purchase in the garage moves it on. Widget references may be
 * empty, and the helpers then skip them.
 */
#include "garage/garage_ui_manager.hpp"

#include <algorithm>
#include <cctype>

#include "content/car_dynamic_data.hpp"
#include "garage/base_garage.hpp"
#include "garage/garage_scrollers.hpp"
#include "level/game_manager.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "services/analytics_helper.hpp"
#include "state/score_manager.hpp"
#include "state/state_links.hpp"
#include "interface/text_fixes.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

// Each string is the name a member is registered under, so renaming the C++ member alone leaves
// the registered name as it was. addCarsInGarageUIRef is not registered because it is filled at
// run time by AddCarUIShowAndHide.
KM_COMPONENT(BaseGarageUIManager) {
    t.Field("CarSpeed", &BaseGarageUIManager::CarSpeed);
    t.Field("CarHealth", &BaseGarageUIManager::CarHealth);
    t.Field("CoinButtonText", &BaseGarageUIManager::CoinButtonText);
    t.Field("BluePrintsButtonText", &BaseGarageUIManager::BluePrintsButtonText);
    t.Field("KeysButtonText", &BaseGarageUIManager::KeysButtonText);
    t.Field("WatchVideoButtonText", &BaseGarageUIManager::WatchVideoButtonText);
    t.Field("TestDriveVideoButtonText", &BaseGarageUIManager::TestDriveVideoButtonText);
    t.Field("TestDriveButtonText", &BaseGarageUIManager::TestDriveButtonText);
    t.Field("TestDriveInfoText", &BaseGarageUIManager::TestDriveInfoText);
    t.Field("carnumb", &BaseGarageUIManager::carnumb);
    t.Field("CarNumberParent", &BaseGarageUIManager::CarNumberParent);
    t.Field("CarNumber", &BaseGarageUIManager::CarNumber);
    t.Field("CarName", &BaseGarageUIManager::CarName);
    t.Field("purchaseButtonsVerticalLayoutGroup", &BaseGarageUIManager::purchaseButtonsVerticalLayoutGroup);
    t.Field("DesignerCarBrandImage", &BaseGarageUIManager::DesignerCarBrandImage);
    t.Field("CoinsButton", &BaseGarageUIManager::CoinsButton);
    t.Field("BluePrintsButton", &BaseGarageUIManager::BluePrintsButton);
    t.Field("KeysButton", &BaseGarageUIManager::KeysButton);
    t.Field("WatchVideoButton", &BaseGarageUIManager::WatchVideoButton);
    t.Field("SelectCurrentCar", &BaseGarageUIManager::SelectCurrentCar);
    t.Field("SelectCurrentCarText", &BaseGarageUIManager::SelectCurrentCarText);
    t.Field("BottomButtonsPanel", &BaseGarageUIManager::BottomButtonsPanel);
    t.Field("BottomCarUnlockByMissionPanel", &BaseGarageUIManager::BottomCarUnlockByMissionPanel);
    t.Field("BottomCarUnlockByCratePanel", &BaseGarageUIManager::BottomCarUnlockByCratePanel);
    t.Field("TestDriveVideoButton", &BaseGarageUIManager::TestDriveVideoButton);
    t.Field("TestDriveButton", &BaseGarageUIManager::TestDriveButton);
    t.Field("UnlockVehicleLabel", &BaseGarageUIManager::UnlockVehicleLabel);
    t.Field("CustOptionsDummyPanel", &BaseGarageUIManager::CustOptionsDummyPanel);
    t.Field("CarCategoryScrollPanel", &BaseGarageUIManager::CarCategoryScrollPanel);
    t.Field("FadePanel", &BaseGarageUIManager::FadePanel);
    t.Field("healthBars", &BaseGarageUIManager::healthBars);
    t.Field("barON", &BaseGarageUIManager::barON);
    t.Field("barOFF", &BaseGarageUIManager::barOFF);
    t.Field("coinBalance", &BaseGarageUIManager::coinBalance);
    t.Field("addCarsPrefab", &BaseGarageUIManager::addCarsPrefab);
    t.Field("addCarsParentTransform", &BaseGarageUIManager::addCarsParentTransform);
    t.Field("CarNameFontStyles", &BaseGarageUIManager::CarNameFontStyles);
    t.Field("FTUE_SelectCar", &BaseGarageUIManager::FTUE_SelectCar);
    t.Field("FTUE_PurchaseCar", &BaseGarageUIManager::FTUE_PurchaseCar);
    t.Field("FTUE_DriveCar", &BaseGarageUIManager::FTUE_DriveCar);
    t.Method("UpdateCoinBalance", &BaseGarageUIManager::UpdateCoinBalance);
    t.Method("SetTestDriveDrivingText", &BaseGarageUIManager::SetTestDriveDrivingText);
    t.Method("SetSelectedCar", &BaseGarageUIManager::SetSelectedCar);
    t.Method("ProcessGarageFTUE", &BaseGarageUIManager::ProcessGarageFTUE);
    t.Method("DisableFTUE", &BaseGarageUIManager::DisableFTUE);
}
KM_COMPONENT(AddCarInGarage) { t.Method("AddCarButtonPressed", &AddCarInGarage::AddCarButtonPressed); }

namespace {
// Does nothing for an empty reference or an object already in the wanted state, so a details
// refresh touches only the objects whose state changes.
void SetActive(const km::Ref<km::Object>& o, bool on) {
    if (auto* p = o.get(); p && p->activeSelf() != on) p->SetActive(on);
}
void SetText(const km::Ref<km::UiText>& t, const std::string& s) {
    if (auto* p = t.get()) p->SetText(s);
}
// Works byte by byte. The cast to unsigned char is needed because std::toupper is undefined for
// negative values, which a plain char can hold for non-ASCII bytes.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
void ShowAll(const std::vector<km::Ref<km::Object>>& list, bool on) {
    for (auto& o : list) SetActive(o, on);
}
}  // namespace

void BaseGarageUIManager::Awake() { instance = this; }

void BaseGarageUIManager::Start() {
    km::EventSystem::multiTouchEnabled = false;
    UpdateCoinBalance();
}

// The tokens are kept so that OnDisable can take back exactly these subscriptions. The vehicle
// listener is added only if a garage already exists at this moment.
void BaseGarageUIManager::OnEnable() {
    addCarToken_ = BaseGarage::OnAddCarPanelEvent.Add(this, [this](bool on) { AddCarUIShowAndHide(on); });
    balanceToken_ = ScoreManager::OnCoinBalanceUpdate.Add(this, [this] { UpdateCoinBalance(); });
    if (auto* g = BaseGarage::_inst.get()) g->_vehicleChanged.AddListener(this, [this](CarRecord c) { UpdateVehicleDetails(c); });
}

void BaseGarageUIManager::OnDisable() {
    if (addCarToken_) BaseGarage::OnAddCarPanelEvent.Remove(addCarToken_);
    if (balanceToken_) ScoreManager::OnCoinBalanceUpdate.Remove(balanceToken_);
    // Zero means not subscribed, so a second disable does not remove a token twice.
    addCarToken_ = balanceToken_ = 0;
    // The setting is static and outlives this screen, so the multi-touch that Start switched off
    // is given back here.
    km::EventSystem::multiTouchEnabled = true;
}

void BaseGarageUIManager::OnDestroy() {
    // Clears the link only while it still points here; a newer manager that has claimed it in its
    // Awake stays linked.
    if (instance.get() == this) instance = nullptr;
}

// Works out the button states without touching a widget, so SelectCar can ask the same question as
// the details update. Example: a locked test-drive car with _TestDriveAdsValue 2, a level count of
// 3 and nothing stored has videos 2, so the test-drive video button shows. After two videos it has
// videos 0 and levels 3: test drive and select show and the purchase buttons hide. At levels 0 the
// purchase buttons return and no further test-drive video is offered.
BaseGarageUIManager::Buttons BaseGarageUIManager::ButtonsFor(const _DynamicCarProperties& car) {
    Buttons b;
    const std::string& n = car._CarName;
    // Either source is enough: the saved unlock looked up by name or the flag in the record.
    const bool owned = VGC::IsCarUnlocked(n) || car._IsCarUnlocked;
    const bool offered = VGC::TestDriveShowInGarage.get() == 1 && car._IsTestDrive;
    // A car with nothing stored falls back to its full video price, and below to the full level
    // allowance, so an untouched car counts as neither earned nor spent.
    const int videos = km::Prefs::GetInt(n + "_TDWatchAdC", car._TestDriveAdsValue);
    const int levels = km::Prefs::GetInt(n + "_TDLPC", VGC::TestDriveLevelsCount.get());
    const bool earned = !car._IsCarUnlocked && car._IsTestDrive && videos <= 0 && levels > 0;
    const bool spent = !car._IsCarUnlocked && car._IsTestDrive && videos <= 0 && levels <= 0;
    const bool driving = offered && earned && !owned;
    b.testDriveVideo = !owned && offered && !earned && !spent;
    b.coins = !owned && !driving && car._UnlockByCoin;
    b.blueprints = !owned && !driving && car._UnlockByBluePrints;
    b.keys = !owned && !driving && car._UnlockByKeys;
    // The two video buttons exclude each other: the unlock video waits until the test-drive video
    // is no longer on offer.
    b.watchVideo = !owned && !driving && car._UnlockByAds && !b.testDriveVideo;
    b.testDrive = driving;
    b.bottomPanel = offered || owned || car._UnlockByCoin || car._UnlockByAds;
    b.unlockLabel = !car._IsCarUnlocked;
    b.select = owned || driving;
    b.customise = static_cast<int>(car._CustomiseOption) > 0;
    b.designer = car._CarCategory == VehicleCategory::DESIGNER;
    return b;
}

// Only the English text is adjusted to the number; other languages return as formatted. For an
// allowance of 1, "LEVELS" becomes "LEVEL" before AgreeWithCount gets the string. The search is
// case-sensitive, and it ends because each replacement shortens the text.
std::string BaseGarageUIManager::TestDriveInfo(int allowance, const std::string& language) {
    std::string s = km::Localization::GetFormat("Garage.TestDrive.Text", {allowance});
    if (language != "English") return s;
    if (allowance <= 1)
        for (size_t at = s.find("LEVELS"); at != std::string::npos; at = s.find("LEVELS", at)) s.replace(at, 6, "LEVEL");
    return AgreeWithCount(s, allowance);
}

// Redraws everything that depends on the car, and is safe to repeat except that each call moves
// the test-drive caption on. An empty record leaves the screen as it was.
void BaseGarageUIManager::UpdateVehicleDetails(const CarRecord& carRec) {
    if (!carRec) return;
    const _DynamicCarProperties& car = *carRec;
    // The first _Health bars are lit: with health 3 and five bars, indexes 0 to 2 get barON and 3
    // and 4 get barOFF. Health above the number of bars lights them all.
    for (size_t i = 0; i < healthBars.size(); ++i)
        if (auto* img = healthBars[i].get()) img->SetSprite(static_cast<int>(i) < car._Health ? barON : barOFF);
    SetText(CarSpeed, std::to_string(car._Speed));
    SetText(CarHealth, std::to_string(car._Health));
    SetText(CoinButtonText, std::to_string(car._CoinValue));
    SetText(BluePrintsButtonText, std::to_string(car._BluePrintsValue));
    SetText(KeysButtonText, std::to_string(car._KeysValue));
    // The same key that UnlockCarbyAds counts down. It holds the videos still to watch, despite
    // its name, and defaults to the full price.
    const int unlockVideos = km::Prefs::GetInt(car._CarName + "_UnlockRVsWatched", car._AdsValue);
    SetText(WatchVideoButtonText, VGC::GetTheLocaliseTextOfRemainingVideoAds(static_cast<float>(unlockVideos), false));
    // Rotates through five captions, keys 1 to 5: a counter of 4 gives key 5, and a counter of 5
    // gives key 1. It advances on each refresh, even when the button ends up hidden.
    VGC::_tdButtonCounter += 1;
    SetText(TestDriveVideoButtonText, km::Localization::Get("LevelEnd.TestDrive.Button." + std::to_string(VGC::_tdButtonCounter % 5 + 1)));
    const int balance = CarDynamicData::carDynamicData ? CarDynamicData::carDynamicData->GetTestDriveBalance(car._CarName) : 0;
    // Compares by name with the car selected for driving, which may differ from the car on show.
    // It picks the wording of both the test-drive and the select button.
    const bool driven = VGC::CurrentCar.get() == car._CarName;
    SetText(TestDriveButtonText, driven ? km::Localization::Get("Garage.Driving.Button") + "(" + std::to_string(balance) + ")"
                                        : km::Localization::GetFormat("Garage.TestDrive.Button", {balance}));
    SetText(TestDriveInfoText, TestDriveInfo(VGC::TestDriveLevelsCount.get(), km::Localization::CurrentLanguage()));
    auto* garage = BaseGarage::_inst.get();
    if (garage) {
        garage->GarageCamMargin = car._GarageCamMargin;
        garage->HeightOffset = car._heightOffset;
    }
    // The stored index is zero-based and the number on screen starts at 1.
    carnumb = VGC::Last_Current_Index.get() + 1;
    if (auto* name = CarName.get()) {
        // The modulo keeps the choice inside the list, and the emptiness check prevents a division
        // by zero. With three fonts, car 1 takes entry 1 and car 3 takes entry 0.
        if (!CarNameFontStyles.empty()) name->font = CarNameFontStyles[static_cast<size_t>(carnumb) % CarNameFontStyles.size()];
        name->SetText(Upper(car._GarageCarName));
    }
    const size_t count = garage ? garage->LocalGarageOrder.size() : 0;
    SetText(CarNumber, std::to_string(carnumb) + " / " + std::to_string(count));
    const Buttons b = ButtonsFor(car);
    SetActive(CoinsButton, b.coins);
    SetActive(BluePrintsButton, b.blueprints);
    SetActive(KeysButton, b.keys);
    SetActive(WatchVideoButton, b.watchVideo);
    SetActive(TestDriveVideoButton, b.testDriveVideo);
    SetActive(TestDriveButton, b.testDrive);
    SetActive(BottomButtonsPanel, b.bottomPanel);
    SetActive(BottomCarUnlockByMissionPanel, false);
    SetActive(BottomCarUnlockByCratePanel, false);
    SetActive(UnlockVehicleLabel, b.unlockLabel);
    SetActive(SelectCurrentCar, b.select);
    SetActive(CustOptionsDummyPanel, b.customise);
    SetActive(DesignerCarBrandImage, b.designer);
    if (auto* g = purchaseButtonsVerticalLayoutGroup.get())
        if (auto* l = g->GetComponent<km::VerticalLayoutGroup>()) l->spacing = 40;
    SetText(SelectCurrentCarText, km::Localization::Get(driven ? "Cars.Driving.Button" : "Cars.Drive.Button"));
    UpdateCoinBalance();
}

void BaseGarageUIManager::DisplayFtue(const std::string& button, const std::string& action) {
    const std::string level = GameManager::gameManager ? std::to_string(GameManager::gameManager->thisLevelNumber) : VGC::lastPlayedLevel.get();
    AnalyticsHelper::LogEvent("display_ftue", {"content_name", AnalyticsHelper::ToChapternameString(VGC::ChapterName()), "level",
                                               level, "screen_name", "catalogue", "button_name", button, "action", action});
}

// Shows the prompts for the stored state. State 0 moves itself to 1, but state 1 waits:
// CoinPurchaseButton raises the state and then calls this again. State 2 clears FTUE_5_0_Garage,
// after which calls return at once. A repeated call in state 1 logs its event again.
void BaseGarageUIManager::ProcessGarageFTUE() {
    if (!VGC::FTUE_5_0_Garage.get()) return;
    switch (VGC::Garage_FTUE_State.get()) {
        case 0:
            ShowAll(FTUE_SelectCar, true);
            DisplayFtue("select_car", "shown");
            VGC::Garage_FTUE_State = 1;
            break;
        case 1:
            ShowAll(FTUE_SelectCar, false);
            ShowAll(FTUE_PurchaseCar, true);
            DisplayFtue("unlock_car", "shown");
            break;
        case 2:
            ShowAll(FTUE_SelectCar, false);
            ShowAll(FTUE_PurchaseCar, false);
            ShowAll(FTUE_DriveCar, true);
            DisplayFtue("select_car", "driving");
            VGC::FTUE_5_0_Garage = false;
            break;
        default: break;
    }
}

void BaseGarageUIManager::DisableFTUE() {
    ShowAll(FTUE_SelectCar, false);
    ShowAll(FTUE_PurchaseCar, false);
}

// The old panel is destroyed first whatever the argument, so repeated show events never leave two
// panels. The price buttons and car number give way while the panel is wanted, even if no prefab
// or parent is set.
void BaseGarageUIManager::AddCarUIShowAndHide(bool isShow) {
    if (auto* old = addCarsInGarageUIRef.get()) km::Destroy(old);
    addCarsInGarageUIRef = nullptr;
    if (isShow) {
        if (!addCarsPrefab.empty() && addCarsParentTransform)
            addCarsInGarageUIRef = km::InstantiatePrefab(addCarsPrefab, &addCarsParentTransform->transform());
    }
    SetActive(purchaseButtonsVerticalLayoutGroup, !isShow);
    SetActive(CarNumberParent, !isShow);
}

void BaseGarageUIManager::UpdateCoinBalance() { UpdateCoinBalanceTo(ScoreManager::GetCoinBalance()); }
// Changes the displayed number only; the balance itself stays with ScoreManager.
void BaseGarageUIManager::UpdateCoinBalanceTo(int value) { SetText(coinBalance, std::to_string(value)); }
void BaseGarageUIManager::SetTestDriveDrivingText() { SetText(TestDriveButtonText, km::Localization::Get("Garage.Drive.Button")); }

// The designer image is set from the category at once, then the garage is initialised again for
// it.
void BaseGarageUIManager::UpdateCategoryDetails(VehicleCategory vc) {
    SetActive(DesignerCarBrandImage, vc == VehicleCategory::DESIGNER);
    if (auto* g = BaseGarage::_inst.get()) g->ReInit();
}

// Moves the car strip to a fixed position slightly below zero, whichever car is shown. A missing
// garage, strip or scroll rect makes it a no-op.
void BaseGarageUIManager::SetSelectedCar() {
    if (auto* g = BaseGarage::_inst.get())
        if (auto* s = g->carScrollController.get())
            if (auto* r = s->carScrollRect.get()) r->SetHorizontalNormalizedPosition(-0.0474411f);
}

void AddCarInGarage::AddCarButtonPressed() {
    if (auto* g = BaseGarage::_inst.get()) g->_Next();
}
