#pragma once
// The two easing steps the car and camera code is written in.
#include <algorithm>
#include <cmath>

namespace vmath {

// x moved toward t by at most d.
inline float MoveTowards(float x, float t, float d) {
    if (std::fabs(t - x) <= d) return t;
    return x + (t > x ? d : -d);
}

// x + (t - x) f, with f limited to 0..1.
inline float Blend(float x, float t, float f) { return x + (t - x) * std::clamp(f, 0.f, 1.f); }

}  // namespace vmath
