/*
 * Turns the price document into a table of six price lists, and carries prices on to the tiers of
 * single options and paint finishes. FromDocument reads each row through PricingData::Read and
 * gives either a complete table or nothing; GetPricingDataFromType then finds a row by option and
 * label. Such a row can be converted to a CustomOptionPricing, which keeps the amounts and
 * translates the label. In the finish switches, whatever is not metallic, chrome or matte counts
 * as glossy.
 */
#include "content/customisation_pricing.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "content/content_json.hpp"

using nlohmann::json;
namespace cj = content_json;

namespace {

// The amounts shared by tiers and price records, written as the document writes them: each
// count only when above 0, then the label unless it is NONE.
void WriteAmounts(nlohmann::ordered_json& out, int32_t v, int32_t c, int32_t k,
                  int32_t b, std::string_view label) {
    // Earlier content of out is dropped. The ordered object keeps insertion order, so 2 videos, 5
    // blueprints and BASIC1 give {"V":2,"B":5,"Lab":"BASIC1"}.
    out = nlohmann::ordered_json::object();
    if (v > 0) out["V"] = v;
    if (c > 0) out["C"] = c;
    if (k > 0) out["K"] = k;
    if (b > 0) out["B"] = b;
    if (!label.empty() && label != "NONE") out["Lab"] = std::string(label);
}

// The counts come in the order V, K, C, B here but V, C, K, B in WriteAmounts. They are all
// int32_t, so the compiler will not notice swapped arguments. Zero counts are printed too, as in
// "V:2,K:0,C:500,B:0,Lab:BASIC1".
std::string AmountsText(int32_t v, int32_t k, int32_t c, int32_t b, const char* labelKey, std::string_view label) {
    return "V:" + std::to_string(v) + ",K:" + std::to_string(k) + ",C:" + std::to_string(c) +
           ",B:" + std::to_string(b) + "," + labelKey + ":" + std::string(label);
}

// Reads "V", "K", "B", "C" of a tier or price object; absent counts stay 0.
bool ReadAmounts(const json& obj, int32_t& v, int32_t& k, int32_t& b, int32_t& c, std::string* error) {
    if (!obj.is_object()) {
        if (error) *error = "a price entry is not an object";
        return false;
    }
    // Targets are written as the loop goes: if "B" has the wrong type, V and K have already been
    // updated when the read fails.
    const std::pair<const char*, int32_t*> keys[] = {{"V", &v}, {"K", &k}, {"B", &b}, {"C", &c}};
    for (auto& [key, target] : keys) {
        if (cj::Int(obj, key, *target) == cj::Got::WrongType) {
            if (error) *error = cj::WrongType(key, "a number");
            return false;
        }
    }
    return true;
}

}  // namespace

// The digit is taken as the enum's numeric value, so '3' becomes the tier numbered 3. Renumbering
// PricingType would therefore change the meaning of stored digits.
PricingType PricingTypeFromDigit(char c) {
    if (c < '0' || c > '9') return PricingType::NONE;
    return static_cast<PricingType>(c - '0');
}

// --- PricingData -------------------------------------------------------------------------------

bool CustomisationPricingData::PricingData::Read(const json& tier, std::string* error) {
    if (!ReadAmounts(tier, VideoAds, Keys, Blueprints, Coins, error)) return false;
    std::string lab;
    // An absent label and an unknown one differ: no "Lab" means BASIC1, while a name that
    // PricingType does not have means NONE.
    switch (cj::String(tier, "Lab", lab)) {
    case cj::Got::Missing: Label = PricingType::BASIC1; break;
    case cj::Got::WrongType:
        if (error) *error = cj::WrongType("Lab", "a text");
        return false;
    case cj::Got::Ok: Label = EnumFromName<PricingType>(lab).value_or(PricingType::NONE); break;
    }
    return true;
}

std::string CustomisationPricingData::PricingData::ToString() const {
    return AmountsText(VideoAds, Keys, Coins, Blueprints, "Lab", EnumHelper::NameOf(Label));
}

void CustomisationPricingData::PricingData::Serialize(nlohmann::ordered_json& out) const {
    WriteAmounts(out, VideoAds, Coins, Keys, Blueprints, EnumHelper::NameOf(Label));
}

// --- CustomisationPricingData ------------------------------------------------------------------

std::optional<CustomisationPricingData> CustomisationPricingData::FromDocument(const json& doc, std::string* error) {
    CustomisationPricingData table;
    if (!doc.is_object()) {
        if (error) *error = "the price document is not a JSON object";
        return std::nullopt;
    }
    // The table keeps its own copy of the whole document, so it does not depend on how long doc
    // lives.
    table._priceDynamic_Data = std::make_shared<const json>(doc);
    double version = 0;
    switch (cj::Double(doc, "Version", version)) {
    case cj::Got::Ok: table.version = static_cast<float>(version); break;
    case cj::Got::WrongType:
        if (error) *error = cj::WrongType("Version", "a number");
        return std::nullopt;
    case cj::Got::Missing: break;
    }
    const std::pair<const char*, std::vector<PricingData>*> lists[] = {
        {"ColorPrc", &table.colorPricingData}, {"DecalPrc", &table.decalPricingData},
        {"NeonPrc", &table.neonPricingData},   {"RimPrc", &table.rimPricingData},
        {"SlrPrc", &table.spoilerPricingData}, {"PolPrc", &table.policeDecalPricingData},
    };
    for (auto& [key, list] : lists) {
        const json* arr = nullptr;
        auto got = cj::Array(doc, key, arr);
        // An absent list is no error; it stays as the new table had it. A list that is present
        // replaces the old content, even when its array is empty.
        if (got == cj::Got::Missing) continue;
        if (got == cj::Got::WrongType) {
            if (error) *error = cj::WrongType(key, "an array");
            return std::nullopt;
        }
        list->clear();
        list->reserve(arr->size());
        for (const json& e : *arr) {
            PricingData row;
            if (!row.Read(e, error)) {
                // The list's key is put before the row's own reason, giving for example: RimPrc:
                // "V" is not a number.
                if (error) *error = std::string(key) + ": " + *error;
                return std::nullopt;
            }
            list->push_back(row);
        }
    }
    // Set last, once every list has been read, because price lookups return zero amounts while
    // this is false.
    table.isDataSet = true;
    return table;
}

CustomisationPricingData::PricingData CustomisationPricingData::GetPricingDataFromType(
    PricingType pricingType, CustomiseOptions customiseOption) const {
    PricingData zero(0, 0, 0, 0);
    if (!isDataSet) return zero;
    const std::vector<PricingData>* list = nullptr;
    switch (customiseOption) {
    case CustomiseOptions::COLORS: list = &colorPricingData; break;
    case CustomiseOptions::DECALS: list = &decalPricingData; break;
    case CustomiseOptions::RIMS: list = &rimPricingData; break;
    case CustomiseOptions::SPOILERS: list = &spoilerPricingData; break;
    case CustomiseOptions::NEONS: list = &neonPricingData; break;
    case CustomiseOptions::POLICE_DECAL: list = &policeDecalPricingData; break;
    // An option without a price list, such as NONE, gets zero amounts instead of an error.
    default: return zero;
    }
    // The first row with the label wins, so a later duplicate has no effect. Without a match the
    // result is the zero price, which a caller cannot tell from a row whose amounts are all 0.
    for (const PricingData& row : *list)
        if (row.Label == pricingType) return row;
    return zero;
}

// --- CustomOptionPricing -----------------------------------------------------------------------

CustomOptionPricing::CustomOptionPricing(const CustomisationPricingData::PricingData& tier) : PriceAmounts(tier) {
    SetLabel(tier.Label);
}

// The two enums are matched by member name, not by number, so their values may differ. A tier
// whose name CustomOptionType lacks becomes BASIC1.
void CustomOptionPricing::SetLabel(PricingType tier) {
    Label = EnumFromName<CustomOptionType>(EnumHelper::NameOf(tier)).value_or(CustomOptionType::BASIC1);
}

std::optional<CustomOptionPricing> CustomOptionPricing::FromMap(const json& map, std::string* error) {
    CustomOptionPricing p;
    if (!ReadAmounts(map, p.VideoAds, p.Keys, p.Blueprints, p.Coins, error)) return std::nullopt;
    std::string lab;
    auto got = cj::String(map, "Lab", lab);
    if (got == cj::Got::WrongType) {
        if (error) *error = cj::WrongType("Lab", "a text");
        return std::nullopt;
    }
    // Unlike PricingData::Read, an absent "Lab" leaves the label a new CustomOptionPricing starts
    // with; only an unknown name is turned into NONE.
    if (got == cj::Got::Ok) p.Label = EnumFromName<CustomOptionType>(lab).value_or(CustomOptionType::NONE);
    return p;
}

std::string CustomOptionPricing::ToString() const {
    return AmountsText(VideoAds, Keys, Coins, Blueprints, "Label", EnumHelper::NameOf(Label));
}

void CustomOptionPricing::Serialize(nlohmann::ordered_json& out) const {
    WriteAmounts(out, VideoAds, Coins, Keys, Blueprints, EnumHelper::NameOf(Label));
}

// --- FinishOptionPricing -----------------------------------------------------------------------

FinishOptionPricing::FinishOptionPricing(bool spectrum) : isSpectrum(spectrum), glossyPricing(CustomOptionPricing::Default()) {}

// Null means that the finish has no pricing. Otherwise the pointer leads into this object and is
// good only while that optional keeps its value.
const CustomOptionPricing* FinishOptionPricing::GetPricings(CarPaintFinish::Type type) const {
    const std::optional<CustomOptionPricing>* p = &glossyPricing;
    switch (type) {
    case CarPaintFinish::Type::METALLIC: p = &metalPricing; break;
    case CarPaintFinish::Type::CHROME: p = &chromePricing; break;
    case CarPaintFinish::Type::MATTE: p = &mattePricing; break;
    default: break;
    }
    return *p ? &**p : nullptr;
}

// Returns the optional itself, so a caller can fill or clear a finish; GetPricings sees the change
// at once.
std::optional<CustomOptionPricing>& FinishOptionPricing::PricingOf(CarPaintFinish::Type type) {
    switch (type) {
    case CarPaintFinish::Type::METALLIC: return metalPricing;
    case CarPaintFinish::Type::CHROME: return chromePricing;
    case CarPaintFinish::Type::MATTE: return mattePricing;
    default: return glossyPricing;
    }
}

PricingType& FinishOptionPricing::LabelOf(CarPaintFinish::Type type) {
    switch (type) {
    case CarPaintFinish::Type::METALLIC: return _metalPricingLabel;
    case CarPaintFinish::Type::CHROME: return _chromePricingLabel;
    case CarPaintFinish::Type::MATTE: return _mattePricingLabel;
    default: return _glossyPricingLabel;
    }
}

// Casting const away only reuses the switch above: that overload writes nothing, and the label is
// returned by value.
PricingType FinishOptionPricing::LabelOf(CarPaintFinish::Type type) const {
    return const_cast<FinishOptionPricing*>(this)->LabelOf(type);
}

// --- FinishOptionPricingForSerialize -----------------------------------------------------------

namespace {
// Matched by index with kAllFinishes in Read and with the values array in Serialize, so all three
// must keep the same order.
constexpr const char* kFinishKeys[] = {"Gls", "Mtl", "Chr", "Mtt"};
}

int32_t& FinishOptionPricingForSerialize::Of(CarPaintFinish::Type type) {
    switch (type) {
    case CarPaintFinish::Type::METALLIC: return metalPricings;
    case CarPaintFinish::Type::CHROME: return chromePricings;
    case CarPaintFinish::Type::MATTE: return mattePricings;
    default: return glossyPricings;
    }
}

bool FinishOptionPricingForSerialize::Read(const json& object, std::string* error) {
    if (!object.is_object()) {
        if (error) *error = "the colour tiers are not an object";
        return false;
    }
    // An absent key leaves that finish's number as it was, and a failure on a later key leaves the
    // earlier ones updated.
    for (int f = 0; f < 4; ++f) {
        if (cj::Int(object, kFinishKeys[f], Of(kAllFinishes[f])) == cj::Got::WrongType) {
            if (error) *error = cj::WrongType(kFinishKeys[f], "a number");
            return false;
        }
    }
    return true;
}

void FinishOptionPricingForSerialize::Serialize(nlohmann::ordered_json& out) const {
    out = nlohmann::ordered_json::object();
    const int32_t values[] = {glossyPricings, metalPricings, chromePricings, mattePricings};
    // Only numbers above 0 are written: with 112 for glossy and 0 elsewhere the result is
    // {"Gls":112}, and with all four at 0 it is an empty object.
    for (int f = 0; f < 4; ++f)
        if (values[f] > 0) out[kFinishKeys[f]] = values[f];
}
