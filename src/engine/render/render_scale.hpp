#pragma once
// The 3D scene's resolution in a window, by how long frames take. When the machine is busy the
// scene is drawn into a smaller target and stretched to the window (the interface stays at the
// window's own resolution, drawn after); when frames have room again it steps back up.
//
// The rule, from the wall-clock time of each frame (end of one to the end of the next):
// - down one step when the median of the last `downWindow` frames at this scale runs over the
//   budget by more than `downMargin`;
// - up one step when the median of the last `upWindow` frames would still fit `upMargin` of the
//   budget with the whole frame grown by the next step's pixels ((next / now)^2, more than the
//   frame's real growth: the part of it that does not scale grows too), so a step up never lands
//   on a frame that steps straight back down;
// - and, since a frame held at a display's refresh (vertical sync) takes the budget whatever its
//   work and so shows no room, up one step on trial once `probeWait` frames have been on budget
//   (median within `probeMargin` of it): a trial that steps straight back down (within `upWindow`
//   frames) doubles the wait before the next, up to `maxBackoff` times; one that holds resets it.
// After any change the frames before it no longer count. A pinned scale never changes.
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace km {

class RenderScale {
public:
    // Per axis. The floor is where the picture still reads as itself on a 720-line window.
    static constexpr std::array<float, 4> kSteps{1.f, 0.9f, 0.8f, 0.7f};

    struct Rule {
        double budgetMs = 1000.0 / 60.0;   ///< ms, the frame the game aims at
        double downMargin = 1.1;           ///< over budget x this (about 55 fps): step down
        double upMargin = 0.85;            ///< predicted under budget x this: step up
        int downWindow = 30;               ///< frames, the stretch a step down looks at
        int upWindow = 90;                 ///< frames, the stretch a step up looks at
        double probeMargin = 1.02;         ///< median within budget x this: on budget, a trial may go up
        int maxBackoff = 64;               ///< the longest wait between trials, in upWindow stretches
    };

    RenderScale() = default;
    explicit RenderScale(Rule rule) : rule_(rule) {}

    // A frame took `ms` (wall clock). True when the scale changed for the frames after it.
    bool Push(double ms);
    float scale() const { return pinned_ ? *pinned_ : kSteps[size_t(step_)]; }
    int step() const { return step_; }
    // Holds the scale at `s` (0.5..1) whatever frames take; nullopt goes back to the rule at 1.0.
    void Pin(std::optional<float> s);
    bool pinned() const { return pinned_.has_value(); }
    const Rule& rule() const { return rule_; }

    // "auto" (or empty): the rule (`pin` empty); a number from 0.5 to 1: pinned there. Anything
    // else is refused: false, with `error` set and `pin` untouched.
    static bool Parse(const std::string& text, std::optional<float>& pin, std::string* error = nullptr);

    // The game's: pinned by KM_RENDER_SCALE when it is set (a bench's fixed scale), else the rule.
    static RenderScale& Window();

private:
    double MedianOfLast(int n) const;
    void Change(int step);

    Rule rule_;
    int step_ = 0;
    std::optional<float> pinned_;
    std::vector<double> frames_;   // at this scale, oldest first, at most upWindow
    int held_ = 0;                 // frames at this scale
    bool trial_ = false;           // this scale is a trial step up
    int trialWait_ = 0;            // frames on budget before the next trial (0: upWindow)
};

}  // namespace km
