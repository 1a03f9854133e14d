/*
 * Turns linear progress into eased progress, deriving nearly every curve from one "in" shape.
 * EaseValue pins both ends, then evaluates that shape directly, reflects it through the centre for
 * the "out" form, or passes it to InOut for the two-sided form. Bounce goes the other way round:
 * OutBounce is the base and the "in" form is its reflection. EaseFromName finds the enumerator by
 * its position in a name table. Apart from constants there is no state, so calls are independent.
 */
#include "engine/anim/easing.hpp"

#include <cmath>
#include <numbers>

namespace km {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kBack = 1.70158f;

// Four parabolas that meet at height 1: d * d equals n, so at t = 1/d the first gives exactly 1.
// Each later piece moves t to the middle of its own arc and adds the height of that low point. At
// t = 1 the last gives 0.015625 + 0.984375 = 1.
float OutBounce(float t) {
    const float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// In-out from an "in" curve: the first half runs it, the second half mirrors it.
template <class F>
float InOut(F in, float t) {
    // The halves join because in(1) is 1: at t = 0.5 the second branch gives 1 - 1/2. With a
    // square curve, 0.25 gives 0.125 and 0.75 gives 0.875.
    return t < 0.5f ? in(2 * t) / 2 : 1 - in(2 - 2 * t) / 2;
}

float InPow(float t, int n) { return std::pow(t, static_cast<float>(n)); }

// The order must match the enumerators of Ease, since EaseFromName casts the index.
const char* kNames[] = {"Linear",    "InSine",     "OutSine",     "InOutSine",  "InQuad",    "OutQuad",
                        "InOutQuad", "InCubic",    "OutCubic",    "InOutCubic", "InQuart",   "OutQuart",
                        "InOutQuart", "InQuint",   "OutQuint",    "InOutQuint", "InExpo",    "OutExpo",
                        "InOutExpo", "InCirc",     "OutCirc",     "InOutCirc",  "InBack",    "OutBack",
                        "InOutBack", "InElastic",  "OutElastic",  "InOutElastic", "InBounce", "OutBounce",
                        "InOutBounce"};

}  // namespace

float EaseValue(Ease ease, float t) {
    // Exact ends matter: the elastic formula, for one, is slightly off zero at x = 0.
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    auto inSine = [](float x) { return 1 - std::cos(x * kPi / 2); };
    auto inExpo = [](float x) { return x <= 0 ? 0.f : std::pow(2.f, 10 * x - 10); };
    auto inCirc = [](float x) { return 1 - std::sqrt(1 - x * x); };
    // Dips below zero first: x = 0.5 gives about 0.338 - 0.425 = -0.088.
    auto inBack = [](float x) { return (kBack + 1) * x * x * x - kBack * x * x; };
    auto inElastic = [](float x) {
        return -std::pow(2.f, 10 * x - 10) * std::sin((x * 10 - 10.75f) * (2 * kPi / 3));
    };
    auto inBounce = [](float x) { return 1 - OutBounce(1 - x); };
    // Holds t itself, so callers pass just the curve. For a square at t = 0.25 it gives 1 - 0.75 *
    // 0.75 = 0.4375.
    auto out = [t](auto in) { return 1 - in(1 - t); };
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InSine: return inSine(t);
        case Ease::OutSine: return out(inSine);
        case Ease::InOutSine: return InOut(inSine, t);
        case Ease::InQuad: return InPow(t, 2);
        case Ease::OutQuad: return out([](float x) { return InPow(x, 2); });
        case Ease::InOutQuad: return InOut([](float x) { return InPow(x, 2); }, t);
        case Ease::InCubic: return InPow(t, 3);
        case Ease::OutCubic: return out([](float x) { return InPow(x, 3); });
        case Ease::InOutCubic: return InOut([](float x) { return InPow(x, 3); }, t);
        case Ease::InQuart: return InPow(t, 4);
        case Ease::OutQuart: return out([](float x) { return InPow(x, 4); });
        case Ease::InOutQuart: return InOut([](float x) { return InPow(x, 4); }, t);
        case Ease::InQuint: return InPow(t, 5);
        case Ease::OutQuint: return out([](float x) { return InPow(x, 5); });
        case Ease::InOutQuint: return InOut([](float x) { return InPow(x, 5); }, t);
        case Ease::InExpo: return inExpo(t);
        case Ease::OutExpo: return out(inExpo);
        case Ease::InOutExpo: return InOut(inExpo, t);
        case Ease::InCirc: return inCirc(t);
        case Ease::OutCirc: return out(inCirc);
        case Ease::InOutCirc: return InOut(inCirc, t);
        case Ease::InBack: return inBack(t);
        case Ease::OutBack: return out(inBack);
        case Ease::InOutBack: return InOut(inBack, t);
        case Ease::InElastic: return inElastic(t);
        case Ease::OutElastic: return out(inElastic);
        case Ease::InOutElastic: return InOut(inElastic, t);
        case Ease::InBounce: return inBounce(t);
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InOutBounce: return InOut(inBounce, t);
    }
    return t;
}

// The match is exact, including case. On failure out is left untouched, so a default set by the
// caller survives.
bool EaseFromName(std::string_view name, Ease& out) {
    for (size_t i = 0; i < std::size(kNames); ++i)
        if (name == kNames[i]) {
            out = static_cast<Ease>(i);
            return true;
        }
    return false;
}

}  // namespace km
