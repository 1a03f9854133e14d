/*
 * Measures the screen's shape and size and fits canvases, single elements, the resolution and the
 * drag threshold to them. DeviceSize classifies the ratio once per run into static fields and
 * raises isPhoneX for 2:1 screens; SetCanvasBounds and iPhoneXAdjustment work the ratio out again
 * in their own Start. IpadPositionChanger goes by the diagonal in inches instead, through
 * DeviceSize::isPhone. dpi subscribes to scene loads in Start and sets the threshold at each load.
 */
#include "interface/device_size.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/singleton.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/rect_transform.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"

#include <glm/geometric.hpp>

KM_COMPONENT(DeviceSize) {}
KM_COMPONENT(SetCanvasBounds) {
    t.Field("canvas", &SetCanvasBounds::canvas);
    t.Field("panel", &SetCanvasBounds::panel);
    t.Field("matchWidth", &SetCanvasBounds::matchWidth);
    t.Field("matchValueNormal", &SetCanvasBounds::matchValueNormal);
    t.Field("matchValueIPhoneX", &SetCanvasBounds::matchValueIPhoneX);
    t.Field("matchValueAndroid", &SetCanvasBounds::matchValueAndroid);
    t.Field("applySafeArea", &SetCanvasBounds::applySafeArea);
    t.Field("_panelForSafeArea", &SetCanvasBounds::_panelForSafeArea);
}
KM_COMPONENT(IpadPositionChanger) {
    t.Field("xposition", &IpadPositionChanger::xposition);
    t.Field("yposition", &IpadPositionChanger::yposition);
    t.Field("width", &IpadPositionChanger::width);
    t.Field("height", &IpadPositionChanger::height);
    t.Field("setAnchorPosition", &IpadPositionChanger::setAnchorPosition);
    t.Field("isIngameNotificationPanel", &IpadPositionChanger::isIngameNotificationPanel);
}
KM_COMPONENT(iPhoneXAdjustment) {
    t.Field("targetX", &iPhoneXAdjustment::targetX);
    t.Field("targetY", &iPhoneXAdjustment::targetY);
}
KM_COMPONENT(ScreenResManager) {
    t.Field("useLowRes", &ScreenResManager::useLowRes);
    t.Field("lowResPercent", &ScreenResManager::lowResPercent);
}
KM_COMPONENT(dpi) {
    t.Field("dragValue", &dpi::dragValue);
    t.Field("panel", &dpi::panel);
}
KM_COMPONENT(AdjustPosition) { t.Field("posy", &AdjustPosition::posy); }
KM_COMPONENT(NotchHelper) {}
KM_COMPONENT(EventSystemManager) {}

using Aspect = DeviceSize::ScreenAspect;

namespace {
// A screen without height gives 0, which matches no row of the table and counts as narrow in
// SetCanvasBounds.
float ScreenRatio() {
    return km::Screen::height() > 0 ? float(km::Screen::width()) / float(km::Screen::height()) : 0.f;
}
}  // namespace

bool DeviceSize::isAspectRatio(int W, int H) {
    float r = ScreenRatio();
    // On 1920x1200 the ratio is 1.6: 16:10 gives 0 and matches, 5:3 gives |5 - 4.8| / 3 = 0.067
    // and does not.
    float diff = std::fabs((float(W) - r * float(H)) / float(H));
    km::Log::Info("ARR: " + std::to_string(diff));
    return diff <= 0.02f;
}

void DeviceSize::detectAspectRatio() {
    struct Row {
        int w, h;
        Aspect a;
    };
    // The first match wins, so the order counts: 2048x1536 is 4:3 and gets ASPECT_4_3. 2960x1440
    // (2.056) lies 0.056 from 19:9, beyond the tolerance, hence its own row for the same class.
    // With no match the class stays as it was.
    static constexpr Row kOrder[] = {
        {3, 2, Aspect::ASPECT_3_2},           {4, 3, Aspect::ASPECT_4_3},
        {5, 3, Aspect::ASPECT_5_3},           {16, 9, Aspect::ASPECT_16_9},
        {16, 10, Aspect::ASPECT_16_10},       {80, 47, Aspect::ASPECT_80_47},
        {128, 69, Aspect::ASPECT_128_69},     {128, 75, Aspect::ASPECT_128_75},
        {427, 240, Aspect::ASPECT_427_240},   {2048, 1536, Aspect::ASPECT_2048_1536},
        {2160, 1080, Aspect::ASPECT_2160_1080}, {2436, 1125, Aspect::ASPECT_2436_1125},
        {19, 9, Aspect::ASPECT_19_9},         {2960, 1440, Aspect::ASPECT_19_9},
    };
    for (const auto& row : kOrder)
        if (isAspectRatio(row.w, row.h)) {
            m_curAspectRatio = row.a;
            return;
        }
}

bool DeviceSize::isPhone() {
    const auto& d = StateLinks::display;
    screenWidth = float(d.WidthPixels) / d.XDPI;
    screenHeight = float(d.HeightPixels) / d.YDPI;
    devSize = std::sqrt(double(screenWidth) * screenWidth + double(screenHeight) * screenHeight);
    // 1080x2160 at 400 dpi is 2.7 by 5.4 in, diagonal 6.04: a phone. A density of 0 makes the
    // diagonal infinite or NaN, which also counts as one.
    return !std::isfinite(devSize) || devSize <= 6.5;
}

// One for the run: a copy that comes with a later load of the first scene removes itself.
void DeviceSize::Awake() { km::ClaimSingleton(this, instance); }

void DeviceSize::OnDestroy() {
    // A copy that goes must not clear the reference to the one that holds the claim.
    if (instance.get() == this) instance.reset();
}

void DeviceSize::Start() {
    if (classified_) return;
    classified_ = true;
    AspectRatio = ScreenRatio();
    detectAspectRatio();
    // Ratios from about 1.98 to 2.02 pass; 2340x1080 (2.17) does not. Nothing here lowers the flag
    // again.
    if (isAspectRatio(2160, 1080)) VrelGameConstants::isPhoneX = true;
}

void SetCanvasBounds::Start() {
    float r = ScreenRatio();
    auto* scaler = gameObject()->GetComponent<km::CanvasScaler>();
    float match = scaler ? scaler->matchWidthOrHeight : 0.f;
    if (matchWidth) match = VrelGameConstants::isPhoneX ? matchValueAndroid : matchValueNormal;
    // The shape overrides the choice made above: 2400x1080 (2.22) gets 1, 1024x768 (1.33) gets 0,
    // while 1920x1080 (1.78) keeps it. The inset needs no scaler, and zeroes the panel's vertical
    // offsets too.
    if (r > 1.8f) {
        match = 1;
        if (applySafeArea && _panelForSafeArea) {
            _panelForSafeArea->SetOffsetMin({50, 0});
            _panelForSafeArea->SetOffsetMax({-50, 0});
        }
    } else if (r <= 1.35f) {
        match = 0;
    }
    if (scaler) scaler->matchWidthOrHeight = match;
}

void SetCanvasBounds::ApplySafeArea(km::Rect area) {
    float w = float(km::Screen::width()), h = float(km::Screen::height());
    if (panel && w > 0 && h > 0) {
        // On 2400x1080 an area from x = 100, 2200 wide and 1080 high, gives anchors (0.042, 0) and
        // (0.958, 1).
        panel->anchorMin = {area.x / w, area.y / h};
        panel->anchorMax = {(area.x + area.width) / w, (area.y + area.height) / h};
    }
    lastSafeArea = area;
}

bool IpadPositionChanger::IsTablet() {
    int w = km::Screen::width(), h = km::Screen::height();
    float density = km::Screen::dpi();
    if (std::max(w, h) < 800 || !isAndroidPlatform || density <= 0) return false;
    double diagonal = std::sqrt(double(w) * w + double(h) * h) / density;
    return diagonal >= 6.5;
}

void IpadPositionChanger::Start() {
    position = gameObject()->GetComponent<km::RectTransform>();
    if (DeviceSize::isPhone() || !position) return;
    // The notification panel takes both. For the rest setAnchorPosition picks one: false moves the
    // element, true resizes it.
    if (isIngameNotificationPanel) {
        position->anchoredPosition = {xposition, yposition};
        position->sizeDelta = {width, height};
    } else if (!setAnchorPosition) {
        position->anchoredPosition = {xposition, yposition};
    } else {
        position->sizeDelta = {width, height};
    }
}

void iPhoneXAdjustment::Start() {
    if (ScreenRatio() < 2.1f) return;
    if (auto* rt = gameObject()->GetComponent<km::RectTransform>()) rt->anchoredPosition = {targetX, targetY};
}

void ScreenResManager::Start() {
    // A copy that lost the claim must not go on: it would take the percentage of an already
    // lowered size.
    if (!km::ClaimSingleton(this, instance)) return;
    if (useLowRes) StartRoutine(SetLowResolution());
}

void ScreenResManager::OnDestroy() {
    if (instance.get() == this) instance.reset();
}

km::Routine ScreenResManager::SetLowResolution() {
    // Both sides are worked out before the size changes, and truncated: 0.07 of 1920x1080 is
    // 134x75.
    int w = static_cast<int>(lowResPercent * float(km::Screen::width()));
    int h = static_cast<int>(lowResPercent * float(km::Screen::height()));
    if (DeviceFacilities* device = StateLinks::device.get()) device->SetResolution(w, h, true);
    else km::Log::Info("ScreenResManager: no resolution control; staying at the window's size");
    co_await km::EndOfFrame{};
}

void AdjustPosition::Start() {
    auto p = transform().position();
    transform().SetPosition(p + glm::vec3(0, posy, 0));
}

void NotchHelper::Start() { km::DontDestroyOnLoad(gameObject()); }

void EventSystemManager::Start() { km::ClaimSingleton(this, instance); }
void EventSystemManager::OnDestroy() {
    if (instance.get() == this) instance.reset();
}

// The length spans all three axes: a scale of 1 each gives 1.73 x 5 = 8.66, so 8; 2 each gives 17.
int DragThresholdForCanvasScale(const glm::vec3& scale) { return static_cast<int>(glm::length(scale) * 5.f); }

void dpi::Start() {
    loadedToken_ = km::SceneManager::sceneLoaded.Add(this, [this](km::Scene*, km::LoadMode) { Apply(); });
}

void dpi::OnDisable() {
    if (loadedToken_) km::SceneManager::sceneLoaded.Remove(loadedToken_);
    loadedToken_ = 0;
}

void dpi::Apply() {
    // Looked up at each load while the reference is empty; with no canvas or event system the
    // threshold stays as it was.
    if (!panel) panel = km::FindObject("Canvas");
    if (!dragValue) dragValue = gameObject()->GetComponent<km::EventSystem>();
    if (!panel || !dragValue) return;
    // The canvas's scale comes from its scaler at the layout pass; lay out now so a freshly
    // loaded canvas shows its real scale, not the one it was saved with.
    if (panel->GetComponent<km::Canvas>()) km::Canvas::ForceUpdateCanvases();
    dragValue->pixelDragThreshold = DragThresholdForCanvasScale(panel->transform().localScale());
}
