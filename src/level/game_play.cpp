/*
 * Moves the shared game state and loads the scene that goes with it: the ending, retry and
 * level-selection calls write VrelGameConstants::gameState first and then ask for the scene.
 * Pausing stays in the running scene and changes only the state and an optional panel, with the
 * back key switching between the two.
 */
#include "level/game_play.hpp"

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/input/input.hpp"
#include "state/vrel_game_constants.hpp"

KM_COMPONENT(GamePlay) {
    t.Field("pauseScreenPanel", &GamePlay::pauseScreenPanel);
    t.Method("PauseGame", &GamePlay::PauseGame);
    t.Method("ResumeGame", &GamePlay::ResumeGame);
    t.Method("GameOverWin", &GamePlay::GameOverWin);
    t.Method("GameOverLose", &GamePlay::GameOverLose);
    t.Method("OpenLevelSelect", &GamePlay::OpenLevelSelect);
    t.Method("Retry", &GamePlay::Retry);
}
KM_COMPONENT(ResetLevel) { t.Method("Reset", &ResetLevel::Reset); }
KM_COMPONENT(SceneMode) {}

using GS = VrelGameConstants::GameStates;

// Escape acts on the frame it goes down, and only in GAME_PLAY or GAME_PAUSE; in a win, loss or
// level-selection state the press is ignored.
void GamePlay::Update() {
    if (!km::Input::GetKeyDown(km::KeyCode::Escape)) return;
    if (VrelGameConstants::gameState == GS::GAME_PLAY) PauseGame();
    else if (VrelGameConstants::gameState == GS::GAME_PAUSE) ResumeGame();
}

void GamePlay::PauseGame() {
    if (pauseScreenPanel) pauseScreenPanel->SetActive(true);
    VrelGameConstants::gameState = GS::GAME_PAUSE;
}
void GamePlay::ResumeGame() {
    if (pauseScreenPanel) pauseScreenPanel->SetActive(false);
    VrelGameConstants::gameState = GS::GAME_PLAY;
}
void GamePlay::GameOverWin() {
    VrelGameConstants::gameState = GS::GAME_WIN;
    km::SceneManager::LoadScene("GameOver");
}
// Loads the same scene as a win, so the state written here is what tells the two endings apart.
void GamePlay::GameOverLose() {
    VrelGameConstants::gameState = GS::GAME_LOSE;
    km::SceneManager::LoadScene("GameOver");
}
// The advertising facade's interstitial check joins these two when it is in the game.
void GamePlay::OpenLevelSelect() {
    VrelGameConstants::gameState = GS::LEVEL_SELECT_LICENSE_TEST;
    km::SceneManager::LoadScene("ChapterSelect");
}
void GamePlay::Retry() {
    VrelGameConstants::gameState = GS::GAME_PLAY;
    km::SceneManager::LoadScene("GamePlay");
}

// Reloads by build index and leaves gameState as it was, unlike Retry; without an active scene
// nothing happens.
void ResetLevel::Reset() {
    if (auto* s = km::SceneManager::GetActiveScene()) km::SceneManager::LoadScene(s->buildIndex());
}
