#include "engine/render/screen_fog.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/registry.hpp"
#include "engine/render/render_settings.hpp"

namespace km {

void ScreenFog::OnEnable() {
    saved_ = true;
    fog_ = RenderSettings::fog;
    mode_ = static_cast<int>(RenderSettings::fogMode);
    density_ = RenderSettings::fogDensity;
    color_ = RenderSettings::fogColor;
}

void ScreenFog::OnDisable() {
    if (!saved_) return;
    saved_ = false;
    RenderSettings::fog = fog_;
    // The level's own fog stays as the level set it (it may have been set after this was saved).
    if (RenderSettings::levelFog) return;
    RenderSettings::fogMode = static_cast<FogMode>(mode_);
    RenderSettings::fogDensity = density_;
    RenderSettings::fogColor = color_;
}

void ScreenFog::LateUpdate() {
    RenderSettings::fog = true;
    // A level with fog of its own is drawn in it: the effect only makes sure it is on.
    if (RenderSettings::levelFog) return;
    // Squared-exponential fog whose thickness follows the effect's distance density and opacity.
    RenderSettings::fog = true;
    RenderSettings::fogMode = FogMode::ExponentialSquared;
    const float o = std::clamp(opacity, 0.f, 1.f);
    RenderSettings::fogDensity = std::max(0.f, o * std::sqrt(std::max(distance, 0.f) * 0.1f));
    const float mix = effectType == 4 ? 0.f : 0.25f;   // the full kind hazes toward its second colour
    RenderSettings::fogColor = Color{color.r + (color2.r - color.r) * mix, color.g + (color2.g - color.g) * mix,
                                     color.b + (color2.b - color.b) * mix, 1.f};
}

KM_COMPONENT(ScreenFog) {
    t.Field("effectType", &ScreenFog::effectType)
        .Field("opacity", &ScreenFog::opacity)
        .Field("distance", &ScreenFog::distance)
        .Field("distanceFalloff", &ScreenFog::distanceFalloff)
        .Field("height", &ScreenFog::height)
        .Field("color", &ScreenFog::color)
        .Field("color2", &ScreenFog::color2);
}

}  // namespace km
