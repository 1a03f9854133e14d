#pragma once
// The analytics service of this machine. Every event and user property becomes one JSON line
// (time, kind, name, parameters in the order given) in the data folder's "analytics.jsonl"; when
// assets/config/analytics.json names a collector address, each line is also posted there.
// Nothing reaches the file or the collector before the player's privacy choice: until then the
// lines are held in memory, in order, with the time they were raised, and written when the
// choice is recorded.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

// One parameter of an event: a name with a text or a 64-bit integer value.
struct AnalyticsParameter {
    std::string name;
    std::variant<std::string, std::int64_t> value;

    bool isInteger() const { return std::holds_alternative<std::int64_t>(value); }
    std::string Text() const;
    bool operator==(const AnalyticsParameter&) const = default;
};

class AnalyticsRecorder {
public:
    static void Event(const std::string& name, const std::vector<AnalyticsParameter>& params);
    static void UserProperty(const std::string& name, const std::string& value);

    // Where the lines go.
    static std::filesystem::path file();
    // The collector address of the settings ("" when none or when the address is refused).
    static const std::string& collectorUrl();
    // Lines waiting for the privacy choice.
    static size_t held();

    // Milliseconds since the epoch (UTC); tests put a clock of their own here.
    static inline std::function<std::int64_t()> clock;

    // Forgets held lines and reads the settings again (a new run in the same process).
    static void ResetRun();
};
