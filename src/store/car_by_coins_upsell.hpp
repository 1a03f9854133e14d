#pragma once
// The level-end screen's offer of three locked cars that the coins already earned can pay for:
// a cheap one, a middle one at a discount and a top one at a discount. The balance is checked
// through the wallet at the moment of each purchase, and the other slots are checked again after.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "content/car_properties.hpp"
#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace km {
class RenderTexture;
class Button;
class Image;
class Object;
class UiText;
}  // namespace km

class CarByCoinsUpsellManager;

class CarByCoinUpsellItem : public km::Component {
public:
    km::Ref<km::UiText> upsellPrice;
    km::Ref<km::Image> carHealthBar, carSpeedBar;
    km::Ref<km::Object> offer;
    km::Ref<km::Button> btnUnlockCar;
    km::Ref<km::UiText> discountedFromPrice;
    km::Ref<km::UiText> carName;
    km::Ref<km::Image> carPicture;   // the car's rendered picture: shown when the car has no model
    km::Ref<km::Image> carView;      // the slot's 3D car, as its camera sees it
    km::Ref<km::Object> spawnPoint;  // where the slot's 3D car stands (far below the scene)
    km::Ref<km::Object> CarToDisplay;
    CarRecord myCar;
    int offerPrice = -1;
    bool unlocked = false;

    void ShowCar(const CarRecord& car, int discountedPrice);
    // The car's picture in the assets ("" when there is none or the name is not a plain file name).
    static std::string PicturePath(const std::string& carName);
    void UnlockCar();
    void DriveCar();
    void OnDisable() override;
    bool IsMyCar(const CarRecord& car) const { return myCar && car && myCar->_CarName == car->_CarName; }
    int price() const { return myCar ? (offerPrice >= 0 ? offerPrice : myCar->_CoinValue) : 0; }
    // The unlock button can be used only while the balance covers this slot's price.
    void RefreshAffordable();

private:
    km::Routine PlaceModel(CarRecord car);
    km::RoutineHandle placing_;
};

class CarByCoinsUpsellManager : public km::Component {
public:
    static inline km::Ref<CarByCoinsUpsellManager> Instance;
    // Price to the cars of that price, in catalogue order; built once per run.
    static inline std::map<int, std::vector<CarRecord>> carsByCoinPrices;
    static inline const std::array<const char*, 20> excludedCars{
        "JeepWranglerRubicon", "Chevrolet_s10", "GMC_Yukov", "Chevrolet_Truck", "Svt Raptor", "Cadillac Eldorado",
        "Charger 1969", "Corvette Stingray", "hm_sed_001", "Corvette Stingray", "hm_ptk_001", "ts_911_001",
        "firetruck", "ambulance", "ts_911_005", "kq_czy_005", "burger_truck", "ts_trk_010", "kq_czy_007", "ts_trk_004"};

    int currentUserCoinValue = 0;
    km::Ref<km::Object> panel;
    km::Ref<km::UiText> userCoinAmount, carOriginalPrice, txtYouHaveCoins;
    std::array<km::Ref<CarByCoinUpsellItem>, 3> upsellPanels;
    CarRecord car1, car2, car3, unlockedCar;
    km::Event<> PopupClosedEvent;
    km::Ref<km::Object> carUnlockedPopup;
    km::Ref<km::UiText> unlockedCarName;
    km::Ref<km::Image> imageUnlockedCar;
    // The pictures the three slots' cameras draw their cars into, by slot.
    std::array<std::shared_ptr<km::RenderTexture>, 3> carRTs;

    bool TryShowUpsellPopup(int currentUserCoins);
    void TryShow(int coins) { TryShowUpsellPopup(coins); }   // for bindings and scripts
    void ClosePopup();
    void UnlockedCar(const CarRecord& car);
    void DriveUnlockedCar();
    // Hides the congratulation and goes back to the offer, where the car's slot now drives it.
    void CloseCongratulation();
    void InvokeClosedEvent() { PopupClosedEvent.Raise(); }
    static void BuildPriceTiers(bool rebuild = false);
    static bool Eligible(const CarRecord& car);
    void RefreshSlots();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Build();
    void BuildStudio();
    km::Ref<km::Object> studio_;
    void LogShown(const char* action);
    bool built_ = false;
    int backToken_ = 0;
};
