/*
 * Picks the scene scale from a stream of frame times. Push stores each time, tests for a step down
 * first, then for a predicted or trial step up, and each step goes through Change, which empties
 * the history. The trial wait outlives Change, so failed trials keep adding up until one holds or
 * Pin resets it.
 */
#include "engine/render/render_scale.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/log.hpp"

namespace km {

bool RenderScale::Push(double ms) {
    // The negated test drops NaN as well as negative times.
    if (pinned_ || !(ms >= 0.0)) return false;
    if (int(frames_.size()) >= rule_.upWindow) frames_.erase(frames_.begin());
    frames_.push_back(ms);
    ++held_;
    if (trialWait_ <= 0) trialWait_ = rule_.upWindow;
    const int n = int(frames_.size());
    const int last = int(kSteps.size()) - 1;
    // With the default rule the limit is 16.67 * 1.1, about 18.3 ms.
    if (step_ < last && n >= rule_.downWindow && MedianOfLast(rule_.downWindow) > rule_.budgetMs * rule_.downMargin) {
        // A trial that could not hold: wait twice as long before the next one.
        if (trial_ && held_ <= rule_.upWindow) trialWait_ = std::min(trialWait_ * 2, rule_.upWindow * rule_.maxBackoff);
        Change(step_ + 1);
        return true;
    }
    if (trial_ && held_ >= rule_.upWindow) {
        trial_ = false;
        trialWait_ = rule_.upWindow;
    }
    if (step_ > 0 && n >= rule_.upWindow) {
        const double grow = double(kSteps[size_t(step_ - 1)]) / double(kSteps[size_t(step_)]);
        const double median = MedianOfLast(rule_.upWindow);
        // From 0.9 to 1.0 the growth is 1.11 squared, about 1.23, so the median must be under
        // about 11.5 ms.
        if (median * grow * grow < rule_.budgetMs * rule_.upMargin) {
            Change(step_ - 1);
            return true;
        }
        if (held_ >= trialWait_ && median <= rule_.budgetMs * rule_.probeMargin) {
            Change(step_ - 1);
            // Set after Change, which clears it.
            trial_ = true;
            return true;
        }
    }
    return false;
}

double RenderScale::MedianOfLast(int n) const {
    std::vector<double> v(frames_.end() - n, frames_.end());
    // For an even n this is the upper middle value: 15 slow frames of 30 are enough to decide it.
    auto mid = v.begin() + n / 2;
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

void RenderScale::Change(int step) {
    step_ = step;
    frames_.clear();
    held_ = 0;
    trial_ = false;
}

void RenderScale::Pin(std::optional<float> s) {
    pinned_ = s;
    Change(0);
    trialWait_ = 0;
}

bool RenderScale::Parse(const std::string& text, std::optional<float>& pin, std::string* error) {
    if (text.empty() || text == "auto") {
        pin.reset();
        return true;
    }
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    // The end check refuses trailing text such as "0.8x".
    if (end && !*end && v >= 0.5f && v <= 1.f) {
        pin = v;
        return true;
    }
    if (error) *error = "render scale '" + text + "' is neither auto nor a number from 0.5 to 1";
    return false;
}

RenderScale& RenderScale::Window() {
    static RenderScale s = [] {
        RenderScale r;
        if (const char* env = std::getenv("KM_RENDER_SCALE")) {
            std::string error;
            std::optional<float> pin;
            if (Parse(env, pin, &error)) r.Pin(pin);
            else Log::Warning("KM_RENDER_SCALE: " + error + "; the scale follows the frame time");
        }
        return r;
    }();
    return s;
}

}  // namespace km
