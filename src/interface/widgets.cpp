/*
 * Drives a handful of independent widgets, each from its own engine callbacks. The scroller picks
 * a target when the pointer is released and eases towards it while nothing is held down, so it
 * never pulls against a drag. The page dots are recoloured from the scroll position. The two
 * frame-rate displays gather figures in their frame callbacks, while the developer overlay calls
 * their Draw through a callback registered in Start and taken back in OnDestroy.
 */
#include "interface/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/singleton.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "engine/render/dev_overlay.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/selectable.hpp"

#include <imgui.h>
#include "state/game_constants.hpp"
#include "state/vrel_game_constants.hpp"

KM_COMPONENT(TickmarkScript) { t.Method("showTickMark", &TickmarkScript::showTickMark); }
KM_COMPONENT(Snap) {
    t.Field("scroller", &Snap::scroller);
    t.Field("snapPoints", &Snap::snapPoints);
    t.Field("snapSpeed", &Snap::snapSpeed);
}
KM_COMPONENT(Pagination) {
    t.Field("FirstPage", &Pagination::FirstPage);
    t.Field("SecondPage", &Pagination::SecondPage);
    t.Field("Scroll", &Pagination::Scroll);
    t.Field("ParentCanvas", &Pagination::ParentCanvas);
    t.Field("ParentCanvasScalar", &Pagination::ParentCanvasScalar);
    t.Field("ActiveColor", &Pagination::ActiveColor);
    t.Field("InactiveColor", &Pagination::InactiveColor);
    t.Field("scrollThreshold", &Pagination::scrollThreshold);
    t.Method("OnScroll", &Pagination::OnScroll);
}
KM_COMPONENT(SliderDrag) {}
KM_COMPONENT(ButtonCallBacks) {
    t.Field("PointerDown", &ButtonCallBacks::PointerDown);
    t.Field("PointerUp", &ButtonCallBacks::PointerUp);
}
KM_COMPONENT(FPSDisplay) {
    t.Field("updateColor", &FPSDisplay::updateColor);
    t.Field("allowDrag", &FPSDisplay::allowDrag);
    t.Field("frequency", &FPSDisplay::frequency);
    t.Field("nbDecimal", &FPSDisplay::nbDecimal);
}
KM_COMPONENT(FpsDisplay) { t.Field("interval", &FpsDisplay::interval); }
KM_COMPONENT(DebugToggle) {
    t.Field("toggle", &DebugToggle::toggle);
    t.Method("OnValueChanged", &DebugToggle::OnValueChanged);
}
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
// A cancelled touch is not a release here, and PointerHeld does not count it as held either: it
// picks no new snap point, and the glide to the earlier one goes on.
bool PointerReleasedThisFrame() {
    if (km::Input::GetMouseButtonUp(0)) return true;
    for (int i = 0; i < km::Input::touchCount(); ++i)
        if (km::Input::GetTouch(i).phase == km::TouchPhase::Ended) return true;
    return false;
}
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

void Snap::Update() {
    if (!scroller) return;
    float x = scroller->anchoredPosition.x;
    if (PointerReleasedThisFrame() && !snapPoints.empty()) {
        distances.resize(snapPoints.size());
        float best = std::numeric_limits<float>::max();
        // With x at -200 and points 0, -300 and -600 the distances are 200, 100 and 400, so index
        // becomes 1.
        for (size_t i = 0; i < snapPoints.size(); ++i) {
            distances[i] = std::fabs(x - snapPoints[i]);
            if (distances[i] <= best) {
                best = distances[i];
                index = int(i);
            }
        }
    }
    // index is -1 until the first release, so the scroller stays where it was placed; the upper
    // check covers a list that has since become shorter.
    if (index < 0 || index >= int(snapPoints.size())) return;
    toSnapPoint = snapPoints[size_t(index)];
    if (PointerHeld()) return;
    // At speed 10 a 0.02 s frame covers a fifth of the remaining way. From 0.1 s on t is capped at
    // 1, so a slow frame lands on the point and cannot overshoot it.
    float t = std::clamp(snapSpeed * km::Time::deltaTime(), 0.f, 1.f);
    scroller->anchoredPosition.x = x + (toSnapPoint - x) * t;
}

// ---- Pagination -----------------------------------------------------------------------------

void Pagination::Start() {
    if (Scroll) Scroll->SetHorizontalNormalizedPosition(0);
    // Called directly, so the dots get their colours even with no Scroll set.
    OnScroll();
}

void Pagination::OnScroll() {
    float p = Scroll ? Scroll->horizontalNormalizedPosition() : 0.f;
    // Strictly greater: at exactly 0.5, with the default threshold, the first page stays active.
    bool second = p > scrollThreshold;
    if (FirstPage) FirstPage->color = second ? InactiveColor : ActiveColor;
    if (SecondPage) SecondPage->color = second ? ActiveColor : InactiveColor;
}

void SliderDrag::OnPointerUp(km::PointerEventData&) { km::Log::Info("Sliding finished"); }

// ---- RectTransformExtensions ----------------------------------------------------------------

void RectTransformExtensions::SetLeft(km::RectTransform& rt, float left) { km::RectTransform::SetLeft(rt, left); }
void RectTransformExtensions::SetRight(km::RectTransform& rt, float right) { km::RectTransform::SetRight(rt, right); }

// ---- FPSDisplay -----------------------------------------------------------------------------

namespace {
// The overlay keeps a plain callback; it must not outlive the display.
template <class T>
int OverlayWindow(const char* name, T* display) {
    // The callback captures a Ref and not the raw pointer, so it can test whether the display
    // still exists. A disabled display keeps its window entry but draws nothing.
    km::Ref<T> self = display;
    return km::DevOverlay::Get().AddWindow(name, [self] {
        if (self && self->isActiveAndEnabled()) self->Draw();
    });
}
// -1 means no window, so this does nothing for a display that lost the singleton claim in Start
// and never added one.
void RemoveOverlayWindow(int& id) {
    if (id >= 0) km::DevOverlay::Get().RemoveWindow(id);
    id = -1;
}
ImVec4 ToImGui(const km::Color& c) { return {c.r, c.g, c.b, c.a}; }
}  // namespace

void FPSDisplay::Start() {
    if (!km::ClaimSingleton(this, instance)) return;
    StartRoutine(Measure());
    window_ = OverlayWindow("FPSDisplay", this);
}

void FPSDisplay::OnDestroy() {
    RemoveOverlayWindow(window_);
    if (instance.get() == this) instance.reset();
}

void FPSDisplay::Draw() {
    km::Color tint = updateColor ? color : km::Color::White();
    // Placed from startRect when it changed since the last frame (a scene or script set it);
    // otherwise the window stays where the player dragged it.
    if (!placed_ || !(*placed_ == startRect)) {
        ImGui::SetNextWindowPos({startRect.x, startRect.y});
        ImGui::SetNextWindowSize({startRect.width, startRect.height});
    }
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar;
    if (!allowDrag) flags |= ImGuiWindowFlags_NoMove;
    ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(bg.x * tint.r, bg.y * tint.g, bg.z * tint.b, bg.w * tint.a));
    ImGui::PushStyleColor(ImGuiCol_Text, ToImGui(tint));
    if (ImGui::Begin("##FPSDisplay", nullptr, flags)) {
        // The label fills the window: 30-pixel white text in its middle, tinted by the colour.
        ImGui::SetWindowFontScale(30.f / ImGui::GetFont()->FontSize);
        std::string text = Label();
        ImVec2 size = ImGui::CalcTextSize(text.c_str());
        ImVec2 area = ImGui::GetWindowSize();
        ImGui::SetCursorPos({(area.x - size.x) / 2, (area.y - size.y) / 2});
        ImGui::TextUnformatted(text.c_str());
        ImVec2 pos = ImGui::GetWindowPos();
        // Reads the window's place back so that a drag ends up in startRect. placed_ then takes
        // the same value, and the next frame's comparison leaves the window alone.
        startRect = {pos.x, pos.y, area.x, area.y};
    }
    // ImGui needs End even when Begin returns false, and the pop count must match the two colours
    // pushed above.
    ImGui::End();
    ImGui::PopStyleColor(2);
    placed_ = startRect;
}

void FPSDisplay::Update() {
    float dt = km::Time::unscaledDeltaTime();
    if (dt > 0) accum += km::Time::timeScale / dt;
    ++frames;
}

// Averages the per-frame rates: at time scale 1, frames of 0.01 s and 0.04 s add 100 and 25 and
// show as 62.5. The counters then restart, so each refresh covers the frames since the last one;
// with no frames it shows 0.
void FPSDisplay::Refresh() {
    float fps = frames > 0 ? accum / float(frames) : 0.f;
    char buf[64];
    // The clamp keeps the text within buf: the largest float has 39 digits before the point, and
    // the point and 10 decimals make that 50 characters.
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(nbDecimal, 0, 10), double(fps));
    sFPS = buf;
    color = fps >= 30 ? km::Color{0, 1, 0, 1} : fps > 10 ? km::Color{1, 0, 0, 1} : km::Color{1, 0.92f, 0.016f, 1};
    accum = 0;
    frames = 0;
}

km::Routine FPSDisplay::Measure() {
    for (;;) {
        // frequency is read anew in each round, so a change to it counts from the next wait.
        Refresh();
        co_await km::WaitSeconds{frequency};
    }
}

// ---- FpsDisplay -----------------------------------------------------------------------------

void FpsDisplay::Start() {
    if (!km::ClaimSingleton(this, instance)) return;
    startTime = km::Time::time();
    window_ = OverlayWindow("FpsDisplay", this);
}

void FpsDisplay::OnDestroy() {
    RemoveOverlayWindow(window_);
    if (instance.get() == this) instance.reset();
}

void FpsDisplay::Draw() {
    Label l = LabelFor(km::Screen::width(), km::Screen::height());
    // A screen under 10 pixels high gives height 0, which ImGui would take as a request to size
    // the window automatically.
    if (l.height <= 0) return;
    ImGui::SetNextWindowPos({float(l.x), float(l.y)});
    ImGui::SetNextWindowSize({float(l.width), float(l.height)});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoInputs |
                             ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin("##FpsDisplay", nullptr, flags)) {
        ImGui::SetWindowFontScale(float(l.fontSize) / ImGui::GetFont()->FontSize);
        ImGui::TextUnformatted(l.text.c_str());
    }
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
}

void FpsDisplay::LateUpdate() {
    dt = float(km::Time::time() - startTime);
    ++flameCnt;
    if (dt >= interval) {
        // Frames over elapsed time, cut to a whole number: 13 frames in 0.208 s give 62.5, shown
        // as 62. An interval above zero keeps the divisor above zero.
        fps = int(float(flameCnt) / dt);
        flameCnt = 0;
        startTime = km::Time::time();
    }
}

FpsDisplay::Label FpsDisplay::LabelFor(int w, int h) const {
    // y is the screen height minus the label's, so the bottom edges meet despite integer division:
    // h = 725 gives height 72 and y = 653.
    return {0, h - h / 10, w, h / 10, h / 10, "FPS:" + std::to_string(fps)};
}

// ---- DebugToggle ----------------------------------------------------------------------------

void DebugToggle::Start() {
    if (!toggle) return;
    // Set silently and before the listener is added, so showing the stored state does not pass for
    // a change.
    toggle->SetIsOnWithoutNotify(VrelGameConstants::enableLogger);
    toggle->onValueChanged.AddListener(this, [this](bool on) { OnValueChanged(on); });
}

void DebugToggle::OnValueChanged(bool on) {
    // Both are written: enableLogger is what Start shows the next time, Log::enabled is the
    // engine's own switch.
    VrelGameConstants::enableLogger = on;
    km::Log::enabled = on;
}
