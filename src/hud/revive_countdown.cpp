/*
 * Sums real time between calls and reports a tick when the truncated seconds left drop, so Start
 * must come before the first Advance.
 */
#include "hud/revive_countdown.hpp"

namespace revivecountdown {

void Countdown::Start(double now) {
    counted_ = 0;
    last_ = now;
}

Tick Countdown::Advance(double now) {
    const double step = now - last_;
    last_ = now;
    const int before = static_cast<int>(seconds_ - counted_);
    if (step < 2.0) counted_ += static_cast<float>(step);
    const int left = static_cast<int>(seconds_ - counted_);
    // With 10 s, the first 0.1 s counted drops 10 to 9 and ticks at once.
    if (left >= before || left < 0) return Tick::None;
    return left < 3 ? Tick::LastSeconds : Tick::Second;
}

}  // namespace revivecountdown
