#include "engine/physics/wheel_solver.hpp"

#include <algorithm>
#include <cmath>

namespace km {

// ---------------------------------------------------------------------------------------------
// Friction curve

namespace {

// A stiffness written as a division by a slip that reached zero must not poison the step.
float SafeStiffness(float s) { return std::isfinite(s) ? std::clamp(s, 0.f, 1e6f) : (s > 0 ? 1e6f : 0.f); }
float SafeSlip(float s) { return std::max(std::isfinite(s) ? s : 0.f, 1e-4f); }

}  // namespace

float WheelFrictionCurve::Evaluate(float slip) const {
    const float s = std::abs(slip);
    const float es = SafeSlip(extremumSlip);
    float v;
    if (s <= es) v = extremumValue * s / es;
    else if (asymptoteSlip > es && s < asymptoteSlip) v = extremumValue + (asymptoteValue - extremumValue) * (s - es) / (asymptoteSlip - es);
    else v = asymptoteValue;
    return std::max(v, 0.f) * SafeStiffness(stiffness);
}

float WheelFrictionCurve::Limit(float slip) const { return Evaluate(std::max(std::abs(slip), SafeSlip(extremumSlip))); }

float WheelFrictionCurve::Rise() const { return std::max(extremumValue, 0.f) * SafeStiffness(stiffness) / SafeSlip(extremumSlip); }

// ---------------------------------------------------------------------------------------------
// Wheel read-back

bool PhysicsWheel::GetGroundHit(WheelHit& hit) const {
    if (!grounded_) return false;
    hit = hit_;
    return true;
}

void PhysicsWheel::GetWorldPose(glm::vec3& pos, glm::quat& rot) const {
    const Pose frame = body_ ? Compose(body_->pose(), Sanitized(localPose)) : Sanitized(localPose);
    const glm::vec3 up = frame.rotation * glm::vec3(0, 1, 0);
    pos = frame.position + frame.rotation * params.center - up * travel_;
    rot = frame.rotation * glm::angleAxis(glm::radians(params.steerAngle), glm::vec3(0, 1, 0)) *
          glm::angleAxis(rollAngle_, glm::vec3(1, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// Solver

namespace {

constexpr float kTwoPi = 6.28318530718f;

struct BodyState {
    glm::vec3 v{0.f}, w{0.f};
    float invMass = 0;
    glm::vec3 linF{1.f}, angF{1.f};
    glm::mat3 invI{0.f};
    glm::vec3 com{0.f};
};

// One impulse direction at one point of the body: how velocity there answers an impulse.
struct Dir {
    glm::vec3 d{0.f}, rx{0.f}, dv{0.f}, dw{0.f};
    float a = 0;   // inverse effective mass, 1/kg
};

Dir MakeDir(const BodyState& s, const glm::vec3& rq, const glm::vec3& d) {
    Dir r;
    r.d = d;
    r.rx = glm::cross(rq, d);
    r.dv = s.invMass * (s.linF * d);
    r.dw = s.angF * (s.invI * glm::cross(rq, s.linF * d));
    r.a = glm::dot(d, r.dv) + glm::dot(r.rx, r.dw);
    return r;
}
float VelAlong(const BodyState& s, const Dir& d) { return glm::dot(s.v, d.d) + glm::dot(s.w, d.rx); }
void Apply(BodyState& s, const Dir& d, float p) {
    s.v += p * d.dv;
    s.w += p * d.dw;
}

glm::mat3 ToMat3(const btMatrix3x3& m) {
    glm::mat3 out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[c][r] = m[r][c];
    return out;
}

struct Row {
    PhysicsWheel* wheel = nullptr;
    bool grounded = false;
    glm::vec3 top{0.f}, up{0.f}, fwd{0.f}, side{0.f}, point{0.f}, normal{0.f};
    float hitDist = 0, x = 0, d = 0, r = 0, I = 1;
    Dir n, f, s;
    glm::vec3 vG{0.f};
    btRigidBody* ground = nullptr;
    PhysicsCollider* groundCollider = nullptr;
    float b = 0, g = 0;                                   // suspension: impulse at rest, gain
    float Pn = 0, Pbump = 0, Pf = 0, Ps = 0, Pb = 0;      // accumulated impulses, N s (brake: N m s)
    float omegaPred = 0, omega = 0;
    float Lf = 0, Ls = 0, gf = 0, gs = 0, B = 0;
    float fn = 0;                                         // N
    float sprung = 0;                                     // kg
};

// Splits the body's mass over its wheels so that their loads balance about the centre of mass:
// the smallest masses with the right sum and no moment in the body's horizontal plane.
void SprungMasses(const PhysicsBody& body, std::vector<Row>& rows, float mass) {
    const size_t n = rows.size();
    if (n == 1) {
        rows[0].sprung = mass;
        return;
    }
    const glm::vec3 com = body.centerOfMass();
    std::vector<glm::vec3> a(n);
    glm::mat3 S(0.f);
    for (size_t i = 0; i < n; ++i) {
        const PhysicsWheel* w = rows[i].wheel;
        glm::vec3 p = w->localPose.position + w->localPose.rotation * w->params.center - com;
        a[i] = glm::vec3(1.f, p.x, p.z);
        S += glm::outerProduct(a[i], a[i]);
    }
    const float ridge = 1e-6f * (S[0][0] + S[1][1] + S[2][2]);
    S += glm::mat3(ridge);
    const glm::vec3 y = glm::inverse(S) * glm::vec3(mass, 0.f, 0.f);
    float sum = 0;
    for (size_t i = 0; i < n; ++i) {
        rows[i].sprung = std::max(glm::dot(a[i], y), 0.f);
        sum += rows[i].sprung;
    }
    for (auto& r : rows) r.sprung = sum > 0 ? r.sprung * mass / sum : mass / static_cast<float>(n);
}

// The tyres of one body, solved together and exactly. Four tyres over-determine a rigid body, so
// an iterative solver creeps along the directions in which they could push against each other;
// a direct solve of the (slightly compliant) system has no such drift and no order. Limits are
// handled by an active set: a tyre past its grip is held at it, a brake past its torque slips at
// it, and the rest is solved again.
void SolveTyres(BodyState& s, std::vector<Row>& rows) {
    std::vector<Row*> on;
    for (Row& r : rows)
        if (r.grounded) on.push_back(&r);
    const int m = static_cast<int>(on.size());
    if (m == 0) return;
    const int n = 2 * m;   // per tyre: sideways row 2k, forward row 2k + 1
    auto dir = [&](int i) -> const Dir& { return i % 2 ? on[i / 2]->f : on[i / 2]->s; };
    std::vector<float> A(n * n), b(n), lim(n), comp(n), x(n, 0.f);
    for (int i = 0; i < n; ++i) {
        const Row& r = *on[i / 2];
        const Dir& di = dir(i);
        b[i] = VelAlong(s, di) - glm::dot(r.vG, di.d);
        lim[i] = i % 2 ? r.Lf : r.Ls;
        comp[i] = i % 2 ? r.gf : r.gs;
        for (int j = 0; j < n; ++j) {
            const Dir& dj = dir(j);
            A[i * n + j] = glm::dot(di.d, dj.dv) + glm::dot(di.rx, dj.dw);
        }
    }
    std::vector<int> clamp(n, 0);      // -1 / +1: held at -lim / +lim
    std::vector<int> slipping(m, 0);   // -1 / +1: brake slips at -B / +B; 0: it holds the wheel
    for (int i = 0; i < n; ++i)
        if (lim[i] <= 0) clamp[i] = 1;   // no grip at all: held at zero
    // First guess: a brake that cannot stop the wheel's own spin in this step slips against it.
    for (int k = 0; k < m; ++k)
        if (on[k]->I * std::abs(on[k]->omegaPred) > on[k]->B) slipping[k] = on[k]->omegaPred > 0 ? -1 : 1;
    std::vector<double> M(n * (n + 1));
    for (int round = 0; round < 2 * n + 2; ++round) {
        for (int i = 0; i < n; ++i) {
            double* row = &M[i * (n + 1)];
            if (clamp[i]) {
                for (int j = 0; j < n; ++j) row[j] = i == j;
                row[n] = clamp[i] * std::max(lim[i], 0.f);
                continue;
            }
            for (int j = 0; j < n; ++j) row[j] = A[i * n + j];
            row[i] += comp[i] + 1e-12;
            row[n] = -b[i];
            if (i % 2 && slipping[i / 2]) {
                // The wheel turns against its brake: its inertia joins the forward row.
                const Row& r = *on[i / 2];
                const float pb = slipping[i / 2] * r.B;
                row[i] += r.r * r.r / r.I;
                row[n] += (r.omegaPred + pb / r.I) * r.r;
            }
        }
        // Gaussian elimination with partial pivoting.
        for (int c = 0; c < n; ++c) {
            int p = c;
            for (int r = c + 1; r < n; ++r)
                if (std::abs(M[r * (n + 1) + c]) > std::abs(M[p * (n + 1) + c])) p = r;
            if (p != c)
                for (int k = 0; k <= n; ++k) std::swap(M[c * (n + 1) + k], M[p * (n + 1) + k]);
            const double piv = M[c * (n + 1) + c];
            if (std::abs(piv) < 1e-18) continue;
            for (int r = 0; r < n; ++r) {
                if (r == c) continue;
                const double f = M[r * (n + 1) + c] / piv;
                if (f == 0) continue;
                for (int k = c; k <= n; ++k) M[r * (n + 1) + k] -= f * M[c * (n + 1) + k];
            }
        }
        for (int i = 0; i < n; ++i) {
            const double piv = M[i * (n + 1) + i];
            x[i] = std::abs(piv) < 1e-18 ? 0.f : static_cast<float>(M[i * (n + 1) + n] / piv);
        }
        bool changed = false;
        for (int i = 0; i < n; ++i) {
            if (lim[i] <= 0) continue;
            if (!clamp[i]) {
                if (std::abs(x[i]) > lim[i]) {
                    clamp[i] = x[i] > 0 ? 1 : -1;
                    changed = true;
                }
                continue;
            }
            // Held at its limit: released when, the others as they are, it would need less.
            double rest = -b[i], diag = A[i * n + i] + comp[i] + 1e-12;
            for (int j = 0; j < n; ++j)
                if (j != i) rest -= A[i * n + j] * x[j];
            if (i % 2 && slipping[i / 2]) {
                const Row& r = *on[i / 2];
                diag += r.r * r.r / r.I;
                rest += (r.omegaPred + slipping[i / 2] * r.B / r.I) * r.r;
            }
            const double free = rest / diag;
            if (std::abs(free) < lim[i] || free * clamp[i] < 0) {
                clamp[i] = 0;
                changed = true;
            }
        }
        for (int k = 0; k < m; ++k) {
            const Row& r = *on[k];
            const float pf = x[2 * k + 1];
            if (!slipping[k]) {
                const float pb = pf * r.r - r.I * r.omegaPred;
                if (std::abs(pb) > r.B) {
                    slipping[k] = pb > 0 ? 1 : -1;
                    changed = true;
                }
            } else if ((r.omegaPred + (-pf * r.r + slipping[k] * r.B) / r.I) * slipping[k] > 0) {
                // The slipping brake would turn the wheel past standstill: it holds it instead.
                slipping[k] = 0;
                changed = true;
            }
        }
        if (!changed) break;
    }
    for (int k = 0; k < m; ++k) {
        Row& r = *on[k];
        r.Ps = x[2 * k];
        r.Pf = x[2 * k + 1];
        Apply(s, r.s, r.Ps);
        Apply(s, r.f, r.Pf);
        r.Pb = slipping[k] ? slipping[k] * r.B : r.Pf * r.r - r.I * r.omegaPred;
        r.omega = r.omegaPred + (-r.Pf * r.r + r.Pb) / r.I;
    }
}

}  // namespace

void WheelSolver::StepBody(WorldImpl& impl, PhysicsBody& body, float dt) {
    btRigidBody* rb = body.rb_;
    bool changed = false, driven = false;
    for (auto* w : body.wheels_) {
        const WheelParams& p = w->params;
        changed |= p.motorTorque != w->lastMotor_ || p.brakeTorque != w->lastBrake_ || p.steerAngle != w->lastSteer_;
        driven |= p.motorTorque != 0;
        w->lastMotor_ = p.motorTorque;
        w->lastBrake_ = p.brakeTorque;
        w->lastSteer_ = p.steerAngle;
    }
    if (!rb->isActive()) {
        // A resting car stays asleep until someone touches its controls.
        if (!changed && !driven) {
            for (auto* w : body.wheels_) w->omega_ = 0;
            return;
        }
        rb->activate(true);
        rb->applyGravity();   // the world skipped it while the body slept
    }

    BodyState s;
    s.invMass = static_cast<float>(rb->getInvMass());
    s.linF = ToGlm(rb->getLinearFactor());
    s.angF = ToGlm(rb->getAngularFactor());
    s.invI = ToMat3(rb->getInvInertiaTensorWorld());
    s.com = ToGlm(rb->getCenterOfMassPosition());
    const glm::vec3 v0 = ToGlm(rb->getLinearVelocity());
    const glm::vec3 w0 = ToGlm(rb->getAngularVelocity());
    // Velocities as they will be after this step's forces, so the tyres hold against gravity too.
    const glm::vec3 vPred = v0 + ToGlm(rb->getTotalForce()) * s.invMass * dt;
    const glm::vec3 wPred = w0 + s.invI * ToGlm(rb->getTotalTorque()) * dt;
    s.v = vPred;
    s.w = wPred;

    const Pose obj = body.pose();
    const glm::vec3 gravity = body.useGravity_ ? impl.owner->gravity_ : glm::vec3(0.f);

    std::vector<Row> rows(body.wheels_.size());
    for (size_t i = 0; i < rows.size(); ++i) rows[i].wheel = body.wheels_[i];
    SprungMasses(body, rows, body.mass_);

    for (Row& row : rows) {
        PhysicsWheel* w = row.wheel;
        const WheelParams& p = w->params;
        const Pose frame = Compose(obj, Sanitized(w->localPose));
        row.up = frame.rotation * glm::vec3(0, 1, 0);
        row.top = frame.position + frame.rotation * p.center;
        row.r = std::max(p.radius, 0.01f);
        row.d = std::max(p.suspensionDistance, 0.f);
        row.I = std::max(0.5f * std::max(p.mass, 0.f) * row.r * row.r, 1e-3f);
        row.omegaPred = w->omega_ + p.motorTorque * dt / row.I;
        const glm::vec3 fwd0 = glm::angleAxis(glm::radians(p.steerAngle), row.up) * (frame.rotation * glm::vec3(0, 0, 1));

        QueryFilter filter;
        filter.layerMask = impl.owner->LayerCollisionMask(w->layer);
        filter.triggers = false;
        filter.ignore = rb;
        const btVector3 from = ToBt(row.top), to = ToBt(row.top - row.up * (row.d + row.r));
        ClosestRay ray(impl, filter, from, to);
        impl.world.rayTest(from, to, ray);
        if (!ray.hasHit()) continue;

        row.grounded = true;
        row.hitDist = static_cast<float>(ray.m_closestHitFraction) * (row.d + row.r);
        row.point = ToGlm(ray.m_hitPointWorld);
        row.normal = ToGlm(ray.m_hitNormalWorld);
        const float nl = glm::length(row.normal);
        row.normal = nl > 1e-6f ? row.normal / nl : row.up;
        row.x = row.d + row.r - row.hitDist;
        glm::vec3 fwd = fwd0 - row.normal * glm::dot(row.normal, fwd0);
        const float fl = glm::length(fwd);
        row.fwd = fl > 1e-6f ? fwd / fl : fwd0;
        row.side = glm::cross(row.normal, row.fwd);
        row.groundCollider = ray.hitCollider;

        const glm::vec3 q = row.point + row.up * p.forceAppPointDistance;
        const glm::vec3 rq = q - s.com;
        row.n = MakeDir(s, rq, row.up);
        row.f = MakeDir(s, rq, row.fwd);
        row.s = MakeDir(s, rq, row.side);
        if (auto* g = const_cast<btRigidBody*>(btRigidBody::upcast(ray.m_collisionObject))) {
            row.ground = g;
            row.vG = ToGlm(g->getVelocityInLocalPoint(ToBt(row.point) - g->getCenterOfMassPosition()));
        }

        // Spring and damper, solved implicitly; the spring carries the sprung weight at the target.
        const float k = std::max(p.suspensionSpring.spring, 0.f);
        const float c = std::max(p.suspensionSpring.damper, 0.f);
        const float target = std::clamp(p.suspensionSpring.targetPosition, 0.f, 1.f) * row.d;
        const float preload = row.sprung * std::max(0.f, -glm::dot(gravity, row.up));
        row.b = dt * (preload + k * (std::min(row.x, row.d) - target));
        row.g = dt * (k * dt + c);
    }

    // The suspension passes start from the last step's impulses: they refine rather than rebuild.
    for (Row& row : rows) {
        if (!row.grounded || !row.wheel->grounded_) continue;
        row.Pn = std::max(row.wheel->warmN_, 0.f);
        Apply(s, row.n, row.Pn);
    }

    // Suspension.
    for (int it = 0; it < kSuspensionIterations; ++it) {
        for (Row& row : rows) {
            if (!row.grounded) continue;
            const float vgUp = glm::dot(row.vG, row.up);
            const float cdot = -(VelAlong(s, row.n) - vgUp);
            const float free = cdot + row.n.a * row.Pn;
            const float lam = std::max((row.b + row.g * free) / (1.f + row.g * row.n.a), 0.f);
            Apply(s, row.n, lam - row.Pn);
            row.Pn = lam;
            if (row.x > row.d && row.n.a > 0) {
                const float cd = -(VelAlong(s, row.n) - vgUp);
                const float lam2 = std::max(row.Pbump + (cd + kBumpStopBias * (row.x - row.d) / dt) / row.n.a, 0.f);
                Apply(s, row.n, lam2 - row.Pbump);
                row.Pbump = lam2;
            }
        }
    }

    // Tyre limits from the load and the slip the step starts with.
    for (Row& row : rows) {
        if (!row.grounded) continue;
        const WheelParams& p = row.wheel->params;
        row.fn = (row.Pn + row.Pbump) / dt;
        const float load = row.fn / WheelFrictionCurve::kReferenceLoad;
        const float vf = VelAlong(s, row.f) - glm::dot(row.vG, row.fwd);
        const float vs = VelAlong(s, row.s) - glm::dot(row.vG, row.side);
        const float slipF = vf - row.omegaPred * row.r;
        row.Lf = p.forwardFriction.Limit(slipF) * load * dt;
        row.Ls = p.sidewaysFriction.Limit(vs) * load * dt;
        // Slow tyres grip harder: their slip shrinks with speed, so a car at rest stays put. The
        // speed is where the last step left the contact, not where this step's pull takes it.
        const float stiff = std::max(1.f, kStiffSpeed / std::max(row.wheel->groundSpeed_, 1e-3f));
        const float kF = p.forwardFriction.Rise() * load * stiff;
        const float kS = p.sidewaysFriction.Rise() * load * stiff;
        // A floor on the compliance: four tyres on one body over-determine it, and without some
        // give the passes drift into tyres pushing against each other at their limits.
        row.gf = std::max(kF > 0 ? 1.f / (kF * dt) : 0.f, kMinCompliance * row.f.a);
        row.gs = std::max(kS > 0 ? 1.f / (kS * dt) : 0.f, kMinCompliance * row.s.a);
        if (kF <= 0) row.Lf = 0;
        if (kS <= 0) row.Ls = 0;
        row.B = (std::max(p.brakeTorque, 0.f) + kRollingResistance * row.fn * row.r) * dt;
    }

    // A kinematic body is moved, not driven: its wheels stand still and push nothing.
    if (!body.kinematic_) SolveTyres(s, rows);
    else
        for (Row& row : rows) row.omegaPred = row.omega = 0;

    if (!body.kinematic_) {
        rb->setLinearVelocity(ToBt(v0 + (s.v - vPred)));
        rb->setAngularVelocity(ToBt(w0 + (s.w - wPred)));
    }

    for (Row& row : rows) {
        PhysicsWheel* w = row.wheel;
        w->sprungMass_ = row.sprung;
        if (!row.grounded) {
            // In the air only the motor and the brake act on the spin.
            const float brake = std::max(w->params.brakeTorque, 0.f) * dt;
            if (!body.kinematic_) row.omega = row.omegaPred + std::clamp(-row.I * row.omegaPred, -brake, brake) / row.I;
            w->grounded_ = false;
            w->hit_ = WheelHit{};
            w->groundSpeed_ = 0;
            w->warmN_ = 0;
            w->travel_ = row.d;
        } else {
            if (row.ground && row.ground->getInvMass() > 0) {
                const glm::vec3 P = (row.Pn + row.Pbump) * row.up + row.Pf * row.fwd + row.Ps * row.side;
                row.ground->applyImpulse(ToBt(-P), ToBt(row.point) - row.ground->getCenterOfMassPosition());
                row.ground->activate(true);
            }
            w->grounded_ = true;
            w->warmN_ = row.Pn;
            WheelHit& h = w->hit_;
            h.point = row.point;
            h.normal = row.normal;
            h.forwardDir = row.fwd;
            h.sidewaysDir = row.side;
            h.force = row.fn;
            h.forwardSlip = row.omega * row.r - (VelAlong(s, row.f) - glm::dot(row.vG, row.fwd));
            h.sidewaysSlip = VelAlong(s, row.s) - glm::dot(row.vG, row.side);
            const float vf = VelAlong(s, row.f) - glm::dot(row.vG, row.fwd);
            w->groundSpeed_ = std::sqrt(vf * vf + h.sidewaysSlip * h.sidewaysSlip);
            h.physicsCollider = row.groundCollider;
            h.collider = row.groundCollider ? row.groundCollider->owner : nullptr;
            w->travel_ = std::clamp(row.hitDist - row.r, 0.f, row.d);
        }
        w->omega_ = row.omega;
        w->rollAngle_ = std::fmod(w->rollAngle_ + row.omega * dt, kTwoPi);
    }
}

}  // namespace km
