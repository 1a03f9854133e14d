/*
 * Checks a particle system by stepping it with known settings and comparing counts, positions,
 * colours and sizes with values worked out by hand. Particles come either from Play followed by
 * Simulate, which emits by rate and bursts, or from a direct Emit with a pose, which needs no
 * Play. Simulate then ages and moves them, and the list, the count and the colour and size lookups
 * show the result. The last test hands a system to the renderer and so needs a GL device; the
 * others run without one.
 */
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/particles.hpp"
#include "render_fixture.hpp"

namespace km {
namespace {

const glm::mat4 kOrigin(1.f);

// Emits nothing by itself and leaves particles still for 10 s, so a test sees only what it
// switches on. The fixed seed makes runs repeatable.
ParticleSettings Quiet() {
    ParticleSettings s;
    s.rateOverTime = 0;
    s.startSpeed = {0, 0};
    s.startLifetime = {10, 10};
    s.shape = ParticleShape::Point;
    s.randomSeed = 1;
    return s;
}

void Advance(ParticleSimulation& p, float seconds, const glm::mat4& pose = kOrigin, float dt = 0.02f) {
    // The slack of 1e-4 absorbs rounding in the summed float: 0.4 s at 0.02 s is 20 steps, where a
    // sum just under 0.4 would otherwise add a 21st. A time that is no multiple of dt rounds up to
    // a whole step.
    for (float t = 0; t < seconds - 1e-4f; t += dt) p.Simulate(dt, pose);
}

TEST(Particles, RateAndBurstsEmitOnTimeAndLoop) {
    ParticleSettings s = Quiet();
    s.rateOverTime = 10;
    s.duration = 2;
    s.bursts = {{0.5f, 7, 2, 0.25f}};   // 7 at 0.5 s and again at 0.75 s, each cycle
    ParticleSimulation p(s);
    p.Play();
    Advance(p, 0.4f);
    EXPECT_EQ(p.particleCount(), 4);
    Advance(p, 0.2f);                        // to 0.6 s: first burst
    EXPECT_EQ(p.particleCount(), 6 + 7);
    Advance(p, 0.4f);                        // to 1.0 s: second burst
    EXPECT_EQ(p.particleCount(), 10 + 14);
    Advance(p, 1.6f);                        // into the second cycle, past 0.5 s again
    // Nothing has died yet, so counts add up: 2.6 s at 10 per second gives 26. The second cycle
    // starts at 2 s, so its burst at 2.5 s has fired and the one at 2.75 s has not: three bursts
    // of 7.
    EXPECT_EQ(p.particleCount(), 26 + 21);
}

TEST(Particles, NonLoopingSystemStopsEmittingAndParticlesDieOfAge) {
    ParticleSettings s = Quiet();
    s.looping = false;
    s.duration = 1;
    s.rateOverTime = 20;
    s.startLifetime = {0.5f, 0.5f};
    ParticleSimulation p(s);
    p.Play();
    Advance(p, 1.0f);
    EXPECT_FALSE(p.isEmitting());
    EXPECT_GT(p.particleCount(), 0);
    // 0.6 s outlasts the 0.5 s lifetime of even the last particle emitted.
    Advance(p, 0.6f);
    EXPECT_EQ(p.particleCount(), 0);
    EXPECT_FALSE(p.isAlive());
}

TEST(Particles, MaxParticlesCapsEmission) {
    ParticleSettings s = Quiet();
    s.maxParticles = 5;
    ParticleSimulation p(s);
    p.Play();
    p.Emit(50, kOrigin);
    EXPECT_EQ(p.particleCount(), 5);
}

TEST(Particles, GravityAndSpeedMoveParticles) {
    ParticleSettings s = Quiet();
    s.gravityModifier = 1;
    s.startSpeed = {2, 2};
    s.shape = ParticleShape::Cone;
    s.shapeAngle = 0;
    s.shapeRadius = 0;
    ParticleSimulation p(s);
    p.Emit(1, kOrigin);
    // Small steps keep the integration error inside the tolerance: simple Euler steps miss the
    // fall by about 9.81 * dt / 2, which is 0.005 m here but 0.1 m at the default 0.02 s.
    Advance(p, 1.f, kOrigin, 0.001f);
    const Particle& q = p.particles()[0];
    EXPECT_NEAR(q.velocity.y, -9.81f, 0.01f);
    EXPECT_NEAR(q.position.z, 2.f, 0.01f);        // emitted along the emitter's +Z
    EXPECT_NEAR(q.position.y, -9.81f / 2, 0.02f);
}

TEST(Particles, WorldSpaceParticlesStayBehindAMovingEmitterLocalOnesFollow) {
    for (auto space : {ParticleSimulationSpace::World, ParticleSimulationSpace::Local}) {
        ParticleSettings s = Quiet();
        s.simulationSpace = space;
        ParticleSimulation p(s);
        p.Emit(1, glm::translate(glm::mat4(1), {5, 0, 0}));
        glm::mat4 moved = glm::translate(glm::mat4(1), {9, 0, 0});
        Advance(p, 0.1f, moved);
        // A local particle's position is relative to the emitter, so it needs the current pose to
        // be compared in the world: 0 becomes 9, while the world one stays at 5.
        glm::vec3 where = space == ParticleSimulationSpace::World ? p.particles()[0].position
                                                                  : glm::vec3(moved * glm::vec4(p.particles()[0].position, 1));
        EXPECT_NEAR(where.x, space == ParticleSimulationSpace::World ? 5.f : 9.f, 1e-4f);
    }
}

TEST(Particles, ColourAndSizeFollowTheirCurvesOverLife) {
    ParticleSettings s = Quiet();
    s.startLifetime = {2, 2};
    s.startSize = {2, 2};
    s.startColor = {1, 1, 1, 1};
    s.colorOverLifetime = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 0}}};
    s.sizeOverLifetime = {{0, 1}, {1, 0}};
    ParticleSimulation p(s);
    p.Emit(1, kOrigin);
    Advance(p, 1.f);   // half its life
    const Particle& q = p.particles()[0];
    Color c = p.ColorOf(q);
    EXPECT_NEAR(c.r, 0.5f, 0.02f);
    EXPECT_NEAR(c.b, 0.5f, 0.02f);
    EXPECT_NEAR(c.a, 0.5f, 0.02f);
    // Start size 2 times the curve's 0.5 at half life.
    EXPECT_NEAR(p.SizeOf(q), 1.f, 0.03f);
}

// Motion is brought up to date only when the particles are read. A system read after every
// step and its twin read only at the end must hold the very same particles, bit for bit: through
// uneven steps, gravity in a turning emitter's space, spin, bursts, the cap, deaths and long
// unread spells.
TEST(Particles, ReadingRarelyGivesTheSameParticlesAsReadingEveryStep) {
    struct Case {
        const char* name;
        ParticleSimulationSpace space;
        FloatRange lifetime;
        int maxParticles;
        int steps;
    };
    // Both cases reach their cap. The first would hold about 120 * 0.4 = 48 particles from the
    // rate alone, over 40; the second emits for 4 s before its first death, 480 from the rate
    // alone, over 400.
    for (const Case& c : {Case{"rain-like, capped", ParticleSimulationSpace::World, {0.3f, 0.5f}, 40, 300},
                          Case{"long-lived, local", ParticleSimulationSpace::Local, {4.f, 6.f}, 400, 600}}) {
        SCOPED_TRACE(c.name);
        ParticleSettings s;
        s.simulationSpace = c.space;
        s.startLifetime = c.lifetime;
        s.maxParticles = c.maxParticles;
        s.rateOverTime = 120;
        s.bursts = {{0.2f, 15, 2, 0.1f}};
        s.duration = 1;
        s.startSpeed = {1, 4};
        s.rotationSpeed = {-90, 90};
        s.gravityModifier = 0.5f;
        s.shape = ParticleShape::Cone;
        s.randomSeed = 7;
        // Equal settings and seed give both the same random draws, so a difference can only come
        // from when they are read.
        ParticleSimulation watched(s), unread(s);
        watched.Play();
        unread.Play();
        for (int i = 0; i < c.steps; ++i) {
            // The emitter turns about X, so in local space the direction of gravity changes from
            // step to step.
            const glm::mat4 pose = glm::rotate(glm::translate(glm::mat4(1), {0.01f * i, 0, 0}), 0.02f * i, {1, 0, 0});
            const float dt = i % 3 == 0 ? 0.02f : 1.f / 60;
            watched.Simulate(dt, pose);
            unread.Simulate(dt, pose);
            // Only the count of the unread twin is asked for here; calling particles() on it would
            // bring it up to date and defeat the comparison.
            ASSERT_EQ(watched.particleCount(), unread.particleCount()) << "step " << i;
            ASSERT_EQ(int(watched.particles().size()), watched.particleCount());
            int drawn = 0;
            watched.ForEachLive([&](const LiveParticle&) { ++drawn; });
            ASSERT_EQ(drawn, watched.particleCount());
        }
        const auto& a = watched.particles();
        const auto& b = unread.particles();
        ASSERT_EQ(a.size(), b.size());
        // Keeps the loop below from passing on empty or nearly empty lists.
        ASSERT_GT(a.size(), 10u);
        for (size_t i = 0; i < a.size(); ++i) {
            // Equality is exact on purpose: one merged step would round differently from the many
            // small ones it replaces.
            EXPECT_EQ(a[i].position, b[i].position) << i;
            EXPECT_EQ(a[i].velocity, b[i].velocity) << i;
            EXPECT_EQ(a[i].remainingLifetime, b[i].remainingLifetime) << i;
            EXPECT_EQ(a[i].rotation, b[i].rotation) << i;
        }
    }
}

// A list handed out to be changed is the state until the next call: what a caller adds, moves or
// ages out there is what the system steps on from.
TEST(Particles, ChangesMadeInTheListAreKept) {
    ParticleSettings s = Quiet();
    s.startSpeed = {1, 1};
    s.shape = ParticleShape::Cone;
    s.shapeAngle = 0;
    s.shapeRadius = 0;
    ParticleSimulation p(s);
    p.Emit(3, kOrigin);
    Advance(p, 0.1f);
    auto& list = p.particles();
    list[0].remainingLifetime = 0;        // swallowed: gone at the next step, listed until then
    list[1].position = {5, 0, 0};
    list.push_back(list[2]);
    EXPECT_EQ(p.particleCount(), 4);
    EXPECT_EQ(p.particles().size(), 4u);
    p.Simulate(0.5f, kOrigin);
    // Four were listed and the aged-out one is dropped; the rest keep their order, so the particle
    // moved to x 5 is now first.
    ASSERT_EQ(p.particleCount(), 3);
    const auto& after = p.particles();
    EXPECT_NEAR(after[0].position.x, 5.f, 1e-5f);
    EXPECT_NEAR(after[0].position.z, 0.5f, 1e-5f);
    EXPECT_EQ(after[1].position, after[2].position);
    // 0.1 m from before the edit plus 0.5 m in the last step, at 1 m/s; the copy carries on with
    // the same velocity.
    EXPECT_NEAR(after[1].position.z, 0.6f, 1e-5f);
}

TEST(Particles, LiveParticlesAreDrawnAsBillboards) {
    KM_REQUIRE_GL(dev);
    ParticleSettings s = Quiet();
    s.startColor = {0, 1, 0, 1};
    s.startSize = {1, 1};
    ParticleSimulation p(s);
    glm::mat4 pose = glm::translate(glm::mat4(1), {0, 0, 3});
    p.Emit(3, pose);
    RenderList list;
    ParticleDraw d;
    d.system = &p;
    // The same pose as given to Emit, so the particles lie 3 m ahead of the camera in either
    // simulation space.
    d.localToWorld = pose;
    list.particles.push_back(d);
    dev->renderer().Render(list, test::ForwardCamera(), Environment{}, dev->target());
    EXPECT_GT(dev->ReadPixel(64, 64).g, 0.5f);
    EXPECT_EQ(dev->renderer().stats().particles, 3);
    // The draw list holds a pointer to the system, so the second render sees it emptied without
    // the list being rebuilt.
    p.Clear();
    dev->renderer().Render(list, test::ForwardCamera(), Environment{}, dev->target());
    EXPECT_LT(dev->ReadPixel(64, 64).g, 0.1f);
}

}  // namespace
}  // namespace km
