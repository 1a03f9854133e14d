// Customisation price documents: read into a table, every tier of every kind looked up, and the
// tiers written back.
#include <cstdint>
#include <nlohmann/json.hpp>

#include "content/customisation_pricing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded()) return 0;
    std::string why;
    auto table = CustomisationPricingData::FromDocument(doc, &why);
    if (!table) return 0;
    nlohmann::ordered_json out;
    for (int kind = 1; kind <= 32; kind <<= 1)
        for (int tier = 0; tier <= 9; ++tier) {
            auto row = table->GetPricingDataFromType(static_cast<PricingType>(tier), static_cast<CustomiseOptions>(kind));
            row.Serialize(out);
            (void)row.ToString();
            CustomOptionPricing(row).Serialize(out);
        }
    return 0;
}
