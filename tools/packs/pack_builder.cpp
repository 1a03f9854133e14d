/*
 * Turns trees of engine objects into binary glTF files and stores them as packs beside a manifest
 * of their sizes and hashes. Build makes each car's model, passes it through GlbOf and keeps the
 * bytes in memory; Write puts them on disk and adds the shared pack, which it generates itself.
 * Within GlbOf a Writer walks the tree from the root, appending raw data to one binary buffer and
 * descriptions to one JSON document whose parts refer to each other by array index. Glb joins the
 * two, so it has to come last.
 */
#include "packs/pack_builder.hpp"

#include <cstring>

#include <nlohmann/json.hpp>
#include <stb_image_write.h>

#include "content/packs/sha256.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/texture.hpp"
#include "world/cars/car_model.hpp"

namespace packtool {
namespace {

using Json = nlohmann::json;

// Serves one output file. The arrays in doc only grow, so an index once handed out stays right.
// The two maps are keyed by address, letting objects share a material or texture; the tree must
// therefore stay alive until the Writer is done.
struct Writer {
    std::string bin;
    Json doc = {{"asset", {{"version", "2.0"}, {"generator", "km-packs"}}}, {"scene", 0},
                {"scenes", Json::array({Json{{"nodes", Json::array()}}})}, {"nodes", Json::array()},
                {"meshes", Json::array()}, {"materials", Json::array()}, {"accessors", Json::array()},
                {"bufferViews", Json::array()}};
    std::map<const km::Material*, int> materials;
    std::map<const km::Texture*, int> textures;

    // Padding comes before the offset is taken, as glTF wants float and 32-bit index data on
    // 4-byte boundaries: with 10 bytes in bin, two zeros go in and the view starts at 12.
    // byteLength leaves the padding out. A target of 0, used for images, writes no target.
    int View(const void* data, size_t size, int target) {
        while (bin.size() % 4) bin.push_back('\0');
        const size_t at = bin.size();
        bin.append(static_cast<const char*>(data), size);
        Json v = {{"buffer", 0}, {"byteOffset", at}, {"byteLength", size}};
        if (target) v["target"] = target;
        doc["bufferViews"].push_back(v);
        return int(doc["bufferViews"].size()) - 1;
    }

    // data is flat, so 72 floats of 3 components count as 24 elements, and i % components picks
    // the axis for the bounds. glTF requires min and max for positions, so they are the ones that
    // ask for bounds.
    int Accessor(const std::vector<float>& data, int components, const char* type, bool bounds) {
        Json a = {{"bufferView", View(data.data(), data.size() * 4, 34962)}, {"componentType", 5126},
                  {"count", data.size() / size_t(components)}, {"type", type}};
        if (bounds) {
            std::vector<float> lo(size_t(components), 1e30f), hi(size_t(components), -1e30f);
            for (size_t i = 0; i < data.size(); ++i) {
                lo[i % size_t(components)] = std::min(lo[i % size_t(components)], data[i]);
                hi[i % size_t(components)] = std::max(hi[i % size_t(components)], data[i]);
            }
            a["min"] = lo;
            a["max"] = hi;
        }
        doc["accessors"].push_back(a);
        return int(doc["accessors"].size()) - 1;
    }

    int Indices(const std::vector<uint32_t>& idx) {
        doc["accessors"].push_back({{"bufferView", View(idx.data(), idx.size() * 4, 34963)}, {"componentType", 5125},
                                    {"count", idx.size()}, {"type", "SCALAR"}});
        return int(doc["accessors"].size()) - 1;
    }

    // Gives -1 for a texture without pixels or one that fails to encode, and the material is then
    // written without it. Images and textures are added in pairs, so both have the same index.
    int Texture(const km::Texture& t) {
        if (auto it = textures.find(&t); it != textures.end()) return it->second;
        if (t.pixels().empty() || t.width() <= 0 || t.height() <= 0) return -1;
        std::string png;
        stbi_write_png_to_func([](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size_t(size)); },
                               &png, t.width(), t.height(), t.channels(), t.pixels().data(), t.width() * t.channels());
        if (png.empty()) return -1;
        if (!doc.contains("images")) {
            doc["images"] = Json::array();
            doc["textures"] = Json::array();
        }
        doc["images"].push_back({{"bufferView", View(png.data(), png.size(), 0)}, {"mimeType", "image/png"}});
        doc["textures"].push_back({{"source", int(doc["images"].size()) - 1}});
        const int index = int(doc["textures"].size()) - 1;
        textures[&t] = index;
        return index;
    }

    // glTF stores roughness, the opposite of smoothness: 0.8 becomes 0.2. A null material gives -1
    // and leaves the primitive without one.
    int MaterialIndex(const std::shared_ptr<km::Material>& m) {
        if (!m) return -1;
        if (auto it = materials.find(m.get()); it != materials.end()) return it->second;
        const km::Color c = m->color();
        Json pbr = {{"baseColorFactor", {c.r, c.g, c.b, c.a}}, {"metallicFactor", m->metallic()},
                    {"roughnessFactor", 1.f - m->smoothness()}};
        if (auto tex = m->mainTexture())
            if (int ti = Texture(*tex); ti >= 0) pbr["baseColorTexture"] = {{"index", ti}};
        Json j = {{"name", m->name}, {"pbrMetallicRoughness", pbr}, {"doubleSided", m->doubleSided}};
        if (m->HasProperty("_EmissionColor")) {
            const km::Color e = m->GetColor("_EmissionColor");
            j["emissiveFactor"] = {e.r, e.g, e.b};
        }
        // Core glTF has no additive mode, so both kinds become BLEND. Writing no alphaMode means
        // opaque.
        if (m->blendMode == km::BlendMode::Transparent || m->blendMode == km::BlendMode::Additive) j["alphaMode"] = "BLEND";
        if (m->blendMode == km::BlendMode::Cutout) {
            j["alphaMode"] = "MASK";
            j["alphaCutoff"] = m->GetFloat("_Cutoff");
        }
        doc["materials"].push_back(j);
        const int index = int(doc["materials"].size()) - 1;
        materials[m.get()] = index;
        return index;
    }

    // A mesh in its object's own space. Our axes are left-handed: glTF's are mirrored in x,
    // which also turns the triangles' winding. -1 when nothing of it is drawn.
    int MeshIndex(const std::string& name, const km::Mesh& mesh, const std::vector<std::shared_ptr<km::Material>>& mats) {
        std::vector<float> pos, nor, uv;
        for (const km::Vertex& v : mesh.vertices) {
            glm::vec3 n = v.normal;
            if (glm::length(n) > 0.f) n = glm::normalize(n);
            pos.insert(pos.end(), {-v.position.x, v.position.y, v.position.z});
            nor.insert(nor.end(), {-n.x, n.y, n.z});
            uv.insert(uv.end(), {v.uv.x, v.uv.y});
        }
        if (pos.empty()) return -1;
        // One set of vertex accessors serves every submesh, so the indices below go out without
        // rebasing.
        const int P = Accessor(pos, 3, "VEC3", true), Nr = Accessor(nor, 3, "VEC3", false), T = Accessor(uv, 2, "VEC2", false);
        Json prims = Json::array();
        for (int s = 0; s < mesh.subMeshCount(); ++s) {
            const km::SubMesh sm = mesh.subMesh(s);
            std::vector<uint32_t> idx;
            // Stops before an incomplete triangle: a start of 6 and a count of 7 give triangles at
            // 6 and 9, and index 12 is left out. The second bound keeps a submesh that runs past
            // the index array from reading beyond it.
            for (uint32_t i = sm.indexStart; i + 2 < sm.indexStart + sm.indexCount && i + 2 < mesh.indices.size(); i += 3)
                idx.insert(idx.end(), {mesh.indices[i], mesh.indices[i + 2], mesh.indices[i + 1]});
            if (idx.empty()) continue;
            Json prim = {{"attributes", {{"POSITION", P}, {"NORMAL", Nr}, {"TEXCOORD_0", T}}}, {"indices", Indices(idx)}};
            // Materials pair with submeshes by s, not by position in prims, so a skipped empty
            // submesh does not shift them.
            const int mi = s < int(mats.size()) ? MaterialIndex(mats[size_t(s)]) : -1;
            if (mi >= 0) prim["material"] = mi;
            prims.push_back(prim);
        }
        if (prims.empty()) return -1;
        doc["meshes"].push_back({{"name", name}, {"primitives", prims}});
        return int(doc["meshes"].size()) - 1;
    }

    // The object and everything under it, hidden parts included (a car's lamps and cockpit are
    // hidden until the car shows them), as nodes with their local poses; the root at the origin.
    int Node(km::Object* o, bool isRoot) {
        Json node = {{"name", o->name}};
        if (!isRoot) {
            const glm::vec3 p = o->transform().localPosition();
            const glm::quat q = o->transform().localRotation();
            const glm::vec3 sc = o->transform().localScale();
            if (p != glm::vec3(0.f)) node["translation"] = {-p.x, p.y, p.z};
            // Mirroring x keeps a rotation's x and w and flips y and z: a quarter turn about y,
            // (0, 0.707, 0, 0.707), becomes (0, -0.707, 0, 0.707). Scale is the same in both
            // systems. A pose left out means identity.
            if (q != glm::quat(1.f, 0.f, 0.f, 0.f)) node["rotation"] = {q.x, -q.y, -q.z, q.w};
            if (sc != glm::vec3(1.f)) node["scale"] = {sc.x, sc.y, sc.z};
        }
        auto* f = o->GetComponent<km::MeshFilter>();
        auto* r = o->GetComponent<km::MeshRenderer>();
        if (f && r && f->sharedMesh())
            if (int m = MeshIndex(o->name, *f->sharedMesh(), r->sharedMaterials); m >= 0) node["mesh"] = m;
        // The node is stored before its children, so the root gets index 0. The recursion grows
        // the array, which can move its elements, so the children are attached through the index
        // and not through a reference.
        doc["nodes"].push_back(node);
        const int index = int(doc["nodes"].size()) - 1;
        Json children = Json::array();
        for (auto* ch : o->transform().children()) children.push_back(Node(ch->gameObject(), false));
        if (!children.empty()) doc["nodes"][size_t(index)]["children"] = children;
        return index;
    }

    // Both chunks are padded to 4 bytes before their lengths are written, the JSON with spaces so
    // that it stays valid text. 1001 bytes of JSON pad to 1004, and with 500 of binary data the
    // total is 12 + 8 + 1004 + 8 + 500 = 1532.
    std::string Glb() {
        while (bin.size() % 4) bin.push_back('\0');
        doc["buffers"] = Json::array({Json{{"byteLength", bin.size()}}});
        if (doc["materials"].empty()) doc.erase("materials");
        std::string json = doc.dump();
        while (json.size() % 4) json.push_back(' ');
        std::string out;
        auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
        u32(0x46546C67);   // "glTF"
        u32(2);
        u32(uint32_t(12 + 8 + json.size() + 8 + bin.size()));
        u32(uint32_t(json.size()));
        u32(0x4E4F534A);   // JSON
        out += json;
        u32(uint32_t(bin.size()));
        u32(0x004E4942);   // BIN
        out += bin;
        return out;
    }
};

}  // namespace

// An empty string means a null root or a tree in which nothing is drawn; Build counts such a car
// as missing.
std::string GlbOf(km::Object* root) {
    if (!root) return {};
    Writer w;
    w.doc["scenes"][0]["nodes"].push_back(w.Node(root, true));
    if (w.doc["meshes"].empty()) return {};
    return w.Glb();
}

std::string CarGlb(const std::string& carName) {
    km::Object* root = km::CreateObject(carName);
    std::string out;
    if (world::BuildCarModel(carName, root)) out = GlbOf(root);
    km::DestroyImmediate(root);
    return out;
}

std::string CommonGlb() {
    km::Object* root = km::CreateObject(kCommonPack);
    for (int side : {-1, 1}) {
        km::Object* chock = km::CreateObject("Chock", root);
        chock->transform().SetLocalPosition({side * 1.1f, 0.08f, 0.f});
        chock->transform().SetLocalScale({0.25f, 0.16f, 0.3f});
        chock->AddComponent<km::MeshFilter>()->SetMesh(km::Mesh::Box());
        auto m = km::Material::Create();
        m->name = "chock";
        m->SetColor({0.95f, 0.7f, 0.05f, 1.f});
        chock->AddComponent<km::MeshRenderer>()->sharedMaterials = {m};
    }
    std::string out = GlbOf(root);
    km::DestroyImmediate(root);
    return out;
}

packs::PackEntry EntryFor(const std::string& name, const std::string& bytes, std::vector<std::string> dependencies) {
    packs::PackEntry e;
    e.name = name;
    e.size = bytes.size();
    e.sha256 = packs::Sha256::Hex(bytes);
    e.dependencies = std::move(dependencies);
    return e;
}

// Nothing is written to disk here. A car with no model goes to missing, if that is given, and the
// rest are still built.
Packs Build(const std::vector<std::string>& cars, std::vector<std::string>* missing) {
    Packs p;
    for (const auto& name : cars) {
        std::string glb = CarGlb(name);
        if (glb.empty()) {
            if (missing) missing->push_back(name);
            continue;
        }
        // The entry is made first because the next line moves the bytes out of glb.
        p.manifest.packs.push_back(EntryFor(name, glb, {kCommonPack}));
        p.files[name] = std::move(glb);
    }
    return p;
}

// Packs go first, then the manifest that lists them, then the shared pack. The first failed write
// returns false and leaves the earlier files in place.
bool Write(const Packs& p, const std::filesystem::path& dir, const std::filesystem::path& commonDir, std::string* why) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::filesystem::create_directories(commonDir, ec);
    for (const auto& [name, bytes] : p.files)
        if (!km::WriteFileAtomic(dir / name, bytes)) {
            if (why) *why = "cannot write " + (dir / name).string();
            return false;
        }
    if (!km::WriteFileAtomic(dir / "Android", packs::WriteManifest(p.manifest))) {
        if (why) *why = "cannot write the manifest";
        return false;
    }
    if (!km::WriteFileAtomic(commonDir / kCommonPack, CommonGlb())) {
        if (why) *why = "cannot write the shared pack";
        return false;
    }
    return true;
}

}  // namespace packtool
