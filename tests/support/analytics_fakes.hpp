#pragma once
// Small stand-ins for what the analytics hub asks of the floors above it.
#include <optional>
#include <string>
#include <vector>

#include "services/analytics_helper.hpp"

namespace analyticstest {

// Keeps the attribution names handed on, in order.
struct TrackedNames final : AttributionTracker {
    std::vector<std::string> names;
    void TrackAttribution(const std::string& name) override { names.push_back(name); }
};

// A level that is running with a fixed number.
struct FixedRunningLevel final : LevelNumberSource {
    int number = 0;
    explicit FixedRunningLevel(int n) : number(n) {}
    std::optional<int> RunningLevelNumber() const override { return number; }
};

}  // namespace analyticstest
