#pragma once
// The engine reset around each test with the game's real assets, and a plain test car: a rigid
// body with a body box and four wheel colliders, parked with its brakes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/physics/wheel_collider.hpp"

namespace roadtest {

struct WorldTest : ::testing::Test {
    void SetUp() override {
        km::Log::quietStderr = true;
        km::Paths::SetAssets(KM_SOURCE_ASSETS);
        km::Engine::Reset();
        km::PhysicsSystem::Get().ResetWorld();
    }
    void TearDown() override {
        km::Engine::Reset();
        km::Log::quietStderr = false;
    }
    static void Steps(int n) {
        for (int i = 0; i < n; ++i) km::Engine::Tick(0.02);
    }
};

struct TestCar {
    km::Object* root = nullptr;
    km::Rigidbody* body = nullptr;
    std::vector<km::WheelCollider*> wheels;
};

constexpr float kWheelRadius = 0.35f;   ///< m
constexpr float kTravel = 0.2f;         ///< m, suspension

// A car whose wheel tops are `drop` metres above p, facing heading degrees.
inline TestCar DropCar(glm::vec3 p, float headingDeg, float drop = 0.9f) {
    TestCar car;
    car.root = km::CreateObject("TestCar");
    car.root->transform().SetPositionAndRotation(p + glm::vec3(0, drop, 0), km::EulerToQuat({0, headingDeg, 0}));
    car.body = car.root->AddComponent<km::Rigidbody>();
    car.body->mass = 1200;
    km::Object* shell = km::CreateObject("Shell", car.root);
    shell->tag = "Car";
    auto* box = shell->AddComponent<km::BoxCollider>();
    box->SetCenter({0, 0.45f, 0});
    box->SetSize({1.7f, 0.6f, 3.9f});
    for (glm::vec3 at : {glm::vec3(-0.78f, 0, 1.3f), glm::vec3(0.78f, 0, 1.3f), glm::vec3(-0.78f, 0, -1.25f), glm::vec3(0.78f, 0, -1.25f)}) {
        km::Object* w = km::CreateObject("Wheel", car.root);
        w->transform().SetLocalPosition(at);
        auto* wc = w->AddComponent<km::WheelCollider>();
        wc->radius = kWheelRadius;
        wc->suspensionDistance = kTravel;
        wc->brakeTorque = 4000;
        car.wheels.push_back(wc);
    }
    return car;
}

}  // namespace roadtest
