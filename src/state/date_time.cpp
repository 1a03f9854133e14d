/*
 * Converts between clock instants, calendar fields and stored text, counting in ticks of 100 ns
 * from 0001-01-01. A DateTime made by LocalAt holds local time, while UtcTicks and the stored text
 * hold UTC; mixing the two shifts a date by the zone offset. LocalAt is the bridge from one to the
 * other, and Now and FromBinaryText both pass through it.
 */
#include "state/date_time.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

using namespace std::chrono;

namespace {
constexpr int64_t kTicksPerDay = 86'400LL * DateTime::kTicksPerSecond;
// Days from 0001-01-01 to 1970-01-01.
constexpr int64_t kEpochDays = DateTime::kUnixEpochTicks / kTicksPerDay;

// Shifts the day count from year 1 to the 1970 epoch that the calendar types use. The division
// drops the time of day, which holds for ticks of 0 and above.
year_month_day CivilOf(int64_t ticks) {
    int64_t days = ticks / kTicksPerDay - kEpochDays;
    return year_month_day{sys_days{std::chrono::days{days}}};
}
int64_t TickOfDay(int64_t ticks) { return ticks % kTicksPerDay; }

// Offset of local time from UTC at an instant, in seconds.
long LocalOffset(int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The offset belongs to the given instant, daylight saving included, so a summer date read in
    // winter keeps its summer hour.
    return tm.tm_gmtoff;
}
}  // namespace

// Month must be 1 to 12. The time parts are simply added up, so hour 24 lands on the next day's
// midnight.
DateTime DateTime::FromParts(int year, int month, int day, int hour, int minute, int second) {
    auto ymd = std::chrono::year{year} / std::chrono::month{unsigned(month)} / std::chrono::day{unsigned(day)};
    int64_t days = sys_days{ymd}.time_since_epoch().count() + kEpochDays;
    return DateTime{days * kTicksPerDay + (int64_t(hour) * 3600 + minute * 60 + second) * kTicksPerSecond};
}

DateTime DateTime::LocalAt(system_clock::time_point instant) {
    int64_t utc = UtcTicks(instant);
    // Rounding down, not toward zero, keeps instants before 1970 in their own second. The fraction
    // survives in utc.
    int64_t secs = floor<seconds>(instant).time_since_epoch().count();
    return DateTime{utc + int64_t(LocalOffset(secs)) * kTicksPerSecond};
}

DateTime DateTime::Now() { return LocalAt(DeviceClock::Now()); }

int DateTime::Year() const { return int(CivilOf(ticks).year()); }
int DateTime::Month() const { return int(unsigned(CivilOf(ticks).month())); }
int DateTime::Day() const { return int(unsigned(CivilOf(ticks).day())); }
// For 10:25:42 the day holds 37542 whole seconds: divided by 3600 that is hour 10, its 625 minutes
// leave 25, and its seconds leave 42.
int DateTime::Hour() const { return int(TickOfDay(ticks) / (3600 * kTicksPerSecond)); }
int DateTime::Minute() const { return int(TickOfDay(ticks) / (60 * kTicksPerSecond) % 60); }
int DateTime::Second() const { return int(TickOfDay(ticks) / kTicksPerSecond % 60); }

DateTime DateTime::AddSeconds(double s) const {
    return DateTime{ticks + static_cast<int64_t>(std::llround(s * double(kTicksPerSecond)))};
}

// The subtraction is done on integers first, because present-day tick counts are too large for a
// double to hold exactly.
double DateTime::SecondsSince(const DateTime& o) const { return double(ticks - o.ticks) / double(kTicksPerSecond); }

std::string DateTime::ToString() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", Year(), Month(), Day(), Hour(), Minute(), Second());
    return buf;
}

std::string DateTime::ShortDate() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", Month(), Day(), Year());
    return buf;
}

// A source, when set, replaces the system clock for everything that goes through DateTime::Now.
system_clock::time_point DeviceClock::Now() { return source ? source() : system_clock::now(); }

int64_t UtcTicks(system_clock::time_point instant) {
    auto ns = duration_cast<nanoseconds>(instant.time_since_epoch()).count();
    return DateTime::kUnixEpochTicks + ns / 100;
}

system_clock::time_point InstantFromUtcTicks(int64_t ticks) {
    return system_clock::time_point{duration_cast<system_clock::duration>(nanoseconds{(ticks - DateTime::kUnixEpochTicks) * 100})};
}

namespace {
constexpr uint64_t kLocalKind = 1ULL << 63;
constexpr uint64_t kTickMask = (1ULL << 62) - 1;
}  // namespace

std::string ToBinaryText(system_clock::time_point instant) {
    // The flag takes the top bit, so the number prints as negative; the ticks fill the low 62
    // bits.
    uint64_t bits = (uint64_t(UtcTicks(instant)) & kTickMask) | kLocalKind;
    return std::to_string(static_cast<int64_t>(bits));
}

std::optional<DateTime> FromBinaryText(std::string_view text) {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be one number: empty text, trailing characters and values too large for
    // 64 bits are all refused.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    int64_t utc = int64_t(uint64_t(v) & kTickMask);
    // A value beyond the year 9999 is not a date the game wrote.
    if (utc > DateTime::FromParts(9999, 12, 31, 23, 59, 59).ticks) return std::nullopt;
    // The zone is applied on reading, so the same stored instant shows in whatever local time the
    // device now uses.
    return DateTime::LocalAt(InstantFromUtcTicks(utc));
}
