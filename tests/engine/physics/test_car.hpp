#pragma once
// A 1500 kg four-wheeled test car on a world of its own, with the wheel settings the game's car
// writes at start-up (spring, damper, radius, wheel mass, travel and friction curve changes).
#include <cmath>
#include <memory>
#include <vector>

#include "engine/physics/physics_world.hpp"

namespace kmtest {

struct TestCar {
    km::PhysicsBody* body = nullptr;
    std::vector<km::PhysicsWheel*> wheels;   // front right, front left, rear right, rear left
    km::PhysicsCollider* chassis = nullptr;

    float speed() const { return glm::length(body->velocity()); }
    glm::vec3 position() const { return body->pose().position; }
    void Motor(float torque, bool front = true, bool rear = true) {
        for (size_t i = 0; i < wheels.size(); ++i)
            wheels[i]->params.motorTorque = ((i < 2 && front) || (i >= 2 && rear)) ? torque : 0.f;
    }
    void Brake(float torque) {
        for (auto* w : wheels) w->params.brakeTorque = torque;
    }
    void Steer(float degrees) {
        wheels[0]->params.steerAngle = degrees;
        wheels[1]->params.steerAngle = degrees;
    }
};

inline km::ShapeDesc Box(glm::vec3 size) {
    km::ShapeDesc s;
    s.type = km::ShapeType::Box;
    s.size = size;
    return s;
}

// Flat ground: a static triangle grid of cell x cell metre squares, half-size `half`.
inline std::shared_ptr<km::MeshData> GridMesh(float half, float cell) {
    auto m = std::make_shared<km::MeshData>();
    const int n = static_cast<int>(std::round(2 * half / cell));
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) m->vertices.push_back({-half + i * cell, 0.f, -half + j * cell});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            uint32_t a = j * (n + 1) + i, b = a + 1, c = a + (n + 1), d = c + 1;
            m->indices.insert(m->indices.end(), {a, c, b, b, c, d});
        }
    return m;
}

inline km::PhysicsCollider* AddGround(km::PhysicsWorld& w, const km::Pose& pose = {}, float half = 200.f, float cell = 10.f) {
    km::ShapeDesc s;
    s.type = km::ShapeType::Mesh;
    s.mesh = GridMesh(half, cell);
    return w.CreateCollider(s, glm::vec3(1.f), false, nullptr, pose);
}

// The car's object origin sits on the suspension tops; it rests about 0.5 m above the ground.
inline TestCar MakeCar(km::PhysicsWorld& w, const km::Pose& pose) {
    TestCar car;
    car.body = w.CreateBody(pose);
    car.body->SetMass(1500.f);
    car.chassis = w.CreateCollider(Box({1.8f, 0.8f, 4.2f}), glm::vec3(1.f), false, car.body, {{0.f, 0.35f, 0.f}, {}});
    car.body->SetCenterOfMass({0.f, -0.8f, 0.f});
    const glm::vec3 at[4] = {{0.8f, 0.f, 1.35f}, {-0.8f, 0.f, 1.35f}, {0.8f, 0.f, -1.35f}, {-0.8f, 0.f, -1.35f}};
    for (auto& p : at) {
        km::PhysicsWheel* wh = w.CreateWheel(car.body, {p, {}});
        km::WheelParams& q = wh->params;
        q.suspensionDistance = 0.2f;
        q.suspensionSpring.spring = 25000.f;
        q.suspensionSpring.damper = 1500.f;
        q.radius = 0.4f;
        q.mass = 1000.f;
        q.forwardFriction.asymptoteValue = 5000.f;
        q.forwardFriction.extremumSlip = 2.f;
        q.forwardFriction.asymptoteSlip = 20.f;
        q.forwardFriction.stiffness = 2.f / 1.5f;
        q.sidewaysFriction.asymptoteValue = 7500.f;
        q.sidewaysFriction.asymptoteSlip = 2.f;
        q.sidewaysFriction.extremumSlip = 0.2f;
        q.sidewaysFriction.stiffness = 2.f / 1.5f;
        car.wheels.push_back(wh);
    }
    return car;
}

inline void Steps(km::PhysicsWorld& w, int steps, float dt = 0.02f) {
    for (int i = 0; i < steps; ++i) w.Step(dt);
}

}  // namespace kmtest
