/*
 * Turns assets-relative paths and JSON into shared textures, materials and glTF models, and writes
 * such values back as JSON. A lookup tries the static caches first; a miss loads, then stores the
 * result even when it is null, so a bad path is not tried again until ClearCache runs. Named
 * render textures are held weakly and live only while something else owns them. The field codecs
 * sit on top: they try ReadShared or WriteShared first, then fall back to null, a path or an
 * inline object. The caches take no lock, so calls must not overlap between threads.
 */
#include "engine/render/render_assets.hpp"

#include <nlohmann/json.hpp>

#include <map>

#include "engine/core/clone_share.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/resources.hpp"

namespace km {

namespace {

// std::less<> lets find take a string_view without building a std::string. An entry holding a null
// pointer or an empty optional means the load failed, which differs from having no entry.
struct Caches {
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures;
    std::map<std::string, std::shared_ptr<Material>, std::less<>> materials;
    std::map<std::string, std::optional<Model>, std::less<>> models;
    std::map<std::string, std::weak_ptr<RenderTexture>, std::less<>> renderTextures;
};
Caches& C() {
    static Caches c;
    return c;
}

// Used in both directions: MaterialFromJson looks up by name and MaterialToJson by mode, so a mode
// added here can be both read and saved.
const std::pair<const char*, BlendMode> kBlendNames[] = {
    {"Opaque", BlendMode::Opaque}, {"Cutout", BlendMode::Cutout},
    {"Transparent", BlendMode::Transparent}, {"Additive", BlendMode::Additive}};

// Without a context, as when code builds a material directly, the message goes to the log instead.
void Report(LoadContext* ctx, const std::string& msg) {
    if (ctx) ctx->Error(msg);
    else Log::Error("material: " + msg);
}

// The codec needs a context by reference, so a null ctx is replaced by a temporary one. The caller
// still learns of a failure from the result.
bool ReadColor(const Json& j, Color& out, LoadContext* ctx) {
    LoadContext scratch("material");
    return FieldCodec<Color>::Read(j, out, ctx ? *ctx : scratch);
}

// Leaves out untouched unless the value is an array of exactly two numbers, so [4, 4] passes and a
// single 4 does not.
bool ReadVec2(const Json& j, glm::vec2& out) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
    out = {j[0].get<float>(), j[1].get<float>()};
    return true;
}

}  // namespace

std::shared_ptr<Texture> RenderAssets::LoadTexture(std::string_view path) {
    auto& cache = C().textures;
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    // An empty result means the path was refused. Nothing is opened then, and tex stays null.
    auto full = Paths::Asset(path);
    std::shared_ptr<Texture> tex;
    if (full.empty()) Log::Error("texture path refused: " + std::string(path));
    else tex = Texture::Load(full);
    // The name must stay the path as given: the texture codec and MaterialToJson save it, and
    // loading it again has to find the same file.
    if (tex) tex->name = std::string(path);
    cache.emplace(std::string(path), tex);   // a failure is remembered: logged once
    return tex;
}

// Bad entries are reported and skipped while the rest still apply, so only a document that is not
// an object gives null. Nothing is cached here: each call makes a new material.
std::shared_ptr<Material> RenderAssets::MaterialFromJson(const Json& doc, LoadContext* ctx) {
    if (!doc.is_object()) {
        Report(ctx, "a material must be a path or an object");
        return nullptr;
    }
    // The shader is read before the loop because Create needs it, whatever the order of the keys.
    // The loop then passes over that key.
    auto m = Material::Create(doc.value("shader", std::string("Standard")));
    for (auto& [key, v] : doc.items()) {
        if (key == "shader") continue;
        bool ok = true;
        // In this form the type test guards the assignment, and the comma makes the whole
        // expression true once it has run. A wrong type leaves the material as it was and ok
        // false.
        if (key == "name") ok = v.is_string() && (m->name = v.get<std::string>(), true);
        else if (key == "color") { Color c; ok = ReadColor(v, c, ctx); if (ok) m->SetColor(c); }
        else if (key == "emission") { Color c; ok = ReadColor(v, c, ctx); if (ok) m->SetColor("_EmissionColor", c); }
        else if (key == "metallic") ok = v.is_number() && (m->SetFloat("_Metallic", v.get<float>()), true);
        else if (key == "smoothness") ok = v.is_number() && (m->SetFloat("_Glossiness", v.get<float>()), true);
        else if (key == "cutoff") ok = v.is_number() && (m->SetFloat("_Cutoff", v.get<float>()), true);
        else if (key == "mainTexture") {
            // Only the type counts for ok. A path that fails to load is logged by LoadTexture and
            // sets a null texture.
            ok = v.is_string();
            if (ok) m->SetMainTexture(LoadTexture(v.get<std::string>()));
        } else if (key == "textureScale") { glm::vec2 s; ok = ReadVec2(v, s); if (ok) m->SetTextureScale("_MainTex", s); }
        else if (key == "textureOffset") { glm::vec2 o; ok = ReadVec2(v, o); if (ok) m->SetTextureOffset("_MainTex", o); }
        else if (key == "blendMode") {
            // Starts as failed, so both a value that is not a string and a name missing from the
            // table are reported below.
            ok = false;
            if (v.is_string())
                for (auto& [n, b] : kBlendNames)
                    if (v.get<std::string>() == n) {
                        m->blendMode = b;
                        ok = true;
                    }
        } else if (key == "renderQueue") ok = v.is_number_integer() && (m->renderQueueOverride = v.get<int>(), true);
        else if (key == "doubleSided") ok = v.is_boolean() && (m->doubleSided = v.get<bool>(), true);
        else if (key == "floats" && v.is_object()) {
            // Entries are checked one by one and reported by name. ok stays true, so the final
            // check adds no second message for the group.
            for (auto& [n, f] : v.items())
                if (f.is_number()) m->SetFloat(n, f.get<float>());
                else Report(ctx, "material float '" + n + "' is not a number");
        } else if (key == "colors" && v.is_object()) {
            for (auto& [n, c] : v.items()) {
                Color col;
                if (ReadColor(c, col, ctx)) m->SetColor(n, col);
                else Report(ctx, "material colour '" + n + "' is not a colour");
            }
        } else if (key == "textures" && v.is_object()) {
            for (auto& [n, t] : v.items())
                if (t.is_string()) m->SetTexture(n, LoadTexture(t.get<std::string>()));
                else Report(ctx, "material texture '" + n + "' is not a path");
        } else {
            Report(ctx, "unknown material key '" + key + "'");
            continue;
        }
        if (!ok) Report(ctx, "material key '" + key + "' has a value of the wrong type");
    }
    return m;
}

void RenderAssets::MaterialToJson(const Material& m, Json& out) {
    out = Json::object();
    out["shader"] = m.shader;
    if (!m.name.empty()) out["name"] = m.name;
    Color c = m.color();
    out["color"] = {c.r, c.g, c.b, c.a};
    out["metallic"] = m.metallic();
    out["smoothness"] = m.smoothness();
    // Saves the texture's name, which LoadTexture set to its path.
    if (auto t = m.mainTexture()) out["mainTexture"] = t->name;
    glm::vec2 s = m.GetTextureScale("_MainTex"), o = m.GetTextureOffset("_MainTex");
    out["textureScale"] = {s.x, s.y};
    out["textureOffset"] = {o.x, o.y};
    Color e = m.GetColor("_EmissionColor");
    out["emission"] = {e.r, e.g, e.b, e.a};
    for (auto& [n, b] : kBlendNames)
        if (b == m.blendMode) out["blendMode"] = n;
    // A negative override means none is set, so the key is left out and reading the result back
    // keeps the default.
    if (m.renderQueueOverride >= 0) out["renderQueue"] = m.renderQueueOverride;
    out["doubleSided"] = m.doubleSided;
}

std::shared_ptr<Material> RenderAssets::LoadMaterial(std::string_view path) {
    auto& cache = C().materials;
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    Json doc;
    std::shared_ptr<Material> m;
    if (Resources::LoadJson(path, doc)) {
        LoadContext ctx{std::string(path)};
        m = MaterialFromJson(doc, &ctx);
        // Marks the material as coming from a document, so the codec saves the path rather than
        // the contents.
        if (m) m->assetPath = std::string(path);
    }
    cache.emplace(std::string(path), m);
    return m;
}

// The pointer leads into the cache. Map nodes do not move, so it survives later loads, but
// ClearCache ends it; callers must not keep it beyond that.
const Model* RenderAssets::LoadModel(std::string_view path) {
    auto& cache = C().models;
    if (auto it = cache.find(path); it != cache.end()) return it->second ? &*it->second : nullptr;
    auto full = Paths::Asset(path);
    std::optional<Model> model;
    if (full.empty()) Log::Error("model path refused: " + std::string(path));
    else model = LoadGltf(full);
    auto [it, _] = cache.emplace(std::string(path), std::move(model));
    return it->second ? &*it->second : nullptr;
}

// The size counts only when a texture is made: asking for 512 by 512 while a 256 by 256 one of
// that name is alive returns the smaller one.
std::shared_ptr<RenderTexture> RenderAssets::NamedRenderTexture(const std::string& name, int width, int height) {
    auto& cache = C().renderTextures;
    if (auto it = cache.find(name); it != cache.end())
        if (auto rt = it->second.lock()) return rt;
    auto rt = RenderTexture::Create(width, height);
    rt->name = name;
    // Assignment, not emplace, because an expired entry may still be under this name and must be
    // replaced.
    cache[name] = rt;
    return rt;
}

// Textures and materials still held elsewhere live on, but a later load makes new ones. The render
// texture map is left alone: it owns nothing, and names in use must keep leading to the same
// texture.
void RenderAssets::ClearCache() {
    C().textures.clear();
    C().materials.clear();
    C().models.clear();
}

// Codecs ----------------------------------------------------------------------------------------

bool FieldCodec<std::shared_ptr<Material>>::Read(const Json& j, std::shared_ptr<Material>& out, LoadContext& ctx) {
    // When ReadShared returns true it has dealt with the value and ok is the outcome; otherwise j
    // is read as ordinary scene data.
    if (bool ok = false; ReadShared(j, out, ok)) return ok;
    if (j.is_null()) {
        out.reset();
        return true;
    }
    if (j.is_string()) {
        out = RenderAssets::LoadMaterial(j.get<std::string>());
        // A path that does not load leaves out null and fails the read, whereas an explicit null
        // succeeds.
        return out != nullptr;
    }
    if (!j.is_object()) return false;
    out = RenderAssets::MaterialFromJson(j, &ctx);
    return out != nullptr;
}

// A material with an assetPath is saved as that path alone, so changes made to it are not written.
// MeshRenderer::material clears the path on its copy for this reason.
void FieldCodec<std::shared_ptr<Material>>::Write(const std::shared_ptr<Material>& v, Json& out) {
    if (WriteShared(v, out)) return;
    if (!v) out = nullptr;
    else if (!v->assetPath.empty()) out = v->assetPath;
    else RenderAssets::MaterialToJson(*v, out);
}

bool FieldCodec<std::shared_ptr<RenderTexture>>::Read(const Json& j, std::shared_ptr<RenderTexture>& out, LoadContext&) {
    if (bool ok = false; ReadShared(j, out, ok)) return ok;
    if (j.is_null()) {
        out.reset();
        return true;
    }
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string()) return false;
    // A missing side defaults to 256. Each side must lie in 1 to 8192, so 8192 passes and 8193
    // fails, leaving out unchanged.
    int w = j.value("width", 256), h = j.value("height", 256);
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return false;
    out = RenderAssets::NamedRenderTexture(j["name"].get<std::string>(), w, h);
    return true;
}

void FieldCodec<std::shared_ptr<RenderTexture>>::Write(const std::shared_ptr<RenderTexture>& v, Json& out) {
    if (WriteShared(v, out)) return;
    if (!v) out = nullptr;
    else out = {{"name", v->name}, {"width", v->width()}, {"height", v->height()}};
}

bool FieldCodec<std::shared_ptr<Texture>>::Read(const Json& j, std::shared_ptr<Texture>& out, LoadContext&) {
    if (bool ok = false; ReadShared(j, out, ok)) return ok;
    if (j.is_null()) {
        out.reset();
        return true;
    }
    if (!j.is_string()) return false;
    out = RenderAssets::LoadTexture(j.get<std::string>());
    return out != nullptr;
}

void FieldCodec<std::shared_ptr<Texture>>::Write(const std::shared_ptr<Texture>& v, Json& out) {
    if (WriteShared(v, out)) return;
    if (!v) out = nullptr;
    else out = v->name;
}

}  // namespace km
