/*
 * Reads the service identifiers from a JSON asset on first request and keeps them in one shared
 * object. Later requests return that object without touching the file, until a reload replaces it.
 * Absent or wrongly typed entries come out as empty strings.
 */
#include "state/services_config.hpp"

#include <memory>
#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"

namespace {
// Being local to the function, the holder is built on first use, whatever the start-up order of
// other files.
std::unique_ptr<ServicesConfig>& Loaded() {
    static std::unique_ptr<ServicesConfig> c;
    return c;
}

std::string Text(const nlohmann::json& j, const char* name) {
    auto it = j.find(name);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

ServicesConfig Load() {
    ServicesConfig c;
    std::string text;
    auto file = km::Paths::Asset("config/services.json");
    if (file.empty() || !km::ReadFile(file, text)) {
        km::Log::Warning("Service settings file is missing; online services stay unconfigured");
        return c;
    }
    // With exceptions off, malformed text yields a discarded value, which fails the object check
    // below.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) {
        km::Log::Warning("Service settings file is not a JSON object; online services stay unconfigured");
        return c;
    }
    c.adsAppKey = Text(j, "ads_app_key");
    c.gameId = Text(j, "game_id");
    c.storeAppId = Text(j, "store_app_id");
    c.storeLinkPrefix = Text(j, "store_link_prefix");
    c.pushId = Text(j, "push_id");
    c.pushEnvironment = Text(j, "push_environment");
    c.worldClockUrl = Text(j, "world_clock_url");
    c.levelDataHost = Text(j, "level_data_host");
    if (auto a = j.find("achievements"); a != j.end() && a->is_object())
        for (auto& [name, id] : a->items())
            if (id.is_string()) c.achievements[name] = id.get<std::string>();
    return c;
}
}  // namespace

const ServicesConfig& ServicesConfig::Get() {
    if (!Loaded()) Loaded() = std::make_unique<ServicesConfig>(Load());
    return *Loaded();
}

// The old object is destroyed here, so references from an earlier Get() must not be kept across a
// reload.
void ServicesConfig::Reload() { Loaded() = std::make_unique<ServicesConfig>(Load()); }

std::string ServicesConfig::Achievement(std::string_view name) const {
    auto it = achievements.find(name);
    return it != achievements.end() ? it->second : std::string();
}
