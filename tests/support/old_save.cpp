/*
 * Parses one JSON fixture and copies its entries into the store, choosing the setter by value
 * type.
 */
#include "support/old_save.hpp"

#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/prefs/prefs.hpp"

namespace statetest {

void LoadOldSave(const std::string& folder, const std::string& name) {
    std::ifstream f(folder + "/fixtures/old_saves/" + name);
    nlohmann::json doc = nlohmann::json::parse(f);
    for (auto& [key, v] : doc.items()) {
        if (key.starts_with("_")) continue;
        // Integers are tested first: 3 is stored as an int, 3.0 as a float. A value that is
        // neither must be text, or get throws.
        if (v.is_number_integer()) km::Prefs::SetInt(key, v.get<int>());
        else if (v.is_number_float()) km::Prefs::SetFloat(key, v.get<float>());
        else km::Prefs::SetString(key, v.get<std::string>());
    }
    km::Prefs::Save();
}

}  // namespace statetest
