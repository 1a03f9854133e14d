/*
 * Turns asset paths into file text or parsed JSON, logging each failed load and returning false;
 * the JSON loader gets its text through the text loader, so path and read errors are logged there.
 */
#include "engine/core/resources.hpp"

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/outside_json.hpp"
#include "engine/core/paths.hpp"

namespace km {

bool Resources::LoadText(std::string_view path, std::string& out) {
    auto p = Paths::Asset(path);
    if (p.empty()) {
        Log::Error("resource path '" + std::string(path) + "' is not a plain relative path");
        return false;
    }
    if (!ReadFile(p, out)) {
        Log::Error("resource '" + std::string(path) + "' not found");
        return false;
    }
    return true;
}

bool Resources::LoadJson(std::string_view path, nlohmann::json& out) {
    std::string text;
    if (!LoadText(path, text)) return false;
    // Checked on the raw text, so a document that is too deep is refused before parse builds its
    // tree.
    if (!JsonNestingWithin(text, kMaxAssetNesting)) {
        Log::Error("resource '" + std::string(path) + "' nests deeper than " + std::to_string(kMaxAssetNesting) +
                   " levels");
        return false;
    }
    // With exceptions off, bad syntax yields a discarded value instead of a throw.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        Log::Error("resource '" + std::string(path) + "' is not valid JSON");
        return false;
    }
    out = std::move(doc);
    return true;
}

bool Resources::Exists(std::string_view path) {
    auto p = Paths::Asset(path);
    std::error_code ec;
    // The error_code overload makes a filesystem error read as false, not throw.
    return !p.empty() && std::filesystem::exists(p, ec);
}

}  // namespace km
