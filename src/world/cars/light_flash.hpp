#pragma once
// Flashes the renderers and lights of its object on and off while the object is shown: the
// indicators' blink and the siren's alternating lamps. Each showing starts lit (after `phase`).
#include "engine/core/component.hpp"

namespace world {

class LightFlash : public km::Component {
public:
    float interval = 0.5f;   ///< s lit, then as long dark
    float phase = 0.f;       ///< s: how far into the cycle each showing starts
    bool lit() const { return lit_; }

    void OnEnable() override;
    void Update() override;

private:
    void Apply(bool on);
    float t_ = 0.f;
    bool lit_ = true;
};

}  // namespace world
