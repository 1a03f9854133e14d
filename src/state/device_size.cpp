/*
 * Classifies the screen by its width-to-height ratio and its physical diagonal, and starts the
 * small components that fit the layout to it or stay alive across scenes. ScreenRatio feeds both
 * the ratio table and the canvas rules, while isPhone works from the display metrics in
 * StateLinks. The results are static, so the first DeviceSize to start settles the class for later
 * scenes.
 */
#include "state/device_size.hpp"

#include <cmath>
#include <string>

#include "platform/core/log.hpp"
#include "platform/core/object.hpp"
#include "platform/core/registry.hpp"
#include "platform/core/screen.hpp"
#include "platform/core/singleton.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"

#include <glm/geometric.hpp>

KM_COMPONENT(DeviceSize) {}
KM_COMPONENT(SetCanvasBounds) {
    t.Field("matchWidth", &SetCanvasBounds::matchWidth);
    t.Field("matchValueNormal", &SetCanvasBounds::matchValueNormal);
    t.Field("matchValueIPhoneX", &SetCanvasBounds::matchValueIPhoneX);
    t.Field("matchValueAndroid", &SetCanvasBounds::matchValueAndroid);
    t.Field("applySafeArea", &SetCanvasBounds::applySafeArea);
    t.Field("hasPanelForSafeArea", &SetCanvasBounds::hasPanelForSafeArea);
}
KM_COMPONENT(AdjustPosition) { t.Field("posy", &AdjustPosition::posy); }
KM_COMPONENT(NotchHelper) {}
KM_COMPONENT(EventSystemManager) {}

using Aspect = DeviceSize::ScreenAspect;

namespace {
// A height of 0 gives ratio 0, which matches no row of the ratio table, instead of a division by
// zero.
float ScreenRatio() {
    return km::Screen::height() > 0 ? float(km::Screen::width()) / float(km::Screen::height()) : 0.f;
}
}  // namespace

bool DeviceSize::isAspectRatio(int W, int H) {
    float r = ScreenRatio();
    float diff = std::fabs((float(W) - r * float(H)) / float(H));
    km::Log::Info("ARR: " + std::to_string(diff));
    return diff <= 0.02f;
}

void DeviceSize::detectAspectRatio() {
    struct Row {
        int w, h;
        Aspect a;
    };
    // The first row within 0.02 wins, so order decides between close ratios: 1.7067 (128:75) is
    // already taken by 80:47 at 1.7021. With no match the class keeps its earlier value.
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

// 1080 x 1920 pixels at 400 dpi is 2.7 x 4.8 in, a diagonal of about 5.5 and so a phone. A dpi of
// 0 makes the diagonal infinite or NaN, which also counts as one.
bool DeviceSize::isPhone() {
    const auto& d = StateLinks::display;
    screenWidth = float(d.WidthPixels) / d.XDPI;
    screenHeight = float(d.HeightPixels) / d.YDPI;
    devSize = std::sqrt(double(screenWidth) * screenWidth + double(screenHeight) * screenHeight);
    return !std::isfinite(devSize) || devSize <= 6.5;
}

void DeviceSize::Start() {
    km::DontDestroyOnLoad(gameObject());
    // Later instances are still kept across scene loads, but do not classify again.
    if (classified_) return;
    classified_ = true;
    AspectRatio = ScreenRatio();
    detectAspectRatio();
    if (isAspectRatio(2160, 1080)) VrelGameConstants::isPhoneX = true;
}

void SetCanvasBounds::Start() {
    float r = ScreenRatio();
    if (matchWidth) matchWidthOrHeight = VrelGameConstants::isPhoneX ? matchValueAndroid : matchValueNormal;
    // The shape overrides the scene's choice: 2340 x 1080 (2.17) matches the height, 4:3 (1.33)
    // the width, and 16:9 (1.78) keeps what was set above.
    if (r > 1.8f) {
        matchWidthOrHeight = 1;
        if (applySafeArea && hasPanelForSafeArea) {
            safeAreaOffsetMin = {50, 0};
            safeAreaOffsetMax = {-50, 0};
        }
        return;
    }
    if (r <= 1.35f) matchWidthOrHeight = 0;
}

// Turns a pixel rectangle into anchors from 0 to 1; z and w are sizes, so they are added to the
// origin. On 2400 x 1080, {100, 0, 2200, 1080} gives x anchors of about 0.042 and 0.958.
void SetCanvasBounds::ApplySafeArea(glm::vec4 area) {
    float w = float(km::Screen::width()), h = float(km::Screen::height());
    panelAnchorMin = {area.x / w, area.y / h};
    panelAnchorMax = {(area.x + area.z) / w, (area.y + area.w) / h};
    lastSafeArea = area;
}

void AdjustPosition::Start() {
    auto p = transform().position();
    transform().SetPosition(p + glm::vec3(0, posy, 0));
}

void NotchHelper::Start() { km::DontDestroyOnLoad(gameObject()); }

void EventSystemManager::Start() { km::ClaimSingleton(this, instance); }
void EventSystemManager::OnDestroy() {
    // Only the holder clears the reference, so destroying a duplicate leaves the live one in
    // place.
    if (instance.get() == this) instance.reset();
}

// A scale of (1, 1, 1) has length 1.73, giving 8.66 and so 8.
int DragThresholdForCanvasScale(const glm::vec3& scale) { return static_cast<int>(glm::length(scale) * 5.f); }
