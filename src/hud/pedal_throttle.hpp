#pragma once
// How far the on-screen pedals open the throttle in each chapter: the lesson chapters crawl, the
// road-sign chapter is gentle, the others drive at the pedals' full step.
#include <string>

namespace pedalthrottle {

float Forward(const std::string& mode);   // the accelerator pedal pressed (0..1)
float Reverse(const std::string& mode);   // the brake pedal held into reverse (-1..0)

}  // namespace pedalthrottle
