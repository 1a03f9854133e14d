/*
 * Turns a glTF 2.0 document, as text or in its binary container, into a Model. LoadGltf reads the
 * file, ParseGltf separates the JSON from the binary chunk, and Reader loads buffers, materials,
 * meshes and nodes in that order, later stages checking their indices against what earlier ones
 * filled. Bad data throws out of Reader and is caught in ParseGltf, which logs it and returns
 * nothing, so a half-read model does not get out. Positions, normals and node transforms are
 * mirrored in x on the way.
 */
#include "engine/render/gltf.hpp"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>
#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <map>

#include "engine/core/log.hpp"

namespace km {

namespace {

using Json = nlohmann::json;

// Thrown inside Reader and caught in ParseGltf, where `why` becomes the end of the log line.
struct Failure {
    std::string why;
};

// Each character adds six bits and a byte is taken as soon as eight are there: "TWFu" gives 19,
// 22, 5, 46 and so the bytes "Man". Decoding stops at the first '='; a character outside the
// alphabet clears ok and returns nothing.
std::string Base64Decode(std::string_view in, bool& ok) {
    static int8_t table[256];
    static bool init = [] {
        // Filling with 0xFF bytes makes each entry -1, the mark for "not in the alphabet".
        std::memset(table, -1, sizeof table);
        const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) table[uint8_t(a[i])] = int8_t(i);
        return true;
    }();
    (void)init;
    std::string out;
    out.reserve(in.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    ok = true;
    for (char c : in) {
        if (c == '=' ) break;
        if (c == '\n' || c == '\r' || c == ' ') continue;
        int v = table[uint8_t(c)];
        if (v < 0) {
            ok = false;
            return {};
        }
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // acc is not cleared between bytes: older bits remain above the ones wanted, and the
            // mask cuts them off.
            out.push_back(char((acc >> bits) & 0xFF));
        }
    }
    return out;
}

std::string PercentDecode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A '%' without two hex digits after it is kept as it stands: "a%20b" becomes "a b",
        // "100%" stays "100%".
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(uint8_t(s[i + 1])) && std::isxdigit(uint8_t(s[i + 2]))) {
            out.push_back(char(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

bool ReadAll(const std::filesystem::path& p, std::string& out, size_t limit) {
    std::error_code ec;
    // The size is checked before the buffer is allocated, so a huge file costs no memory. A read
    // that comes up short sets the stream's fail state and returns false.
    auto size = std::filesystem::file_size(p, ec);
    if (ec || size > limit) return false;
    std::ifstream f(p, std::ios::binary);
    if (!f) return false;
    out.resize(size);
    f.read(out.data(), std::streamsize(size));
    return bool(f);
}

// Reads one document, once: buffers_ and imageCache_ fill up as it goes. It holds the document by
// reference, so the Json must outlive it.
class Reader {
public:
    Reader(const Json& doc, std::filesystem::path baseDir, const GltfLimits& limits, std::string binChunk)
        : doc_(doc), base_(std::move(baseDir)), limits_(limits), bin_(std::move(binChunk)) {}

    Model Read(std::string name) {
        Model m;
        m.name = std::move(name);
        // The order matters: images can lie in buffers, primitives check their material against
        // m.materials, and nodes check their mesh against m.meshes.
        LoadBuffers();
        LoadMaterials(m);
        LoadMeshes(m);
        LoadNodes(m);
        return m;
    }

private:
    // A missing key or one that is not an array gives a shared empty array, so callers can loop
    // without testing. It is static because a reference to it is returned.
    static const Json& Arr(const Json& j, const char* key) {
        static const Json empty = Json::array();
        auto it = j.find(key);
        return it != j.end() && it->is_array() ? *it : empty;
    }
    // A value of the wrong type counts as absent and gives def: a count written as the string "12"
    // reads as 0 where def is 0.
    template <class T>
    static T Get(const Json& j, const char* key, T def) {
        auto it = j.find(key);
        if (it == j.end()) return def;
        if constexpr (std::is_same_v<T, std::string>) return it->is_string() ? it->template get<std::string>() : def;
        else if constexpr (std::is_same_v<T, bool>) return it->is_boolean() ? it->template get<bool>() : def;
        // Counts, offsets and codes are whole numbers: a fraction or 1e300 is not one of them.
        else if constexpr (std::is_integral_v<T>) return it->is_number_integer() ? it->template get<T>() : def;
        else return it->is_number() ? it->template get<T>() : def;
    }
    // -1 stands for both "absent" and "not a whole number"; callers test for a negative result.
    static int Index(const Json& j, const char* key) {
        auto it = j.find(key);
        return it != j.end() && it->is_number_integer() ? it->get<int>() : -1;
    }

    // A relative file beside the model; refuses anything that could leave its folder.
    std::string LoadUri(const std::string& uriRaw) {
        if (uriRaw.rfind("data:", 0) == 0) {
            size_t comma = uriRaw.find(',');
            if (comma == std::string::npos || uriRaw.substr(0, comma).find(";base64") == std::string::npos)
                throw Failure{"data URI is not base64"};
            bool ok = false;
            std::string bytes = Base64Decode(std::string_view(uriRaw).substr(comma + 1), ok);
            if (!ok) throw Failure{"bad base64 in data URI"};
            return bytes;
        }
        // Decoded before the checks below, so "%2e%2e/x" is seen as "../x" and refused. The test
        // looks for two dots anywhere, so a name like "a..b.bin" is refused too, and an empty base
        // folder refuses every external file.
        std::string uri = PercentDecode(uriRaw);
        std::filesystem::path rel(uri);
        if (base_.empty() || uri.empty() || rel.is_absolute() || uri.find("..") != std::string::npos ||
            uri.find(':') != std::string::npos || uri.find('\\') != std::string::npos)
            throw Failure{"refused external file '" + uriRaw + "'"};
        std::string bytes;
        if (!ReadAll(base_ / rel, bytes, limits_.maxBufferBytes)) throw Failure{"cannot read '" + uri + "'"};
        return bytes;
    }

    void LoadBuffers() {
        const Json& bufs = Arr(doc_, "buffers");
        for (size_t i = 0; i < bufs.size(); ++i) {
            const Json& b = bufs[i];
            std::string uri = Get<std::string>(b, "uri", "");
            // Only the first buffer may go without a URI: it is then the binary chunk. A later one
            // without a URI is empty and passes only if it declares no bytes.
            std::string data = uri.empty() ? (i == 0 ? bin_ : std::string()) : LoadUri(uri);
            size_t declared = Get<size_t>(b, "byteLength", 0);
            // Extra bytes are accepted, since a binary chunk may be padded past the declared
            // length.
            if (data.size() < declared) throw Failure{"buffer " + std::to_string(i) + " is shorter than declared"};
            buffers_.push_back(std::move(data));
        }
    }

    // The bytes of a buffer view, checked to lie inside its buffer.
    std::string_view View(int index, size_t* stride = nullptr) {
        const Json& views = Arr(doc_, "bufferViews");
        if (index < 0 || size_t(index) >= views.size()) throw Failure{"bad bufferView index"};
        const Json& v = views[index];
        int buf = Index(v, "buffer");
        if (buf < 0 || size_t(buf) >= buffers_.size()) throw Failure{"bufferView names a missing buffer"};
        size_t off = Get<size_t>(v, "byteOffset", 0), len = Get<size_t>(v, "byteLength", 0);
        // Compared by subtraction, because off + len could wrap around. A negative length in the
        // JSON turns into a huge size_t and is refused here.
        if (off > buffers_[buf].size() || len > buffers_[buf].size() - off) throw Failure{"bufferView outside its buffer"};
        // 0 means the elements are tightly packed; the callers put the element size in its place.
        if (stride) *stride = Get<size_t>(v, "byteStride", 0);
        return std::string_view(buffers_[buf]).substr(off, len);
    }

    // 0 marks an unknown type, which cannot equal the component count a caller of ReadFloats asks
    // for, so it is refused there.
    static int Components(const std::string& type) {
        if (type == "SCALAR") return 1;
        if (type == "VEC2") return 2;
        if (type == "VEC3") return 3;
        if (type == "VEC4") return 4;
        if (type == "MAT4") return 16;
        return 0;
    }
    // The codes are GL's component types, decoded in ReadFloats: 5126 is float, 5125, 5123 and
    // 5121 are unsigned, 5122 and 5120 signed.
    static int ComponentBytes(int ct) {
        switch (ct) {
            case 5120: case 5121: return 1;
            case 5122: case 5123: return 2;
            case 5125: case 5126: return 4;
            default: return 0;
        }
    }

    // Reads an accessor as floats (normalised integers scaled to 0..1 or -1..1), `want` per element.
    std::vector<float> ReadFloats(int index, int want, size_t& count) {
        const Json& accs = Arr(doc_, "accessors");
        if (index < 0 || size_t(index) >= accs.size()) throw Failure{"bad accessor index"};
        const Json& a = accs[index];
        if (a.contains("sparse")) throw Failure{"sparse accessors are not supported"};
        int comps = Components(Get<std::string>(a, "type", ""));
        int ct = Get<int>(a, "componentType", 0);
        int cb = ComponentBytes(ct);
        count = Get<size_t>(a, "count", 0);
        if (comps != want || cb == 0) throw Failure{"accessor has the wrong type"};
        // Checked before the output is allocated, so a made-up count cannot ask for unbounded
        // memory.
        if (count > limits_.maxVertices) throw Failure{"accessor too large"};
        std::vector<float> out(count * want, 0.f);
        // An accessor without a buffer view is valid glTF and means all zeros, which the vector
        // already holds.
        if (count == 0 || Index(a, "bufferView") < 0) return out;
        size_t stride = 0;
        std::string_view view = View(Index(a, "bufferView"), &stride);
        size_t elem = size_t(cb) * comps;
        if (stride == 0) stride = elem;
        size_t off = Get<size_t>(a, "byteOffset", 0);
        // The last element needs only its own bytes, not a whole stride: 3 elements of 12 bytes at
        // stride 16 need 2 * 16 + 12 = 44 bytes, not 48.
        if (stride < elem || off > view.size() || (count - 1) * stride + elem > view.size() - off)
            throw Failure{"accessor outside its buffer view"};
        bool norm = Get<bool>(a, "normalized", false);
        const char* base = view.data() + off;
        for (size_t i = 0; i < count; ++i)
            for (int c = 0; c < comps; ++c) {
                const char* p = base + i * stride + size_t(c) * cb;
                float v = 0;
                // Wider types go through memcpy because p need not be aligned for them. The signed
                // cases clamp because -128 / 127 is about -1.008, just below the range.
                switch (ct) {
                    case 5126: std::memcpy(&v, p, 4); break;
                    case 5121: v = norm ? uint8_t(*p) / 255.f : uint8_t(*p); break;
                    case 5120: v = norm ? std::max(int8_t(*p) / 127.f, -1.f) : int8_t(*p); break;
                    case 5123: { uint16_t u; std::memcpy(&u, p, 2); v = norm ? u / 65535.f : u; break; }
                    case 5122: { int16_t s; std::memcpy(&s, p, 2); v = norm ? std::max(s / 32767.f, -1.f) : s; break; }
                    case 5125: { uint32_t u; std::memcpy(&u, p, 4); v = float(u); break; }
                }
                out[i * want + c] = v;
            }
        return out;
    }

    // Widens 8, 16 or 32-bit indices to 32 bits. Unlike in ReadFloats, a non-empty accessor
    // without a buffer view fails, as View refuses index -1.
    std::vector<uint32_t> ReadIndices(int index) {
        const Json& accs = Arr(doc_, "accessors");
        if (index < 0 || size_t(index) >= accs.size()) throw Failure{"bad index accessor"};
        const Json& a = accs[index];
        int ct = Get<int>(a, "componentType", 0);
        if (ct != 5121 && ct != 5123 && ct != 5125) throw Failure{"index accessor is not unsigned"};
        if (Get<std::string>(a, "type", "") != "SCALAR") throw Failure{"index accessor is not scalar"};
        size_t count = Get<size_t>(a, "count", 0);
        // Up to three indices for each allowed vertex, again tested before allocating.
        if (count > limits_.maxVertices * 3) throw Failure{"index accessor too large"};
        std::vector<uint32_t> out(count);
        if (count == 0) return out;
        size_t stride = 0;
        std::string_view view = View(Index(a, "bufferView"), &stride);
        int cb = ComponentBytes(ct);
        if (stride == 0) stride = cb;
        size_t off = Get<size_t>(a, "byteOffset", 0);
        if (off > view.size() || (count - 1) * stride + cb > view.size() - off) throw Failure{"indices outside their view"};
        const char* base = view.data() + off;
        for (size_t i = 0; i < count; ++i) {
            const char* p = base + i * stride;
            if (cb == 1) out[i] = uint8_t(*p);
            else if (cb == 2) { uint16_t u; std::memcpy(&u, p, 2); out[i] = u; }
            else std::memcpy(&out[i], p, 4);
        }
        return out;
    }

    // Follows texture to image. A bad index on the way gives null and the material simply goes
    // without; an image file that cannot be read throws and fails the whole model.
    std::shared_ptr<Texture> LoadImage(int textureIndex) {
        const Json& textures = Arr(doc_, "textures");
        if (textureIndex < 0 || size_t(textureIndex) >= textures.size()) return nullptr;
        int src = Index(textures[textureIndex], "source");
        const Json& images = Arr(doc_, "images");
        if (src < 0 || size_t(src) >= images.size()) return nullptr;
        // Cached by image, not by texture, so two textures that name the same image share one
        // Texture object.
        if (auto it = imageCache_.find(src); it != imageCache_.end()) return it->second;
        const Json& im = images[src];
        std::string bytes;
        if (im.contains("uri")) bytes = LoadUri(Get<std::string>(im, "uri", ""));
        else if (Index(im, "bufferView") >= 0) bytes = std::string(View(Index(im, "bufferView")));
        auto tex = Texture::FromEncoded(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                        Get<std::string>(im, "name", "image" + std::to_string(src)));
        imageCache_[src] = tex;
        return tex;
    }

    void LoadMaterials(Model& m) {
        for (const Json& j : Arr(doc_, "materials")) {
            auto mat = Material::Create();
            mat->name = Get<std::string>(j, "name", "");
            const Json pbr = j.value("pbrMetallicRoughness", Json::object());
            const Json& f = Arr(pbr, "baseColorFactor");
            // Only the first component is tested. A later one that is not a number throws a Json
            // exception, which ParseGltf turns into a failed load; the node transforms below work
            // the same way.
            if (f.size() == 4 && f[0].is_number())
                mat->SetColor({f[0].get<float>(), f[1].get<float>(), f[2].get<float>(), f[3].get<float>()});
            mat->SetFloat("_Metallic", Get<float>(pbr, "metallicFactor", 1.f));
            // Glossiness is the opposite of roughness: 0.3 becomes 0.7. With no factor given,
            // glTF's default roughness of 1 gives 0.
            mat->SetFloat("_Glossiness", 1.f - Get<float>(pbr, "roughnessFactor", 1.f));
            if (pbr.contains("baseColorTexture") && pbr["baseColorTexture"].is_object())
                if (auto tex = LoadImage(Index(pbr["baseColorTexture"], "index"))) mat->SetMainTexture(tex);
            const Json& e = Arr(j, "emissiveFactor");
            if (e.size() == 3 && e[0].is_number())
                mat->SetColor("_EmissionColor", {e[0].get<float>(), e[1].get<float>(), e[2].get<float>(), 1});
            std::string alpha = Get<std::string>(j, "alphaMode", "OPAQUE");
            if (alpha == "BLEND") mat->blendMode = BlendMode::Transparent;
            else if (alpha == "MASK") {
                mat->blendMode = BlendMode::Cutout;
                mat->SetFloat("_Cutoff", Get<float>(j, "alphaCutoff", 0.5f));
            }
            mat->doubleSided = Get<bool>(j, "doubleSided", false);
            // One entry for each material in the document, in its order, so the document's indices
            // hold for m.materials unchanged.
            m.materials.push_back(mat);
        }
    }

    // The primitives of one glTF mesh are joined into one Mesh with shared vertex and index
    // arrays. Each primitive kept adds one SubMesh and one material entry, and the two lists must
    // stay in step.
    void LoadMeshes(Model& m) {
        for (const Json& j : Arr(doc_, "meshes")) {
            ModelMesh mm;
            mm.mesh = std::make_shared<Mesh>();
            mm.mesh->name = Get<std::string>(j, "name", "");
            bool needNormals = false;
            for (const Json& prim : Arr(j, "primitives")) {
                // Mode 4 is a triangle list, also the default when none is given. A skipped
                // primitive adds neither a submesh nor a material.
                if (Get<int>(prim, "mode", 4) != 4) {
                    Log::Warning("glTF: skipping a non-triangle primitive in mesh '" + mm.mesh->name + "'");
                    continue;
                }
                const Json attrs = prim.value("attributes", Json::object());
                if (Index(attrs, "POSITION") < 0) throw Failure{"primitive without positions"};
                size_t n = 0, nn = 0, nt = 0;
                std::vector<float> pos = ReadFloats(Index(attrs, "POSITION"), 3, n);
                std::vector<float> nor, uv;
                if (Index(attrs, "NORMAL") >= 0) nor = ReadFloats(Index(attrs, "NORMAL"), 3, nn);
                if (Index(attrs, "TEXCOORD_0") >= 0) uv = ReadFloats(Index(attrs, "TEXCOORD_0"), 2, nt);
                if ((!nor.empty() && nn != n) || (!uv.empty() && nt != n)) throw Failure{"attribute counts differ"};
                // One primitive without normals is enough to have them recalculated, and that call
                // is made on the whole mesh, once its triangles are in.
                if (nor.empty()) needNormals = true;
                // Indices in the file count from the primitive's own first vertex. If 100 vertices
                // are there already, its index 5 becomes 105.
                uint32_t base = uint32_t(mm.mesh->vertices.size());
                for (size_t i = 0; i < n; ++i) {
                    Vertex v;
                    // glTF is right-handed: mirror x to our left-handed axes.
                    v.position = {-pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]};
                    if (!nor.empty()) v.normal = {-nor[i * 3], nor[i * 3 + 1], nor[i * 3 + 2]};
                    if (!uv.empty()) v.uv = {uv[i * 2], uv[i * 2 + 1]};
                    mm.mesh->vertices.push_back(v);
                }
                std::vector<uint32_t> idx;
                // Without indices the vertices are taken in order, three to a triangle.
                if (Index(prim, "indices") >= 0) idx = ReadIndices(Index(prim, "indices"));
                else for (uint32_t i = 0; i < n; ++i) idx.push_back(i);
                if (idx.size() % 3) throw Failure{"index count is not a multiple of 3"};
                // Start and length of this primitive's run: after a first one of 36 indices, the
                // second starts at 36.
                SubMesh sm{uint32_t(mm.mesh->indices.size()), uint32_t(idx.size())};
                for (size_t i = 0; i < idx.size(); i += 3) {
                    // Tested against this primitive's own count before base is added, so an index
                    // cannot reach the vertices of another one.
                    if (idx[i] >= n || idx[i + 1] >= n || idx[i + 2] >= n) throw Failure{"index past the vertices"};
                    // The mirror flips winding; swap back.
                    mm.mesh->indices.insert(mm.mesh->indices.end(), {base + idx[i], base + idx[i + 2], base + idx[i + 1]});
                }
                mm.mesh->subMeshes.push_back(sm);
                int mat = Index(prim, "material");
                // A missing or bad material index becomes -1 and does not fail the load.
                mm.materials.push_back(mat >= 0 && size_t(mat) < m.materials.size() ? mat : -1);
            }
            if (needNormals) mm.mesh->RecalculateNormals();
            mm.mesh->MarkChanged();
            m.meshes.push_back(std::move(mm));
        }
    }

    void LoadNodes(Model& m) {
        const Json& nodes = Arr(doc_, "nodes");
        // Sized up front so node indices match the document's and the reference n below stays
        // valid.
        m.nodes.resize(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            const Json& j = nodes[i];
            ModelNode& n = m.nodes[i];
            n.name = Get<std::string>(j, "name", "node" + std::to_string(i));
            int mesh = Index(j, "mesh");
            n.mesh = mesh >= 0 && size_t(mesh) < m.meshes.size() ? mesh : -1;
            const Json& mat = Arr(j, "matrix");
            if (mat.size() == 16) {
                glm::mat4 M;
                // Both glTF and glm store matrices by column, so values 12 to 14 land in M[3], the
                // translation.
                for (int k = 0; k < 16; ++k) M[k / 4][k % 4] = mat[k].is_number() ? mat[k].get<float>() : 0.f;
                glm::mat4 S = glm::scale(glm::mat4(1.f), glm::vec3(-1, 1, 1));
                // S is its own inverse, so S * M * S is the same transform expressed in mirrored
                // axes: a translation of (2, 3, 4) becomes (-2, 3, 4).
                M = S * M * S;
                glm::vec3 skew;
                glm::vec4 persp;
                // A node stores only position, rotation and scale, so skew and perspective are
                // dropped.
                glm::decompose(M, n.localScale, n.localRotation, n.localPosition, skew, persp);
            } else {
                const Json& t = Arr(j, "translation");
                if (t.size() == 3 && t[0].is_number()) n.localPosition = {-t[0].get<float>(), t[1].get<float>(), t[2].get<float>()};
                const Json& r = Arr(j, "rotation");
                // glm's constructor takes w first. Mirroring x keeps a turn about x and reverses
                // those about y and z: a file rotation of (0, 0.707, 0, 0.707) becomes w 0.707, y
                // -0.707.
                if (r.size() == 4 && r[0].is_number())   // glTF order x, y, z, w; mirrored in x
                    n.localRotation = glm::quat(r[3].get<float>(), r[0].get<float>(), -r[1].get<float>(), -r[2].get<float>());
                const Json& s = Arr(j, "scale");
                // Not mirrored: the size along an axis is the same in both directions.
                if (s.size() == 3 && s[0].is_number()) n.localScale = {s[0].get<float>(), s[1].get<float>(), s[2].get<float>()};
            }
            for (const Json& c : Arr(j, "children")) {
                if (!c.is_number_integer()) continue;
                int ci = c.get<int>();
                // A bad child fails the load, unlike a bad mesh index, because later steps index
                // m.nodes with it directly.
                if (ci < 0 || size_t(ci) >= nodes.size() || ci == int(i)) throw Failure{"bad child index"};
                n.children.push_back(ci);
            }
        }
        for (size_t i = 0; i < m.nodes.size(); ++i)
            for (int c : m.nodes[i].children) {
                // Parents are filled in only after all child lists are read. A node listed twice,
                // even by the same parent, is caught here.
                if (m.nodes[c].parent >= 0) throw Failure{"a node has two parents"};
                m.nodes[c].parent = int(i);
            }
        // Walking up from every node must end at a root: no cycles.
        for (size_t i = 0; i < m.nodes.size(); ++i) {
            // A chain without repeats cannot have more steps than there are nodes, so a longer
            // walk means a loop.
            int steps = 0;
            for (int p = m.nodes[i].parent; p >= 0; p = m.nodes[p].parent)
                if (++steps > int(m.nodes.size())) throw Failure{"the node hierarchy has a cycle"};
        }
        const Json& scenes = Arr(doc_, "scenes");
        int scene = Get<int>(doc_, "scene", 0);
        if (scene >= 0 && size_t(scene) < scenes.size()) {
            // Nodes that have a parent are left out of the roots, even if the scene lists them, as
            // they are already reached through that parent.
            for (const Json& r : Arr(scenes[scene], "nodes"))
                if (r.is_number_integer() && r.get<int>() >= 0 && size_t(r.get<int>()) < m.nodes.size() &&
                    m.nodes[r.get<int>()].parent < 0)
                    m.roots.push_back(r.get<int>());
        } else {
            // Without a usable scene, each node that has no parent becomes a root.
            for (size_t i = 0; i < m.nodes.size(); ++i)
                if (m.nodes[i].parent < 0) m.roots.push_back(int(i));
        }
    }

    const Json& doc_;
    std::filesystem::path base_;
    GltfLimits limits_;
    std::string bin_;
    std::vector<std::string> buffers_;
    std::map<int, std::shared_ptr<Texture>> imageCache_;
};

}  // namespace

std::optional<Model> ParseGltf(std::string_view bytes, const std::filesystem::path& baseDir, std::string name,
                               const GltfLimits& limits) {
    std::string_view jsonText = bytes;
    std::string bin;
    auto fail = [&](const std::string& why) -> std::optional<Model> {
        Log::Error("glTF " + name + ": " + why);
        return std::nullopt;
    };
    if (bytes.size() > limits.maxFileBytes) return fail("file too large");
    // The binary container starts with 12 bytes: the magic, a version and the total length.
    // Anything else is taken to be plain JSON text.
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "glTF") {
        uint32_t version = 0, length = 0;
        std::memcpy(&version, bytes.data() + 4, 4);
        std::memcpy(&length, bytes.data() + 8, 4);
        if (version != 2) return fail("only glTF 2.0 is supported");
        if (length > bytes.size()) return fail("binary file is truncated");
        size_t off = 12;
        // Emptied so that a container without a JSON chunk is noticed after the loop.
        jsonText = {};
        while (off + 8 <= length) {
            uint32_t clen = 0, ctype = 0;
            std::memcpy(&clen, bytes.data() + off, 4);
            std::memcpy(&ctype, bytes.data() + off + 4, 4);
            off += 8;
            // off is at most length here, so the subtraction cannot wrap, while off + clen could.
            if (clen > length - off) return fail("chunk past the end of the file");
            // The first JSON chunk and the first non-empty binary chunk are used; other chunk
            // types are passed over.
            if (ctype == 0x4E4F534A && jsonText.empty()) jsonText = bytes.substr(off, clen);
            else if (ctype == 0x004E4942 && bin.empty()) bin.assign(bytes.data() + off, clen);
            // Chunks start on 4-byte boundaries, so the length is rounded up: 13 moves on by 16.
            off += (clen + 3) & ~3u;
        }
        if (jsonText.empty()) return fail("binary file has no JSON chunk");
    }
    // With exceptions off, a syntax error gives a discarded value, tested on the next line.
    Json doc = Json::parse(jsonText, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON document");
    // "asset": {"version": "2.x"}; a version of another type is refused like a wrong one.
    bool gltf2 = false;
    if (auto asset = doc.find("asset"); asset != doc.end() && asset->is_object())
        if (auto v = asset->find("version"); v != asset->end() && v->is_string())
            gltf2 = v->get_ref<const std::string&>().rfind("2", 0) == 0;
    if (!gltf2) return fail("not a glTF 2.0 asset");
    try {
        // bin is moved into the Reader, but name is copied, since fail still needs it for the log.
        Reader r(doc, baseDir, limits, std::move(bin));
        return r.Read(name);
    } catch (const Failure& f) {
        return fail(f.why);
    } catch (const Json::exception& e) {
        return fail(std::string("malformed document: ") + e.what());
    }
}

// The model is named after the file and looks for external files beside it: "cars/taxi.glb" gives
// the name "taxi" and the base folder "cars".
std::optional<Model> LoadGltf(const std::filesystem::path& path, const GltfLimits& limits) {
    std::string bytes;
    if (!ReadAll(path, bytes, limits.maxFileBytes)) {
        Log::Error("glTF: cannot read " + path.string() + " (missing or too large)");
        return std::nullopt;
    }
    return ParseGltf(bytes, path.parent_path(), path.stem().string(), limits);
}

}  // namespace km
