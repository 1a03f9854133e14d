#pragma once
// Render assets by assets-relative path (textures, materials, glTF models), loaded once and
// shared, and the scene-file codecs for material and render-texture fields, so any component can
// register a `std::shared_ptr<Material>` field.
//
// A material in a scene file is either a path to a material document or the document inline:
//   {"shader": "Standard", "color": "#D01010FF", "mainTexture": "textures/road.png",
//    "textureScale": [4, 4], "textureOffset": [0, 0], "metallic": 0.7, "smoothness": 0.8,
//    "emission": [0, 0, 0, 1], "blendMode": "Opaque|Cutout|Transparent|Additive",
//    "renderQueue": 3000, "doubleSided": false,
//    "floats": {"_RefractionStrength": 0.6}, "colors": {"_fColor": [1, 1, 1, 1]},
//    "textures": {"_RefractionNormal": "textures/wet_normal.png"}}
// A render texture is {"name": "MiniMap", "width": 256, "height": 256}: cameras and images that
// name the same texture share it.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/registry.hpp"
#include "engine/render/gltf.hpp"
#include "engine/render/material.hpp"
#include "engine/render/texture.hpp"

namespace km {

class RenderAssets {
public:
    // nullptr (logged) when the path is unsafe, missing or not an image.
    static std::shared_ptr<Texture> LoadTexture(std::string_view path);
    // A material document; nullptr (logged) when it cannot be read. Shared: callers that change
    // it for one object should Clone it.
    static std::shared_ptr<Material> LoadMaterial(std::string_view path);
    // A material from a document already parsed. Unknown keys are reported through ctx.
    static std::shared_ptr<Material> MaterialFromJson(const nlohmann::json& doc, LoadContext* ctx = nullptr);
    static void MaterialToJson(const Material& m, nlohmann::json& out);
    static const Model* LoadModel(std::string_view path);
    // The render texture of that name, made at the given size the first time it is named.
    static std::shared_ptr<RenderTexture> NamedRenderTexture(const std::string& name, int width, int height);
    static void ClearCache();
};

template <>
struct FieldCodec<std::shared_ptr<Material>> {
    static bool Read(const Json& j, std::shared_ptr<Material>& out, LoadContext& ctx);
    static void Write(const std::shared_ptr<Material>& v, Json& out);
};

template <>
struct FieldCodec<std::shared_ptr<RenderTexture>> {
    static bool Read(const Json& j, std::shared_ptr<RenderTexture>& out, LoadContext& ctx);
    static void Write(const std::shared_ptr<RenderTexture>& v, Json& out);
};

template <>
struct FieldCodec<std::shared_ptr<Texture>> {
    static bool Read(const Json& j, std::shared_ptr<Texture>& out, LoadContext& ctx);
    static void Write(const std::shared_ptr<Texture>& v, Json& out);
};

}  // namespace km
