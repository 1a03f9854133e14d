#pragma once
// The garage's analytics: a car seen on the turntable ("car_view") and a car chosen to drive
// ("car_select", "select_color"). Both wait for the analytics service like every pending event.
#include <string>

#include "content/car_properties.hpp"

namespace garageanalytics {

// `position`: the car's place in the shown list, from 0; `buttonTap`: how the player got to it.
void LogCarView(const _DynamicCarProperties& car, int position, const std::string& buttonTap);
// `name`: the chosen car as the turntable names it.
void LogCarSelect(const _DynamicCarProperties& car, const std::string& name, int position);

}  // namespace garageanalytics
