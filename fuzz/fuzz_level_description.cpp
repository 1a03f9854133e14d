// Level descriptions: a chapter document read whole or refused whole; the first levels it
// describes checked against their base scenes and, when they pass, composed into level scenes.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "world/levels/level_description.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    km::Log::quietStderr = true;
    km::Paths::SetAssets(KM_FUZZ_ASSETS);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    world::ChapterDescription chapter;
    std::string error;
    if (!world::ParseChapter(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json", chapter, error))
        return 0;
    int checked = 0;
    for (const auto& level : chapter.levels) {
        if (++checked > 4) break;
        if (world::ValidateLevel(chapter, level, error)) (void)world::ComposeLevelScene(chapter, level).dump();
    }
    return 0;
}
