#pragma once
// Where the services of this machine put what a mobile service would send: one JSON line per
// record appended to a file in the data folder and, when the settings name a collector address,
// posted there as well. Addresses are settings: log lines name the service, never the address.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

class ServiceOutbox {
public:
    ServiceOutbox(std::string fileName, std::string what) : fileName_(std::move(fileName)), what_(std::move(what)) {}

    // The collector, checked against the URL policy; a refused address gives one warning and "".
    void SetCollector(const std::string& url);
    const std::string& collector() const { return collector_; }
    std::filesystem::path file() const;
    // Appends the line (one warning if the file cannot be written) and posts it to the collector.
    // A file that has reached maxBytes is first moved to "<file>.1" (replacing an older one), so
    // the records of a long life take at most twice maxBytes.
    void Append(const std::string& line);
    static constexpr std::uintmax_t kMaxFileBytes = 1u << 20;
    std::uintmax_t maxBytes = kMaxFileBytes;
    void Reset() { collector_.clear(); warned_ = false; }

    // "2027-01-15T08:00:00.000Z" of milliseconds since the epoch.
    static std::string TimeText(std::int64_t ms);
    // Milliseconds since the epoch from `clock` when set, else the wall clock.
    static std::int64_t Now(const std::function<std::int64_t()>& clock);
    // A settings file of assets/config as a JSON object; missing: an empty object; malformed: an
    // empty object and one warning naming the file.
    static void ReadSettings(std::string_view assetPath, nlohmann::json& out);

private:
    std::string fileName_;
    std::string what_;
    std::string collector_;
    bool warned_ = false;
};
