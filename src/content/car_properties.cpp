/*
 * Moves a car's changeable properties between JSON and the fields of _DynamicCarProperties.
 * ReadTableRecord takes the built-in table's form, with full field names, and is the one that sets
 * which customisations a car offers. LoadDynamicCarProperties lays a compact entry over that and
 * depends on those offers, so the table record has to be read first. Serialize writes a compact
 * form from the same fields. Tiers travel packed, colours as decimal digits of one number per
 * finish and other options as one character each, and the CarDynamicDataFormat helpers pack and
 * unpack them.
 */
#include "content/car_properties.hpp"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "content/content_json.hpp"

using nlohmann::json;
using nlohmann::ordered_json;
namespace cj = content_json;
using content_json::Fail;

namespace {


}  // namespace

// --- format helpers ----------------------------------------------------------------------------

int CarDynamicDataFormat::GetDigit(int32_t number, int index) {
    // Index 0 is the lowest digit, and an int32 has at most ten digits, hence 0..9. For 4321 and
    // index 2 the loop leaves 43, so the result is 3.
    if (index < 0 || index > 9) return 0;
    // Widened before the sign change, because the lowest int32 has no positive counterpart in 32
    // bits.
    int64_t n = number < 0 ? -static_cast<int64_t>(number) : number;
    for (int i = 0; i < index; ++i) n /= 10;
    return static_cast<int>(n % 10);
}

// Adds the digit instead of replacing it, so the place must still be 0: SetDigit(3, 2, 21) gives
// 321, but a second call at index 2 would add to the 3. The sum is done in float, which holds
// whole numbers exactly only up to 16,777,216; the five-colour numbers used here stay well below
// that.
int32_t CarDynamicDataFormat::SetDigit(int32_t number, int index, int32_t originalNumber) {
    float v = static_cast<float>(originalNumber) + static_cast<float>(number) * std::pow(10.f, static_cast<float>(index));
    return cj::TruncateToInt(v);
}

CustomisationPricingData::PricingData CarDynamicDataFormat::GetPricingDataFromType(
    const CustomisationPricingData* prices, CustomiseOptions kind, PricingType tier, CarPaintFinish::Type) {
    // The finish takes no part: all finishes of a colour are priced from the colour tiers.
    if (prices && prices->isDataSet) return prices->GetPricingDataFromType(tier, kind);
    // With no price list, or one not yet set, everything costs zero instead of failing the load.
    return CustomisationPricingData::PricingData(0, 0, 0, 0);
}

std::vector<FinishOptionPricing> CarDynamicDataFormat::InitialiseFinishOptionPricing(int count) {
    std::vector<FinishOptionPricing> out;
    // Only the last entry is built with true: for a count of 5 that is index 4. A count of zero or
    // less gives an empty list.
    for (int i = 0; i < count; ++i) out.emplace_back(i == count - 1);
    return out;
}

std::vector<CustomOptionPricing> CarDynamicDataFormat::InitialiseOptionPricing(int count) {
    // A negative count would turn into a huge unsigned size, so it is raised to 0 first.
    return std::vector<CustomOptionPricing>(std::max(count, 0), CustomOptionPricing::Default());
}

std::vector<PricingType> CarDynamicDataFormat::InitialiseOptionPricingLabel(int count) {
    return std::vector<PricingType>(std::max(count, 0), PricingType::BASIC1);
}

// Writes one digit per option, first option leftmost. The list is not const because NONE is
// changed to BASIC1 in the caller's data as well as in the text. A value that does not fit one
// digit is written as '1', so character k always belongs to option k.
std::string CarDynamicDataFormat::OptionPricingtoString(std::vector<PricingType>& tiers) {
    std::string s;
    for (auto& t : tiers) {
        if (t == PricingType::NONE) t = PricingType::BASIC1;
        int v = static_cast<int>(t);
        s += static_cast<char>('0' + (v >= 0 && v <= 9 ? v : 1));
    }
    return s;
}

void CarDynamicDataFormat::OptionPricingtoArrayList(const std::vector<CustomOptionPricing>& pricing, ordered_json& out) {
    out = ordered_json::array();
    for (auto& p : pricing) p.Serialize(out.emplace_back());
}

// One unreadable element rejects the whole list, so positions never shift against the options they
// price.
std::optional<std::vector<CustomOptionPricing>> CarDynamicDataFormat::GetOptionPricings(const json& list, std::string* error) {
    if (!list.is_array()) {
        Fail(error, "price list is not an array");
        return std::nullopt;
    }
    std::vector<CustomOptionPricing> out;
    for (auto& e : list) {
        auto p = CustomOptionPricing::FromMap(e, error);
        if (!p) return std::nullopt;
        out.push_back(*p);
    }
    return out;
}

// Reads red, green and blue from the first six digits left after the prefixes are removed:
// "#FF8000" gives 255, 128, 0. Alpha is always 255 and further characters are ignored, so an
// eight-digit text from ColorArrayToStringArray does not get its alpha back. "NULL", a short text
// or a bad digit gives transparent black.
Color32 CarDynamicDataFormat::hexToColor(std::string_view text) {
    if (text == "NULL") return {0, 0, 0, 0};
    std::string s;
    for (size_t i = 0; i < text.size();) {
        // Prefixes are dropped wherever they stand, not just at the start. The match is
        // case-sensitive: the X of "0X" stays in and then fails as a digit.
        if (text.substr(i, 2) == "0x") {
            i += 2;
        } else if (text[i] == '#') {
            ++i;
        } else {
            s += text[i++];
        }
    }
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (s.size() < 6) return {0, 0, 0, 0};
    uint8_t rgb[3];
    for (int k = 0; k < 3; ++k) {
        int hi = hex(s[2 * k]), lo = hex(s[2 * k + 1]);
        if (hi < 0 || lo < 0) return {0, 0, 0, 0};
        rgb[k] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return {rgb[0], rgb[1], rgb[2], 255};
}

std::vector<Color32> CarDynamicDataFormat::StringArrayToColorArray(const std::vector<std::string>& texts) {
    std::vector<Color32> out;
    for (auto& t : texts) out.push_back(hexToColor(t));
    return out;
}

std::vector<std::string> CarDynamicDataFormat::ColorArrayToStringArray(const std::vector<Color32>& colours) {
    std::vector<std::string> out;
    static const char* digits = "0123456789ABCDEF";
    for (auto& c : colours) {
        std::string s;
        for (uint8_t b : {c.r, c.g, c.b, c.a}) {
            // High half of the byte first, then the low half, so 128 becomes "80" and a colour
            // takes eight characters in the order r, g, b, a.
            s += digits[b >> 4];
            s += digits[b & 15];
        }
        out.push_back(s);
    }
    return out;
}

void CarDynamicDataFormat::ColorArrayToArrayList(const std::vector<Color32>* colours, ordered_json& out) {
    // Set to an array before the null check, so no colours gives [] and not null.
    out = ordered_json::array();
    if (!colours) return;
    for (auto& s : ColorArrayToStringArray(*colours)) out.push_back(s);
}

std::string CarDynamicDataFormat::ColorArrayToStringJson(const std::vector<Color32>& colours) {
    std::string s = "[";
    auto texts = ColorArrayToStringArray(colours);
    for (size_t i = 0; i < texts.size(); ++i) s += (i ? "," : "") + texts[i];
    return s + "]";
}

// --- reading a car entry -----------------------------------------------------------------------

namespace {

using F = CarDynamicDataFormat;

// Reads members of one entry for LoadDynamicCarProperties. It holds only a reference, so the entry
// must outlive it. The bool methods return false only for a member of the wrong type, which lets
// the caller chain them with || and stop at the first bad one; an absent key is not an error.
struct EntryReader {
    const json& entry;
    std::string* error;

    bool Number(const char* key, int32_t& field) {
        if (cj::Int(entry, key, field) == cj::Got::WrongType) return Fail(error, cj::WrongType(key, "a number"));
        return true;
    }
    // A flag is a number, true when its integer is not 0; `missing` is what an absent key means.
    bool Flag(const char* key, bool& field, std::optional<bool> missing = std::nullopt) {
        int32_t v = 0;
        switch (cj::Int(entry, key, v)) {
        case cj::Got::WrongType: return Fail(error, cj::WrongType(key, "a number"));
        case cj::Got::Ok: field = v != 0; break;
        case cj::Got::Missing:
            if (missing) field = *missing;
            break;
        }
        return true;
    }
    // "Coin_V" and its twins: the amount, and the unlock way is open when it is above 0.
    bool Way(const char* key, int32_t& value, bool& way) {
        // An absent key closes the way but leaves the amount alone, while 0 or a negative number
        // is stored and closes it too.
        int32_t v = 0;
        switch (cj::Int(entry, key, v)) {
        case cj::Got::WrongType: return Fail(error, cj::WrongType(key, "a number"));
        case cj::Got::Ok:
            value = v;
            way = v > 0;
            break;
        case cj::Got::Missing: way = false; break;
        }
        return true;
    }
    // A text member that is not text leaves the field empty rather than failing the entry.
    void Name(const char* key, std::string& field) {
        std::string s;
        switch (cj::String(entry, key, s)) {
        case cj::Got::Ok: field = std::move(s); break;
        case cj::Got::WrongType: field.clear(); break;
        case cj::Got::Missing: break;
        }
    }
    // A tier string; nullptr when absent, failure when it is not text.
    bool TierString(const char* key, std::optional<std::string>& out) {
        // An empty text still sets `out`, which keeps it apart from an absent key; for neons that
        // difference means no colours against an unchanged list.
        std::string s;
        switch (cj::String(entry, key, s)) {
        case cj::Got::WrongType: return Fail(error, cj::WrongType(key, "a text"));
        case cj::Got::Ok: out = std::move(s); break;
        case cj::Got::Missing: break;
        }
        return true;
    }
};

// Stops at the shorter of text and list, so surplus characters are ignored and options past the
// end keep their tier: "12" on four options changes the first two. A null `pricing` updates the
// tiers alone. The finish passed on makes no difference, as GetPricingDataFromType ignores it.
void ApplyTierString(const std::string& tiers, std::vector<PricingType>& labels,
                     std::vector<CustomOptionPricing>* pricing, const CustomisationPricingData* prices,
                     CustomiseOptions kind) {
    for (size_t k = 0; k < tiers.size() && k < labels.size(); ++k) {
        PricingType tier = PricingTypeFromDigit(tiers[k]);
        labels[k] = tier;
        if (pricing && k < pricing->size())
            (*pricing)[k] = CustomOptionPricing(F::GetPricingDataFromType(prices, kind, tier, CarPaintFinish::Type::GLOSSY));
    }
}

}  // namespace

// Fields are written as they are read, with no rollback: when this returns false, the members
// handled before the bad one already hold their new values.
bool _DynamicCarProperties::LoadDynamicCarProperties(const json& entry, const CustomisationPricingData* prices,
                                                     std::string* error) {
    if (!entry.is_object()) return Fail(error, "a car entry is not an object");
    EntryReader r{entry, error};

    // 1. Scalars, in this order: the unlock-way keys override the plain value keys.
    r.Name("CarName", _CarName);
    r.Name("CarAssetName", _CarAssetName);
    // The chain runs left to right, which gives the override its order. With CoinValue 500 and
    // Coin_V 0 the car ends at 0 with the coin way closed; with Coin_V absent it keeps 500, but
    // the way is closed all the same. An absent IsU means locked, whereas an absent IsAssetBundle
    // keeps the earlier value.
    if (!r.Number("CarNumbInGarage", _CarNumbInGarage) || !r.Number("Health", _Health) ||
        !r.Number("Speed", _Speed) || !r.Number("CoinValue", _CoinValue) || !r.Number("RVValue", _AdsValue) ||
        !r.Number("TestDriveByAdsValue", _TestDriveAdsValue) || !r.Number("CSCoins", _CSCoins) ||
        !r.Number("CSVideo", _CSVideo) || !r.Flag("IsAssetBundle", isAssetBundle) ||
        !r.Flag("IsU", _IsCarUnlocked, false) || !r.Way("Coin_V", _CoinValue, _UnlockByCoin) ||
        !r.Way("BP_V", _BluePrintsValue, _UnlockByBluePrints) || !r.Way("Ad_V", _AdsValue, _UnlockByAds) ||
        !r.Way("Key_V", _KeysValue, _UnlockByKeys) || !r.Way("TDAds_V", _TestDriveAdsValue, _IsTestDrive))
        return false;

    // ColorP and the tier strings are type-checked before step 2, so an entry with one of the
    // wrong type fails while the pricing arrays are still untouched.
    const json* colorP = nullptr;
    auto gotColor = cj::Object(entry, "ColorP", colorP);
    if (gotColor == cj::Got::WrongType) return Fail(error, cj::WrongType("ColorP", "an object"));
    std::optional<std::string> decalP, rimP, splrP, neonP, polP;
    if (!r.TierString("DecalP", decalP) || !r.TierString("RimP", rimP) || !r.TierString("SplrP", splrP) ||
        !r.TierString("NeonP", neonP) || !r.TierString("PolP", polP))
        return false;

    // 2. Pricing arrays from the offered customisations (which only the car table sets).
    if (Offers(CustomiseOptions::COLORS)) {
        // Existing colour prices are kept, and only the packed numbers start again from their
        // defaults.
        if (_ColorPricing.empty()) _ColorPricing = F::InitialiseFinishOptionPricing(5);
        _ColorPricingSerialize = {};
    }
    // Unlike colours and neons, these three are rebuilt on each load, so an entry without the
    // matching string ends with four default options and not with the table's prices.
    const std::pair<CustomiseOptions, std::pair<std::vector<CustomOptionPricing>*, std::vector<PricingType>*>> fixedFour[] = {
        {CustomiseOptions::DECALS, {&_DecalsPricing, &_DecalsPricingLabel}},
        {CustomiseOptions::RIMS, {&_RimPricing, &_RimPricingLabel}},
        {CustomiseOptions::SPOILERS, {&_SpoilerPricing, &_SpoilerPricingLabel}},
    };
    for (auto& [kind, arrays] : fixedFour) {
        if (!Offers(kind)) continue;
        *arrays.first = F::InitialiseOptionPricing(4);
        *arrays.second = F::InitialiseOptionPricingLabel(4);
    }
    // Filled only when empty, so a neon list from the car table survives an entry that has no
    // NeonP.
    if (Offers(CustomiseOptions::NEONS) && _NeonPricing.empty()) {
        _NeonPricing = F::InitialiseOptionPricing(4);
        _NeonPricingLabel = F::InitialiseOptionPricingLabel(4);
    }

    // 3. Colour tiers: digit i of each finish's number is colour i's tier in that finish.
    if (colorP) {
        // Read into a local first, so a ColorP that fails never lands half-read in the member.
        FinishOptionPricingForSerialize packed;
        if (!packed.Read(*colorP, error)) return false;
        _ColorPricingSerialize = packed;
        // ColorP is applied even when colours are not offered; step 2 has then made no array, so
        // it is made here.
        if (_ColorPricing.empty()) _ColorPricing = F::InitialiseFinishOptionPricing(5);
        for (size_t i = 0; i < _ColorPricing.size(); ++i) {
            for (auto finish : kAllFinishes) {
                // Colour 0 is the lowest digit, so the number reads right to left: 54321 gives
                // colour 0 tier 1 and colour 4 tier 5. This is the reverse of the tier strings,
                // which start at the left.
                PricingType tier = static_cast<PricingType>(F::GetDigit(packed.Of(finish), static_cast<int>(i)));
                _ColorPricing[i].LabelOf(finish) = tier;
                _ColorPricing[i].PricingOf(finish) =
                    CustomOptionPricing(F::GetPricingDataFromType(prices, CustomiseOptions::COLORS, tier, finish));
            }
        }
    }

    // 4. Decals, rims, spoilers: character k is option k's tier, read from the left.
    if (decalP) ApplyTierString(*decalP, _DecalsPricingLabel, &_DecalsPricing, prices, CustomiseOptions::DECALS);
    // These run whether or not the option is offered; the list sizes alone limit what changes.
    if (rimP) ApplyTierString(*rimP, _RimPricingLabel, &_RimPricing, prices, CustomiseOptions::RIMS);
    if (splrP) ApplyTierString(*splrP, _SpoilerPricingLabel, &_SpoilerPricing, prices, CustomiseOptions::SPOILERS);

    // 5. Neons: the string also says how many neon colours the car has.
    if (neonP && Offers(CustomiseOptions::NEONS)) {
        // Both lists are resized before the tiers are applied, because ApplyTierString never grows
        // a list: "123" gives three neon colours, an empty text none.
        _NeonPricing = F::InitialiseOptionPricing(static_cast<int>(neonP->size()));
        _NeonPricingLabel = F::InitialiseOptionPricingLabel(static_cast<int>(neonP->size()));
        ApplyTierString(*neonP, _NeonPricingLabel, &_NeonPricing, prices, CustomiseOptions::NEONS);
    }

    // 6. Police decal: tiers only; its prices stay as the car table has them.
    if (polP) ApplyTierString(*polP, _PoliceDecalPricingLabel, nullptr, prices, CustomiseOptions::POLICE_DECAL);
    return true;
}

// Not const: it rebuilds the packed colour numbers and puts default lists into the car where an
// offered option has none. Amounts for coins, ads and test drives are written only while their way
// is open.
void _DynamicCarProperties::Serialize(ordered_json& out) {
    out = ordered_json::object();
    out["Name"] = _CarName;
    out["A_name"] = _CarAssetName;
    out["No"] = _CarNumbInGarage;
    out["Hlth"] = _Health;
    out["Spd"] = _Speed;
    out["Typ"] = std::string(EnumHelper::NameOf(_CarType));
    out["IsU"] = _IsCarUnlocked ? 1 : 0;
    out["U_Coin"] = _UnlockByCoin ? 1 : 0;
    if (_UnlockByCoin) out["Coin_V"] = _CoinValue;
    out["IsAB"] = isAssetBundle ? 1 : 0;
    out["U_Ad"] = _UnlockByAds ? 1 : 0;
    if (_UnlockByAds) out["Ad_V"] = _AdsValue;
    if (_IsTestDrive) {
        out["TDAds_V"] = _TestDriveAdsValue;
        out["IsTD"] = 1;
    }
    out["Cust_Op"] = static_cast<int32_t>(_CustomiseOption);
    if (Offers(CustomiseOptions::COLORS)) {
        if (_ColorPricing.empty()) {
            _ColorPricing = F::InitialiseFinishOptionPricing(5);
            _ColorPricingSerialize = {};
        }
        // SetDigit adds to what is there, so tiers left from an earlier load or save would be
        // summed with the new ones without this reset.
        _ColorPricingSerialize.SetAllValueZero();
        for (size_t i = 0; i < _ColorPricing.size(); ++i)
            for (auto finish : kAllFinishes) {
                // The inverse of GetDigit: tiers 1, 2, 3, 4, 5 build up as 1, 21, 321, 4321,
                // 54321.
                int32_t& packed = _ColorPricingSerialize.Of(finish);
                packed = F::SetDigit(static_cast<int32_t>(_ColorPricing[i].LabelOf(finish)), static_cast<int>(i), packed);
            }
        // The reference must not outlive the next new key in `out`: ordered_json keeps its members
        // in a vector, which may move them when it grows.
        auto& c = out["ColorP"];
        c["Gls"] = _ColorPricingSerialize.glossyPricings;
        c["Mtl"] = _ColorPricingSerialize.metalPricings;
        c["Chr"] = _ColorPricingSerialize.chromePricings;
        c["Mtt"] = _ColorPricingSerialize.mattePricings;
    }
    const std::pair<CustomiseOptions, std::pair<const char*, std::vector<PricingType>*>> strings[] = {
        {CustomiseOptions::DECALS, {"DecalP", &_DecalsPricingLabel}},
        {CustomiseOptions::RIMS, {"RimP", &_RimPricingLabel}},
        {CustomiseOptions::SPOILERS, {"SplrP", &_SpoilerPricingLabel}},
        {CustomiseOptions::NEONS, {"NeonP", &_NeonPricingLabel}},
    };
    for (auto& [kind, target] : strings) {
        if (!Offers(kind)) continue;
        // The four defaults are stored in the car too, so later calls write the same text.
        if (target.second->empty()) *target.second = F::InitialiseOptionPricingLabel(4);
        out[target.first] = F::OptionPricingtoString(*target.second);
    }
}

// --- the built-in car table's record form ------------------------------------------------------

namespace {

// An absent key keeps the field, but a name the enum does not know is an error. ReadPricingList is
// more lenient and turns an unknown tier name into NONE.
template <class E>
bool ReadEnum(const json& rec, const char* key, E& field, std::string* error) {
    std::string s;
    switch (cj::String(rec, key, s)) {
    case cj::Got::Missing: return true;
    case cj::Got::WrongType: return Fail(error, cj::WrongType(key, "a member name"));
    case cj::Got::Ok: break;
    }
    auto v = EnumFromName<E>(s);
    if (!v) return Fail(error, std::string("\"") + key + "\" names no member: " + s);
    field = *v;
    return true;
}

// Takes true and false as well as numbers, where anything but 0 is true.
bool ReadBool(const json& rec, const char* key, bool& field, std::string* error) {
    auto it = rec.find(key);
    if (it == rec.end()) return true;
    if (it->is_boolean()) field = it->get<bool>();
    else if (it->is_number()) field = it->get<double>() != 0;
    else return Fail(error, cj::WrongType(key, "a flag"));
    return true;
}

// Prices and tier names are read independently: either key may be absent, which keeps that list,
// and their lengths are not compared. A list that is present replaces the old one and is not
// merged with it.
bool ReadPricingList(const json& rec, const char* key, const char* labelKey, std::vector<CustomOptionPricing>& pricing,
                     std::vector<PricingType>& labels, std::string* error) {
    if (auto it = rec.find(key); it != rec.end()) {
        auto list = F::GetOptionPricings(*it, error);
        // Puts the key in front of the message GetOptionPricings left, since that message does not
        // say which list was bad.
        if (!list) return Fail(error, std::string(key) + ": " + *error);
        pricing = std::move(*list);
    }
    if (auto it = rec.find(labelKey); it != rec.end()) {
        if (!it->is_array()) return Fail(error, cj::WrongType(labelKey, "an array"));
        labels.clear();
        for (auto& l : *it) {
            if (!l.is_string()) return Fail(error, cj::WrongType(labelKey, "an array of tier names"));
            labels.push_back(EnumFromName<PricingType>(l.get<std::string>()).value_or(PricingType::NONE));
        }
    }
    return true;
}

}  // namespace

// Each table below pairs a key with the field it fills, so a new field needs one more pair. Absent
// keys keep the field's value, with _CustomiseOption as the exception. As in
// LoadDynamicCarProperties, a failure leaves the fields read before it changed.
bool _DynamicCarProperties::ReadTableRecord(const json& rec, std::string* error) {
    if (!rec.is_object()) return Fail(error, "a car record is not an object");
    const std::pair<const char*, std::string*> texts[] = {
        {"_CarName", &_CarName}, {"_CarAssetName", &_CarAssetName}, {"_GarageCarName", &_GarageCarName}};
    for (auto& [key, field] : texts)
        if (cj::String(rec, key, *field) == cj::Got::WrongType) return Fail(error, cj::WrongType(key, "a text"));
    const std::pair<const char*, int32_t*> ints[] = {
        {"_CarNumbInGarage", &_CarNumbInGarage}, {"_Health", &_Health}, {"_Speed", &_Speed},
        {"_CoinValue", &_CoinValue}, {"_BluePrintsValue", &_BluePrintsValue}, {"_KeysValue", &_KeysValue},
        {"_AdsValue", &_AdsValue}, {"_TestDriveAdsValue", &_TestDriveAdsValue}, {"_SelectedColor", &_SelectedColor},
        {"_CSCoins", &_CSCoins}, {"_CSVideo", &_CSVideo}};
    for (auto& [key, field] : ints)
        if (cj::Int(rec, key, *field) == cj::Got::WrongType) return Fail(error, cj::WrongType(key, "a number"));
    const std::pair<const char*, bool*> flags[] = {
        {"isAssetBundle", &isAssetBundle}, {"_IsCarUnlocked", &_IsCarUnlocked}, {"_UnlockByCoin", &_UnlockByCoin},
        {"_UnlockByBluePrints", &_UnlockByBluePrints}, {"_UnlockByKeys", &_UnlockByKeys},
        {"_UnlockByAds", &_UnlockByAds}, {"_IsTestDrive", &_IsTestDrive}, {"_HasSiren", &_HasSiren}};
    for (auto& [key, field] : flags)
        if (!ReadBool(rec, key, *field, error)) return false;
    const std::pair<const char*, float*> floats[] = {{"_GarageCamMargin", &_GarageCamMargin}, {"_heightOffset", &_heightOffset}};
    for (auto& [key, field] : floats) {
        // Read as a double and narrowed only on success, so an absent key does not put this 0 into
        // the field.
        double d = 0;
        auto got = cj::Double(rec, key, d);
        if (got == cj::Got::WrongType) return Fail(error, cj::WrongType(key, "a number"));
        if (got == cj::Got::Ok) *field = static_cast<float>(d);
    }
    if (!ReadEnum(rec, "_CarCategory", _CarCategory, error) || !ReadEnum(rec, "_CarType", _CarType, error) ||
        !ReadEnum(rec, "_ColorOption", _ColorOption, error))
        return false;
    // Starts at 0 and is stored in any case, so a record without the key offers no customisations,
    // even if the car had some before.
    int32_t options = 0;
    if (cj::Int(rec, "_CustomiseOption", options) == cj::Got::WrongType)
        return Fail(error, cj::WrongType("_CustomiseOption", "a number"));
    // Keeps the low six bits: 70 (64 + 6) becomes 6, and -1 becomes 63, which is all six set.
    _CustomiseOption = static_cast<CustomiseOptions>(options & 63);
    // && stops at the first bad list, so the lists after it are not read and the message names the
    // one that failed.
    return ReadPricingList(rec, "_DecalsPricing", "_DecalsPricingLabel", _DecalsPricing, _DecalsPricingLabel, error) &&
           ReadPricingList(rec, "_RimPricing", "_RimPricingLabel", _RimPricing, _RimPricingLabel, error) &&
           ReadPricingList(rec, "_SpoilerPricing", "_SpoilerPricingLabel", _SpoilerPricing, _SpoilerPricingLabel, error) &&
           ReadPricingList(rec, "_NeonPricing", "_NeonPricingLabel", _NeonPricing, _NeonPricingLabel, error) &&
           ReadPricingList(rec, "_PoliceDecalPricing", "_PoliceDecalPricingLabel", _PoliceDecalPricing,
                           _PoliceDecalPricingLabel, error);
}
