/*
 * Maps garage category values to the names they are saved under, so a stored text can be turned
 * back into an enum value through the EnumNames table.
 */
#pragma once
// Garage categories of the car catalogue; saved by member name in "CurrentCarCategory".
#include <array>
#include <string_view>
#include <utility>

#include "state/enum_helper.hpp"

enum class VehicleCategory {
    // The table below must gain an entry for a member added here.
    MUSCLE = 0, POPULAR = 1, SPORTS = 2, CONCEPT = 3, TRUCKS = 4, SEDAN = 5, BUS = 6, VINTAGE = 7,
    DESIGNER = 8, CRAZY = 9, HATCH = 10, _911 = 11, SUV = 12, MYCARS = 13,
};

template <> struct EnumNames<VehicleCategory> {
    using enum VehicleCategory;
    // The size is written out: a fifteenth entry needs 15 here to compile.
    static constexpr std::array<std::pair<std::string_view, VehicleCategory>, 14> names{{
        {"MUSCLE", MUSCLE}, {"POPULAR", POPULAR}, {"SPORTS", SPORTS}, {"CONCEPT", CONCEPT},
        {"TRUCKS", TRUCKS}, {"SEDAN", SEDAN}, {"BUS", BUS}, {"VINTAGE", VINTAGE},
        {"DESIGNER", DESIGNER}, {"CRAZY", CRAZY}, {"HATCH", HATCH}, {"_911", _911}, {"SUV", SUV},
        {"MYCARS", MYCARS},
    }};
};
