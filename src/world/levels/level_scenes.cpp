// Every chapter level scene is registered by the name the level tables use and composed from
// its chapter's description when it loads. A level that cannot be composed sends the player back
// to the home screen instead of leaving a base scene with nothing to do.
#include <string>

#include "content/level_data_manager.hpp"
#include "engine/core/scene.hpp"
#include "world/levels/level_description.hpp"

namespace world {

namespace {

void Refuse() {
    const std::string home = LevelDataManager::instance ? LevelDataManager::instance->homeScene : std::string("ChapterSelect");
    km::SceneManager::LoadScene(home, km::LoadMode::Single);
}

bool RegisterAll() {
    for (const LevelChapter& c : LevelChapters())
        for (int n = 1; n <= c.levels; ++n) {
            const std::string chapter = c.chapter;
            km::SceneManager::RegisterBuilder(c.scenePrefix + std::to_string(n), [chapter, n](km::Scene& scene) {
                if (!BuildLevelScene(chapter, n, scene)) Refuse();
            });
        }
    return true;
}

[[maybe_unused]] const bool registered = RegisterAll();

}  // namespace

}  // namespace world
