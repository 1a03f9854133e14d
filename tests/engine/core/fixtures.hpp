/*
 * Recorder's callbacks append "label.callback" strings to a static vector, which tests compare
 * with the order they expect. The fixture clears that vector after resetting the engine, so lines
 * journaled by the reset are dropped too.
 */
#pragma once
// Shared test components that record their lifecycle into one journal.
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/roster.hpp"

namespace kmtest {

// An inline function shares its static local across translation units, so every test source sees
// the same vector.
inline std::vector<std::string>& Journal() {
    static std::vector<std::string> j;
    return j;
}

class Recorder : public km::Component {
public:
    // Read at the moment of each note, so callbacks that run before a test sets it journal as "r".
    std::string label = "r";
    int speed = 0;
    float ratio = 0;
    km::Ref<km::Object> target;
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void FixedUpdate() override { ++fixedCount; }
    void Update() override {
        ++updateCount;
        if (logUpdates) Note("Update");
    }
    void LateUpdate() override {
        if (logUpdates) Note("LateUpdate");
    }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void Ping() { Note("Ping"); ++pings; }
    void Add(int n) { speed += n; }
    void Note(const std::string& what) { Journal().push_back(label + "." + what); }
    int fixedCount = 0, updateCount = 0, pings = 0;
    // Off by default, so per-frame lines don't swamp journals that check only lifecycle order.
    bool logUpdates = false;
};

// Resets the engine around each test.
struct EngineTest : ::testing::Test {
    void SetUp() override {
        km::Engine::Reset();
        Journal().clear();
    }
    void TearDown() override { km::Engine::Reset(); }
};

// A component that keeps a roster of its instances.
class Listed : public km::Component, public km::Roster<Listed> {};

}  // namespace kmtest
