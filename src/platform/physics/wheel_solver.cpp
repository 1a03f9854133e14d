/*
 * Simulates a vehicle's wheels by casting a ray down each suspension and solving spring, tyre and
 * brake impulses against the one body they share. StepBody first predicts the body's velocity
 * under this step's forces, then iterates the suspension, derives tyre limits from the resulting
 * loads, and iterates the tyres. The wheels influence each other through a common BodyState, and
 * only the change the impulses made is written back to Bullet. Spin, travel and contact data stay
 * on each PhysicsWheel for the next step and for the read-back methods.
 */
#include "platform/physics/wheel_solver.hpp"

#include <algorithm>
#include <cmath>

namespace km {

// ---------------------------------------------------------------------------------------------
// Friction curve

namespace {

// A stiffness written as a division by a slip that reached zero must not poison the step.
float SafeStiffness(float s) { return std::isfinite(s) ? std::clamp(s, 0.f, 1e6f) : (s > 0 ? 1e6f : 0.f); }
// The floor of 1e-4 keeps divisions by the peak slip finite, even for a slip of zero or NaN.
float SafeSlip(float s) { return std::max(std::isfinite(s) ? s : 0.f, 1e-4f); }

}  // namespace

// Rises in a line to the peak, falls in a line to the asymptote, then stays flat. With a peak of 1
// at slip 0.4, an asymptote of 0.5 at 0.8 and stiffness 1, slip 0.6 gives 1 - 0.5 * 0.2 / 0.4 =
// 0.75. If the asymptote is not beyond the peak, the value drops to it straight after the peak.
float WheelFrictionCurve::Evaluate(float slip) const {
    const float s = std::abs(slip);
    const float es = SafeSlip(extremumSlip);
    float v;
    if (s <= es) v = extremumValue * s / es;
    else if (asymptoteSlip > es && s < asymptoteSlip) v = extremumValue + (asymptoteValue - extremumValue) * (s - es) / (asymptoteSlip - es);
    else v = asymptoteValue;
    return std::max(v, 0.f) * SafeStiffness(stiffness);
}

// The most grip available: below the peak it returns the peak, because the solver models the
// rising part separately through Rise.
float WheelFrictionCurve::Limit(float slip) const { return Evaluate(std::max(std::abs(slip), SafeSlip(extremumSlip))); }

float WheelFrictionCurve::Rise() const { return std::max(extremumValue, 0.f) * SafeStiffness(stiffness) / SafeSlip(extremumSlip); }

// ---------------------------------------------------------------------------------------------
// Wheel read-back

bool PhysicsWheel::GetGroundHit(WheelHit& hit) const {
    // Leaves hit untouched when the wheel is in the air.
    if (!grounded_) return false;
    hit = hit_;
    return true;
}

void PhysicsWheel::GetWorldPose(glm::vec3& pos, glm::quat& rot) const {
    const Pose frame = body_ ? Compose(body_->pose(), Sanitized(localPose)) : Sanitized(localPose);
    const glm::vec3 up = frame.rotation * glm::vec3(0, 1, 0);
    // travel_ is how far the wheel hangs below its topmost position, so 0 means fully compressed.
    pos = frame.position + frame.rotation * params.center - up * travel_;
    rot = frame.rotation * glm::angleAxis(glm::radians(params.steerAngle), glm::vec3(0, 1, 0)) *
          glm::angleAxis(rollAngle_, glm::vec3(1, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// Solver

namespace {

constexpr float kTwoPi = 6.28318530718f;

// Working copy of the body during a step. Impulses change v and w here, and Bullet sees nothing
// until the end. The factors scale motion per world axis, so a locked axis does not respond.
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

// rq is the arm from the centre of mass. dv and dw are the velocity changes per unit impulse, and
// a is the resulting change of speed along d. For a free 1000 kg body pushed through its centre, a
// is 0.001, so 500 N s adds 0.5 m/s.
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
// p may be negative, which is how the solver takes back part of an earlier impulse.
void Apply(BodyState& s, const Dir& d, float p) {
    s.v += p * d.dv;
    s.w += p * d.dw;
}

glm::mat3 ToMat3(const btMatrix3x3& m) {
    glm::mat3 out;
    // Bullet indexes rows first and glm columns first, hence the swapped subscripts.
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
    // Lf and Ls cap the tyre impulses, gf and gs are the tyre's softness, and B caps the angular
    // impulse of brake and rolling resistance.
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
        // Each mass is sought as a[i] dot y, where y makes the masses sum to the total and their x
        // and z moments vanish. With 1200 kg, wheels at x = ±1, and axles 1 m ahead of and 2 m
        // behind the centre, the front wheels get 400 kg each and the rear 200.
        a[i] = glm::vec3(1.f, p.x, p.z);
        S += glm::outerProduct(a[i], a[i]);
    }
    const float ridge = 1e-6f * (S[0][0] + S[1][1] + S[2][2]);
    // Wheels all on one line make S singular; the small diagonal term keeps it invertible.
    S += glm::mat3(ridge);
    const glm::vec3 y = glm::inverse(S) * glm::vec3(mass, 0.f, 0.f);
    float sum = 0;
    for (size_t i = 0; i < n; ++i) {
        rows[i].sprung = std::max(glm::dot(a[i], y), 0.f);
        sum += rows[i].sprung;
    }
    // Clamping negative shares to zero can raise the sum, so the shares are scaled back to the
    // full mass.
    for (auto& r : rows) r.sprung = sum > 0 ? r.sprung * mass / sum : mass / static_cast<float>(n);
}

}  // namespace

void WheelSolver::StepBody(WorldImpl& impl, PhysicsBody& body, float dt) {
    btRigidBody* rb = body.rb_;
    bool changed = false, driven = false;
    for (auto* w : body.wheels_) {
        const WheelParams& p = w->params;
        // Compared with the controls of the previous step, so a brake or steering angle merely
        // held does not wake a sleeping body, while a nonzero motor torque does.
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
        // Must precede the reading of the total force below, or the suspension would be solved
        // without the weight.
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
    // Runs before the rays are cast, so wheels in the air keep their share of the mass.
    SprungMasses(body, rows, body.mass_);

    for (Row& row : rows) {
        PhysicsWheel* w = row.wheel;
        const WheelParams& p = w->params;
        const Pose frame = Compose(obj, Sanitized(w->localPose));
        row.up = frame.rotation * glm::vec3(0, 1, 0);
        row.top = frame.position + frame.rotation * p.center;
        row.r = std::max(p.radius, 0.01f);
        row.d = std::max(p.suspensionDistance, 0.f);
        // Half m r squared, the inertia of a solid disc: 20 kg at 0.3 m gives 0.9 kg m². The
        // floors on radius and inertia keep later divisions finite.
        row.I = std::max(0.5f * std::max(p.mass, 0.f) * row.r * row.r, 1e-3f);
        row.omegaPred = w->omega_ + p.motorTorque * dt / row.I;
        const glm::vec3 fwd0 = glm::angleAxis(glm::radians(p.steerAngle), row.up) * (frame.rotation * glm::vec3(0, 0, 1));

        QueryFilter filter;
        filter.layerMask = impl.owner->LayerCollisionMask(w->layer);
        filter.triggers = false;
        filter.ignore = rb;
        // The ray reaches the bottom of the tyre at full droop. The body itself is ignored, since
        // the ray may start inside its shape.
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
        // With travel 0.3 and radius 0.35, a hit at 0.5 gives a compression of 0.15. A hit at 0.3
        // gives 0.35, which is 0.05 past the travel and engages the bump stop.
        row.x = row.d + row.r - row.hitDist;
        // The heading is flattened onto the ground plane so that tyre forces act along the
        // surface. A heading parallel to the normal has no such projection and is kept as it is.
        glm::vec3 fwd = fwd0 - row.normal * glm::dot(row.normal, fwd0);
        const float fl = glm::length(fwd);
        row.fwd = fl > 1e-6f ? fwd / fl : fwd0;
        row.side = glm::cross(row.normal, row.fwd);
        row.groundCollider = ray.hitCollider;

        // Forces act at this raised point, which changes their lever arm about the centre of mass,
        // while the contact itself stays at row.point.
        const glm::vec3 q = row.point + row.up * p.forceAppPointDistance;
        const glm::vec3 rq = q - s.com;
        row.n = MakeDir(s, rq, row.up);
        row.f = MakeDir(s, rq, row.fwd);
        row.s = MakeDir(s, rq, row.side);
        if (auto* g = const_cast<btRigidBody*>(btRigidBody::upcast(ray.m_collisionObject))) {
            row.ground = g;
            // Taken once, so the ground's velocity counts as fixed throughout the iterations.
            row.vG = ToGlm(g->getVelocityInLocalPoint(ToBt(row.point) - g->getCenterOfMassPosition()));
        }

        // Spring and damper, solved implicitly; the spring carries the sprung weight at the target.
        const float k = std::max(p.suspensionSpring.spring, 0.f);
        const float c = std::max(p.suspensionSpring.damper, 0.f);
        const float target = std::clamp(p.suspensionSpring.targetPosition, 0.f, 1.f) * row.d;
        const float preload = row.sprung * std::max(0.f, -glm::dot(gravity, row.up));
        // Compression beyond the travel is left to the bump stop. For 300 kg sprung at 9.81 m/s²
        // the force at the target is 2943 N, and 0.02 m deeper with a 35000 N/m spring it is 3643
        // N.
        row.b = dt * (preload + k * (std::min(row.x, row.d) - target));
        row.g = dt * (k * dt + c);
    }

    // Suspension.
    for (int it = 0; it < kSuspensionIterations; ++it) {
        for (Row& row : rows) {
            if (!row.grounded) continue;
            const float vgUp = glm::dot(row.vG, row.up);
            const float cdot = -(VelAlong(s, row.n) - vgUp);
            // The closing speed as it would be without this row's own spring impulse, so lam
            // replaces the old total instead of adding to it.
            const float free = cdot + row.n.a * row.Pn;
            // Solves lam = b + g * (free - a * lam), using the closing speed after the impulse,
            // which keeps stiff springs stable. With b 10, g 200, a 0.004 and free 0.1, lam is 30
            // / 1.8 = 16.7. The clamp lets the suspension push but not pull.
            const float lam = std::max((row.b + row.g * free) / (1.f + row.g * row.n.a), 0.f);
            Apply(s, row.n, lam - row.Pn);
            row.Pn = lam;
            if (row.x > row.d && row.n.a > 0) {
                const float cd = -(VelAlong(s, row.n) - vgUp);
                // Stops the closing motion and adds a speed that removes part of the overrun. The
                // running total is clamped, not the increment, so a later pass can take back a
                // push that proved too strong.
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
        // The curves give force at the reference load, so this ratio scales them to the actual
        // load.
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
        // The tyre acts as a damper, p = -k * dt * (speed after p), which makes 1 / (k * dt) an
        // extra term beside a. With k * dt 1000, a 0.001 and 0.5 m/s of slip, p is -250 and half
        // the slip remains.
        row.gf = kF > 0 ? 1.f / (kF * dt) : 0.f;
        row.gs = kS > 0 ? 1.f / (kS * dt) : 0.f;
        if (kF <= 0) row.Lf = 0;
        if (kS <= 0) row.Ls = 0;
        row.B = (std::max(p.brakeTorque, 0.f) + kRollingResistance * row.fn * row.r) * dt;
    }

    // Tyres, brakes and wheel spin.
    for (int it = 0; it < kFrictionIterations; ++it) {
        for (Row& row : rows) {
            if (!row.grounded) continue;
            // Last pass's impulses are removed first, so the limits below apply to the whole
            // impulse of the step.
            Apply(s, row.f, -row.Pf);
            Apply(s, row.s, -row.Ps);
            const float vs = VelAlong(s, row.s) - glm::dot(row.vG, row.side);
            float ps = std::clamp(-vs / (row.s.a + row.gs), -row.Ls, row.Ls);
            Apply(s, row.s, ps);
            const float vf = VelAlong(s, row.f) - glm::dot(row.vG, row.fwd);
            // The brake either holds the wheel still (then the tyre works against the body alone)
            // or slips at its full torque (then the wheel's inertia joins in).
            float pf = std::clamp(-vf / (row.f.a + row.gf), -row.Lf, row.Lf);
            // The angular impulse the brake would need to bring the spin to zero against both the
            // tyre and the wheel's momentum.
            float pb = pf * row.r - row.I * row.omegaPred;
            if (std::abs(pb) > row.B) {
                pb = std::copysign(row.B, pb);
                const float wFree = row.omegaPred + pb / row.I;
                pf = std::clamp(-(vf - wFree * row.r) / (row.f.a + row.r * row.r / row.I + row.gf), -row.Lf, row.Lf);
            }
            // Friction ellipse: forward and sideways force share the tyre's grip.
            if (row.Lf > 0 && row.Ls > 0) {
                const float e = (pf / row.Lf) * (pf / row.Lf) + (ps / row.Ls) * (ps / row.Ls);
                if (e > 1.f) {
                    // Both impulses shrink by one factor onto the ellipse: shares of 0.8 and 0.9
                    // give e = 1.45 and k = 0.83. The sideways impulse is already applied, so only
                    // its difference is; the forward one is still pending.
                    const float k = 1.f / std::sqrt(e);
                    Apply(s, row.s, (k - 1.f) * ps);
                    ps *= k;
                    pf *= k;
                    pb = std::clamp(pf * row.r - row.I * row.omegaPred, -row.B, row.B);
                }
            }
            Apply(s, row.f, pf);
            row.Pf = pf;
            row.Ps = ps;
            row.Pb = pb;
            // A tyre pushing the car forward slows its wheel. When the brake holds, the terms
            // cancel and omega is 0.
            row.omega = row.omegaPred + (-pf * row.r + pb) / row.I;
        }
    }

    if (!body.kinematic_) {
        // Bullet still adds this step's forces itself, so only the solver's change is written. If
        // gravity predicts -0.196 m/s and the suspension cancels it, +0.196 is stored and Bullet's
        // gravity brings it back to about 0.
        rb->setLinearVelocity(ToBt(v0 + (s.v - vPred)));
        rb->setAngularVelocity(ToBt(w0 + (s.w - wPred)));
    }

    for (Row& row : rows) {
        PhysicsWheel* w = row.wheel;
        w->sprungMass_ = row.sprung;
        if (!row.grounded) {
            // In the air only the motor and the brake act on the spin.
            const float brake = std::max(w->params.brakeTorque, 0.f) * dt;
            // The brake can stop the wheel but not reverse it. With I 0.9, spin 10 and a brake
            // impulse of 2, the spin drops to 7.8; an impulse of 9 or more stops it.
            row.omega = row.omegaPred + std::clamp(-row.I * row.omegaPred, -brake, brake) / row.I;
            w->grounded_ = false;
            w->hit_ = WheelHit{};
            w->groundSpeed_ = 0;
            w->travel_ = row.d;
        } else {
            if (row.ground && row.ground->getInvMass() > 0) {
                const glm::vec3 P = (row.Pn + row.Pbump) * row.up + row.Pf * row.fwd + row.Ps * row.side;
                // The ground gets the opposite of the summed wheel impulses and is then woken, so
                // that a sleeping body responds.
                row.ground->applyImpulse(ToBt(-P), ToBt(row.point) - row.ground->getCenterOfMassPosition());
                row.ground->activate(true);
            }
            w->grounded_ = true;
            WheelHit& h = w->hit_;
            h.point = row.point;
            h.normal = row.normal;
            h.forwardDir = row.fwd;
            h.sidewaysDir = row.side;
            h.force = row.fn;
            // Positive when the rim outruns the ground: spin 40 at radius 0.3 is 12 m/s, which
            // over ground passing at 10 m/s gives a slip of 2.
            h.forwardSlip = row.omega * row.r - (VelAlong(s, row.f) - glm::dot(row.vG, row.fwd));
            h.sidewaysSlip = VelAlong(s, row.s) - glm::dot(row.vG, row.side);
            const float vf = VelAlong(s, row.f) - glm::dot(row.vG, row.fwd);
            // Read by the next step to set how stiff a slow tyre is.
            w->groundSpeed_ = std::sqrt(vf * vf + h.sidewaysSlip * h.sidewaysSlip);
            h.physicsCollider = row.groundCollider;
            h.collider = row.groundCollider ? row.groundCollider->owner : nullptr;
            w->travel_ = std::clamp(row.hitDist - row.r, 0.f, row.d);
        }
        w->omega_ = row.omega;
        // The wrap keeps the angle small, so float precision does not fade on long drives.
        w->rollAngle_ = std::fmod(w->rollAngle_ + row.omega * dt, kTwoPi);
    }
}

}  // namespace km
