#pragma once
// Easing curves for tweens: map linear progress 0..1 to eased progress (back and elastic curves
// overshoot outside 0..1 on purpose).
#include <string_view>

namespace km {

enum class Ease {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};

float EaseValue(Ease ease, float t);
// By name ("OutCubic"); false when the name is unknown.
bool EaseFromName(std::string_view name, Ease& out);

}  // namespace km
