#pragma once
// Objects of a test's own for what the game state asks of the floors above it; bind one for a
// scope with km::Bound.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "state/state_links.hpp"

namespace statetest {

struct RemoteIntsOf final : RemoteNumbers {
    std::function<int(std::string_view)> value;
    explicit RemoteIntsOf(std::function<int(std::string_view)> v) : value(std::move(v)) {}
    int FetchIntValue(std::string_view key, int) override { return value ? value(key) : 0; }
};

struct LevelRecordOf final : LevelRecord {
    std::optional<int> next, level;
    std::optional<bool> lowEngine;   // what the last switch asked for
    std::optional<int> NextLevelNumber() const override { return next; }
    std::optional<int> ThisLevelNumber() const override { return level; }
    bool PlayerLowEngineSound(bool enabled) override {
        lowEngine = enabled;
        return true;
    }
};

struct AdTimesOf final : AdTimes {
    std::function<void(const DateTime&)> tapped;
    DateTime adFreeUntil{};
    void SetNextVideoTapTime(const DateTime& t) override {
        if (tapped) tapped(t);
    }
    DateTime AdEnableTime() const override { return adFreeUntil; }
};

// Keeps what reaches the device: crash keys as "key=value", resolutions as "WxH" (" full").
struct DeviceSeen final : DeviceFacilities {
    std::vector<std::string> crashKeys, resolutions;
    void NativeAlert(const std::string&, const std::string&, const std::string&) override {}
    void ReviewPrompt(const std::string&, const std::string&) override {}
    void CrashKey(std::string_view key, std::string_view value) override {
        crashKeys.push_back(std::string(key) + "=" + std::string(value));
    }
    void SetResolution(int w, int h, bool full) override {
        resolutions.push_back(std::to_string(w) + "x" + std::to_string(h) + (full ? " full" : ""));
    }
};

}  // namespace statetest
