#include "engine/render/particles.hpp"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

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

// The per-frame passes run four particles at a time: the plain build does not vectorise loops
// by itself. Each lane does exactly the scalar arithmetic, so the results are the same bits.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));

Float4 Load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void Store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

// Takes dt off every remaining lifetime; returns how many are still above zero.
int AgeRows(float* remaining, size_t n, float dt) {
    const Float4 step = {dt, dt, dt, dt}, zero = {};
    Int4 alive = {};
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Float4 r = Load4(remaining + i) - step;
        Store4(remaining + i, r);
        alive -= (Int4)(r > zero);   // true lanes are -1
    }
    int live = alive[0] + alive[1] + alive[2] + alive[3];
    for (; i < n; ++i) {
        const float r = remaining[i] - dt;
        remaining[i] = r;
        live += r > 0.f;
    }
    return live;
}

// v += g dt, then x += v dt, for rows [0, n).
void Integrate(float* x, float* v, size_t n, float gdt, float dt) {
    const Float4 g4 = {gdt, gdt, gdt, gdt}, dt4 = {dt, dt, dt, dt};
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Float4 nv = Load4(v + i) + g4;
        Store4(v + i, nv);
        Store4(x + i, Load4(x + i) + nv * dt4);
    }
    for (; i < n; ++i) {
        v[i] += gdt;
        x[i] += v[i] * dt;
    }
}

// x += rate dt, for rows [0, n).
void Turn(float* x, const float* rate, size_t n, float dt) {
    const Float4 dt4 = {dt, dt, dt, dt};
    size_t i = 0;
    for (; i + 4 <= n; i += 4) Store4(x + i, Load4(x + i) + Load4(rate + i) * dt4);
    for (; i < n; ++i) x[i] += rate[i] * dt;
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
    if (clear) Clear();
}

void ParticleSimulation::Clear() {
    for (auto& c : col_) c.clear();
    movedTo_.clear();
    pending_.clear();
    pendingFrom_ = step_;
    live_ = dead_ = 0;
    list_.clear();
    listOut_ = false;
}

// Uniform in [0, 1): one 32-bit draw scaled down and kept under 1. It is the standard library's
// own float canonical value step for step (the particles fall where they always did), without
// its long-double detour.
float ParticleSimulation::Unit() {
    const float f = float(uint32_t(rng_())) * 0x1p-32f;
    return f < 1.f ? f : 0x1.fffffep-1f;
}

float ParticleSimulation::Random(FloatRange r) {
    if (r.min == r.max) return r.min;
    const float lo = std::min(r.min, r.max), hi = std::max(r.min, r.max);
    return Unit() * (hi - lo) + lo;
}

// Draws one particle's start into row i. The order of the draws is the particles' look: keep it.
void ParticleSimulation::EmitInto(size_t i, const glm::mat4& m) {
    auto u = [this] { return Unit(); };
    glm::vec3 pos(0.f), dir(0, 0, 1);
    switch (settings_->shape) {
        case ParticleShape::Cone: {
            float a = u() * glm::two_pi<float>();
            float r = std::sqrt(u());
            glm::vec2 disc(std::cos(a) * r, std::sin(a) * r);
            pos = glm::vec3(disc * settings_->shapeRadius, 0);
            float tilt = glm::radians(std::clamp(settings_->shapeAngle, 0.f, 89.f));
            dir = glm::normalize(glm::vec3(disc * std::sin(tilt), std::cos(tilt)));
            break;
        }
        case ParticleShape::Sphere: {
            float z = u() * 2 - 1, a = u() * glm::two_pi<float>();
            float s = std::sqrt(1 - z * z);
            dir = glm::vec3(s * std::cos(a), s * std::sin(a), z);
            pos = dir * settings_->shapeRadius * std::cbrt(u());
            break;
        }
        case ParticleShape::Box:
            pos = (glm::vec3(u(), u(), u()) - 0.5f) * settings_->shapeBoxSize;
            break;
        case ParticleShape::Point: break;
    }
    glm::vec3 velocity = dir * Random(settings_->startSpeed);
    if (settings_->simulationSpace == ParticleSimulationSpace::World) {
        pos = glm::vec3(m * glm::vec4(pos, 1));
        velocity = glm::mat3(m) * velocity;
    }
    auto& c = col_;
    c[PX][i] = pos.x, c[PY][i] = pos.y, c[PZ][i] = pos.z;
    c[VX][i] = velocity.x, c[VY][i] = velocity.y, c[VZ][i] = velocity.z;
    c[Lifetime][i] = c[Remaining][i] = std::max(0.001f, Random(settings_->startLifetime));
    c[Size][i] = Random(settings_->startSize);
    float k = u();
    const Color &a = settings_->startColor, &b = settings_->startColor2;
    c[R][i] = a.r + (b.r - a.r) * k, c[G][i] = a.g + (b.g - a.g) * k;
    c[B][i] = a.b + (b.b - a.b) * k, c[A][i] = a.a + (b.a - a.a) * k;
    c[Rotation][i] = Random(settings_->startRotation);
    c[Spin][i] = Random(settings_->rotationSpeed);
}

void ParticleSimulation::Emit(int count, const glm::mat4& m) {
    TakeBack();
    const int n = std::min(count, settings_->maxParticles - live_);
    if (n <= 0) return;
    const size_t at = rows();
    for (auto& c : col_) c.resize(at + size_t(n));
    movedTo_.resize(at + size_t(n), step_);
    for (size_t i = at; i < at + size_t(n); ++i) EmitInto(i, m);
    live_ += n;
}

void ParticleSimulation::Simulate(float dt, const glm::mat4& m) {
    TakeBack();
    if (paused_ || dt <= 0) return;
    glm::vec3 g(0, -9.81f * settings_->gravityModifier, 0);
    if (settings_->simulationSpace == ParticleSimulationSpace::Local) {
        // Gravity pulls down in the world, whatever way the emitter is turned.
        glm::mat3 r(m);
        g = glm::inverse(r) * g;
    }
    // Age everything; the dead stay in their rows until enough of them are worth a pass.
    const size_t n = rows();
    live_ = AgeRows(col_[Remaining].data(), n, dt);
    dead_ = int(n) - live_;
    pending_.push_back({dt, g});
    ++step_;
    if (dead_ > 0 && dead_ >= live_) Compact();
    // Systems nobody looks at for long still catch up now and then, so the steps kept stay few.
    constexpr size_t kMostPending = 240;
    if (pending_.size() > kMostPending) Move();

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
        int emit = int(emitCarry_ + 1e-4f);   // 0.2 five times is 1 even in floats
        emitCarry_ = std::max(0.f, emitCarry_ - emit);
        Emit(emit, m);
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

// Replays the steps each particle still owes, oldest step first. Rows are in the order they
// were emitted, so the particles a step applies to are always the first ones.
void ParticleSimulation::Move() const {
    if (pending_.empty()) return;
    const size_t n = rows();
    auto& c = col_;
    size_t end = 0;
    for (size_t k = 0; k < pending_.size(); ++k) {
        const uint32_t at = pendingFrom_ + uint32_t(k);
        while (end < n && movedTo_[end] <= at) ++end;
        const float dt = pending_[k].dt;
        const glm::vec3 gdt = pending_[k].g * dt;
        Integrate(c[PX].data(), c[VX].data(), end, gdt.x, dt);
        Integrate(c[PY].data(), c[VY].data(), end, gdt.y, dt);
        Integrate(c[PZ].data(), c[VZ].data(), end, gdt.z, dt);
        Turn(c[Rotation].data(), c[Spin].data(), end, dt);
    }
    std::fill(movedTo_.begin(), movedTo_.end(), step_);
    pending_.clear();
    pendingFrom_ = step_;
}

// Drops the aged-out rows, keeping the others in order.
void ParticleSimulation::Compact() const {
    if (dead_ == 0) return;
    const size_t n = rows();
    const float* remaining = col_[Remaining].data();
    size_t first = 0;
    while (first < n && remaining[first] > 0.f) ++first;
    keep_.clear();
    for (size_t i = first; i < n; ++i)
        if (remaining[i] > 0.f) keep_.push_back(uint32_t(i));
    auto gather = [&](auto& column) {
        for (size_t j = 0; j < keep_.size(); ++j) column[first + j] = column[keep_[j]];
        column.resize(first + keep_.size());
    };
    for (size_t c = 0; c < kColumns; ++c)
        if (c != Remaining) gather(col_[c]);
    gather(movedTo_);
    gather(col_[Remaining]);
    dead_ = 0;
    // Steps every remaining particle has already taken are kept no longer.
    const uint32_t oldest = movedTo_.empty() ? step_ : movedTo_.front();
    pending_.erase(pending_.begin(), pending_.begin() + (oldest - pendingFrom_));
    pendingFrom_ = oldest;
}

// A list handed out to be changed is the state: its rows replace the columns, all moved to now.
void ParticleSimulation::TakeBack() const {
    if (!listOut_) return;
    listOut_ = false;
    const size_t n = list_.size();
    for (auto& c : col_) c.resize(n);
    auto& c = col_;
    for (size_t i = 0; i < n; ++i) {
        const Particle& p = list_[i];
        c[PX][i] = p.position.x, c[PY][i] = p.position.y, c[PZ][i] = p.position.z;
        c[VX][i] = p.velocity.x, c[VY][i] = p.velocity.y, c[VZ][i] = p.velocity.z;
        c[Remaining][i] = p.remainingLifetime, c[Lifetime][i] = p.startLifetime, c[Size][i] = p.startSize;
        c[R][i] = p.startColor.r, c[G][i] = p.startColor.g, c[B][i] = p.startColor.b, c[A][i] = p.startColor.a;
        c[Rotation][i] = p.rotation, c[Spin][i] = p.rotationSpeed;
    }
    movedTo_.assign(n, step_);
    pending_.clear();
    pendingFrom_ = step_;
    // Rows the caller aged out stay until the next step, as they would have in the list.
    live_ = int(n);
    dead_ = 0;
}

void ParticleSimulation::Settle() const {
    TakeBack();
    Move();
}

int ParticleSimulation::particleCount() const {
    return listOut_ ? int(list_.size()) : live_;
}

const std::vector<Particle>& ParticleSimulation::particles() const {
    if (listOut_) return list_;
    Settle();
    list_.clear();
    list_.reserve(size_t(live_));
    const auto& c = col_;
    for (size_t i = 0; i < rows(); ++i) {
        if (dead_ > 0 && !(c[Remaining][i] > 0.f)) continue;
        Particle p;
        p.position = {c[PX][i], c[PY][i], c[PZ][i]};
        p.velocity = {c[VX][i], c[VY][i], c[VZ][i]};
        p.startLifetime = c[Lifetime][i];
        p.remainingLifetime = c[Remaining][i];
        p.startSize = c[Size][i];
        p.startColor = {c[R][i], c[G][i], c[B][i], c[A][i]};
        p.rotation = c[Rotation][i];
        p.rotationSpeed = c[Spin][i];
        list_.push_back(p);
    }
    return list_;
}

std::vector<Particle>& ParticleSimulation::particles() {
    std::as_const(*this).particles();
    listOut_ = true;
    return list_;
}

Color ParticleSimulation::ColorAt(const Color& start, float remaining, float lifetime) const {
    if (settings_->colorOverLifetime.empty()) return start;
    float t = 1.f - remaining / lifetime;
    glm::vec4 k = Evaluate<ColorKey, glm::vec4>(settings_->colorOverLifetime, t, [](const ColorKey& key) {
        return glm::vec4(key.color.r, key.color.g, key.color.b, key.color.a);
    });
    return {start.r * k.x, start.g * k.y, start.b * k.z, start.a * k.w};
}

float ParticleSimulation::SizeAt(float size, float remaining, float lifetime) const {
    if (settings_->sizeOverLifetime.empty()) return size;
    float t = 1.f - remaining / lifetime;
    return size * Evaluate<CurveKey, float>(settings_->sizeOverLifetime, t, [](const CurveKey& k) { return k.value; });
}

Color ParticleSimulation::ColorOf(const Particle& p) const { return ColorAt(p.startColor, p.remainingLifetime, p.startLifetime); }

float ParticleSimulation::SizeOf(const Particle& p) const { return SizeAt(p.startSize, p.remainingLifetime, p.startLifetime); }

}  // namespace km
