#pragma once
// Particle simulation on the CPU (rain, snow, confetti, coin bursts, skid smoke). The renderer
// draws the live particles as camera-facing quads in one instanced call per system.
#include <array>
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

// One particle's whole state, as particles() lists it.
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

// A live particle as it is drawn: position and velocity in the simulation space.
struct LiveParticle {
    glm::vec3 position{0.f};
    glm::vec3 velocity{0.f};   // m/s
    float size = 1.f;          // m, at its current age
    Color color = Color::White();   // at its current age
    float rotation = 0.f;      // degrees
};

// The live state of one system; its settings are held elsewhere (a ParticleSystem component, or
// the caller) and must outlive it.
//
// Particles are kept as columns (one array per field, oldest first) so the per-frame passes run
// straight down contiguous floats. Each step ages every particle (the live count decides what
// may still be emitted), but motion is only brought up to date when someone looks: a drawn frame,
// `particles()` or `ForEachLive`. Until then the steps' lengths and gravity are kept and replayed
// in the same order with the same arithmetic, so what is read is exactly what stepping every
// particle every frame would give. Dead particles are left in place and dropped in one pass once
// they are many, or before the particles are read.
class ParticleSimulation {
public:
    explicit ParticleSimulation(const ParticleSettings& settings);
    ParticleSimulation(ParticleSettings&&) = delete;
    const ParticleSettings& settings() const { return *settings_; }

    void Play();
    // Stops emitting; live particles run out unless clear is set.
    void Stop(bool clear = false);
    void Pause() { paused_ = true; }
    void Clear();
    bool isPlaying() const { return playing_ && !paused_; }
    bool isEmitting() const { return emitting_; }
    bool isAlive() const { return emitting_ || particleCount() > 0; }
    float time() const { return time_; }   // s into the current cycle

    // Emits now at the emitter's pose.
    void Emit(int count, const glm::mat4& emitterToWorld);
    // Advances dt seconds: ages and moves the particles, then emits by rate and bursts.
    void Simulate(float dt, const glm::mat4& emitterToWorld);

    // The live particles as a list to read or change in place (attractors, tests). The list is
    // the system's state until the next other call on it, which takes its changes back.
    std::vector<Particle>& particles();
    const std::vector<Particle>& particles() const;
    int particleCount() const;

    // Calls f(const LiveParticle&) for each live particle, oldest first (the drawing order).
    template <class F>
    void ForEachLive(F&& f) const;

    // The particle's look at its current age.
    Color ColorOf(const Particle& p) const;
    float SizeOf(const Particle& p) const;

private:
    // The columns, by field.
    enum Column { PX, PY, PZ, VX, VY, VZ, Remaining, Lifetime, Size, Rotation, Spin, R, G, B, A, kColumns };
    // One step whose motion some particles still owe.
    struct PendingStep {
        float dt;        // s
        glm::vec3 g;     // m/s^2 in the simulation space
    };

    float Unit();
    float Random(FloatRange range);
    void EmitInto(size_t i, const glm::mat4& emitterToWorld);
    Color ColorAt(const Color& start, float remaining, float lifetime) const;
    float SizeAt(float size, float remaining, float lifetime) const;
    // Takes back a list handed out by particles(); then brings motion up to date and drops the dead.
    void TakeBack() const;
    void Settle() const;
    void Compact() const;
    void Move() const;
    size_t rows() const { return col_[Remaining].size(); }

    const ParticleSettings* settings_;
    mutable std::array<std::vector<float>, kColumns> col_;
    mutable std::vector<uint32_t> movedTo_;      // per particle: the step its motion is brought up to
    mutable std::vector<PendingStep> pending_;   // steps [pendingFrom_, step_) not yet moved by all
    mutable uint32_t pendingFrom_ = 0;
    uint32_t step_ = 0;                          // steps taken
    mutable int live_ = 0;
    mutable int dead_ = 0;                       // rows aged out but not yet dropped
    mutable std::vector<uint32_t> keep_;        // scratch for Compact
    mutable std::vector<Particle> list_;         // what particles() handed out
    mutable bool listOut_ = false;               // handed out to be changed: taken back before use
    std::mt19937 rng_;
    bool playing_ = false, emitting_ = false, paused_ = false;
    float time_ = 0.f;         // into the cycle
    float delayLeft_ = 0.f;
    float emitCarry_ = 0.f;    // fractional particles owed by the rate
    std::vector<int> burstFired_;
};

template <class F>
void ParticleSimulation::ForEachLive(F&& f) const {
    Settle();
    const size_t n = rows();
    const auto& c = col_;
    for (size_t i = 0; i < n; ++i) {
        const float remaining = c[Remaining][i], lifetime = c[Lifetime][i];
        if (dead_ > 0 && !(remaining > 0.f)) continue;
        LiveParticle p;
        p.position = {c[PX][i], c[PY][i], c[PZ][i]};
        p.velocity = {c[VX][i], c[VY][i], c[VZ][i]};
        p.size = SizeAt(c[Size][i], remaining, lifetime);
        p.color = ColorAt({c[R][i], c[G][i], c[B][i], c[A][i]}, remaining, lifetime);
        p.rotation = c[Rotation][i];
        f(static_cast<const LiveParticle&>(p));
    }
}

}  // namespace km
