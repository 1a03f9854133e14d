#pragma once
// Experience comes from stars: the XP value is a tenth of all stars won, its whole part plus one
// is the XP level, and its fraction fills the XP bar. Reaching a chapter's XP level unlocks it.
// CalculateXP drives an XP bar (slider, level label, glow) on any screen that shows one.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace km { class Object; class Slider; class UiText; }

struct XPSplit {
    float value = 0;      // XP value: stars x 0.1 in single precision
    int wholePart = 0;    // its whole part, read back from the two-decimal text
    float fill = 0;       // its fraction to two decimals, 0 up to but excluding 1
};

namespace xp {
// The split of a star total, as the XP bars and the interim panel show it.
XPSplit Split(int totalStars);
// The split of the stored total, also rewriting "totalXPCount" (the XP level).
XPSplit SplitStored();
// The bar value of the animation at `timer` seconds from `from` to `to` over `duration`.
float BarAt(float from, float to, float timer, float duration);
// Unlocks every chapter whose XP threshold the stored XP level has reached, in the fixed order;
// returns the game modes unlocked now.
std::vector<std::string> CheckForChapterUnlock();

// The bar animation both XP bars run: from the stored fill by `target` XP over `duration`
// seconds, storing the new fill (0 once it reaches a full bar) and `xpValue` as the last value
// animated to. The bar shows empty from the frame it passes 0.99 (`onFull` runs then).
struct BarRun {
    km::Ref<km::Slider> bar;
    km::Ref<km::Object> glow;
    float* shown = nullptr;   // the component's value being shown
    float target = 0;
    float xpValue = 0;
    int duration = 3;         ///< s
    bool timerFromFill = false;   // the level-end bar's timer starts at the starting fill
    std::function<void()> onFull, onEnd;
};
km::Routine AnimateBar(BarRun run);
}  // namespace xp

class CalculateXP : public km::Component {
public:
    km::Ref<km::Slider> XPFillSlider;
    km::Ref<km::UiText> XPLevelText;
    km::Ref<km::Object> XPBarGlow;
    int duration = 3;          ///< s of the bar animation
    int xpLevelUP = 0;
    float xpLevel = 0;
    float xpLevelInc = 0;

    void Start() override;
    void XPProgress(float target);
    void CheckForChapterUnlock() { xp::CheckForChapterUnlock(); }

private:
    void SetBar(float v);
};
