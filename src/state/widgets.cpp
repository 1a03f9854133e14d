/*
 * Registers a set of small UI components with the engine and defines their behaviour. Most stand
 * alone: a timed tick mark, a scroller that glides to the nearest snap point, page indicator
 * colours, a slider log message and a logging toggle. The two frame-rate counters each claim a
 * singleton slot in Start and release it in OnDestroy, but one averages per-frame rates while the
 * other counts frames over an interval. The logging toggle shares its state through
 * VrelGameConstants and the global log switch.
 */
#include "state/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/log.hpp"
#include "platform/core/object.hpp"
#include "platform/core/registry.hpp"
#include "platform/core/singleton.hpp"
#include "platform/core/time.hpp"
#include "platform/input/input.hpp"
#include "state/game_constants.hpp"
#include "state/vrel_game_constants.hpp"

KM_COMPONENT(TickmarkScript) { t.Method("showTickMark", &TickmarkScript::showTickMark); }
KM_COMPONENT(Snap) {
    t.Field("scroller", &Snap::scroller);
    t.Field("snapPoints", &Snap::snapPoints);
    t.Field("snapSpeed", &Snap::snapSpeed);
}
KM_COMPONENT(Pagination) {
    t.Field("ActiveColor", &Pagination::ActiveColor);
    t.Field("InactiveColor", &Pagination::InactiveColor);
    t.Field("scrollThreshold", &Pagination::scrollThreshold);
    t.Method("OnScroll", &Pagination::OnScroll);
}
KM_COMPONENT(SliderDrag) { t.Method("OnPointerUp", &SliderDrag::OnPointerUp); }
KM_COMPONENT(ButtonCallBacks) {
    t.Method("OnPointerDown", &ButtonCallBacks::OnPointerDown);
    t.Method("OnPointerUp", &ButtonCallBacks::OnPointerUp);
}
KM_COMPONENT(FPSDisplay) {
    t.Field("updateColor", &FPSDisplay::updateColor);
    t.Field("allowDrag", &FPSDisplay::allowDrag);
    t.Field("frequency", &FPSDisplay::frequency);
    t.Field("nbDecimal", &FPSDisplay::nbDecimal);
}
KM_COMPONENT(FpsDisplay) { t.Field("interval", &FpsDisplay::interval); }
KM_COMPONENT(DebugToggle) { t.Method("OnValueChanged", &DebugToggle::OnValueChanged); }
KM_COMPONENT(Dummy) {}

// ---- TickmarkScript -------------------------------------------------------------------------

void TickmarkScript::showTickMark() {
    gameObject()->SetActive(true);
    StartRoutine(HideLater());
}

km::Routine TickmarkScript::HideLater() {
    co_await km::WaitSeconds{2.f};
    gameObject()->SetActive(false);
}

// ---- Snap -----------------------------------------------------------------------------------

namespace {
bool PointerReleasedThisFrame() {
    if (km::Input::GetMouseButtonUp(0)) return true;
    for (int i = 0; i < km::Input::touchCount(); ++i)
        if (km::Input::GetTouch(i).phase == km::TouchPhase::Ended) return true;
    return false;
}
// A cancelled touch counts as not held, though PointerReleasedThisFrame ignores it, so Snap then
// glides to the index it already had.
bool PointerHeld() {
    if (km::Input::GetMouseButton(0)) return true;
    for (int i = 0; i < km::Input::touchCount(); ++i) {
        auto p = km::Input::GetTouch(i).phase;
        if (p != km::TouchPhase::Ended && p != km::TouchPhase::Canceled) return true;
    }
    return false;
}
}  // namespace

void Snap::Start() {
    distances.assign(snapPoints.size(), 0.f);
    km::Log::Info(GameConstants::fromScreen + " " + std::to_string(GameConstants::themeNumber));
}

// The target is chosen only on the release frame and kept in index, so later frames keep easing
// towards it. With snapPoints 0, -100, -200 and x = -130, the distances are 130, 30 and 70, so
// index becomes 1.
void Snap::Update() {
    if (!scroller) return;
    float x = scroller->transform().localPosition().x;
    if (PointerReleasedThisFrame() && !snapPoints.empty()) {
        // snapPoints may have changed size since Start, and the loop writes one distance per
        // point.
        distances.resize(snapPoints.size());
        float best = std::numeric_limits<float>::max();
        for (size_t i = 0; i < snapPoints.size(); ++i) {
            distances[i] = std::fabs(x - snapPoints[i]);
            // With <=, a tie goes to the later point.
            if (distances[i] <= best) {
                best = distances[i];
                index = int(i);
            }
        }
    }
    // Also covers an empty snapPoints, where no index is valid.
    if (index < 0 || index >= int(snapPoints.size())) return;
    toSnapPoint = snapPoints[size_t(index)];
    if (PointerHeld()) return;
    // Capping t at 1 stops a long frame from overshooting the target. With snapSpeed 10 and a 0.02
    // s frame, t is 0.2, moving x from -130 to -124 when the target is -100.
    float t = std::clamp(snapSpeed * km::Time::deltaTime(), 0.f, 1.f);
    auto p = scroller->transform().localPosition();
    p.x = x + (toSnapPoint - x) * t;
    scroller->transform().SetLocalPosition(p);
}

// ---- Pagination -----------------------------------------------------------------------------

void Pagination::Start() {
    // Resetting the position first makes OnScroll set the starting colours without waiting for a
    // scroll.
    horizontalNormalizedPosition = 0;
    OnScroll();
}

void Pagination::OnScroll() {
    // A position exactly at the threshold still counts as the first page.
    bool second = horizontalNormalizedPosition > scrollThreshold;
    FirstPage = second ? InactiveColor : ActiveColor;
    SecondPage = second ? ActiveColor : InactiveColor;
}

void SliderDrag::OnPointerUp() { km::Log::Info("Sliding finished"); }

// ---- FPSDisplay -----------------------------------------------------------------------------

void FPSDisplay::Start() {
    if (!km::ClaimSingleton(this, instance)) return;
    StartRoutine(Measure());
}

void FPSDisplay::OnDestroy() {
    // Only the registered instance clears the slot, so destroying a duplicate leaves the live one
    // in place.
    if (instance.get() == this) instance.reset();
}

void FPSDisplay::Update() {
    float dt = km::Time::unscaledDeltaTime();
    // Sums each frame's own rate, scaled by timeScale; the check avoids dividing by zero. Frames
    // of 0.01 s and 0.03 s give 100 + 33.3, averaging 66.7 rather than the 50 that total time
    // would give.
    if (dt > 0) accum += km::Time::timeScale / dt;
    ++frames;
}

void FPSDisplay::Refresh() {
    // Guards the division when no frame has been counted since the last reset.
    float fps = frames > 0 ? accum / float(frames) : 0.f;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(nbDecimal, 0, 10), double(fps));
    sFPS = buf;
    color = fps >= 30 ? km::Color{0, 1, 0, 1} : fps > 10 ? km::Color{1, 0, 0, 1} : km::Color{1, 0.92f, 0.016f, 1};
    accum = 0;
    frames = 0;
}

km::Routine FPSDisplay::Measure() {
    for (;;) {
        Refresh();
        co_await km::WaitSeconds{frequency};
    }
}

// ---- FpsDisplay -----------------------------------------------------------------------------

void FpsDisplay::Start() {
    if (!km::ClaimSingleton(this, instance)) return;
    startTime = km::Time::time();
}

void FpsDisplay::OnDestroy() {
    if (instance.get() == this) instance.reset();
}

void FpsDisplay::LateUpdate() {
    dt = float(km::Time::time() - startTime);
    ++flameCnt;
    if (dt >= interval) {
        // The cast drops the fraction: 31 frames in 0.52 s shows 59.
        fps = int(float(flameCnt) / dt);
        flameCnt = 0;
        startTime = km::Time::time();
    }
}

FpsDisplay::Label FpsDisplay::LabelFor(int w, int h) const {
    // Integer division is used for both offset and height, so the label still ends exactly at the
    // bottom edge: h = 1085 gives 977 + 108.
    return {0, h - h / 10, w, h / 10, h / 10, "FPS:" + std::to_string(fps)};
}

// ---- DebugToggle ----------------------------------------------------------------------------

void DebugToggle::Start() { isOn = VrelGameConstants::enableLogger; }

void DebugToggle::OnValueChanged(bool on) {
    isOn = on;
    // Storing the flag lets a later Start show the same state, while Log::enabled makes the change
    // take effect at once.
    VrelGameConstants::enableLogger = on;
    km::Log::enabled = on;
}
