/*
 * Turns the star total into an XP value, level and bar fill, opens chapters by level, and animates
 * the bar. SplitStored writes the stored level that CheckForChapterUnlock reads, so it has to run
 * first. AnimateBar and CalculateXP share the stored previous fill and XP, which carry the bar's
 * position from one showing to the next.
 */
#include "interim/xp.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/selectable.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(CalculateXP) {
    t.Field("XPFillSlider", &CalculateXP::XPFillSlider);
    t.Field("XPLevelText", &CalculateXP::XPLevelText);
    t.Field("XPBarGlow", &CalculateXP::XPBarGlow);
    t.Field("duration", &CalculateXP::duration);
    t.Method("XPProgress", &CalculateXP::XPProgress);
    t.Method("CheckForChapterUnlock", &CalculateXP::CheckForChapterUnlock);
}

namespace xp {

XPSplit Split(int totalStars) {
    XPSplit s;
    s.value = VGC::XPMultiplier * static_cast<float>(totalStars);
    // The two-decimal text decides both parts, so 2.999 reads as level 3 with an empty bar rather
    // than a bar at 1.00 that could never be shown.
    char buf[64];
    // 23 stars give "2.30": whole part 2, fill 0.30, and so level 3. Should the text hold no dot,
    // the whole part is still read and the fill is 0.
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(s.value));
    std::string text = buf;
    auto dot = text.find('.');
    s.wholePart = std::atoi(text.substr(0, dot).c_str());
    s.fill = dot == std::string::npos ? 0.f : std::strtof(("0" + text.substr(dot)).c_str(), nullptr);
    return s;
}

XPSplit SplitStored() {
    XPSplit s = Split(VGC::totalStarCount.get());
    VGC::totalXPCount = static_cast<int>(s.value) + 1;
    return s;
}

float BarAt(float from, float to, float timer, float duration) {
    // A duration of 0 goes straight to the end value instead of dividing by zero. From 0.4 to 0.7,
    // 1.5 s into 3 s gives 0.55.
    float f = duration > 0 ? std::clamp(timer / duration, 0.f, 1.f) : 1.f;
    return from + (to - from) * f;
}

std::vector<std::string> CheckForChapterUnlock() {
    struct Row {
        const char* mode;
        const Setting<int>& unlocked;
        const Setting<int>& threshold;
    };
    const Row rows[] = {{"ParkingGarage", VGC::IsParkingGarageUnlocked, VGC::UnlockParkingGarageXP},
                        {"CarControl", VGC::IsCarControlUnlocked, VGC::UnlockCarControlXP},
                        {"RoadSigns", VGC::IsRoadSignsUnlocked, VGC::UnlockRoadSignsXP},
                        {"Night", VGC::IsNightUnlocked, VGC::UnlockNightXP},
                        {"FreeDrive", VGC::IsFreeDriveUnlocked, VGC::UnlockFreeDriveXP},
                        {"Weather", VGC::IsWeatherUnlocked, VGC::UnlockWeatherXP}};
    std::vector<std::string> opened;
    for (const Row& r : rows) {
        // The flag test reports a mode once: a second call at the same level returns an empty
        // list.
        if (VGC::totalXPCount.get() >= r.threshold.get() && r.unlocked.get() == 0) {
            r.unlocked = 1;
            opened.push_back(r.mode);
        }
    }
    return opened;
}

km::Routine AnimateBar(BarRun run) {
    if (auto* g = run.glow.get()) g->SetActive(true);
    float s = VGC::previousXPFloat.get();
    float to = s + run.target;
    // The new fill and XP are stored before the loop first waits, so they hold even if the
    // animation is cut short. A fill of 0.8 with 0.3 to add reaches 1.1 and stores 0.
    VGC::previousXPFloat = to >= 1.f ? 0.f : to;
    VGC::previousXP = run.xpValue;
    // With timerFromFill, a fill of 0.4 leaves 2.6 s of a 3 s run, and the bar starts 0.4/3 of the
    // way along.
    float timer = run.timerFromFill ? s : 0.f;
    const float duration = static_cast<float>(run.duration);
    while (timer < duration) {
        float v = BarAt(s, to, timer, duration);
        if (run.shown) *run.shown = v;
        if (v > 0.99f) {
            // Zeroing both ends keeps the bar empty for the rest of the run and stops onFull from
            // firing again. This frame still draws the full value.
            s = to = 0.f;
            if (run.onFull) run.onFull();
        }
        if (auto* b = run.bar.get()) b->SetValueWithoutNotify(v);
        co_await km::NextFrame{};
        timer += km::Time::deltaTime();
    }
    if (auto* g = run.glow.get()) g->SetActive(false);
    if (run.onEnd) run.onEnd();
}

}  // namespace xp

void CalculateXP::SetBar(float v) {
    if (auto* s = XPFillSlider.get()) s->SetValueWithoutNotify(v);
}

void CalculateXP::Start() {
    SetBar(VGC::previousXPFloat.get());
    XPSplit s = xp::SplitStored();
    xpLevel = s.value;
    // Here xpLevelUP is the bare whole part and the label adds the 1; in the interim panel the
    // field already includes it.
    xpLevelUP = s.wholePart;
    if (auto* t = XPLevelText.get()) t->SetText("LVL " + std::to_string(xpLevelUP + 1));
    auto* active = km::SceneManager::GetActiveScene();
    if (active && active->name() == "GameOver" && !VGC::isIntroXPAnimPlayed) {
        XPProgress(xpLevel - VGC::previousXP.get());
    } else {
        // The flag is used up here, so the next GameOver scene animates again unless the interim
        // panel has played first.
        VGC::isIntroXPAnimPlayed = false;
        SetBar(s.fill);
        if (auto* g = XPBarGlow.get()) g->SetActive(false);
        VGC::previousXPFloat = XPFillSlider ? XPFillSlider->value : s.fill;
    }
    xp::CheckForChapterUnlock();
}

void CalculateXP::XPProgress(float target) {
    StartRoutine(xp::AnimateBar({XPFillSlider, XPBarGlow, &xpLevelInc, target, xpLevel, duration, true, {}, {}}));
}
