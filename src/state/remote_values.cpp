/*
 * Turns the text of remote configuration values into bounded numbers, and keeps the built-in
 * default when a value does not qualify. Int and Float hand the value to Read, which has it parsed
 * by ParseInt or ParseFloat; both go through Check, where Number reads the text and Find supplies
 * the key's limits. A refusal travels back as an empty optional with its reason in a string, and
 * Read turns that into the log line. The range table is constant, so calls share no changing
 * state.
 */
#include "state/remote_values.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/core/log.hpp"
#include "engine/services/remote_config.hpp"

namespace remote_values {

namespace {

constexpr double kDay = 86400;             // s
constexpr double kMaxPrice = 10'000'000;   // coins: the dearest chapter is 50,000
constexpr double kMaxReward = 100'000;     // coins: one reward; the wallet refuses more than 1,000,000
constexpr double kMaxCount = 10'000;       // levels, videos, retries, XP levels

using K = Kind;
// Both ends of a range are allowed values. Check reads only the limits of a row: whether a
// fraction is dropped depends on the parse function the caller picks, so a row's kind has to agree
// with the typed setting that reads the key.
constexpr Range kRanges[] = {
    // seconds
    {"interstitial_timer", K::Int, 0, kDay},
    {"store_video_timer", K::Int, 0, kDay},
    {"pause_ads_timer_interim_screen", K::Int, 0, kDay},
    {"pause_ads_timer_end_screen", K::Int, 0, kDay},
    {"coin_flip_timer", K::Int, 1, 600},
    {"freedrive_preview_time", K::Int, 10, kDay},
    {"free_drive_star_respawn_time", K::Int, 0, 3600},
    {"free_drive_star_self_destruct_time", K::Int, 1, 3600},
    // prices in coins
    {"UnlockParkingGarage_Coins", K::Int, 0, kMaxPrice},
    {"UnlockCarControl_Coins", K::Int, 0, kMaxPrice},
    {"UnlockRoadSigns_Coins", K::Int, 0, kMaxPrice},
    {"unlock_night_coins", K::Int, 0, kMaxPrice},
    {"unlock_weather_coins", K::Int, 0, kMaxPrice},
    {"UnlockFreeDrive_coins", K::Int, 0, kMaxPrice},
    {"revive_coins_1", K::Int, 0, kMaxPrice},
    {"revive_coins_2", K::Int, 0, kMaxPrice},
    {"revive_coins_3", K::Int, 0, kMaxPrice},
    {"interimscreencarpricerange", K::Int, 0, kMaxPrice},
    // rewards and penalties in coins
    {"DefaultCoins_balance", K::Int, 0, 1'000'000},
    {"RoadSignsReward_coins", K::Int, 0, kMaxReward},
    {"RoadSignsPenalty_credits", K::Int, 0, kMaxReward},
    {"TrafficSignalReward_credits", K::Int, 0, kMaxReward},
    {"TrafficSignalPenalty_credits", K::Int, 0, kMaxReward},
    {"BlinkersReward_credits", K::Int, 0, kMaxReward},
    {"BlinkersPenalty_credits", K::Int, 0, kMaxReward},
    {"SeatBeltReward_credits", K::Int, 0, kMaxReward},
    {"SeatBeltPenalty_credits", K::Int, 0, kMaxReward},
    {"EngineStartReward_coins", K::Int, 0, kMaxReward},
    {"FreeDriveCoinValue", K::Int, 0, kMaxReward},
    {"store_video_coin_amt", K::Int, 0, kMaxReward},
    {"pause_ads_bonus_coins", K::Int, 0, kMaxReward},
    {"license_test_credits", K::Int, 0, kMaxReward},
    {"gift_rewards", K::IntList, 0, kMaxReward},
    {"doublecoins_increment", K::IntList, 0, kMaxReward},
    // switches
    {"InGameBanner", K::Int, 0, 1},
    {"ingame_banner_night", K::Int, 0, 1},
    {"test_drive_show_in_garage", K::Int, 0, 1},
    {"unlock_colors_with_car", K::Int, 0, 1},
    {"chapter_preview_ads", K::Int, 0, 1},
    // counts, level numbers and XP levels
    {"grace_plays", K::Int, 0, 100'000},
    {"parking_garage_unlock_at_xp", K::Int, 0, kMaxCount},
    {"car_control_unlock_at_xp", K::Int, 0, kMaxCount},
    {"road_signs_unlock_at_xp", K::Int, 0, kMaxCount},
    {"weather_unlock_at_xp", K::Int, 0, kMaxCount},
    {"night_unlock_at_xp", K::Int, 0, kMaxCount},
    {"free_drive_unlock_at_xp", K::Int, 0, kMaxCount},
    {"unlock_on_retries", K::Int, 0, 1000},   // stored plus one
    {"pause_ads_popup_pos", K::Int, 0, 100},
    {"test_drive_levels_count", K::Int, 0, 1000},
    {"rvs_to_unlock_parkinggarage", K::Int, 0, 1000},
    {"rvs_to_unlock_carcontrol", K::Int, 0, 1000},
    {"rvs_to_unlock_roadsigns", K::Int, 0, 1000},
    {"rvs_to_unlock_weather", K::Int, 0, 1000},
    {"rvs_to_unlock_night", K::Int, 0, 1000},
    {"rvs_to_unlock_freedrive", K::Int, 0, 1000},
    {"lvls_to_unlock_parkinggarage", K::Int, 0, kMaxCount},
    {"lvls_to_unlock_carcontrol", K::Int, 0, kMaxCount},
    {"lvls_to_unlock_roadsigns", K::Int, 0, kMaxCount},
    {"lvls_to_unlock_weather", K::Int, 0, kMaxCount},
    {"lvls_to_unlock_night", K::Int, 0, kMaxCount},
    {"lvls_to_unlock_freedrive", K::Int, 0, kMaxCount},
    {"preview_levels_parkinggarage", K::Int, 0, 1000},
    {"preview_levels_carcontrol", K::Int, 0, 1000},
    {"preview_levels_roadsigns", K::Int, 0, 1000},
    {"preview_levels_weather", K::Int, 0, 1000},
    {"preview_levels_night", K::Int, 0, 1000},
    {"preview_levels_freedrive", K::Int, 0, 1000},
    {"chapter_preview_interval", K::Int, 0, 1000},
    {"gameover_car_unlock_popup_freq", K::Int, 0, 1000},
    {"att_session_count", K::Int, 0, 1000},
    // floats
    {"latest_version", K::Float, 0, 1000},
    {"xp_bonus_multiplier", K::Float, 0, 100},
    {"gift_interval_time", K::Float, 0, 8760},   // hours: a year
};

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The whole text as one finite number, or nullopt.
std::optional<double> Number(std::string_view text) {
    std::string_view s = Trim(text);
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are removed first; "
    // +25 " reads as 25.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::int64_t i = 0;
    auto ri = std::from_chars(s.data(), s.data() + s.size(), i);
    // The end pointer must reach the end of the text, otherwise "12abc" would pass as 12. "12.5"
    // stops at the point here and goes on to the floating-point attempt.
    if (ri.ec == std::errc() && ri.ptr == s.data() + s.size()) return static_cast<double>(i);
    double d = 0;
    auto rd = std::from_chars(s.data(), s.data() + s.size(), d);
    // std::from_chars also reads "inf" and "nan" as doubles. Refusing them here matters because a
    // NaN would slip through both range comparisons in Check.
    if (rd.ec == std::errc() && rd.ptr == s.data() + s.size() && std::isfinite(d)) return d;
    return std::nullopt;
}

// Cuts what the server sent to 40 bytes, so a long text or object cannot flood the log.
std::string Shown(std::string_view text) {
    constexpr size_t kShown = 40;
    return text.size() <= kShown ? std::string(text) : std::string(text.substr(0, kShown)) + "...";
}

std::string RangeText(double lo, double hi) {
    auto n = [](double v) {
        // Whole limits print without decimals, as in "0 to 86400". The size test keeps the cast
        // within long long, since the limits of a float are far larger.
        return v == std::floor(v) && std::fabs(v) < 1e15 ? std::to_string(static_cast<long long>(v)) : std::to_string(v);
    };
    return n(lo) + " to " + n(hi);
}

// Returns false so that a check can store its reason and leave in one statement; callers that want
// no reason pass null.
bool Fail(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return false;
}

// Writes out only on success and the reason only on failure.
bool Check(std::string_view key, std::string_view text, bool integer, double& out, std::string* why) {
    auto n = Number(text);
    if (!n) return Fail(why, "\"" + Shown(text) + "\" is not a number");
    // The fraction goes before the range test, so the limits apply to the number the game would
    // get. For coin_flip_timer (1 to 600), "600.9" becomes 600 and passes, while "0.9" becomes 0
    // and is refused.
    double v = integer ? std::trunc(*n) : *n;
    double lo = integer ? std::numeric_limits<std::int32_t>::min() : -std::numeric_limits<float>::max();
    double hi = integer ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<float>::max();
    // A row in the table replaces the limits of the number type with its own.
    if (const Range* r = Find(key)) {
        lo = r->min;
        hi = r->max;
    }
    if (v < lo || v > hi) return Fail(why, Shown(text) + " is outside " + RangeText(lo, hi));
    out = v;
    return true;
}

}  // namespace

std::span<const Range> All() { return kRanges; }

// Compares the exact text, including case, so "InGameBanner" and "ingamebanner" are different
// keys. The pointer refers to the constant table and stays valid; null means the key has no row.
const Range* Find(std::string_view key) {
    for (const auto& r : kRanges)
        if (key == r.key) return &r;
    return nullptr;
}

std::optional<std::int32_t> ParseInt(std::string_view key, std::string_view text, std::string* why) {
    double v = 0;
    if (!Check(key, text, true, v, why)) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::optional<float> ParseFloat(std::string_view key, std::string_view text, std::string* why) {
    double v = 0;
    if (!Check(key, text, false, v, why)) return std::nullopt;
    return static_cast<float>(v);
}

// Takes an entry that is already parsed, so splitting the list is up to the caller. For
// gift_rewards, 100000 passes and 100001 does not; a key without a row accepts every entry.
bool ListEntryInRange(std::string_view key, std::int64_t value) {
    const Range* r = Find(key);
    return r ? value >= r->min && value <= r->max : true;
}

namespace {
// Shared by Int and Float, which differ only in the parse function and the wording of the warning.
// The built-in value is returned as given, without a test against the range.
template <class T, class Parse>
T Read(std::string_view key, const km::ConfigValue& v, T builtIn, Parse parse, const char* kind) {
    // A static source means there is no remote value to judge, so this leaves before parsing and
    // logs no warning.
    if (v.source() == km::ValueSource::Static) return builtIn;
    std::string why;
    if (auto got = parse(key, v.AsString(), &why)) return *got;
    km::Log::Warning("remote value " + std::string(key) + " refused (" + why + "; " + kind + " expected); the built-in " +
                     std::to_string(builtIn) + " holds");
    return builtIn;
}
}  // namespace

// For coin_flip_timer, a remote "45.8" gives 45, while "0" or "soon" gives builtIn and a warning.
std::int32_t Int(std::string_view key, const km::ConfigValue& v, std::int32_t builtIn) {
    return Read(key, v, builtIn, [](auto k, auto t, auto w) { return ParseInt(k, t, w); }, "a whole number");
}

float Float(std::string_view key, const km::ConfigValue& v, float builtIn) {
    return Read(key, v, builtIn, [](auto k, auto t, auto w) { return ParseFloat(k, t, w); }, "a number");
}

}  // namespace remote_values
