// One physics step of wheeled cars driving on a triangle-mesh ground.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "engine/core/engine.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/physics/wheel_collider.hpp"

namespace {

using namespace km;

// Lays a square grid over x and z from -half to +half, row after row along x, then joins each
// cell's corners into two triangles. Ground(200, 2) gives n = 200 cells a side and 201 x 201 =
// 40401 vertices.
std::shared_ptr<MeshData> Ground(float half, float cell) {
    auto m = std::make_shared<MeshData>();
    // Rounded rather than truncated, so a quotient that lands just under a whole number doesn't
    // lose a row. The mesh ends exactly at +half only when cell divides 2 * half.
    const int n = static_cast<int>(std::round(2 * half / cell));
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = -half + i * cell, z = -half + j * cell;
            m->vertices.push_back({x, 0.05f * std::sin(x * 0.3f) * std::cos(z * 0.2f), z});   // gentle bumps
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // A row holds n + 1 vertices, hence the stride: with n = 200, the first cell of row 1
            // has a = 201, b = 202, c = 402, d = 403. The orders a, c, b and b, c, d both wind so
            // that the right-hand normal points up, and the shared edge b-c leaves no gap.
            uint32_t a = j * (n + 1) + i, b = a + 1, c = a + (n + 1), d = c + 1;
            m->indices.insert(m->indices.end(), {a, c, b, b, c, d});
        }
    return m;
}

struct Scene {
    PhysicsWorld world;
    std::vector<PhysicsBody*> cars;
    std::vector<PhysicsWheel*> wheels;

    explicit Scene(int count) {
        ShapeDesc g;
        g.type = ShapeType::Mesh;
        g.mesh = Ground(200.f, 2.f);   // 40 000 triangles
        world.CreateCollider(g, glm::vec3(1.f), false, nullptr, {});
        for (int k = 0; k < count; ++k) {
            // Cars in rows 8 m apart, each circling at its own steer angle.
            const glm::vec3 at(-60.f + 12.f * (k % 10), 0.6f, -40.f + 16.f * (k / 10));
            // Ten cars to a row: car 49 starts at x = 48, z = 24, far inside the ground's 200 m
            // half-width.
            PhysicsBody* b = world.CreateBody({at, glm::quat(1, 0, 0, 0)});
            b->SetMass(1500.f);
            ShapeDesc box;
            box.size = {1.8f, 0.8f, 4.2f};
            world.CreateCollider(box, glm::vec3(1.f), false, b, {{0.f, 0.35f, 0.f}, glm::quat(1, 0, 0, 0)});
            b->SetCenterOfMass({0.f, -0.8f, 0.f});
            // Front pair first, then the rear pair. The tests on i below depend on this order:
            // wheels 0 and 1 steer, wheels 2 and 3 drive.
            const glm::vec3 pos[4] = {{0.8f, 0, 1.35f}, {-0.8f, 0, 1.35f}, {0.8f, 0, -1.35f}, {-0.8f, 0, -1.35f}};
            for (int i = 0; i < 4; ++i) {
                PhysicsWheel* w = world.CreateWheel(b, {pos[i], glm::quat(1, 0, 0, 0)});
                w->params.radius = 0.4f;
                w->params.suspensionSpring.spring = 25000.f;
                w->params.suspensionSpring.damper = 1500.f;
                w->params.mass = 1000.f;
                w->params.motorTorque = i >= 2 ? 300.f : 0.f;
                // Steer angles run 5, 9, 13, 17, 21 and repeat every five cars, so car 7 gets 13.
                w->params.steerAngle = i < 2 ? 5.f + (k % 5) * 4.f : 0.f;
                wheels.push_back(w);
            }
            cars.push_back(b);
        }
        // 200 steps of 0.02 s are 4 simulated seconds, spent before timing starts so that the drop
        // onto the ground is not measured.
        for (int i = 0; i < 200; ++i) world.Step(0.02f);   // settled and under way
    }
};

// The scene is built once per call and never rewound: every iteration steps the same world
// further, so the cars keep driving while they are measured.
void BM_PhysicsStep(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        scene.world.Step(0.02f);
        benchmark::ClobberMemory();
    }
    state.counters["cars"] = static_cast<double>(state.range(0));
}
// One car shows mostly the fixed cost of a step; the difference between the two results divided by
// 49 estimates what each further car adds.
BENCHMARK(BM_PhysicsStep)->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);

// The same cars as scene objects with components, among static scenery and rule zones: what a
// level's fixed step costs, settings and pose sync and callbacks included.
void BM_PhysicsSystemStep(benchmark::State& state) {
    // The benchmark library may call this function several times while it looks for an iteration
    // count, and the physics system is shared between calls, so each call starts from an emptied
    // engine and world.
    Engine::Reset();
    PhysicsSystem& sys = PhysicsSystem::Get();
    sys.ResetWorld();
    Object* ground = CreateObject("Street");
    auto* mc = ground->AddComponent<MeshCollider>();
    mc->SetSharedMesh(Ground(200.f, 2.f));
    for (int i = 0; i < 1000; ++i) {   // kerbs, posts, walls
        Object* o = CreateObject("Scenery");
        o->transform().SetPosition({-190.f + 12.f * (i % 32), 0.5f, 100.f + 3.f * (i / 32)});
        o->AddComponent<BoxCollider>();
    }
    for (int i = 0; i < 100; ++i) {    // rule zones along the cars' paths
        Object* o = CreateObject("Zone");
        // Zone columns share the cars' x positions and every second zone row shares a car row's z,
        // so cars start inside zones and overlaps are present from the first step.
        o->transform().SetPosition({-60.f + 12.f * (i % 10), 1.f, -40.f + 8.f * (i / 10)});
        auto* b = o->AddComponent<BoxCollider>();
        b->SetIsTrigger(true);
        b->SetSize({6, 2, 2});
    }
    const int count = static_cast<int>(state.range(0));
    for (int k = 0; k < count; ++k) {
        Object* car = CreateObject("Car");
        car->transform().SetPosition({-60.f + 12.f * (k % 10), 0.6f, -40.f + 16.f * (k / 10)});
        auto* rb = car->AddComponent<Rigidbody>();
        rb->mass = 1500;
        Object* body = CreateObject("Body", car);
        body->tag = "Car";
        auto* box = body->AddComponent<BoxCollider>();
        box->SetCenter({0, 0.35f, 0});
        box->SetSize({1.8f, 0.8f, 4.2f});
        const glm::vec3 pos[4] = {{0.8f, 0, 1.35f}, {-0.8f, 0, 1.35f}, {0.8f, 0, -1.35f}, {-0.8f, 0, -1.35f}};
        for (int i = 0; i < 4; ++i) {
            Object* wo = CreateObject("WheelCollider", car);
            wo->transform().SetLocalPosition(pos[i]);
            auto* w = wo->AddComponent<WheelCollider>();
            w->radius = 0.4f;
            w->mass = 1000;
            w->suspensionSpring.spring = 25000;
            w->suspensionSpring.damper = 1500;
            w->motorTorque = i >= 2 ? 300.f : 0.f;
            w->steerAngle = i < 2 ? 5.f + (k % 5) * 4.f : 0.f;
        }
        rb->SetCenterOfMass({0, -0.8f, 0});
    }
    // Calls the system's own step instead of Engine::Tick, which keeps the other engine systems
    // out of the timing.
    for (int i = 0; i < 200; ++i) sys.OnFixedStep(0.02f);
    for (auto _ : state) {
        sys.OnFixedStep(0.02f);
        benchmark::ClobberMemory();
    }
    state.counters["cars"] = count;
    Engine::Reset();
}
BENCHMARK(BM_PhysicsSystemStep)->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
