/*
 * Turns the text of one chapter's reward document into per-level arrays, and works out the payout
 * of a win from one element of them. Parse walks the levels in order and appends to the four
 * arrays only once a level has passed its checks, so they stay the same length and share one
 * index. The first bad level abandons the whole result and leaves a reason in the error string.
 * Values may be JSON numbers or text, and text goes through ParseDecimal.
 */
#include "content/level_reward_document.hpp"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "content/content_json.hpp"
#include "engine/core/outside_json.hpp"

using nlohmann::json;
using content_json::Fail;

std::optional<double> LevelRewardDocument::ParseDecimal(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    // from_chars takes no leading plus, so one is dropped here: "+1.5" reads as 1.5.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    // Fixed format stops at an exponent, so "1e3" leaves characters over and is refused. Text such
    // as "inf" does parse, which is why the finite check is needed.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

namespace {

// A number, or text holding one.
std::optional<double> NumberOf(const json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return LevelRewardDocument::ParseDecimal(v.get_ref<const std::string&>());
    return std::nullopt;
}


bool ReadStar(const json& entry, const char* key, int32_t& out, std::string* error) {
    out = 0;
    auto it = entry.find(key);
    if (it == entry.end()) return true;
    auto n = NumberOf(*it);
    if (!n) return Fail(error, std::string("\"") + key + "\" is not a number");
    // A fraction such as 2.5 leaves the 0 in place without failing the document; 2.0 counts as
    // whole and gives 2.
    if (std::trunc(*n) == *n) out = content_json::TruncateToInt(*n);
    return true;
}

}  // namespace

std::optional<LevelRewardDocument> LevelRewardDocument::Parse(std::string_view text, int levelCount, std::string* error) {
    json doc = km::ParseOutsideJson(text);
    if (doc.is_discarded() || !doc.is_object()) {
        Fail(error, "not a JSON object");
        return std::nullopt;
    }
    LevelRewardDocument d;
    if (auto it = doc.find("Version"); it != doc.end())
        if (auto v = NumberOf(*it)) {
            // A version past any real one (or past a float: infinity) would outrank every later
            // document for good.
            if (!std::isfinite(*v) || std::abs(*v) > kMaxVersion) {
                Fail(error, "\"Version\" " + it->dump() + " is beyond any real version");
                return std::nullopt;
            }
            d.version = static_cast<float>(*v);
        }
    for (int n = 1; n <= levelCount; ++n) {
        auto it = doc.find(std::to_string(n));
        if (it == doc.end() || !it->is_object()) {
            Fail(error, "level " + std::to_string(n) + " is missing");
            return std::nullopt;
        }
        int32_t s1, s2, s3;
        std::string why;
        if (!ReadStar(*it, "Star_1", s1, &why) || !ReadStar(*it, "Star_2", s2, &why) || !ReadStar(*it, "Star_3", s3, &why)) {
            Fail(error, "level " + std::to_string(n) + ": " + why);
            return std::nullopt;
        }
        auto b = it->find("Level_Bonus");
        // A missing bonus and an unreadable one both end up empty, so one test covers the two.
        std::optional<double> bonus = b == it->end() ? std::nullopt : NumberOf(*b);
        if (!bonus) {
            Fail(error, "level " + std::to_string(n) + ": \"Level_Bonus\" is missing or not a number");
            return std::nullopt;
        }
        d.star1.push_back(s1);
        d.star2.push_back(s2);
        d.star3.push_back(s3);
        d.bonus.push_back(static_cast<float>(*bonus));
    }
    return d;
}

int32_t LevelRewardDocument::CoinsForWin(int32_t starCoins, float bonus) {
    // Back to the decimal the document wrote (six places are plenty for a multiplier), then
    // allow for the binary error of the product before rounding up.
    double b = std::round(static_cast<double>(bonus) * 1e6) / 1e6;
    double coins = b * static_cast<double>(starCoins);
    // 1.1 x 100 comes to 110.00000000000001 in doubles, which a bare ceil would pay as 111; the
    // small margin brings it back to 110.
    return content_json::TruncateToInt(std::ceil(coins - 1e-7));
}
