#pragma once
// A test that stands in a scene by name (an empty "HUD", a marker "InterimScreen") keeps the
// stand-in to itself: the builders registered when the test began come back when it ends, so a
// later test of the same program loads the real scene again.
#include "engine/core/scene.hpp"

namespace km::test {

class KeepSceneBuilders {
public:
    KeepSceneBuilders() : saved_(SceneManager::SaveBuilders()) {}
    ~KeepSceneBuilders() { SceneManager::RestoreBuilders(std::move(saved_)); }
    KeepSceneBuilders(const KeepSceneBuilders&) = delete;
    KeepSceneBuilders& operator=(const KeepSceneBuilders&) = delete;

private:
    SceneManager::Builders saved_;
};

}  // namespace km::test
