/*
 * Once a frame the banner's state becomes a fraction of the screen height, and cameras and safe
 * area are rewritten only when that fraction changes. The fraction last applied also serves to
 * recognise the cameras adjusted before.
 */
#include "hud/banner_clearance.hpp"

#include <cmath>

#include "store/vrel_ad_helper.hpp"
#include "engine/core/registry.hpp"
#include "engine/render/render_components.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/core/screen.hpp"

KM_COMPONENT(BannerClearance) {
    t.Field("scaler", &BannerClearance::scaler);
    t.Field("area", &BannerClearance::area);
}

float BannerClearance::StripFraction(bool bannerShown, float screenWidth, float screenHeight) const {
    if (!bannerShown || screenHeight <= 0) return 0;
    // Without a scaler one canvas unit counts as one pixel. At scale 2 on a 1000-pixel-high screen
    // the strip is 50 * 2 / 1000 = 0.1; the cap keeps at least half the screen for the road.
    const float scale = scaler ? scaler->ScaleFor(screenWidth, screenHeight) : 1.f;
    return std::min(0.5f, kBannerUnits * scale / screenHeight);
}

void BannerClearance::LateUpdate() {
    const float w = static_cast<float>(km::Screen::width()), h = static_cast<float>(km::Screen::height());
    Apply(StripFraction(VrelAdHelper::Provider().BannerShowing(), w, h));
}

// Gives the strip back, since no later update would do it.
void BannerClearance::OnDisable() { Apply(0); }

void BannerClearance::Apply(float fraction) {
    if (fraction == applied_) return;
    // Only the cameras that fill the screen's width from its foot (the driving views); a camera
    // with its own corner (the revive offer's car) keeps it.
    for (km::Camera* cam : km::Camera::allCameras()) {
        if (!cam || cam->targetTexture) continue;
        glm::vec4& r = cam->rect;
        // The height must match the one set last time, so applied_ may change only after this
        // loop. Going from 0 to 0.1 finds height 1 and writes 0.9; going back looks for 0.9.
        const bool ours = r.x == 0 && r.y == 0 && r.z == 1 && std::abs(r.w - (1 - applied_)) < 1e-4f;
        if (ours) r.w = 1 - fraction;
    }
    if (area) {
        glm::vec2 top = area->offsetMax();
        top.y = fraction > 0 ? -kBannerUnits : 0.f;
        area->SetOffsetMax(top);
    }
    applied_ = fraction;
}
