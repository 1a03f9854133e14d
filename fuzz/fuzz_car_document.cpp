// Car documents as remote configuration delivers them: applied to a copy of the shipped car
// table, priced from the shipped price table, checked, and exported again.
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "content/car_data.hpp"

namespace {
nlohmann::json ReadJson(const char* rel) {
    std::ifstream f(std::string(KM_FUZZ_ASSETS) + "/" + rel);
    std::stringstream s;
    s << f.rdbuf();
    return nlohmann::json::parse(s.str(), nullptr, false);
}
CarData table;
std::optional<CustomisationPricingData> prices;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string why;
    if (!CarData::FromTableJson(ReadJson("data/CarData.json"), table, &why)) __builtin_trap();
    prices = CustomisationPricingData::FromDocument(ReadJson("data/CustomisationPricingData.json"), &why);
    if (!prices) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded()) return 0;
    CarData working = table.Clone();
    std::string why;
    bool pack = false;
    if (working.LoadValues(doc, &*prices, &pack, &why) && working.Validate(&why)) {
        working.UpdateValues();
        (void)working._carDynamicDataExport->dump();
    }
    return 0;
}
