// The headless driver's content verb. Levels are played from scenes that other parts of the game
// author; until a scene exists, a script can stand a fixture scene in under its real name.
#include <string>

#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/scene_file.hpp"
#include "engine/core/script_verbs.hpp"

namespace {

bool Register() {
    km::ScriptVerbs::Register("standin", "standin SCENE FIXTURE", [](const std::vector<std::string>& a) {
        if (a.size() != 2) return km::VerbResult::Fail("usage: standin SCENE FIXTURE");
        if (!km::Paths::IsSafeFileName(a[1])) return km::VerbResult::Fail("not a scene name: " + a[1]);
        std::string text;
        auto file = km::Paths::assets() / "scenes" / (a[1] + ".scene.json");
        if (!km::ReadFile(file, text)) return km::VerbResult::Fail("no scene file " + file.string());
        const std::string name = a[0], fixture = a[1];
        km::SceneManager::RegisterBuilder(name, [text, fixture](km::Scene& scene) {
            km::SceneFile::BuildFromText(text, &scene, nullptr, fixture + ".scene.json");
        });
        return km::VerbResult::Ok();
    });
    return true;
}

[[maybe_unused]] const bool registered = Register();

}  // namespace
