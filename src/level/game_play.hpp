#pragma once
// The earlier level flow's helpers, still placed by some scenes: a pause panel on the back key
// with win, loss, level-selection and retry scene changes; reloading the running scene; and a
// marker without behaviour.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km { class Object; }

class GamePlay : public km::Component {
public:
    km::Ref<km::Object> pauseScreenPanel;
    void Update() override;
    void PauseGame();
    void ResumeGame();
    void GameOverWin();
    void GameOverLose();
    void OpenLevelSelect();
    void Retry();
};

class ResetLevel : public km::Component {
public:
    void Reset();
};

class SceneMode : public km::Component {};
