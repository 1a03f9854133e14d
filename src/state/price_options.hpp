#pragma once
// The currency of a price; also the index of the payment layer's purchaser table.
#include <array>
#include <string_view>
#include <utility>

#include "state/enum_helper.hpp"

enum class PriceOptions { VIDEO = 0, KEY = 1, COINS = 2, BLUEPRINT = 3 };

template <> struct EnumNames<PriceOptions> {
    using enum PriceOptions;
    static constexpr std::array<std::pair<std::string_view, PriceOptions>, 4> names{{
        {"VIDEO", VIDEO}, {"KEY", KEY}, {"COINS", COINS}, {"BLUEPRINT", BLUEPRINT},
    }};
};
