/*
 * Finds car records in the sorted catalogue, by the stored current index or by name, and returns
 * plain pointers that may be null.
 */
#include "vehicle/car_catalogue.hpp"

#include <cctype>

#include "content/car_dynamic_data.hpp"
#include "engine/core/log.hpp"
#include "state/vrel_game_constants.hpp"

namespace vehicle {

const _DynamicCarProperties* CurrentCarRecord() {
    auto& cat = CarDynamicData::carDynamicData;
    if (!cat || cat->SortedDynamicCars.empty()) return nullptr;
    const auto& list = cat->SortedDynamicCars;
    int i = VrelGameConstants::CurrentCarIndex.get();
    // With ten cars the valid indices are 0 to 9, so -1 and 10 both end up here.
    if (i < 0 || i >= static_cast<int>(list.size())) {
        const int def = VrelGameConstants::CurrentCarIndex.def;
        km::Log::Warning("current car index " + std::to_string(i) + " is outside the " + std::to_string(list.size()) +
                         " cars of the catalogue; the default car is used");
        // The replacement is stored as well as used, so later readers of the setting see the same
        // car.
        VrelGameConstants::CurrentCarIndex.set(def);
        i = def;
    }
    return list[i].get();
}

const _DynamicCarProperties* CarRecordNamed(std::string_view carName, bool ignoreCase) {
    auto& cat = CarDynamicData::carDynamicData;
    if (!cat) return nullptr;
    auto same = [&](const std::string& n) {
        if (!ignoreCase) return n == carName;
        // Equal lengths let the loop below index both names with one counter.
        if (n.size() != carName.size()) return false;
        for (size_t i = 0; i < n.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(n[i])) != std::tolower(static_cast<unsigned char>(carName[i])))
                return false;
        return true;
    };
    // Empty entries are skipped; the first match in list order wins.
    for (auto& r : cat->SortedDynamicCars)
        if (r && same(r->_CarName)) return r.get();
    return nullptr;
}

}  // namespace vehicle
