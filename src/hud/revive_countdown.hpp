#pragma once
// The revive pop-up's time-out clock: it counts real seconds from the opening, leaves out a step
// of 2 s or more (a return from an advert or from the background) and says when a whole second
// has gone by, so that the pop-up can tick.
namespace revivecountdown {

enum class Tick { None, Second, LastSeconds };   // the last three seconds tick higher

class Countdown {
public:
    explicit Countdown(float seconds) : seconds_(seconds) {}

    // Starts again from the opening at real time `now` (s).
    void Start(double now);
    // Counts the real time since the last call; what tick, if any, the step brings.
    Tick Advance(double now);
    bool Over() const { return counted_ >= seconds_; }
    float Counted() const { return counted_; }                        ///< s
    float FractionLeft() const { return 1.f - counted_ / seconds_; }  // 1 at the opening, 0 at the end

private:
    float seconds_;
    float counted_ = 0;
    double last_ = 0;
};

}  // namespace revivecountdown
