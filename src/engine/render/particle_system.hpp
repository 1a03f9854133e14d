#pragma once
// A particle emitter on a scene object. Its settings are the component's fields; the render system
// advances it every frame on game time (after LateUpdate) and draws it.
#include <memory>

#include "engine/core/component.hpp"
#include "engine/render/material.hpp"
#include "engine/render/particles.hpp"

namespace km {

class ParticleSystem : public Component, public ParticleSettings {
public:
    ParticleSystem() : sim_(*this) {}

    bool playOnAwake = true;
    std::shared_ptr<Material> material;   // null: soft white dots

    void Play() { sim_.Play(); }
    void Stop() { sim_.Stop(false); }
    void StopAndClear() { sim_.Stop(true); }
    void Pause() { sim_.Pause(); }
    void Clear() { sim_.Clear(); }
    void Emit(int count);
    bool isPlaying() const { return sim_.isPlaying(); }
    bool isEmitting() const { return sim_.isEmitting(); }
    bool isAlive() const { return sim_.isAlive(); }
    int particleCount() const { return sim_.particleCount(); }
    float time() const { return sim_.time(); }
    // The live particles, to read and change in place (attractors).
    std::vector<Particle>& particles() { return sim_.particles(); }
    const ParticleSimulation& simulation() const { return sim_; }

    // Advances by dt seconds; the render system calls it once per frame.
    void Step(float dt);

    void OnEnable() override;
    void OnDisable() override;
    ~ParticleSystem() override { OnDisable(); }

private:
    ParticleSimulation sim_;
};

}  // namespace km
