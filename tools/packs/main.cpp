// km-packs: builds the car packs of the pack cars from the world kit's models.
//
//   km-packs [DIR [COMMON_DIR]]   the manifest "Android" and one pack per pack car in DIR (default
//                                 assets/remote/packs, which the content server serves), the
//                                 shared pack in COMMON_DIR (default assets/streaming/Android)
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "packs/pack_builder.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/scene.hpp"

int main(int argc, char** argv) {
    km::Paths::SetAssets(KM_SOURCE_ASSETS);
    const std::string assets = KM_SOURCE_ASSETS;
    const std::filesystem::path dir = argc > 1 ? argv[1] : assets + "/remote/packs";
    const std::filesystem::path common = argc > 2 ? argv[2] : assets + "/streaming/Android";
    std::string table;
    if (!km::ReadFile(assets + "/data/CarData.json", table)) {
        std::fprintf(stderr, "km-packs: cannot read the car table\n");
        return 1;
    }
    std::vector<std::string> cars;
    const auto doc = nlohmann::json::parse(table, nullptr, false);
    if (doc.is_object() && doc.contains("cardata"))
        for (const auto& c : doc["cardata"])
            if (c.value("isAssetBundle", false)) cars.push_back(c.value("_CarName", std::string()));
    km::Engine::Reset();
    km::SceneManager::RegisterBuilder("PackStage", [](km::Scene&) {});
    km::SceneManager::LoadSceneNow("PackStage");
    std::vector<std::string> missing;
    auto built = packtool::Build(cars, &missing);
    std::string why;
    const bool ok = packtool::Write(built, dir, common, &why);
    for (const auto& e : built.manifest.packs) std::printf("%-14s %8llu bytes  %s\n", e.name.c_str(), (unsigned long long)e.size, e.sha256.c_str());
    for (const auto& m : missing) std::printf("%-14s no model\n", m.c_str());
    if (!ok) std::fprintf(stderr, "km-packs: %s\n", why.c_str());
    km::Engine::Reset();
    return ok && missing.empty() ? 0 : 1;
}
