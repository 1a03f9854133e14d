#pragma once
// Loading assets by resource path (relative to the assets folder).
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace km {

class Object;
class Transform;

class Resources {
public:
    // Text asset; false (logged) when missing.
    static bool LoadText(std::string_view path, std::string& out);
    // JSON document; false (logged, out untouched) when missing or malformed.
    static bool LoadJson(std::string_view path, nlohmann::json& out);
    static bool Exists(std::string_view path);
    // Prefab file (assets-relative), instantiated under parent. nullptr when it cannot be loaded.
    static Object* InstantiatePrefab(std::string_view path, Transform* parent = nullptr);
    static void ClearCache();
};

}  // namespace km
