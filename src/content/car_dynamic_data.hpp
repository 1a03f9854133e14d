#pragma once
// The car catalogue: every car record in built-in order, in garage order and per garage
// category, and the price table in use. Loads offline from the built-in table, document text
// and price table (or the saved copies when they are newer), and online from the documents
// remote configuration delivers; keeps the last accepted online documents in "SaveFile".
#include <array>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/car_data.hpp"
#include "content/car_properties.hpp"
#include "content/customisation_pricing.hpp"
#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

class CarDynamicData : public km::Component, public CarDynamicDataFormat {
public:
    static inline km::Ref<CarDynamicData> carDynamicData;   // the live catalogue

    // Completion of car loads: set and raised at the end of every car load, also a failed one,
    // with the load's offline flag.
    bool isDataLoaded = false;
    bool IsDataLoaded() const { return isDataLoaded; }
    km::Event<bool> onDataLoaded;

    std::vector<CarRecord> DynamicCars;         // built-in order
    std::vector<CarRecord> SortedDynamicCars;   // by garage number; equal numbers keep built-in order
    static constexpr int NoOfCategories = kVehicleCategoryCount;
    std::vector<_SortedCarsPerCategory> SortedCategoryCars = std::vector<_SortedCarsPerCategory>(NoOfCategories);
    static inline int maxCarCount = 0;

    // Scene settings.
    float dragfactor = 0.4f;     // steering drag factor the vehicle reads
    bool isOnline = false;       // when set, LoadGarageData does nothing
    std::string localCarDataPath = "data/CarData.json";
    std::string localCarDocumentPath = "data/iOS/Car_Data_TW_iOS_5_5.json";
    std::string localCustomisationPricingDataPath = "data/CustomisationPricingData.json";

    std::shared_ptr<const CarData> localCarDataSO;   // built-in car table
    CarData _dynamicCarDataSO;                       // active table
    CarData _tempCarDataSO;                          // working copy a document is applied to
    std::shared_ptr<const CustomisationPricingData> localCustomisationPricingDataSO;   // built-in prices
    CustomisationPricingData _dynamicCustomisationPricingDataSO;                       // prices in use
    std::optional<CustomisationPricingData> _tempCustomisationPricingDataSO;           // last received or saved

    static constexpr const char* fileNameCarData = "CarData";
    static constexpr const char* fileNameCarCustomisationData = "CarCustomisationData";
    static constexpr const char* kSaveFolder = "SaveFile";
    static constexpr const char* kSnapshotFile = "CarData.valq";

    // Lifecycle.
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDestroy() override;

    // Loading (the version rules and saved copies).
    km::Routine SetUpOnlineValues();
    void LoadValuesOffline(bool storeLocal = false);
    void LoadCarCustomisationPriceValuesOffline(bool storeLocal = false);
    km::Routine LoadValuesOnline();
    km::Routine LoadCarCustomisationPriceValuesOnline();
    void PopulateValues(bool offlineValues, const std::string& text);
    void PopulateCarCustomisationPriceValues(bool offlineValues, const std::string& text);
    void LoadGarageData();
    float GetCarDataVersion() const;
    float GetCarCustomisationPriceDataVersion() const;

    // Categories, lookups and unlocks.
    void UpdateCategoryLists();
    void CheckForAddedCarsUnlocked();
    void UnlockAllCars();
    void UnlockAllChapters();
    bool isAllCarUnlocked() const;
    CarRecord GetCarProperties(std::string_view carName) const;
    CarRecord GetCarProperties(std::string_view carName, bool LowerCheck) const;
    bool IsCarExistInTheList(std::string_view carName) const;
    // For a name the catalogue does not hold: MUSCLE, CAR and 0.
    VehicleCategory GetCurrentCarCategory(std::string_view carName) const;
    VehicleTypes GetCurrentCarType(std::string_view carName) const;
    int GetCurrentCarNumber(std::string_view carName) const;
    static VehicleCategory GetTheVehicleCategoryOfThisCar(std::string_view carNamePara);
    static bool IsThisPopularCar(std::string_view carNamePara);
    int GetTestDriveBalance(std::string_view CarName) const;
    std::vector<CarRecord> GetClientCars() const;
    std::vector<std::string> GetUnlockedCarList() const;
    static bool IsThisCarCustomisationAvalibleForThisCar(const _DynamicCarProperties& carProperties,
                                                         CustomiseOptions customiseOption);
    static int CurrentPaintModeForTheCar(std::string_view carName);
    static int GetCustomisationOptionIndexFromCustomisationType(const _DynamicCarProperties& carProperties,
                                                                CustomiseOptions customiseOption,
                                                                CustomOptionType customOptionType,
                                                                CarPaintFinish::Type type);
    void UnlockAllCarColors();
    void UnlockAllCarsCustomisation();
    // Snapshot of the garage list after an unlock; nothing reads it back.
    void SaveCarData() const;

    // The price row of a tier from the live catalogue's table in use (zero before it is set).
    static CustomisationPricingData::PricingData GetPricingDataFromType(CustomiseOptions kind, PricingType tier,
                                                                         CarPaintFinish::Type finish);

    // Where the saved copies live.
    static std::filesystem::path SavedCopyPath(std::string_view fileName);

private:
    void LoadBuiltIns();
    void FinishCarLoad(bool offlineValues);
    bool TryCarDocument(const nlohmann::json& doc, const char* what);
    km::Event<>::Token fetchedToken_ = 0;
};
