#pragma once
// The type and range of every number the game takes from remote configuration, in one table
// beside the typed settings it feeds. A remote value that is no number of its kind (text, a list,
// an object), or lies outside its key's range, never reaches the game: the built-in default holds,
// with one log line naming the key and what arrived. Coin amounts are bounded, so nothing a server
// sends can make a price negative or a reward overflow the wallet.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace km {
class ConfigValue;
}

namespace remote_values {

enum class Kind { Int, Float, IntList };   // IntList: comma-separated integers, each in the range

struct Range {
    const char* key;
    Kind kind;
    double min;
    double max;
};

std::span<const Range> All();
const Range* Find(std::string_view key);

// The value's text as a number of the key's kind within its range; nullopt (and the reason in
// *why) otherwise. A decimal for an integer key drops its fraction; a key the table lacks takes any
// 32-bit integer or finite float.
std::optional<std::int32_t> ParseInt(std::string_view key, std::string_view text, std::string* why = nullptr);
std::optional<float> ParseFloat(std::string_view key, std::string_view text, std::string* why = nullptr);
// True when one entry of an integer list lies in the key's range.
bool ListEntryInRange(std::string_view key, std::int64_t value);

// A remote value read for the game: the value when it passes, `builtIn` when there is none (the
// service never heard of the key), and `builtIn` with one warning when it is refused.
std::int32_t Int(std::string_view key, const km::ConfigValue& v, std::int32_t builtIn);
float Float(std::string_view key, const km::ConfigValue& v, float builtIn);

}  // namespace remote_values
