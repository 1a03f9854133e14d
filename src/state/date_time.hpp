#pragma once
// Local date and time as the game keeps it: 100-nanosecond ticks since 0001-01-01 00:00:00 of
// the device's wall clock. The zero value is the "not set yet" date of the clocks and timers.
#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct DateTime {
    int64_t ticks = 0;   // 100 ns since 0001-01-01 00:00:00, local wall time

    static constexpr int64_t kTicksPerSecond = 10'000'000;
    static constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;

    static DateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    // The device's local wall time at an instant.
    static DateTime LocalAt(std::chrono::system_clock::time_point instant);
    static DateTime Now();   // device clock, local time

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    DateTime AddSeconds(double seconds) const;
    // (this - other) in seconds.
    double SecondsSince(const DateTime& other) const;
    std::string ToString() const;   // "yyyy-MM-dd HH:mm:ss"
    std::string ShortDate() const;  // "MM/dd/yyyy"

    auto operator<=>(const DateTime&) const = default;
};

// The device clock. Tests replace `source` with a simulated clock; nothing else in the game
// reads the wall clock.
struct DeviceClock {
    static inline std::function<std::chrono::system_clock::time_point()> source;
    static std::chrono::system_clock::time_point Now();
};

// Ticks of an instant in UTC, and back.
int64_t UtcTicks(std::chrono::system_clock::time_point instant);
std::chrono::system_clock::time_point InstantFromUtcTicks(int64_t ticks);

// The saved form of a local date-time: the UTC instant in ticks in bits 0..61 with the "local"
// kind bit 63 set, as signed decimal text.
std::string ToBinaryText(std::chrono::system_clock::time_point instant);
// The local date-time of a saved value; empty when the text is not such a number.
std::optional<DateTime> FromBinaryText(std::string_view text);
