#pragma once
// A chapter's level reward document: per level the coins for one, two or three stars and a
// bonus multiplier. Read whole and checked whole, so a bad download never stores half a chapter.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct LevelRewardDocument {
    float version = 0;   // 0 when "Version" is missing or unreadable
    static constexpr double kMaxVersion = 1e9;   // a larger (or non-finite) "Version" fails the document
    std::vector<int32_t> star1, star2, star3;   // coins, element i for level i + 1
    std::vector<float> bonus;                   // multiplier, element i for level i + 1

    // Reads levels 1..levelCount (members beyond are ignored). Every level must be present as an
    // object with a readable "Level_Bonus"; a star member that is missing or not a whole number
    // reads 0, but one that is not a number at all (nor numeric text) fails the document.
    static std::optional<LevelRewardDocument> Parse(std::string_view text, int levelCount, std::string* error);

    // A decimal number with "." as the separator whatever the device's language; surrounding
    // blanks are allowed, nothing else.
    static std::optional<double> ParseDecimal(std::string_view text);

    // Coins paid for a win: the star coins times the bonus, rounded up. The bonus is a float that
    // stands for a short decimal (1.2 is stored as 1.2000000477), so it is rounded back to that
    // decimal first: 1.2 x 100 pays 120, not 121; 1.25 x 50 pays 63.
    static int32_t CoinsForWin(int32_t starCoins, float bonus);
};
