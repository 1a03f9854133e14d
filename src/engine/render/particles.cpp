#include "engine/render/particles.hpp"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <atomic>

namespace km {

namespace {
std::atomic<uint32_t> g_seedCounter{0x9e3779b9u};

template <class K, class V, class F>
V Evaluate(const std::vector<K>& keys, float t, F value) {
    if (keys.size() == 1 || t <= keys.front().time) return value(keys.front());
    if (t >= keys.back().time) return value(keys.back());
    for (size_t i = 1; i < keys.size(); ++i)
        if (t <= keys[i].time) {
            float span = keys[i].time - keys[i - 1].time;
            float k = span > 0 ? (t - keys[i - 1].time) / span : 1.f;
            return value(keys[i - 1]) * (1 - k) + value(keys[i]) * k;
        }
    return value(keys.back());
}
}  // namespace

ParticleSimulation::ParticleSimulation(const ParticleSettings& s) : settings_(&s) {
    rng_.seed(s.randomSeed ? s.randomSeed : g_seedCounter.fetch_add(0x6d2b79f5u));
}

void ParticleSimulation::Play() {
    if (paused_) {
        paused_ = false;
        return;
    }
    if (playing_ && emitting_) return;
    playing_ = emitting_ = true;
    time_ = 0;
    delayLeft_ = settings_->startDelay;
    emitCarry_ = 0;
    burstFired_.assign(settings_->bursts.size(), 0);
}

void ParticleSimulation::Stop(bool clear) {
    emitting_ = false;
    paused_ = false;
    if (clear) particles_.clear();
}

float ParticleSimulation::Random(FloatRange r) {
    if (r.min == r.max) return r.min;
    return std::uniform_real_distribution<float>(std::min(r.min, r.max), std::max(r.min, r.max))(rng_);
}

void ParticleSimulation::EmitOne(const glm::mat4& m) {
    if (int(particles_.size()) >= settings_->maxParticles) return;
    std::uniform_real_distribution<float> u(0.f, 1.f);
    glm::vec3 pos(0.f), dir(0, 0, 1);
    switch (settings_->shape) {
        case ParticleShape::Cone: {
            float a = u(rng_) * glm::two_pi<float>();
            float r = std::sqrt(u(rng_));
            glm::vec2 disc(std::cos(a) * r, std::sin(a) * r);
            pos = glm::vec3(disc * settings_->shapeRadius, 0);
            float tilt = glm::radians(std::clamp(settings_->shapeAngle, 0.f, 89.f));
            dir = glm::normalize(glm::vec3(disc * std::sin(tilt), std::cos(tilt)));
            break;
        }
        case ParticleShape::Sphere: {
            float z = u(rng_) * 2 - 1, a = u(rng_) * glm::two_pi<float>();
            float s = std::sqrt(1 - z * z);
            dir = glm::vec3(s * std::cos(a), s * std::sin(a), z);
            pos = dir * settings_->shapeRadius * std::cbrt(u(rng_));
            break;
        }
        case ParticleShape::Box:
            pos = (glm::vec3(u(rng_), u(rng_), u(rng_)) - 0.5f) * settings_->shapeBoxSize;
            break;
        case ParticleShape::Point: break;
    }
    Particle p;
    p.velocity = dir * Random(settings_->startSpeed);
    p.position = pos;
    if (settings_->simulationSpace == ParticleSimulationSpace::World) {
        p.position = glm::vec3(m * glm::vec4(pos, 1));
        p.velocity = glm::mat3(m) * p.velocity;
    }
    p.startLifetime = p.remainingLifetime = std::max(0.001f, Random(settings_->startLifetime));
    p.startSize = Random(settings_->startSize);
    float k = u(rng_);
    const Color &a = settings_->startColor, &b = settings_->startColor2;
    p.startColor = {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k};
    p.rotation = Random(settings_->startRotation);
    p.rotationSpeed = Random(settings_->rotationSpeed);
    particles_.push_back(p);
}

void ParticleSimulation::Emit(int count, const glm::mat4& m) {
    for (int i = 0; i < count; ++i) EmitOne(m);
}

void ParticleSimulation::Simulate(float dt, const glm::mat4& m) {
    if (paused_ || dt <= 0) return;
    glm::vec3 g(0, -9.81f * settings_->gravityModifier, 0);
    if (settings_->simulationSpace == ParticleSimulationSpace::Local) {
        // Gravity pulls down in the world, whatever way the emitter is turned.
        glm::mat3 r(m);
        g = glm::inverse(r) * g;
    }
    for (auto& p : particles_) {
        p.remainingLifetime -= dt;
        p.velocity += g * dt;
        p.position += p.velocity * dt;
        p.rotation += p.rotationSpeed * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.remainingLifetime <= 0; });

    if (!emitting_) return;
    if (delayLeft_ > 0) {
        delayLeft_ -= dt;
        if (delayLeft_ > 0) return;
        dt = -delayLeft_;
        delayLeft_ = 0;
    }
    float duration = std::max(settings_->duration, 0.001f);
    while (dt > 0 && emitting_) {
        float step = std::min(dt, duration - time_);
        float t1 = time_ + step;
        emitCarry_ += settings_->rateOverTime * step;
        int n = int(emitCarry_ + 1e-4f);   // 0.2 five times is 1 even in floats
        emitCarry_ = std::max(0.f, emitCarry_ - n);
        Emit(n, m);
        for (size_t i = 0; i < settings_->bursts.size(); ++i) {
            auto& b = settings_->bursts[i];
            while (burstFired_[i] < std::max(1, b.cycles)) {
                float at = b.time + burstFired_[i] * b.repeatInterval;
                bool due = at < t1 || (t1 >= duration - 1e-5f && at <= duration);
                if (!due) break;
                Emit(b.count, m);
                ++burstFired_[i];
            }
        }
        time_ = t1;
        dt -= step;
        if (time_ >= duration - 1e-5f) {
            if (!settings_->looping) {
                emitting_ = false;
                break;
            }
            time_ = 0;
            std::fill(burstFired_.begin(), burstFired_.end(), 0);
        }
    }
}

Color ParticleSimulation::ColorOf(const Particle& p) const {
    Color c = p.startColor;
    if (settings_->colorOverLifetime.empty()) return c;
    float t = 1.f - p.remainingLifetime / p.startLifetime;
    glm::vec4 k = Evaluate<ColorKey, glm::vec4>(settings_->colorOverLifetime, t, [](const ColorKey& key) {
        return glm::vec4(key.color.r, key.color.g, key.color.b, key.color.a);
    });
    return {c.r * k.x, c.g * k.y, c.b * k.z, c.a * k.w};
}

float ParticleSimulation::SizeOf(const Particle& p) const {
    if (settings_->sizeOverLifetime.empty()) return p.startSize;
    float t = 1.f - p.remainingLifetime / p.startLifetime;
    return p.startSize * Evaluate<CurveKey, float>(settings_->sizeOverLifetime, t, [](const CurveKey& k) { return k.value; });
}

}  // namespace km
