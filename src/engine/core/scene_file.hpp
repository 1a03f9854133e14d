#pragma once
// Reading scene and prefab files (format: docs/scene-format.md). A bad file loads what it can:
// each problem is logged with the file, the object path and the field, and loading goes on.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace km {

class Object;
class Scene;
class Transform;
class LoadContext;

class SceneFile {
public:
    // Builds the objects of a parsed scene document into scene (roots) without starting their
    // lifecycle; returns the created roots. errors counts the problems logged.
    static std::vector<Object*> Build(const nlohmann::json& doc, Scene* scene, Transform* parent,
                                      const std::string& fileName, int* errors = nullptr);
    // Parses text and builds; malformed JSON is logged and builds nothing.
    static std::vector<Object*> BuildFromText(std::string_view text, Scene* scene, Transform* parent,
                                              const std::string& fileName, int* errors = nullptr);
    // Writes an object tree back to a document (the headless driver's dump uses the same form).
    static void Dump(const Object& obj, nlohmann::json& out, bool withFields = true);
};

}  // namespace km
