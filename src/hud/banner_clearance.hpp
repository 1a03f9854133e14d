#pragma once
// Keeps the driving view clear of the advertising banner: while the banner shows at the top of
// the screen, the level's full-width cameras draw below it and the interface's safe area starts
// under it, so the banner takes its own strip instead of covering the road or the instruments.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km { class CanvasScaler; class RectTransform; }

class BannerClearance : public km::Component {
public:
    static constexpr float kBannerUnits = 50.f;   ///< canvas units: the standard banner's height

    km::Ref<km::CanvasScaler> scaler;   // the interface canvas's scaler (the banner scales alike)
    km::Ref<km::RectTransform> area;    // the interface's safe area

    void LateUpdate() override;
    void OnDisable() override;

    // The strip the banner takes, as a fraction of a screen of that height (0 without a banner).
    float StripFraction(bool bannerShown, float screenWidth, float screenHeight) const;

private:
    void Apply(float fraction);
    float applied_ = 0;   // the fraction the cameras and the area were last given
};
