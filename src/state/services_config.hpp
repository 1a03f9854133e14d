#pragma once
// The game's built-in service identifiers (advertising app key, feedback game id, store page,
// push id and environment, achievement ids, world-clock and level-data hosts), read once from
// assets/config/services.json. Identifiers are never written to the log.
#include <map>
#include <string>
#include <string_view>

struct ServicesConfig {
    std::string adsAppKey;
    std::string gameId;
    std::string storeAppId;
    std::string storeLinkPrefix;
    std::string pushId;
    std::string pushEnvironment;
    std::string worldClockUrl;   // empty: the device clock serves
    std::string levelDataHost;   // prefixed to the level reward documents' default paths
    std::map<std::string, std::string, std::less<>> achievements;

    // The loaded file; a missing or malformed file gives empty values with one warning line.
    static const ServicesConfig& Get();
    // Reads the file again (tests point the assets folder elsewhere first).
    static void Reload();
    std::string Achievement(std::string_view name) const;
};
