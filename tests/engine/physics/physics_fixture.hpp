#pragma once
// Engine and physics reset around each test, and a component that writes down what it hears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_system.hpp"

namespace kmtest {

struct PhysicsTest : ::testing::Test {
    void SetUp() override {
        km::Engine::Reset();
        km::PhysicsSystem::Get().ResetWorld();
    }
    void TearDown() override { km::Engine::Reset(); }
    // Frames of one fixed step each.
    static void Steps(int n) {
        for (int i = 0; i < n; ++i) km::Engine::Tick(0.02);
    }
};

// "TriggerEnter Other", "CollisionExit Other", ... in the order heard, plus the collisions.
class Heard : public km::Component {
public:
    std::vector<std::string> events;
    std::vector<km::Collision> collisions;   // enters only
    int Count(const std::string& e) const {
        int n = 0;
        for (auto& x : events) n += x == e;
        return n;
    }
    void OnTriggerEnter(km::Collider& o) override { Note("TriggerEnter", o); }
    void OnTriggerStay(km::Collider& o) override { Note("TriggerStay", o); }
    void OnTriggerExit(km::Collider& o) override { Note("TriggerExit", o); }
    void OnCollisionEnter(const km::Collision& c) override {
        Note("CollisionEnter", *c.collider);
        collisions.push_back(c);
    }
    void OnCollisionStay(const km::Collision& c) override { Note("CollisionStay", *c.collider); }
    void OnCollisionExit(const km::Collision& c) override { Note("CollisionExit", *c.collider); }

private:
    void Note(const char* what, km::Collider& o) { events.push_back(std::string(what) + " " + o.gameObject()->name); }
};

}  // namespace kmtest
