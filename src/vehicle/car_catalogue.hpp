#pragma once
// The current car's catalogue record, read through one checked index.
#include "content/car_properties.hpp"

namespace vehicle {

// The record at the stored current-car index of the sorted catalogue, or null without a
// catalogue. An index outside the list is replaced by the default car's (one log line).
const _DynamicCarProperties* CurrentCarRecord();
// The record whose name is `carName` (exactly, or ignoring case); null when there is none.
const _DynamicCarProperties* CarRecordNamed(std::string_view carName, bool ignoreCase = false);

}  // namespace vehicle
