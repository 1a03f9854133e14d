#pragma once
// The level tests' fresh store, engine and level controller, plus what the world's life tests
// share: trigger volumes to call by hand and a small road graph.
#include "support/level_fixture.hpp"

#include "engine/core/time.hpp"
#include "engine/render/render_settings.hpp"

namespace lifetest {

struct LifeTest : leveltest::LevelTest {
    void SetUp() override {
        leveltest::LevelTest::SetUp();
        km::RenderSettings::Reset();
    }
    void TearDown() override {
        km::RenderSettings::Reset();
        km::Time::timeScale = 1.f;
        leveltest::LevelTest::TearDown();
    }
    // A collider that is not the player car's.
    km::Collider* Stranger(const char* tag = "Untagged", const char* name = "Stranger") {
        km::Object* o = km::CreateObject(name);
        o->tag = tag;
        return o->AddComponent<km::BoxCollider>();
    }
};

}  // namespace lifetest
