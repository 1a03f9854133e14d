#pragma once
// Customisation prices: the shared price table (one short list of price tiers per option kind),
// the per-car price records copied from it, and the packed colour tiers of the car document.
// Cars keep copies of their prices; the table is only consulted while a car document is read.
#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "state/enum_helper.hpp"

// The option kinds a car may offer, as bit flags.
enum class CustomiseOptions : int32_t {
    NONE = 0,
    COLORS = 1,
    DECALS = 2,
    RIMS = 4,
    SPOILERS = 8,
    NEONS = 16,
    POLICE_DECAL = 32,
};
constexpr CustomiseOptions operator|(CustomiseOptions a, CustomiseOptions b) {
    return static_cast<CustomiseOptions>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
constexpr bool SharesBit(CustomiseOptions a, CustomiseOptions b) {
    return (static_cast<int32_t>(a) & static_cast<int32_t>(b)) != 0;
}

namespace km {
class Material;
class Texture;
}  // namespace km
struct CarPaintFinishConfig;

// Paint finishes of a body colour. Prices of every finish come from the colour tiers. The
// registry of finish materials and pictures is in car_paint_finish.cpp: nothing is handed out
// before Initialise().
struct CarPaintFinish {
    enum class Type : int32_t { GLOSSY = 0, METALLIC = 1, CHROME = 2, MATTE = 3 };

    static std::optional<CarPaintFinishConfig> config;
    static bool isInitialised;
    static void Initialise();
    static std::shared_ptr<km::Material> GetMaterial(Type type);   // a copy the caller owns
    static std::shared_ptr<km::Texture> GetSprite(Type type);
    static void Reset();   // forget the loaded asset (tests)
};

// 8-bit RGBA colour, as documents and the palette store it.
struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Color32&, const Color32&) = default;
};

// Labels carried by a car's price record. Numbered differently from the tiers: the conversion
// goes by name.
enum class CustomOptionType : int32_t {
    NONE = 0, BASIC1 = 1, HOT = 2, PERFECT = 3, TERRIFIC = 4, ALL = 5, BASIC2 = 6, SPECIAL = 8, MAX = 9,
};
template <> struct EnumNames<CustomOptionType> {
    using enum CustomOptionType;
    static constexpr std::array<std::pair<std::string_view, CustomOptionType>, 9> names{{
        {"NONE", NONE}, {"BASIC1", BASIC1}, {"HOT", HOT}, {"PERFECT", PERFECT}, {"TERRIFIC", TERRIFIC},
        {"ALL", ALL}, {"BASIC2", BASIC2}, {"SPECIAL", SPECIAL}, {"MAX", MAX},
    }};
};

// The member named exactly `name` (case-sensitive), if any.
template <class E>
std::optional<E> EnumFromName(std::string_view name) {
    for (const auto& [n, v] : EnumNames<E>::names)
        if (n == name) return v;
    return std::nullopt;
}

// The four amounts of a price, shared by the table's tiers and the cars' price records.
struct PriceAmounts {
    int32_t VideoAds = 0;     // rewarded videos to watch
    int32_t Keys = 0;
    int32_t Blueprints = 0;
    int32_t Coins = 0;

    PriceAmounts() = default;
    PriceAmounts(int32_t videos, int32_t coins, int32_t keys, int32_t blueprints)
        : VideoAds(videos), Keys(keys), Blueprints(blueprints), Coins(coins) {}
    bool isAllZero() const { return VideoAds == 0 && Coins == 0 && Keys == 0 && Blueprints == 0; }
};

class CustomisationPricingData {
public:
    // Price tiers. The numbers are the digits of the car document's tier strings: never renumber.
    enum class PricingType : int32_t {
        NONE = 0, BASIC1 = 1, BASIC2 = 2, HOT = 3, PERFECT = 4, TERRIFIC = 5, SPECIAL = 7, MAX = 8,
    };

    // One tier of one option kind.
    struct PricingData : PriceAmounts {
        PricingType Label = PricingType::BASIC1;

        PricingData() = default;
        PricingData(int32_t videos, int32_t coins, int32_t keys, int32_t blueprints)
            : PriceAmounts(videos, coins, keys, blueprints) {}
        // Reads a tier object ("V", "K", "B", "C", "Lab"); false with a reason on a wrong type.
        bool Read(const nlohmann::json& tier, std::string* error);
        std::string ToString() const;
        void Serialize(nlohmann::ordered_json& out) const;
    };

    float version = 1.f;
    std::vector<PricingData> colorPricingData;
    std::vector<PricingData> decalPricingData;
    std::vector<PricingData> neonPricingData;
    std::vector<PricingData> spoilerPricingData;
    std::vector<PricingData> rimPricingData;
    std::vector<PricingData> policeDecalPricingData;
    std::shared_ptr<const nlohmann::json> _priceDynamic_Data;   // the document the table came from
    bool isDataSet = false;

    // An empty table: version 1, no tiers, not usable.
    CustomisationPricingData() = default;
    // Reads a parsed price document into a fresh table. A value of the wrong type fails the whole
    // document: the result is then empty and `error` says why.
    static std::optional<CustomisationPricingData> FromDocument(const nlohmann::json& doc, std::string* error);

    void SetFlag() { isDataSet = true; }
    // The first tier of the kind's list with that label; a zero BASIC1 row when there is none,
    // when the kind is not exactly one option, or while the table is not usable.
    PricingData GetPricingDataFromType(PricingType pricingType, CustomiseOptions customiseOption) const;
};

using PricingType = CustomisationPricingData::PricingType;
template <> struct EnumNames<PricingType> {
    using enum CustomisationPricingData::PricingType;
    static constexpr std::array<std::pair<std::string_view, PricingType>, 8> names{{
        {"NONE", NONE}, {"BASIC1", BASIC1}, {"BASIC2", BASIC2}, {"HOT", HOT}, {"PERFECT", PERFECT},
        {"TERRIFIC", TERRIFIC}, {"SPECIAL", SPECIAL}, {"MAX", MAX},
    }};
};
// A tier digit of the car document: '0'..'9' as its number, anything else NONE.
PricingType PricingTypeFromDigit(char c);

// The price of one option of one car.
class CustomOptionPricing : public PriceAmounts {
public:
    CustomOptionType Label = CustomOptionType::NONE;

    CustomOptionPricing() = default;
    CustomOptionPricing(int32_t videos, int32_t coins, int32_t keys, int32_t blueprints)
        : PriceAmounts(videos, coins, keys, blueprints) {}
    explicit CustomOptionPricing(const CustomisationPricingData::PricingData& tier);
    // From an exported map (the form Serialize writes).
    static std::optional<CustomOptionPricing> FromMap(const nlohmann::json& map, std::string* error);

    void SetLabel(PricingType tier);
    std::string ToString() const;
    void Serialize(nlohmann::ordered_json& out) const;

    // What the catalogue gives an option no tier has priced yet.
    static CustomOptionPricing Default() { return CustomOptionPricing(2, 0, 0, 0); }
};

// One body colour of a car, priced per paint finish.
class FinishOptionPricing {
public:
    Color32 color{0, 0, 255, 255};
    bool isSpectrum = false;
    std::optional<CustomOptionPricing> glossyPricing;
    PricingType _glossyPricingLabel = PricingType::NONE;
    std::optional<CustomOptionPricing> metalPricing;
    PricingType _metalPricingLabel = PricingType::NONE;
    std::optional<CustomOptionPricing> chromePricing;
    PricingType _chromePricingLabel = PricingType::NONE;
    std::optional<CustomOptionPricing> mattePricing;
    PricingType _mattePricingLabel = PricingType::NONE;

    FinishOptionPricing() = default;
    explicit FinishOptionPricing(bool spectrum);

    // METALLIC, CHROME and MATTE give their own price; any other value the glossy one.
    // nullptr while that finish has no price.
    const CustomOptionPricing* GetPricings(CarPaintFinish::Type type) const;
    std::optional<CustomOptionPricing>& PricingOf(CarPaintFinish::Type type);
    PricingType& LabelOf(CarPaintFinish::Type type);
    PricingType LabelOf(CarPaintFinish::Type type) const;
};

// A car's colour tiers in document form: one decimal digit per colour, colour 0 in the units.
class FinishOptionPricingForSerialize {
public:
    int32_t glossyPricings = 0;
    int32_t metalPricings = 0;
    int32_t chromePricings = 0;
    int32_t mattePricings = 0;

    FinishOptionPricingForSerialize() = default;
    // Reads "Gls", "Mtl", "Chr", "Mtt" where present; false with a reason on a wrong type.
    bool Read(const nlohmann::json& object, std::string* error);
    void Serialize(nlohmann::ordered_json& out) const;
    void SetAllValueZero() { glossyPricings = metalPricings = chromePricings = mattePricings = 0; }
    int32_t& Of(CarPaintFinish::Type type);
};

constexpr CarPaintFinish::Type kAllFinishes[] = {CarPaintFinish::Type::GLOSSY, CarPaintFinish::Type::METALLIC,
                                                 CarPaintFinish::Type::CHROME, CarPaintFinish::Type::MATTE};
