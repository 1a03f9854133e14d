/*
 * Converts the list of network identifiers between memory and JSON, and carries it from the asset
 * file to the clipboard. Load reads the file and leaves the checking to FromJson;
 * CopyJSONToClipBoard writes out whatever the collection holds through ToJson, without checking it
 * again.
 */
#include "services/skadnetwork_items.hpp"

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/input/clipboard.hpp"

std::string SKAdNetworkItemsCollection::ToJson() const {
    nlohmann::json items = nlohmann::json::array();
    // The doubled braces matter: pairs that each begin with a text become a JSON object, not an
    // array of arrays.
    for (const auto& i : SKAdNetworkItems) items.push_back({{"key", i.key}, {"value", i.value}});
    return nlohmann::json{{"SKAdNetworkItems", items}}.dump(2);
}

std::optional<SKAdNetworkItemsCollection> SKAdNetworkItemsCollection::FromJson(std::string_view text) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto it = j.find("SKAdNetworkItems");
    if (it == j.end() || !it->is_array()) return std::nullopt;
    // All or nothing: a single bad record below discards the records already gathered. An empty
    // array passes and gives an empty list, which is different from none.
    SKAdNetworkItemsCollection out;
    for (const auto& e : *it) {
        if (!e.is_object()) return std::nullopt;
        auto k = e.find("key"), v = e.find("value");
        if (k == e.end() || v == e.end() || !k->is_string() || !v->is_string()) return std::nullopt;
        SKAdNetworkItemData item{k->get<std::string>(), v->get<std::string>()};
        if (item.key.empty() || item.value.empty()) return std::nullopt;
        out.SKAdNetworkItems.push_back(std::move(item));
    }
    return out;
}

std::optional<SKAdNetworkItemsCollection> SKAdNetworkItemsCollection::Load() {
    std::string text;
    if (!km::ReadFile(km::Paths::assets() / AssetPath, text)) {
        km::Log::Warning(std::string("advertising networks: ") + AssetPath + " is missing");
        return std::nullopt;
    }
    auto list = FromJson(text);
    // FromJson reports no reason, so bad syntax, a wrong shape and an empty value all end in this
    // one warning.
    if (!list) km::Log::Warning(std::string("advertising networks: ") + AssetPath + " is not a list of identifiers");
    return list;
}

bool SKAdNetworkItemsCollection::CopyJSONToClipBoard() const { return km::Clipboard::SetText(ToJson()); }
