/*
 * Checks the glTF loader against one small model built in memory, so no asset has to ship with the
 * tests. A fixture holds the model as raw buffer bytes plus a JSON document, which can be dumped
 * as text with the bytes embedded in base64 or packed into a binary container. One shared checker
 * compares each successfully loaded form with the same expected nodes, mesh and material. The
 * remaining tests edit the JSON or cut the packed bytes, then expect both a failed parse and a
 * matching log line.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/core/log.hpp"
#include "engine/render/gltf.hpp"

namespace km {
namespace {

using Json = nlohmann::json;

// Bytes are shifted into acc and leave it six bits at a time, highest first. Old bits running off
// the top of acc do no harm, since the mask keeps just the six being written.
std::string Base64(const std::string& in) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : in) {
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(a[(acc >> bits) & 63]);
        }
    }
    // Two or four bits are left when the length is no multiple of three; they are moved up and
    // filled with zeros. "M" (0x4D) gives T from its top six bits, then 01 becomes 010000, Q, and
    // padding makes it "TQ==".
    if (bits) out.push_back(a[(acc << (6 - bits)) & 63]);
    while (out.size() % 4) out.push_back('=');
    return out;
}

// One triangle facing +Z in glTF's axes (towards a viewer on +Z), under a translated parent.
struct Fixture {
    std::string bin;
    Json doc;
    Fixture() {
        const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const float nor[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
        const uint16_t idx[3] = {0, 1, 2};
        bin.append(reinterpret_cast<const char*>(pos), sizeof pos);
        bin.append(reinterpret_cast<const char*>(nor), sizeof nor);
        bin.append(reinterpret_cast<const char*>(idx), sizeof idx);
        // The parts take 36 + 36 + 6 = 78 bytes; two zeros bring this to 80, a multiple of four as
        // a GLB chunk needs. The views below rely on this order, with offsets 0, 36 and 72.
        bin.append(2, '\0');
        // In these nested braces a list whose entries are all pairs starting with a string becomes
        // an object, and other lists become arrays, so one brace more or less changes the
        // document's shape.
        doc = {
            {"asset", {{"version", "2.0"}}},
            {"scene", 0},
            {"scenes", {{{"nodes", {0}}}}},
            {"nodes",
             {{{"name", "Body"}, {"translation", {1, 2, 3}}, {"children", {1}}},
              {{"name", "Wheel"}, {"mesh", 0}, {"rotation", {0, 0.7071068, 0, 0.7071068}}}}},
            {"meshes", {{{"name", "tri"}, {"primitives", {{{"attributes", {{"POSITION", 0}, {"NORMAL", 1}}}, {"indices", 2}, {"material", 0}}}}}}},
            {"materials",
             {{{"name", "Paint"},
               {"pbrMetallicRoughness", {{"baseColorFactor", {0.5, 0.25, 1, 1}}, {"metallicFactor", 0.8}, {"roughnessFactor", 0.3}}},
               {"alphaMode", "BLEND"}}}},
            {"buffers", {{{"byteLength", bin.size()}, {"uri", "data:application/octet-stream;base64," + Base64(bin)}}}},
            {"bufferViews",
             {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 36}},
              {{"buffer", 0}, {"byteOffset", 36}, {"byteLength", 36}},
              {{"buffer", 0}, {"byteOffset", 72}, {"byteLength", 6}}}},
            {"accessors",
             {{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}},
              {{"bufferView", 1}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}},
              {{"bufferView", 2}, {"componentType", 5123}, {"count", 3}, {"type", "SCALAR"}}}},
        };
    }
    std::string Glb() const {
        Json d = doc;
        // A GLB's first buffer takes its bytes from the binary chunk when it has no uri. Left in,
        // the embedded base64 would supply them and the chunk would go untested.
        d["buffers"][0].erase("uri");
        std::string json = d.dump();
        while (json.size() % 4) json.push_back(' ');
        std::string out = "glTF";
        auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
        u32(2);
        // Both lengths include the padding, so the JSON must be padded before this is worked out.
        u32(uint32_t(12 + 8 + json.size() + 8 + bin.size()));
        u32(uint32_t(json.size()));
        u32(0x4E4F534A);
        out += json;
        u32(uint32_t(bin.size()));
        u32(0x004E4942);
        out += bin;
        return out;
    }
};

// A failed ASSERT leaves this function only, and the calling test carries on. The size checks come
// first because the lines after them index into those vectors.
void ExpectFixtureModel(const Model& m) {
    ASSERT_EQ(m.nodes.size(), 2u);
    ASSERT_EQ(m.roots, std::vector<int>{0});
    EXPECT_EQ(m.nodes[0].name, "Body");
    EXPECT_EQ(m.nodes[1].parent, 0);
    EXPECT_EQ(m.nodes[0].children, std::vector<int>{1});
    // Mirrored from glTF's right-handed axes: x flips, and so do rotations about y and z.
    EXPECT_EQ(m.nodes[0].localPosition, glm::vec3(-1, 2, 3));
    EXPECT_NEAR(m.nodes[1].localRotation.y, -0.7071068f, 1e-5f);
    EXPECT_NEAR(m.nodes[1].localRotation.w, 0.7071068f, 1e-5f);
    ASSERT_EQ(m.nodes[1].mesh, 0);
    const Mesh& mesh = *m.meshes[0].mesh;
    ASSERT_EQ(mesh.vertices.size(), 3u);
    EXPECT_EQ(mesh.vertices[1].position, glm::vec3(-1, 0, 0));
    // Winding still agrees with the normals after the mirror.
    glm::vec3 a = mesh.vertices[mesh.indices[0]].position, b = mesh.vertices[mesh.indices[1]].position,
              c = mesh.vertices[mesh.indices[2]].position;
    // Mirrored but still in order 0, 1, 2, the cross product would be (-1,0,0) x (0,1,0) =
    // (0,0,-1), against the normal. The order 0, 2, 1 gives +Z and passes.
    EXPECT_GT(glm::dot(glm::cross(b - a, c - a), mesh.vertices[0].normal), 0.f);
    ASSERT_EQ(m.meshes[0].materials, std::vector<int>{0});
    const Material& mat = *m.materials[0];
    EXPECT_EQ(mat.name, "Paint");
    EXPECT_EQ(mat.color(), (Color{0.5f, 0.25f, 1, 1}));
    EXPECT_FLOAT_EQ(mat.metallic(), 0.8f);
    // Smoothness is one minus the file's roughness: 1 - 0.3 = 0.7.
    EXPECT_FLOAT_EQ(mat.smoothness(), 0.7f);
    // The base colour's alpha is 1, so the blending has to come from alphaMode.
    EXPECT_EQ(mat.blendMode, BlendMode::Transparent);
}

TEST(Gltf, ReadsTextAndBinaryFilesWithTheirHierarchy) {
    Fixture f;
    // The directory can be empty because both forms carry their buffer inside the bytes.
    auto text = ParseGltf(f.doc.dump(), {}, "tri");
    ASSERT_TRUE(text);
    ExpectFixtureModel(*text);
    auto glb = ParseGltf(f.Glb(), {}, "tri");
    ASSERT_TRUE(glb);
    ExpectFixtureModel(*glb);
}

TEST(Gltf, ReadsBuffersBesideTheFileAndRefusesPathsOutsideIt) {
    Fixture f;
    auto dir = std::filesystem::path(KM_BINARY_DIR) / "gltf_test";
    std::filesystem::create_directories(dir);
    // The unnamed stream closes at the end of the statement, so the data is on disk before
    // LoadGltf reads it.
    std::ofstream(dir / "tri.bin", std::ios::binary) << f.bin;
    f.doc["buffers"][0]["uri"] = "tri.bin";
    std::ofstream(dir / "tri.gltf") << f.doc.dump();
    auto m = LoadGltf(dir / "tri.gltf");
    ASSERT_TRUE(m);
    ExpectFixtureModel(*m);

    // One capture spans all four paths, so their refusals add up. Looking for the message tells a
    // refused path from a file that was merely not found.
    LogCapture log;
    Log::quietStderr = true;
    for (const char* uri : {"../tri.bin", "/etc/passwd", "sub\\..\\tri.bin", "file:///etc/passwd"}) {
        f.doc["buffers"][0]["uri"] = uri;
        EXPECT_FALSE(ParseGltf(f.doc.dump(), dir, "tri")) << uri;
    }
    Log::quietStderr = false;
    EXPECT_GE(log.Count("refused external file"), 4);
}

TEST(Gltf, BadFilesAreRefusedWithALogLine) {
    Fixture f;
    // Each lambda damages its own copy of the document, so no case affects the next. Thirty
    // positions would need 360 bytes from a 36-byte view; a count of 2 leaves index 2 without a
    // position; dropping ten bytes cuts into the binary chunk while the header still states the
    // full length.
    struct Case {
        const char* what;
        std::function<std::string()> bytes;
    } cases[] = {
        {"not json", [] { return std::string("{nope"); }},
         {"not glTF 2", [&] { Json d = f.doc; d["asset"]["version"] = "1.0"; return d.dump(); }},
         {"version not text", [&] { Json d = f.doc; d["asset"]["version"] = {{"version", "2.0"}}; return d.dump(); }},
         {"asset not an object", [&] { Json d = f.doc; d["asset"] = "2.0"; return d.dump(); }},
         {"count past every integer", [&] { Json d = f.doc; d["accessors"][0]["componentType"] = 5.1e131; return d.dump(); }},
         {"accessor past its view", [&] { Json d = f.doc; d["accessors"][0]["count"] = 30; return d.dump(); }},
         {"view past its buffer", [&] { Json d = f.doc; d["bufferViews"][1]["byteLength"] = 4000; return d.dump(); }},
         {"index past the vertices", [&] { Json d = f.doc; d["accessors"][0]["count"] = 2; return d.dump(); }},
         {"node cycle", [&] { Json d = f.doc; d["nodes"][1]["children"] = {0}; return d.dump(); }},
         {"bad base64", [&] { Json d = f.doc; d["buffers"][0]["uri"] = "data:;base64,@@@"; return d.dump(); }},
         {"wrong accessor type", [&] { Json d = f.doc; d["accessors"][0]["type"] = "VEC2"; return d.dump(); }},
         {"truncated glb", [&] { std::string g = f.Glb(); return g.substr(0, g.size() - 10); }},
    };
    Log::quietStderr = true;
    for (auto& c : cases) {
        // A fresh capture for each case keeps an earlier case's log line from satisfying this one.
        LogCapture log;
        EXPECT_FALSE(ParseGltf(c.bytes(), {}, "bad")) << c.what;
        EXPECT_GE(log.Count("glTF bad"), 1) << c.what;
    }
    // The flag is shared, so it must be set back for later tests. The loop uses EXPECT, which
    // carries on after a failure and still gets here.
    Log::quietStderr = false;
}

}  // namespace
}  // namespace km
