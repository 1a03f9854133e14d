#pragma once
// A small glTF 2.0 reader (.gltf with .bin or data: buffers, and .glb): triangle meshes with
// positions, normals and first texture coordinates, metallic-roughness materials with base
// colour textures, and the node hierarchy. Files are converted from glTF's right-handed axes to
// ours (x is mirrored). A bad file is a value: nullopt and a log line, never a crash.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"

namespace km {

struct ModelNode {
    std::string name;
    int parent = -1;                 // index in Model::nodes, -1 for a root
    std::vector<int> children;
    glm::vec3 localPosition{0.f};
    glm::quat localRotation{1.f, 0.f, 0.f, 0.f};
    glm::vec3 localScale{1.f};
    int mesh = -1;                   // index in Model::meshes
};

struct ModelMesh {
    std::shared_ptr<Mesh> mesh;      // one sub-mesh per glTF primitive
    std::vector<int> materials;      // per sub-mesh, index in Model::materials (-1: default)
};

struct Model {
    std::string name;
    std::vector<ModelNode> nodes;
    std::vector<int> roots;          // nodes of the default scene
    std::vector<ModelMesh> meshes;
    std::vector<std::shared_ptr<Material>> materials;
};

struct GltfLimits {
    size_t maxFileBytes = 256u << 20;     // a larger file is refused
    size_t maxBufferBytes = 256u << 20;
    size_t maxVertices = 4u << 20;        // per primitive
};

// Reads a .gltf or .glb file; external buffers and images must sit beside it (no absolute
// paths, no "..").
std::optional<Model> LoadGltf(const std::filesystem::path& path, const GltfLimits& limits = {});
// The same from bytes already in memory; baseDir resolves relative buffer and image names
// (empty: only data: and embedded ones are allowed).
std::optional<Model> ParseGltf(std::string_view bytes, const std::filesystem::path& baseDir,
                               std::string name = "model", const GltfLimits& limits = {});

}  // namespace km
