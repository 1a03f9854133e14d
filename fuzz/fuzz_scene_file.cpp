// Scene and prefab files: every component type the game registers reads its fields from the
// document; objects are built without their lifecycle, then the engine is cleared.
#include <cstdint>
#include <string_view>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/scene_file.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    km::Log::quietStderr = true;
    km::Paths::SetAssets(KM_FUZZ_ASSETS);
    km::SceneManager::RegisterBuilder("Fuzz", [](km::Scene&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    km::Engine::Reset();
    km::SceneManager::LoadSceneNow("Fuzz");
    int errors = 0;
    km::SceneFile::BuildFromText(std::string_view(reinterpret_cast<const char*>(data), size),
                                 km::SceneManager::GetActiveScene(), nullptr, "fuzz.scene.json", &errors);
    km::Engine::Reset();
    return 0;
}
