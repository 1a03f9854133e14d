#pragma once
// A camera's screen-space fog: while enabled it sets the scene fog the renderer draws from its
// own values (distance density, fall-off, height, opacity, near and far colours); disabled, it
// gives the scene its own fog settings back.
#include "engine/core/component.hpp"
#include "engine/core/value.hpp"

namespace km {

class ScreenFog : public Component {
public:
    int effectType = 3;              // 3 full with sky haze, 4 the simple mobile kind
    float opacity = 0.85f;           // 0..1, how much of the far scene the fog covers
    float distance = 0.002f;         // density per metre
    float distanceFalloff = 20.f;    // larger: the fog thickens later
    float height = 100.f;            // m, fog top
    Color color{0.788f, 0.776f, 0.776f, 1.f};
    Color color2{1.f, 1.f, 1.f, 1.f};

    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    bool saved_ = false;
    bool fog_ = false;
    int mode_ = 0;
    float density_ = 0.f;
    Color color_{};
};

}  // namespace km
