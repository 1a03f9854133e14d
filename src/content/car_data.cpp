/*
 * Keeps the table of cars: it builds the records from the shipped JSON table, lays the values of a
 * second car document over them, checks the result and writes it out again as JSON. Loading
 * changes the records in place and does not check the table as a whole, so a caller that must keep
 * the old values works on a Clone and runs Validate afterwards. UpdateValues comes last, because
 * the export is built from whatever the records hold at that moment. Reading stops at the first
 * problem and passes its reason back through the error string.
 */
#include "content/car_data.hpp"

#include <algorithm>
#include <cctype>
#include <cfenv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "content/content_json.hpp"
#include "content/packs/pack_manifest.hpp"

using nlohmann::json;
using nlohmann::ordered_json;
namespace cj = content_json;
using content_json::Fail;
using F = CarDynamicDataFormat;

namespace {
}  // namespace

// Clears out before reading, so a failure further on leaves it with only the records read up to
// then. A missing version counts as 1; one of the wrong type refuses the table.
bool CarData::FromTableJson(const json& doc, CarData& out, std::string* error) {
    if (!doc.is_object()) return Fail(error, "the car table is not a JSON object");
    out = CarData();
    double v = 1;
    if (cj::Double(doc, "version", v) == cj::Got::WrongType) return Fail(error, cj::WrongType("version", "a number"));
    out.version = static_cast<float>(v);
    const json* records = nullptr;
    if (cj::Array(doc, "cardata", records) != cj::Got::Ok) return Fail(error, "the car table has no \"cardata\" array");
    for (size_t i = 0; i < records->size(); ++i) {
        auto rec = std::make_shared<_DynamicCarProperties>();
        std::string why;
        if (!rec->ReadTableRecord((*records)[i], &why)) return Fail(error, "car record " + std::to_string(i) + ": " + why);
        out.cardata.push_back(std::move(rec));
    }
    return true;
}

// Each record is copied into a new object, so edits to the clone do not reach this table. The
// source document is shared, which works because it is held as const, and an earlier export is not
// carried over.
CarData CarData::Clone() const {
    CarData copy;
    copy.version = version;
    copy.txtCD = txtCD;
    copy._carDynamicData = _carDynamicData;
    copy.cardata.reserve(std::max<size_t>(cardata.size(), 100));
    for (auto& r : cardata) copy.cardata.push_back(std::make_shared<_DynamicCarProperties>(*r));
    return copy;
}

// Returns false at the first bad entry, with the entries before it already applied and the
// document already stored. Nothing is rolled back.
bool CarData::LoadValues(const json& document, const CustomisationPricingData* prices, bool* assetBundleSeen,
                         std::string* error) {
    if (!document.is_object()) return Fail(error, "the car document is not a JSON object");
    const json* entries = nullptr;
    auto got = cj::Array(document, "Cardata", entries);
    if (got != cj::Got::Ok) return Fail(error, "the car document has no \"Cardata\" array");
    _carDynamicData = std::make_shared<const json>(document);
    double v = 0;
    switch (cj::Double(document, "Version", v)) {
    case cj::Got::Ok: version = static_cast<float>(v); break;
    case cj::Got::WrongType: return Fail(error, cj::WrongType("Version", "a number"));
    case cj::Got::Missing: break;
    }
    // Entries match cars by position, not by name. With 3 entries and 5 cars, cars 0 to 2 are
    // updated and the last two keep their values; entries beyond the last car are ignored.
    for (size_t i = 0; i < entries->size() && i < cardata.size(); ++i) {
        // Only ever set to true, so the caller has to start it at false.
        if (cardata[i]->isAssetBundle && assetBundleSeen) *assetBundleSeen = true;
        std::string why;
        if (!cardata[i]->LoadDynamicCarProperties((*entries)[i], prices, &why))
            return Fail(error, "car entry " + std::to_string(i) + ": " + why);
    }
    return true;
}

bool CarData::IsSafeCarName(std::string_view name) {
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    // The unsigned type matters: std::isalnum is undefined for the negative values that a plain
    // char can give for non-ASCII bytes.
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != ' ' && c != '_' && c != '-' && c != '.') return false;
    return true;
}

bool CarData::Validate(std::string* error) const {
    std::vector<int32_t> numbers;
    std::set<std::string, std::less<>> names;
    for (auto& r : cardata) {
        if (!IsSafeCarName(r->_CarName)) return Fail(error, "car name \"" + r->_CarName + "\" is empty or not a plain name");
        // A pack car's name becomes the name of its downloaded file.
        if (r->isAssetBundle && !packs::IsPackName(r->_CarName))
            return Fail(error, "pack car name \"" + r->_CarName + "\" is not a pack name");
        if (!names.insert(r->_CarName).second) return Fail(error, "car name \"" + r->_CarName + "\" appears twice");
        if (r->_Health < 1 || r->_Health > 6)
            return Fail(error, "car \"" + r->_CarName + "\" has " + std::to_string(r->_Health) + " lives (1 to 6 allowed)");
        numbers.push_back(r->_CarNumbInGarage);
    }
    // Once sorted, position i must hold i + 1. Numbers 3, 1, 2 pass as 1, 2, 3, while 1, 2, 2 fail
    // at the third place. An empty table passes.
    std::sort(numbers.begin(), numbers.end());
    for (size_t i = 0; i < numbers.size(); ++i)
        if (numbers[i] != static_cast<int32_t>(i + 1))
            return Fail(error, "garage numbers do not run 1.." + std::to_string(numbers.size()) + " without gaps or repeats");
    return true;
}

// --- authoring ---------------------------------------------------------------------------------

bool CarData::LoadValues(const CustomisationPricingData* prices, std::string* error) {
    json doc = json::parse(txtCD, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return Fail(error, "the car document text is not a JSON object");
    // The text supplies car values only; the table's own version is put back even when loading
    // fails.
    float keep = version;
    bool ok = LoadValues(doc, prices, nullptr, error);
    version = keep;
    return ok;
}

// Fills in starting prices only where a car offers an option and has none yet, so existing prices
// stay and a repeated call does not overwrite them. Prices and their labels are replaced together.
void CarData::UpdatePricingData() {
    for (auto& r : cardata) {
        if (r->Offers(CustomiseOptions::COLORS) && r->_ColorPricing.empty()) {
            r->_ColorPricing = F::InitialiseFinishOptionPricing(4);
            r->_ColorPricingSerialize = {};
        }
        const std::pair<CustomiseOptions, std::pair<std::vector<CustomOptionPricing>*, std::vector<PricingType>*>> kinds[] = {
            {CustomiseOptions::DECALS, {&r->_DecalsPricing, &r->_DecalsPricingLabel}},
            {CustomiseOptions::RIMS, {&r->_RimPricing, &r->_RimPricingLabel}},
            {CustomiseOptions::SPOILERS, {&r->_SpoilerPricing, &r->_SpoilerPricingLabel}},
            {CustomiseOptions::NEONS, {&r->_NeonPricing, &r->_NeonPricingLabel}},
            {CustomiseOptions::POLICE_DECAL, {&r->_PoliceDecalPricing, &r->_PoliceDecalPricingLabel}},
        };
        for (auto& [kind, arrays] : kinds) {
            if (!r->Offers(kind) || !arrays.first->empty()) continue;
            int n = kind == CustomiseOptions::POLICE_DECAL ? 1 : 4;
            *arrays.first = F::InitialiseOptionPricing(n);
            *arrays.second = F::InitialiseOptionPricingLabel(n);
        }
    }
}

namespace {
// The tier named like a price label; ALL (and anything else without a tier) gives NONE.
PricingType TierOfLabel(CustomOptionType label) {
    return EnumFromName<PricingType>(EnumHelper::NameOf(label)).value_or(PricingType::NONE);
}
}  // namespace

// Derives the tier labels from the names of the labels stored in the prices. Spectrum colours are
// skipped, and each label list is resized to match its price list.
void CarData::LoadPricingFromOldJSON() {
    for (auto& r : cardata) {
        for (auto& colour : r->_ColorPricing) {
            if (colour.isSpectrum) continue;
            for (auto finish : kAllFinishes)
                if (auto* p = colour.GetPricings(finish); p && colour.PricingOf(finish)) colour.LabelOf(finish) = TierOfLabel(p->Label);
        }
        const std::pair<std::vector<CustomOptionPricing>*, std::vector<PricingType>*> kinds[] = {
            {&r->_DecalsPricing, &r->_DecalsPricingLabel}, {&r->_RimPricing, &r->_RimPricingLabel},
            {&r->_SpoilerPricing, &r->_SpoilerPricingLabel}, {&r->_NeonPricing, &r->_NeonPricingLabel},
            {&r->_PoliceDecalPricing, &r->_PoliceDecalPricingLabel}};
        for (auto& [pricing, labels] : kinds) {
            labels->assign(pricing->size(), PricingType::NONE);
            for (size_t k = 0; k < pricing->size(); ++k) (*labels)[k] = TierOfLabel((*pricing)[k].Label);
        }
    }
}

// Rounds to one decimal, so that 1.1f is written as 1.1 and not with the float's extra digits.
// Ties go to the even digit: 1.25 becomes 12.5, then 12, then 1.2. The caller's rounding mode is
// restored.
double CarData::ExportVersion(float v) {
    int old = std::fegetround();
    std::fesetround(FE_TONEAREST);
    double r = std::nearbyint(static_cast<double>(v) * 10.0) / 10.0;
    std::fesetround(old);
    return r;
}

void CarData::UpdateValues() {
    UpdatePricingData();
    auto doc = std::make_shared<ordered_json>(ordered_json::object());
    // The list is filled before other keys are added, since ordered_json keeps its members in a
    // vector and a new key may move them, leaving this reference dangling.
    auto& list = (*doc)["Cardata"] = ordered_json::array();
    for (auto& r : cardata) r->Serialize(list.emplace_back());
    double v = ExportVersion(version);
    // A whole version such as 2.0 is written as the integer 2. The bound keeps the cast in range
    // and sends infinity to the other branch.
    if (v == std::floor(v) && std::fabs(v) < 1e9) (*doc)["Version"] = static_cast<int64_t>(v);
    else (*doc)["Version"] = v;
    (*doc)["Name"] = "VALQ";
    _carDynamicDataExport = std::move(doc);
}

// Compares every ordered pair, so two cars sharing a name give two lines, one for each index.
std::vector<std::string> CarData::CheckDuplicates() const {
    std::vector<std::string> report;
    for (size_t i = 0; i < cardata.size(); ++i)
        for (size_t j = 0; j < cardata.size(); ++j) {
            if (i == j || cardata[j]->_CarName != cardata[i]->_CarName) continue;
            if (cardata[i]->_CarName.empty()) return report;
            report.push_back("Duplicate Value at " + std::to_string(i) + " of " + cardata[i]->_CarName);
        }
    return report;
}

// Gives the car's place, counted from 1, among its category sorted by garage number: with numbers
// 3, 7 and 9, car 7 is second. An unknown name matches nothing and gives 0.
int CarData::GetVehicleIndexinCategory(std::string_view carName) const {
    VehicleCategory cat = VehicleCategory::SUV;
    for (auto& r : cardata)
        if (r->_CarName == carName) {
            cat = r->_CarCategory;
            break;
        }
    std::vector<CarRecord> same;
    for (auto& r : cardata)
        if (r->_CarCategory == cat) same.push_back(r);
    std::stable_sort(same.begin(), same.end(),
                     [](const CarRecord& a, const CarRecord& b) { return a->_CarNumbInGarage < b->_CarNumbInGarage; });
    for (size_t i = 0; i < same.size(); ++i)
        if (same[i]->_CarName == carName) return static_cast<int>(i) + 1;
    return 0;
}
