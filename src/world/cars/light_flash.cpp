/*
 * Blinks by switching the renderers and lights rather than the object, so Update keeps running
 * while dark.
 */
#include "world/cars/light_flash.hpp"

#include <cmath>

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/render/render_components.hpp"

namespace world {

void LightFlash::OnEnable() {
    t_ = phase;
    // Lit for the first half of the cycle: at interval 0.5, phases 0 and 0.5 give two lamps that
    // alternate.
    Apply(std::fmod(t_, 2.f * interval) < interval);
}

void LightFlash::Update() {
    if (interval <= 0.f) return;
    t_ = std::fmod(t_ + km::Time::deltaTime(), 2.f * interval);
    bool on = t_ < interval;
    if (on != lit_) Apply(on);
}

void LightFlash::Apply(bool on) {
    lit_ = on;
    for (auto* r : gameObject()->GetComponents<km::MeshRenderer>()) r->SetEnabled(on);
    for (auto* l : gameObject()->GetComponents<km::Light>()) l->SetEnabled(on);
}

KM_COMPONENT(LightFlash) {
    t.Field("interval", &LightFlash::interval);
    t.Field("phase", &LightFlash::phase);
}

}  // namespace world
