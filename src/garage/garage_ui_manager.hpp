#pragma once
// The garage screen's interface: the shown car's details (name, number, speed, health bars,
// prices), which unlock, test-drive and select buttons show, the coin balance, the three-step
// tutorial of a new player and the add-car panel at the end of the player's own cars.
#include <string>
#include <vector>

#include "content/car_properties.hpp"
#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "state/vehicle_category.hpp"

namespace km { class Object; class UiText; class Image; }

class BaseGarageUIManager : public km::Component {
public:
    static inline km::Ref<BaseGarageUIManager> instance;

    km::Ref<km::UiText> CarSpeed, CarHealth, CoinButtonText, BluePrintsButtonText, KeysButtonText,
        WatchVideoButtonText, TestDriveVideoButtonText, TestDriveButtonText, TestDriveInfoText;
    int carnumb = 0;
    km::Ref<km::Object> CarNumberParent;
    km::Ref<km::UiText> CarNumber, CarName;
    km::Ref<km::Object> purchaseButtonsVerticalLayoutGroup;
    km::Ref<km::Object> DesignerCarBrandImage, CoinsButton, BluePrintsButton, KeysButton, WatchVideoButton, SelectCurrentCar;
    km::Ref<km::UiText> SelectCurrentCarText;
    km::Ref<km::Object> BottomButtonsPanel, BottomCarUnlockByMissionPanel, BottomCarUnlockByCratePanel, TestDriveVideoButton,
        TestDriveButton, UnlockVehicleLabel, CustOptionsDummyPanel, CarCategoryScrollPanel, FadePanel;
    std::vector<km::Ref<km::Image>> healthBars;
    std::string barON, barOFF;   // sprites
    km::Ref<km::UiText> coinBalance;
    std::string addCarsPrefab;   // prefab of the add-car panel
    km::Ref<km::Object> addCarsParentTransform;
    km::Ref<km::Object> addCarsInGarageUIRef;
    std::vector<std::string> CarNameFontStyles;
    std::vector<km::Ref<km::Object>> FTUE_SelectCar, FTUE_PurchaseCar, FTUE_DriveCar;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void UpdateVehicleDetails(const CarRecord& car);
    void ProcessGarageFTUE();
    void DisableFTUE();
    void AddCarUIShowAndHide(bool isShow);
    void UpdateCoinBalance();
    void UpdateCoinBalanceTo(int value);
    void SetTestDriveDrivingText();
    void UpdateCategoryDetails(VehicleCategory vc);
    void SetSelectedCar();

    // The button states of a car record, as the details update decides them.
    struct Buttons {
        bool coins = false, blueprints = false, keys = false, watchVideo = false, testDriveVideo = false, testDrive = false,
             bottomPanel = false, unlockLabel = false, select = false, customise = false, designer = false;
    };
    static Buttons ButtonsFor(const _DynamicCarProperties& car);
    static std::string TestDriveInfo(int allowance, const std::string& language);

private:
    km::Event<bool>::Token addCarToken_ = 0;
    km::Event<>::Token balanceToken_ = 0;
    void DisplayFtue(const std::string& button, const std::string& action);
};

class AddCarInGarage : public km::Component {
public:
    void AddCarButtonPressed();
};
