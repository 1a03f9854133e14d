#pragma once
// One car of the game (`_DynamicCarProperties`) and the car document's per-car entry: how an
// entry updates a record, how a record is exported, and the format helpers (packed digits,
// tier strings, hex colours) both directions share.
#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/customisation_pricing.hpp"
#include "state/enum_helper.hpp"
#include "state/vehicle_category.hpp"

// Garage categories (VehicleCategory) come from the game state, which saves the choice by name.
// MYCARS is the list of the player's own cars; POPULAR's list stays empty.
constexpr int kVehicleCategoryCount = 14;

enum class VehicleTypes : int32_t {
    CAR = 0, SUV = 1, BUS = 2, MINI_BUS = 3, NEW_CAR = 4, NEW_SUV = 5, NEW_BUS = 6, NEW_MINI_BUS = 7,
    MONSTER_CAR = 8, SUV_01 = 9, SUV_02 = 10, CAR_01 = 11, SUV_03 = 12, BUS_01 = 13, TAXI = 14,
    MONSTER_CAR_01 = 15, TRUCK = 16, TRUCK_01 = 17, CAR_02 = 18, SEDAN = 19, BUS_02 = 20, OTHER = 21,
};
constexpr int kVehicleTypeCount = 22;

enum class ColorOption : int32_t { ALL_COLOR = 0, COLOR_SLIDER = 1, NO_COLOR = 2 };

template <> struct EnumNames<VehicleTypes> {
    using enum VehicleTypes;
    static constexpr std::array<std::pair<std::string_view, VehicleTypes>, kVehicleTypeCount> names{{
        {"CAR", CAR}, {"SUV", SUV}, {"BUS", BUS}, {"MINI_BUS", MINI_BUS}, {"NEW_CAR", NEW_CAR},
        {"NEW_SUV", NEW_SUV}, {"NEW_BUS", NEW_BUS}, {"NEW_MINI_BUS", NEW_MINI_BUS},
        {"MONSTER_CAR", MONSTER_CAR}, {"SUV_01", SUV_01}, {"SUV_02", SUV_02}, {"CAR_01", CAR_01},
        {"SUV_03", SUV_03}, {"BUS_01", BUS_01}, {"TAXI", TAXI}, {"MONSTER_CAR_01", MONSTER_CAR_01},
        {"TRUCK", TRUCK}, {"TRUCK_01", TRUCK_01}, {"CAR_02", CAR_02}, {"SEDAN", SEDAN},
        {"BUS_02", BUS_02}, {"OTHER", OTHER},
    }};
};
template <> struct EnumNames<ColorOption> {
    using enum ColorOption;
    static constexpr std::array<std::pair<std::string_view, ColorOption>, 3> names{{
        {"ALL_COLOR", ALL_COLOR}, {"COLOR_SLIDER", COLOR_SLIDER}, {"NO_COLOR", NO_COLOR},
    }};
};

class _DynamicCarProperties {
public:
    std::string _CarName;          // identity: key of every lookup and per-car preference
    std::string _CarAssetName;
    std::string _GarageCarName;
    // The name a player reads: the garage name, or the id for a record that has none.
    const std::string& shownName() const { return _GarageCarName.empty() ? _CarName : _GarageCarName; }
    int32_t _CarNumbInGarage = 0;  // garage order, 1..N
    int32_t _Health = 0;           // lives in a level
    int32_t _Speed = 0;            // speed rating shown in the garage
    bool isAssetBundle = false;    // the model comes from a downloadable car pack
    VehicleCategory _CarCategory = VehicleCategory::MUSCLE;
    bool _IsCarUnlocked = false;
    float _GarageCamMargin = 0;    // garage auto-framing margin
    float _heightOffset = 0;       // garage auto-framing height factor
    VehicleTypes _CarType = VehicleTypes::CAR;
    ColorOption _ColorOption = ColorOption::ALL_COLOR;
    bool _UnlockByCoin = false;
    bool _UnlockByBluePrints = false;
    bool _UnlockByKeys = false;
    bool _UnlockByAds = false;
    int32_t _CoinValue = 0;
    int32_t _BluePrintsValue = 0;
    int32_t _KeysValue = 0;
    int32_t _AdsValue = 0;          // rewarded videos that unlock the car
    bool _IsTestDrive = false;
    int32_t _TestDriveAdsValue = 0; // rewarded videos that earn a test drive
    CustomiseOptions _CustomiseOption = CustomiseOptions::NONE;
    std::vector<FinishOptionPricing> _ColorPricing;   // last entry: the spectrum colour
    FinishOptionPricingForSerialize _ColorPricingSerialize;
    std::vector<CustomOptionPricing> _DecalsPricing;
    std::vector<PricingType> _DecalsPricingLabel;
    std::vector<CustomOptionPricing> _RimPricing;
    std::vector<PricingType> _RimPricingLabel;
    std::vector<CustomOptionPricing> _SpoilerPricing;
    std::vector<PricingType> _SpoilerPricingLabel;
    std::vector<CustomOptionPricing> _NeonPricing;
    std::vector<PricingType> _NeonPricingLabel;
    std::vector<CustomOptionPricing> _PoliceDecalPricing;
    std::vector<PricingType> _PoliceDecalPricingLabel;
    int32_t _SelectedColor = 0;
    bool _HasSiren = false;
    int32_t _CSCoins = 0;
    int32_t _CSVideo = 0;

    bool _IsAssetBundle() const { return isAssetBundle; }
    void _IsAssetBundle(bool v) { isAssetBundle = v; }
    bool Offers(CustomiseOptions o) const { return SharesBit(_CustomiseOption, o); }

    // Applies one car entry of a car document. Tier prices come from `prices` (none: every tier
    // is free, as before the price table is set). A member of the wrong JSON type stops the
    // entry: false, with the reason in `error`; the record may then be partly updated, which is
    // why documents are applied to a working copy.
    bool LoadDynamicCarProperties(const nlohmann::json& entry, const CustomisationPricingData* prices,
                                  std::string* error);
    // The exported entry (short keys). Fills absent pricing arrays and turns NONE tiers of the
    // exported options into BASIC1 in this record too.
    void Serialize(nlohmann::ordered_json& out);

    // Reads one record of the built-in car table (every field, by its field name; enums by
    // member name). Unknown members are ignored; a wrong type fails with a reason.
    bool ReadTableRecord(const nlohmann::json& record, std::string* error);
};

using CarRecord = std::shared_ptr<_DynamicCarProperties>;

struct _SortedCarsPerCategory {
    std::string _categoryName;
    std::vector<CarRecord> _SortedCarsList;
};

// The format helpers of the car document (static operations of the catalogue).
class CarDynamicDataFormat {
public:
    // Decimal digit of `number` at `index` counted from the units (0). Positions past the
    // number's digits read 0 (NONE), so a packed number that lost a leading NONE still reads.
    static int GetDigit(int32_t number, int index);
    // originalNumber + number * 10^index, in single precision, truncated.
    static int32_t SetDigit(int32_t number, int index, int32_t originalNumber);

    static CustomisationPricingData::PricingData GetPricingDataFromType(const CustomisationPricingData* prices,
                                                                         CustomiseOptions kind, PricingType tier,
                                                                         CarPaintFinish::Type finish);
    static std::vector<FinishOptionPricing> InitialiseFinishOptionPricing(int count);
    static std::vector<CustomOptionPricing> InitialiseOptionPricing(int count);
    static std::vector<PricingType> InitialiseOptionPricingLabel(int count);
    // One digit per tier; NONE is written as 1 and becomes BASIC1 in the array.
    static std::string OptionPricingtoString(std::vector<PricingType>& tiers);
    static void OptionPricingtoArrayList(const std::vector<CustomOptionPricing>& pricing, nlohmann::ordered_json& out);
    static std::optional<std::vector<CustomOptionPricing>> GetOptionPricings(const nlohmann::json& list,
                                                                            std::string* error);

    // "NULL" is transparent black; otherwise "0x" and "#" are dropped and the first six hex
    // digits give red, green and blue; alpha is always 255. Fewer than six hex digits (or a
    // non-hex character among them) gives transparent black.
    static Color32 hexToColor(std::string_view text);
    static std::vector<Color32> StringArrayToColorArray(const std::vector<std::string>& texts);
    static std::vector<std::string> ColorArrayToStringArray(const std::vector<Color32>& colours);
    static void ColorArrayToArrayList(const std::vector<Color32>* colours, nlohmann::ordered_json& out);
    static std::string ColorArrayToStringJson(const std::vector<Color32>& colours);
    static Color32 GetCarColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return {r, g, b, a}; }
};
