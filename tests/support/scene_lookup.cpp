/*
 * Asks each scene in list order for the path and returns the first match, or null when none has
 * it.
 */
#include "support/scene_lookup.hpp"

#include "engine/core/scene.hpp"

namespace km::test {

km::Object* FindAny(std::string_view path) {
    auto scenes = km::SceneManager::LoadedScenes();
    scenes.push_back(km::SceneManager::survivors());
    for (km::Scene* s : scenes)
        if (km::Object* o = s ? s->FindPath(path) : nullptr) return o;
    return nullptr;
}

}  // namespace km::test
