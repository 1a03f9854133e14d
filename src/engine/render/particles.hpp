#pragma once
// Particle simulation on the CPU (rain, snow, confetti, coin bursts, skid smoke). The renderer
// draws the live particles as camera-facing quads in one instanced call per system.
#include <cstdint>
#include <random>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/value.hpp"

namespace km {

enum class ParticleSimulationSpace { Local, World };
enum class ParticleShape { Cone, Sphere, Box, Point };
// Billboard: squares facing the camera. Stretch: drawn along their velocity as seen from the
// camera, `lengthScale` sizes plus `velocityScale` seconds of their speed long (rain, sparks).
enum class ParticleRenderMode { Billboard, Stretch };

// A value picked at random between min and max for each particle.
struct FloatRange {
    float min = 0, max = 0;
};

struct ParticleBurst {
    float time = 0;             // s into each cycle
    int count = 10;
    int cycles = 1;             // how many times the burst fires per cycle
    float repeatInterval = 0.1f;   // s between those
};

struct ColorKey {
    float time = 0;   // 0..1 of the particle's life
    Color color = Color::White();
};
struct CurveKey {
    float time = 0;   // 0..1 of the particle's life
    float value = 1;
};

struct ParticleSettings {
    float duration = 5.f;               // s, one cycle
    bool looping = true;
    float startDelay = 0.f;             // s
    FloatRange startLifetime{5.f, 5.f};  // s
    FloatRange startSpeed{5.f, 5.f};     // m/s
    FloatRange startSize{1.f, 1.f};      // m
    FloatRange startRotation{0.f, 0.f};  // degrees
    FloatRange rotationSpeed{0.f, 0.f};  // degrees/s
    Color startColor = Color::White();
    Color startColor2 = Color::White(); // colours are picked between startColor and this
    float gravityModifier = 0.f;        // times 9.81 m/s^2 downwards
    ParticleSimulationSpace simulationSpace = ParticleSimulationSpace::Local;
    int maxParticles = 1000;
    float rateOverTime = 10.f;          // particles per second
    std::vector<ParticleBurst> bursts;
    ParticleShape shape = ParticleShape::Cone;
    float shapeAngle = 25.f;            // degrees, cone half angle
    float shapeRadius = 1.f;            // m, cone base and sphere
    glm::vec3 shapeBoxSize{1.f};        // m
    std::vector<ColorKey> colorOverLifetime;   // empty: constant
    std::vector<CurveKey> sizeOverLifetime;    // empty: constant
    ParticleRenderMode renderMode = ParticleRenderMode::Billboard;
    float lengthScale = 1.f;            // stretched: length in sizes
    float velocityScale = 0.f;          // s, stretched: length added per m/s of speed
    uint32_t randomSeed = 0;            // 0: a different sequence for every system
};

struct Particle {
    glm::vec3 position{0.f};   // in the simulation space
    glm::vec3 velocity{0.f};   // m/s
    float startLifetime = 1.f;
    float remainingLifetime = 1.f;   // s; 0 or less and the particle is removed
    float startSize = 1.f;
    Color startColor = Color::White();
    float rotation = 0.f;       // degrees
    float rotationSpeed = 0.f;  // degrees/s
};

// The live state of one system; its settings are held elsewhere (a ParticleSystem component, or
// the caller) and must outlive it.
class ParticleSimulation {
public:
    explicit ParticleSimulation(const ParticleSettings& settings);
    ParticleSimulation(ParticleSettings&&) = delete;
    const ParticleSettings& settings() const { return *settings_; }

    void Play();
    // Stops emitting; live particles run out unless clear is set.
    void Stop(bool clear = false);
    void Pause() { paused_ = true; }
    void Clear() { particles_.clear(); }
    bool isPlaying() const { return playing_ && !paused_; }
    bool isEmitting() const { return emitting_; }
    bool isAlive() const { return emitting_ || !particles_.empty(); }
    float time() const { return time_; }   // s into the current cycle

    // Emits now at the emitter's pose.
    void Emit(int count, const glm::mat4& emitterToWorld);
    // Advances dt seconds: ages and moves the particles, then emits by rate and bursts.
    void Simulate(float dt, const glm::mat4& emitterToWorld);

    // The live particles, to read or change in place (attractors).
    std::vector<Particle>& particles() { return particles_; }
    const std::vector<Particle>& particles() const { return particles_; }
    int particleCount() const { return int(particles_.size()); }

    // The particle's look at its current age.
    Color ColorOf(const Particle& p) const;
    float SizeOf(const Particle& p) const;

private:
    float Random(FloatRange range);
    void EmitOne(const glm::mat4& emitterToWorld);

    const ParticleSettings* settings_;
    std::vector<Particle> particles_;
    std::mt19937 rng_;
    bool playing_ = false, emitting_ = false, paused_ = false;
    float time_ = 0.f;         // into the cycle
    float delayLeft_ = 0.f;
    float emitCarry_ = 0.f;    // fractional particles owed by the rate
    std::vector<int> burstFired_;
};

}  // namespace km
