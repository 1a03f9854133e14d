#pragma once
// The advertising networks' identifiers that a build for the other mobile platform lists in its
// application description: data ("data/SKAdNetworkItemsCollection.json"), never read while the
// game runs. Its editing aid puts the whole list on the clipboard as JSON, ready to paste.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SKAdNetworkItemData {
    std::string key = "SKAdNetworkIdentifier";
    std::string value;   // one network's identifier
};

class SKAdNetworkItemsCollection {
public:
    static constexpr const char* AssetPath = "data/SKAdNetworkItemsCollection.json";

    std::vector<SKAdNetworkItemData> SKAdNetworkItems;

    // The list as JSON: {"SKAdNetworkItems": [{"key": ..., "value": ...}, ...]}.
    std::string ToJson() const;
    // A document in that form; none for anything else (not JSON, not that shape, a record whose
    // key or value is not text or is empty).
    static std::optional<SKAdNetworkItemsCollection> FromJson(std::string_view text);
    // The game's own list; none, with one log line, when the file is missing or malformed.
    static std::optional<SKAdNetworkItemsCollection> Load();
    // Puts ToJson() on the system clipboard; false when the desktop's clipboard did not take it
    // (headless the text is still kept by the game's clipboard).
    bool CopyJSONToClipBoard() const;
};
