#include "engine/render/renderer.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

#include "engine/core/log.hpp"
#include "engine/render/frame_profiler.hpp"
#include "engine/render/light_reach.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/view_math.hpp"

namespace km {

namespace {

constexpr int kMaxLights = 64;   // point and spot lights considered per camera
constexpr int kLodHigh = 300;    // the lit shader with specular and reflections
constexpr GLuint kFrameBinding = 0;
constexpr int kParticleFloats = 12;   // position, size, colour, rotation, velocity
constexpr int kUnitMain = 0, kUnitShadow = 1, kUnitGrab = 2, kUnitRefraction = 3;
// The paint's pictures: the two body wraps, then the four decals.
constexpr int kUnitWrapTop = 4, kUnitWrapSide = 5, kUnitDecal = 6;
constexpr const char* kPaintPictures[] = {"_BodyWrapTop", "_BodyWrap", "_DecalTexture", "_Decal2Texture",
                                          "_Decal3Texture", "_Decal4Texture"};
bool HasPaintPictures(const Material& m) {
    if (!m.HasProperty("_Coat")) return false;   // only a car's paint carries them
    for (const char* name : kPaintPictures)
        if (const TextureSlot* slot = m.FindTexture(name); slot && slot->texture) return true;
    return false;
}
// Lit by the scene's lights (the rest draw their colour as it is, or the view through wet glass).
bool IsLit(const Material& m) { return m.shader != "Unlit" && m.shader != "Particles" && m.shader != "WetGlass"; }


// The standard shader's variants as bits, so that sorting and batching the draws compare numbers
// rather than define strings; a variant's string is made once, when it is first built.
namespace Variant {
constexpr uint32_t kFogMask = 3;   // FOG_MODE 0-3
constexpr uint32_t kUnlit = 1u << 2, kWetGlass = 1u << 3, kLodHigh = 1u << 4, kCarPaint = 1u << 5,
                   kPaintLayers = 1u << 6, kCutout = 1u << 7;
constexpr int kPointShift = 8, kSpotShift = 10;   // light buckets 0, 2, 4, 8 as 0-3
constexpr int kShadowShift = 12;
constexpr uint32_t kHardShadows = 1u << kShadowShift, kSoftShadows = 2u << kShadowShift;
constexpr uint32_t Lights(int count, int shift) {
    const int n = LightLoops(count);
    return uint32_t(n == 0 ? 0 : n == 2 ? 1 : n == 4 ? 2 : 3) << shift;
}
// The program's name and defines, as Renderer::Program takes them.
std::string Defines(uint32_t key) {
    std::string s = "standard|FOG_MODE " + std::to_string(key & kFogMask);
    if (key & kUnlit) s += "|UNLIT";
    else if (key & kWetGlass) s += "|WET_GLASS";
    else {
        if (key & kLodHigh) s += "|LOD_HIGH";
        if (key & kCarPaint) s += "|CAR_PAINT";
        if (key & kPaintLayers) s += "|PAINT_LAYERS";
        constexpr int kBucket[4] = {0, 2, 4, 8};
        s += "|POINT_LIGHTS " + std::to_string(kBucket[(key >> kPointShift) & 3]);
        s += "|SPOT_LIGHTS " + std::to_string(kBucket[(key >> kSpotShift) & 3]);
    }
    if (key & kCutout) s += "|CUTOUT";
    if (const uint32_t shadows = (key >> kShadowShift) & 3) s += "|SHADOWS " + std::to_string(shadows);
    return s;
}
}  // namespace Variant

// The standard shader's variant for a material with this many point and spot lights; a lit one
// that takes the sun's shadow adds its bits once the map is fitted.
uint32_t ProgramKey(const Material& m, int fogMode, bool lodHigh, int points, int spots) {
    uint32_t key = uint32_t(fogMode) & Variant::kFogMask;
    if (m.shader == "Unlit" || m.shader == "Particles") key |= Variant::kUnlit;
    else if (m.shader == "WetGlass") key |= Variant::kWetGlass;
    else {
        if (lodHigh) key |= Variant::kLodHigh;
        if (m.HasProperty("_Coat")) key |= Variant::kCarPaint;   // a car's paint and its finish
        if (HasPaintPictures(m)) key |= Variant::kPaintLayers;   // its body wrap and decals
        key |= Variant::Lights(points, Variant::kPointShift) | Variant::Lights(spots, Variant::kSpotShift);
    }
    if (m.blendMode == BlendMode::Cutout) key |= Variant::kCutout;
    return key;
}

int FogModeOf(const Environment& env) { return env.fog ? std::clamp(int(env.fogMode), 0, 3) : 0; }
std::string FogDefine(const Environment& env) { return "|FOG_MODE " + std::to_string(FogModeOf(env)); }

// The sun: the brightest directional light, and whether it casts shadows.
const LightData* Sun(const RenderList& list) {
    const LightData* sun = nullptr;
    for (auto& l : list.lights)
        if (l.type == LightType::Directional && (!sun || l.intensity > sun->intensity)) sun = &l;
    return sun;
}
bool CastsShadows(const LightData* sun) {
    return sun && sun->shadows != LightShadows::None && sun->shadowStrength > 0;
}
uint32_t ShadowVariant(const LightData& sun) {
    return sun.shadows == LightShadows::Soft ? Variant::kSoftShadows : Variant::kHardShadows;
}

// Objects whose bounds look smaller than this (radius, pixels) draw a mesh's coarse stand-in:
// its silhouette then stays within about half a pixel of the full mesh's.
constexpr float kCoarseBelowPixels = 20.f;
// Opaque draws whose world box is flatter than this (half its height, m) and lies below the eye
// are ground: drawn after the rest of their queue.
constexpr float kGroundHalfHeight = 0.3f;
// The occluders' depth is pushed back by this much of its slope and this many depth steps.
constexpr float kOccluderDepthSlope = 1.f, kOccluderDepthSteps = 4.f;

// Opaque lit meshes larger than this (radius of their bounds, m) that lamps reach are drawn in
// pieces of about this size, each with the lamps that reach it: a street lamp's reach is 18 m,
// and a 60 m block of road handed every lamp near it would run the eight-light shader all over.
constexpr float kLitPieceSize = 12.f;
constexpr int kMaxLitPieces = 64;   // per sub-mesh

struct alignas(16) FrameBlock {
    glm::mat4 viewProj;
    glm::mat4 view;
    glm::mat4 lightViewProj;
    glm::vec4 cameraPos;
    glm::vec4 ambient;
    glm::vec4 sunDir;
    glm::vec4 sunColor;
    glm::vec4 fogColor;
    glm::vec4 fogParams;
    glm::vec4 skyTop, skyHorizon, skyGround;
    glm::vec4 shadowParams;
    glm::vec4 viewport;
};

// Shader light counts come in steps (0, 2, 4, 8) so that few variants cover every scene: each
// new variant is compiled when first drawn, which a software rasteriser takes ~0.1 s over.
glm::vec3 Rgb(const Color& c) { return {c.r, c.g, c.b}; }

glm::vec4 TextureST(const TextureSlot* slot, const Texture* tex) {
    glm::vec2 s = slot ? slot->scale : glm::vec2(1.f), o = slot ? slot->offset : glm::vec2(0.f);
    if (tex && tex->flippedY()) return {s.x, -s.y, o.x, 1.f - o.y};
    return {s.x, s.y, o.x, o.y};
}

}  // namespace

glm::mat4 CameraData::View() const {
    return glm::mat4_cast(glm::conjugate(rotation)) * glm::translate(glm::mat4(1.f), -position);
}

glm::mat4 CameraData::Projection(float aspect) const {
    if (orthographic)
        return glm::orthoLH_NO(-orthographicSize * aspect, orthographicSize * aspect, -orthographicSize,
                               orthographicSize, nearClipPlane, farClipPlane);
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect, nearClipPlane, farClipPlane);
}

struct Renderer::Entry {
    const DrawItem* item;
    Mesh* mesh;           // what is drawn: the item's mesh or its coarse stand-in
    int subMesh;
    uint32_t indexStart = 0, indexCount = 0;   // the triangles drawn: the sub-mesh or a piece of it
    Material* material;
    float distance;       // m from the camera to the bounds centre
    glm::vec3 center;
    glm::vec3 extents;    // m, half size of the world box round the bounds
    float radius;
    float nearest;        // m from the camera to the world box round the bounds (0 inside it)
    int queue;
    uint32_t program;     // the standard shader's variant (Variant bits)
    int points[8], spots[8];   // indices into the camera's light list, nearest first
    int pointCount = 0, spotCount = 0;
    bool mirrored = false;     // a transform with negative determinant turns the winding around
    bool shadowLookup = false;  // takes the sun's shadow: its box meets the shadow map's

    // Draws that can share one instanced call: the same mesh range, material, program, lights.
    bool SameBatch(const Entry& o) const {
        return mesh == o.mesh && subMesh == o.subMesh && indexStart == o.indexStart && indexCount == o.indexCount &&
               material == o.material && program == o.program &&
               mirrored == o.mirrored && item->receiveShadows == o.item->receiveShadows &&
               pointCount == o.pointCount && spotCount == o.spotCount &&
               std::equal(points, points + pointCount, o.points) && std::equal(spots, spots + spotCount, o.spots);
    }
};

Renderer::Renderer() = default;

Renderer::~Renderer() {
    if (!gl::Alive(gen_)) return;
    GLuint bufs[] = {frameUbo_, particleQuadVbo_, particleInstVbo_};
    glDeleteBuffers(3, bufs);
    instances_.Release();
    GLuint vaos[] = {emptyVao_, particleVao_};
    glDeleteVertexArrays(2, vaos);
    shadow_.Release();
    if (grabTex_) glDeleteTextures(1, &grabTex_);
}

bool Renderer::Init() {
    if (initialised_ && gl::Alive(gen_)) return true;
    if (!gl::generation()) {
        if (!failed_) Log::Error("renderer: no GL context");
        failed_ = true;
        return false;
    }
    if (failed_ && gl::Alive(gen_)) return false;
    gen_ = gl::generation();
    programs_.clear();
    standardPrograms_.clear();
    warmed_.clear();
    frameUbo_ = grabTex_ = emptyVao_ = 0;
    shadow_.Forget();
    particleVao_ = particleQuadVbo_ = particleInstVbo_ = 0;
    particleInstCapacity_ = 0;
    grabSize_ = {0, 0};

    if (!Program("standard|LOD_HIGH") || !Program("sky") || !Program("shadow") || !Program("depth")) {
        failed_ = true;
        Log::Error("renderer: built-in shaders unavailable in " + ShaderProgram::directory().string());
        return false;
    }
    glGenBuffers(1, &frameUbo_);
    glBindBuffer(GL_UNIFORM_BUFFER, frameUbo_);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameBlock), nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, kFrameBinding, frameUbo_);
    glGenVertexArrays(1, &emptyVao_);
    instances_.Create();

    glGenVertexArrays(1, &particleVao_);
    glGenBuffers(1, &particleQuadVbo_);
    glGenBuffers(1, &particleInstVbo_);
    glBindVertexArray(particleVao_);
    const float corners[8] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    glBindBuffer(GL_ARRAY_BUFFER, particleQuadVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, particleInstVbo_);
    const GLsizei stride = kParticleFloats * sizeof(float);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, (void*)(4 * sizeof(float)));
    glVertexAttribDivisor(2, 1);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, (void*)(8 * sizeof(float)));
    glVertexAttribDivisor(3, 1);
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, stride, (void*)(9 * sizeof(float)));
    glVertexAttribDivisor(4, 1);
    glBindVertexArray(0);

    if (!softDot_) {
        const int n = 32;
        std::vector<uint8_t> px(n * n * 4);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
                float a = std::clamp(1.f - std::sqrt(dx * dx + dy * dy), 0.f, 1.f);
                uint8_t* p = &px[(y * n + x) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = uint8_t(a * a * (3 - 2 * a) * 255);
            }
        softDot_ = Texture::FromPixels(n, n, 4, px.data(), "particle");
        softDot_->wrap = TextureWrap::Clamp;
        const uint8_t flat[4] = {128, 128, 255, 255};
        flatNormal_ = Texture::FromPixels(1, 1, 4, flat, "flat normal");
        const uint8_t none[4] = {0, 0, 0, 0};
        clear_ = Texture::FromPixels(1, 1, 4, none, "clear");
        defaultMaterial_ = Material::Create();
    }
    initialised_ = true;
    failed_ = false;
    gl::CheckError("renderer init");
    return true;
}

ShaderProgram* Renderer::StandardProgram(uint32_t variant) {
    auto it = standardPrograms_.find(variant);
    if (it != standardPrograms_.end()) return it->second;
    ShaderProgram* p = Program(Variant::Defines(variant));
    standardPrograms_.emplace(variant, p);
    return p;
}

ShaderProgram* Renderer::Program(const std::string& key) {
    auto it = programs_.find(key);
    if (it != programs_.end()) return it->second.get();
    // key: "<file>|DEFINE|DEFINE"
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar; (bar = key.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(key.substr(start, bar - start));
    parts.push_back(key.substr(start));
    std::string file = parts[0];
    parts.erase(parts.begin());
    auto prog = ShaderProgram::Load(file, parts);
    ShaderProgram* raw = prog.get();
    if (prog) {
        prog->BindBlock("Frame", kFrameBinding);
        prog->Use();
        prog->Set("uMainTex", kUnitMain);
        prog->Set("uShadowMap", kUnitShadow);
        prog->Set("uGrab", kUnitGrab);
        prog->Set("uRefraction", kUnitRefraction);
        prog->Set("uWrapTop", kUnitWrapTop);
        prog->Set("uWrapSide", kUnitWrapSide);
        for (int k = 0; k < 4; ++k) prog->Set(("uDecal" + std::to_string(k + 1)).c_str(), kUnitDecal + k);
    }
    programs_[key] = std::move(prog);   // a failed build is remembered as null: logged once
    return raw;
}

void Renderer::Render(const RenderList& list, const CameraData& cam, const Environment& env,
                      const RenderTarget& target) {
    stats_ = {};
    if (!Init()) return;

    GLuint fbo = target.framebuffer;
    int tw = target.width, th = target.height;
    if (cam.targetTexture) {
        fbo = cam.targetTexture->framebuffer();
        if (!fbo) return;
        tw = cam.targetTexture->width();
        th = cam.targetTexture->height();
    }
    glm::ivec4 vp(int(cam.rect.x * tw), int(cam.rect.y * th), int(cam.rect.width * tw), int(cam.rect.height * th));
    vp.x = std::clamp(vp.x, 0, tw);
    vp.y = std::clamp(vp.y, 0, th);
    vp.z = std::clamp(vp.z, 0, tw - vp.x);
    vp.w = std::clamp(vp.w, 0, th - vp.y);
    if (vp.z <= 0 || vp.w <= 0) return;

    const glm::mat4 view = cam.View();
    const glm::mat4 proj = cam.Projection(float(vp.z) / float(vp.w));
    const glm::mat4 viewProj = proj * view;
    const Frustum frustum(viewProj);
    const bool lodHigh = env.globalMaximumLOD >= kLodHigh;
    // A pixel's size over the distance: objects farther than their stand-in's error over half
    // of it, or whose bounds look a few pixels across, draw the stand-in.
    const float pixelRatio = cam.orthographic ? 0.f : 2.f * std::tan(glm::radians(cam.fieldOfView) * 0.5f) / float(vp.w);
    auto standIn = [&](Mesh* mesh, float r, float scale, float d) {
        // A stand-in may have a coarser one of its own, for farther still.
        while (mesh->coarse && (mesh->coarseError > 0.f ? mesh->coarseError * scale < 0.5f * d * pixelRatio
                                                        : r < d * pixelRatio * kCoarseBelowPixels))
            mesh = mesh->coarse.get();
        return mesh;
    };

    const LightData* sun = Sun(list);
    const bool shadows = CastsShadows(sun);

    // Point and spot lights go into the frame block; each draw picks its own from them.
    auto& locals = lightsScratch_;
    locals.clear();
    auto& reaching = reachingScratch_;   // of them, those that reach the object at hand
    // A light whose reach lies wholly outside the view lights no pixel of it: leaving it out
    // keeps it from taking an object's place (and a shader's loop) from one that does.
    for (auto& l : list.lights)
        if (l.type != LightType::Directional && l.range > 0 && l.intensity > 0 && int(locals.size()) < kMaxLights &&
            frustum.Sphere(l.position, l.range))
            locals.push_back(&l);

    // The buildings' depth as this camera sees them: what lies wholly behind them is not drawn.
    const bool occlusion = !cam.orthographic && !list.occluders.empty();
    if (occlusion)
        occlusion_.Build(view, std::tan(glm::radians(cam.fieldOfView) * 0.5f), float(vp.z) / float(vp.w),
                         cam.nearClipPlane, list.occluders);
    // The lowest surface in view that takes a shadow: no shadow falls below it.
    float lowestReceiver = std::numeric_limits<float>::max();

    // Visible entries.
    const int fogMode = FogModeOf(env);
    const std::string fogDefine = FogDefine(env);
    fogDefine_ = fogDefine;
    std::vector<Entry> opaque, transparent;
    std::vector<ShadowCaster> casters;
    for (auto& item : list.items) {
        if (!item.mesh || item.mesh->indices.empty()) continue;
        const Bounds& b = item.mesh->bounds();
        glm::vec3 c = glm::vec3(item.localToWorld * glm::vec4(b.center, 1.f));
        const float scale = MaxScale(item.localToWorld);
        float r = b.radius() * scale;
        bool inMask = (cam.cullingMask >> (item.layer & 31)) & 1;
        float d = glm::distance(c, cam.position);
        // The world box round the bounds: how near its surface comes to the camera.
        const glm::mat3 axes(item.localToWorld);
        const glm::vec3 worldExtents = glm::abs(axes[0]) * b.extents.x + glm::abs(axes[1]) * b.extents.y +
                                       glm::abs(axes[2]) * b.extents.z;
        const float nearest = glm::length(glm::max(glm::abs(cam.position - c) - worldExtents, glm::vec3(0.f)));
        float layerFar = cam.layerCullDistances[item.layer & 31];
        bool visible = inMask && (layerFar <= 0 || d <= layerFar) && frustum.Sphere(c, r);
        if (visible && occlusion && occlusion_.Hidden(c, worldExtents)) {
            visible = false;
            ++stats_.objectsOccluded;
        }
        if (!visible) ++stats_.objectsCulled;
        if (visible && item.receiveShadows) lowestReceiver = std::min(lowestReceiver, c.y - worldExtents.y);
        // The nearest point and spot lights that reach its box, eight of each at most.
        Entry lit{};
        reaching.clear();
        if (visible) {
            for (int i = 0; i < int(locals.size()); ++i)
                if (LightReaches(*locals[i], c, worldExtents)) reaching.push_back(i);
            PickLights(reaching, c, lit);
        }
        // A large mesh that lamps reach goes in pieces, each with its own (opaque lit draws only).
        const bool inPieces = visible && !reaching.empty() && item.isStatic && r > kLitPieceSize;
        for (int s = 0; s < item.mesh->subMeshCount(); ++s) {
            Material* m = item.materialCount > 0 ? item.materials[std::min(s, item.materialCount - 1)].get()
                                                 : defaultMaterial_.get();
            if (!m) m = defaultMaterial_.get();
            // A cut-out whose own alpha is under its threshold shows nothing and casts nothing
            // (its texture can only lower the alpha): a car's empty decal slot.
            if (m->blendMode == BlendMode::Cutout && m->color().a < m->GetFloat("_Cutoff")) continue;
            Entry e = lit;
            e.item = &item;
            e.mesh = standIn(item.mesh, r, scale, d);
            e.subMesh = s;
            const SubMesh range = e.mesh->subMesh(s);
            e.indexStart = range.indexStart;
            e.indexCount = range.indexCount;
            e.material = m;
            e.distance = d;
            e.center = c;
            e.extents = worldExtents;
            e.radius = r;
            e.nearest = nearest;
            e.queue = m->renderQueue();
            e.mirrored = glm::determinant(glm::mat3(item.localToWorld)) < 0;
            if (shadows && item.castShadows && inMask && m->blendMode != BlendMode::Transparent &&
                m->blendMode != BlendMode::Additive && m->shader != "WetGlass")
                casters.push_back({&item, m, s, e.mirrored, item.isStatic, c, worldExtents, r});
            if (!visible) continue;
            e.program = ProgramKey(*m, fogMode, lodHigh, e.pointCount, e.spotCount);
            // Settled once the map is fitted.
            e.shadowLookup = shadows && item.receiveShadows && IsLit(*m);
            if (inPieces && e.queue < 2500 && IsLit(*m)) {
                AddPieces(e, frustum, reaching, fogMode, lodHigh, cam.position, opaque);
                continue;
            }
            (e.queue >= 2500 ? transparent : opaque).push_back(std::move(e));
        }
    }

    // Frame block.
    FrameBlock fb{};
    fb.viewProj = viewProj;
    fb.view = view;
    fb.cameraPos = glm::vec4(cam.position, float(std::fmod(env.time, 10000.0)));
    fb.ambient = ToVec4(env.ambientLight);
    if (sun) {
        fb.sunDir = glm::vec4(-glm::normalize(sun->direction), 1.f);
        fb.sunColor = glm::vec4(Rgb(sun->color) * sun->intensity, shadows ? std::clamp(sun->shadowStrength, 0.f, 1.f) : 0.f);
    }
    fb.fogColor = ToVec4(env.fogColor);
    fb.fogParams = glm::vec4(0.f, env.fogDensity, env.fogStartDistance, env.fogEndDistance);
    fb.skyTop = ToVec4(env.skyTopColor);
    fb.skyHorizon = ToVec4(env.skyHorizonColor);
    fb.skyGround = ToVec4(env.skyGroundColor);
    fb.viewport = glm::vec4(vp);

    if (shadows) {
        // The screen's camera keeps a steady fit, so that the static casters' depth carries over
        // from frame to frame; a camera drawing into a picture fits its own view each time.
        shadow_.Fit(cam, view, float(vp.z) / float(vp.w), env.shadowDistance, sun->direction, shadowMapSize,
                    !cam.targetTexture);
        fb.lightViewProj = shadow_.lightViewProj();
        fb.shadowParams = shadow_.params();
        ShadowPass::Counts counts;
        shadow_.CullCasters(casters, occlusion ? &occlusion_ : nullptr, lowestReceiver, counts);
        stats_.castersOccluded += counts.castersOccluded;
        // The lookup only where a shadow can land: a receiver whose box lies wholly outside the
        // map (beyond the shadow distance) is lit all over, so it is drawn without one.
        const uint32_t define = ShadowVariant(*sun);
        for (auto* entries : {&opaque, &transparent})
            for (Entry& e : *entries) {
                if (!e.shadowLookup) continue;
                e.shadowLookup = shadow_.Reaches(e.center, e.extents);
                if (e.shadowLookup) {
                    e.program |= define;
                    ++stats_.shadowReceivers;
                }
            }
    } else {
        casters.clear();
    }

    // Fresh storage for every camera: the software rasteriser would otherwise finish every draw
    // queued so far that reads the old block (the camera before, the mask pass) before the write.
    glBindBuffer(GL_UNIFORM_BUFFER, frameUbo_);
    glBufferData(GL_UNIFORM_BUFFER, sizeof fb, &fb, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, kFrameBinding, frameUbo_);

    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    ShaderProgram* shadowProgram = shadows ? Program("shadow") : nullptr;
    if (shadowProgram) {
        FrameProfiler::Get().CountPixelsAs(FrameProfiler::Pixels::Shadow);
        ShadowPass::Counts counts;
        const bool drawn = shadow_.Draw(casters, *shadowProgram, instances_, counts);
        FrameProfiler::Get().CountPixelsAs(FrameProfiler::Pixels::Screen);
        stats_.drawCalls += counts.drawCalls;
        stats_.shadowTriangles += counts.triangles;
        stats_.shadowCasters += counts.casters;
        stats_.staticShadowRedraws += counts.staticRedraws;
        stats_.restingCasters += counts.resting;
        stats_.staticShadowRepairs += counts.staticRepairs;
        // Hand the shadow map to the rasteriser threads now, so they fill it while this thread
        // prepares the camera pass (a software rasteriser otherwise waits for the whole frame).
        if (drawn) glFlush();
    }

    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(vp.x, vp.y, vp.z, vp.w);
    glEnable(GL_SCISSOR_TEST);
    glScissor(vp.x, vp.y, vp.z, vp.w);
    GLbitfield clear = 0;
    switch (cam.clearFlags) {
        case CameraClearFlags::Skybox:
        case CameraClearFlags::SolidColor:
            clear = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
            break;
        case CameraClearFlags::Depth: clear = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT; break;
        case CameraClearFlags::Nothing: break;
    }
    Color bg = cam.clearFlags == CameraClearFlags::Skybox ? env.skyHorizonColor : cam.backgroundColor;
    glClearColor(bg.r, bg.g, bg.b, bg.a);
    glClearDepth(1.0);
    glClearStencil(0);
    if (clear) glClear(clear);

    glActiveTexture(GL_TEXTURE0 + kUnitShadow);
    glBindTexture(GL_TEXTURE_2D, shadows ? shadow_.texture() : 0);

    // Opaque: grouped into instanced batches (the software rasteriser spends more on each draw
    // call than on the few pixels a batch draws out of order), then the batches by queue and front
    // to back, each by the nearest of its objects, so that what lies behind the near ones (the
    // city behind the dashboard, the streets behind the first buildings) fails the depth test
    // before it is shaded. The ground under the eye goes after the rest of its queue.
    std::sort(opaque.begin(), opaque.end(), [](const Entry& a, const Entry& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.program != b.program) return a.program < b.program;
        if (a.material != b.material) return a.material < b.material;
        if (a.mesh != b.mesh) return a.mesh < b.mesh;
        return a.distance < b.distance;
    });
    {
        struct Run {
            size_t begin, end;
            int queue;
            bool ground;             // flat and below the eye: drawn after what stands on it
            float nearest, radius;   // the nearest object's bounds: how far their box, how large
        };
        // The street and the pavements are near the eye by their boxes but hide nothing that
        // shows (what they would hide lies under them): drawn after the cars, people and posts
        // standing on them, they fail the depth test under those instead of being shaded first.
        auto ground = [&](const Entry& e) {
            return e.extents.y < kGroundHalfHeight && cam.position.y > e.center.y + e.extents.y;
        };
        std::vector<Run> runs;
        for (size_t i = 0; i < opaque.size();) {
            size_t j = i + 1;
            while (j < opaque.size() && opaque[j].SameBatch(opaque[i])) ++j;
            Run r{i, j, opaque[i].queue, true, std::numeric_limits<float>::max(), 0.f};
            for (size_t k = i; k < j; ++k) {
                r.ground = r.ground && ground(opaque[k]);
                // Round to the centimetre so that ties fall to the smaller object, not to noise.
                const float n = std::round(opaque[k].nearest * 100.f);
                if (n < r.nearest || (n == r.nearest && opaque[k].radius < r.radius)) {
                    r.nearest = n;
                    r.radius = opaque[k].radius;
                }
            }
            runs.push_back(r);
            i = j;
        }
        std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
            if (a.queue != b.queue) return a.queue < b.queue;
            if (a.ground != b.ground) return b.ground;
            if (a.nearest != b.nearest) return a.nearest < b.nearest;
            return a.radius < b.radius;
        });
        std::vector<Entry> ordered;
        ordered.reserve(opaque.size());
        for (const Run& r : runs)
            for (size_t k = r.begin; k < r.end; ++k) ordered.push_back(std::move(opaque[k]));
        opaque = std::move(ordered);
    }
    glDepthFunc(GL_LESS);
    if (occlusion && occluderDepth) DrawOccluderDepth(list.occluders, frustum, cam.position);
    // The opaque pass goes to the rasteriser in two halves (by triangles): a software rasteriser
    // starts on a scene only when it is flushed, so its threads shade the first half while this
    // thread hands over the second. A GPU takes the flush as a hint.
    long half = 0;
    if (submitInParts)
        for (const Entry& e : opaque) half += long(e.indexCount / 3);
    DrawBatches(opaque, true, half / 2);
    if (cam.clearFlags == CameraClearFlags::Skybox) {
        if (ShaderProgram* sky = Program("sky")) {
            glm::mat4 inv = glm::inverse(viewProj);
            sky->Use();
            sky->Set("uInvViewProj", inv);
            glDepthFunc(GL_LEQUAL);
            glDepthMask(GL_FALSE);
            glDisable(GL_CULL_FACE);
            glBindVertexArray(emptyVao_);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            ++stats_.drawCalls;
            glDepthMask(GL_TRUE);
            glDepthFunc(GL_LESS);
        }
    }

    if (!list.projectors.empty()) DrawProjectors(list.projectors, opaque);

    // Transparent draws and particle systems, by queue then back to front.
    struct Late {
        int queue;
        float distance;
        const Entry* entry;
        const ParticleDraw* particles;
    };
    std::vector<Late> late;
    for (auto& e : transparent) late.push_back({e.queue, e.distance, &e, nullptr});
    for (auto& p : list.particles) {
        if (!p.system || p.system->particleCount() == 0) continue;
        if (!((cam.cullingMask >> (p.layer & 31)) & 1)) continue;
        int q = p.material ? p.material->renderQueue() : RenderQueue::Transparent;
        late.push_back({std::max(q, 2500), glm::distance(glm::vec3(p.localToWorld[3]), cam.position), nullptr, &p});
    }
    std::stable_sort(late.begin(), late.end(), [](const Late& a, const Late& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        return a.distance > b.distance;
    });
    bool grabbed = false;
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    for (auto& l : late) {
        if (l.particles) {
            DrawParticles(*l.particles, env);
            continue;
        }
        const Entry& e = *l.entry;
        const bool wetGlass = e.material->shader == "WetGlass";
        if (wetGlass && !grabbed) {
            GrabColour(vp);
            grabbed = true;
        }
        // Wet glass writes the view it refracts whole (alpha 1): blending would only read back
        // the pixels it replaces.
        if (wetGlass) glDisable(GL_BLEND);
        DrawBatches({&e, 1}, false);
        if (wetGlass) glEnable(GL_BLEND);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    gl::CheckError("renderer frame");
}

void Renderer::PickLights(std::span<const int> reaching, const glm::vec3& at, Entry& e) const {
    struct Candidate {
        float d;
        int i;
    };
    Candidate points[kMaxLights], spots[kMaxLights];
    int np = 0, ns = 0;
    for (int i : reaching)
        (lightsScratch_[i]->type == LightType::Spot ? spots[ns++] : points[np++]) = {glm::distance(lightsScratch_[i]->position, at), i};
    auto nearest = [](Candidate* cand, int n, int* out) {
        std::sort(cand, cand + n, [](const Candidate& a, const Candidate& b) { return a.d < b.d; });
        n = std::min(n, kMaxLightsPerKind);
        for (int k = 0; k < n; ++k) out[k] = cand[k].i;
        return n;
    };
    e.pointCount = nearest(points, np, e.points);
    e.spotCount = nearest(spots, ns, e.spots);
}

void Renderer::AddPieces(const Entry& whole, const Frustum& frustum, std::span<const int> reaching, int fogMode,
                         bool lodHigh, const glm::vec3& eye, std::vector<Entry>& out) {
    // (A sub-mesh number past the mesh's last is its last, as Mesh::subMesh takes it.)
    const auto& all = PiecesOf(*whole.mesh, kLitPieceSize, kMaxLitPieces).subMeshes;
    const std::vector<LitPiece>& pieces = all[std::min(size_t(std::max(whole.subMesh, 0)), all.size() - 1)];
    if (pieces.size() <= 1) {
        out.push_back(whole);
        return;
    }
    const glm::mat3 axes(whole.item->localToWorld);
    const glm::mat3 absAxes(glm::abs(axes[0]), glm::abs(axes[1]), glm::abs(axes[2]));
    // A piece joins the run before it when their lamps together still fit the shader's light
    // count that each of them takes alone (a lamp that reaches only one adds nothing to the
    // other's pixels, and no pixel runs a longer loop); pieces out of view in between are drawn
    // along, clipped.
    auto join = [](const int* a, int na, const int* b, int nb, int* out) {
        int both[2 * kMaxLightsPerKind];
        const int n = int(std::set_union(a, a + na, b, b + nb, both) - both);
        if (n > kMaxLightsPerKind || LightLoops(n) > std::min(LightLoops(na), LightLoops(nb))) return -1;
        std::copy(both, both + n, out);
        return n;
    };
    Entry run{};
    bool open = false;
    glm::vec3 lo(0.f), hi(0.f);
    auto flush = [&] {
        if (!open) return;
        open = false;
        run.center = (lo + hi) * 0.5f;
        run.extents = (hi - lo) * 0.5f;
        run.radius = glm::length(run.extents);
        run.distance = glm::distance(run.center, eye);
        run.nearest = glm::length(glm::max(glm::abs(eye - run.center) - run.extents, glm::vec3(0.f)));
        run.program = ProgramKey(*run.material, fogMode, lodHigh, run.pointCount, run.spotCount);
        out.push_back(run);
    };
    std::vector<int>& mine = pieceScratch_;
    for (const LitPiece& piece : pieces) {
        const glm::vec3 c = glm::vec3(whole.item->localToWorld * glm::vec4(piece.bounds.center, 1.f));
        const glm::vec3 ext = absAxes * piece.bounds.extents;
        if (!frustum.Sphere(c, glm::length(ext))) continue;
        mine.clear();
        for (int i : reaching)
            if (LightReaches(*lightsScratch_[i], c, ext)) mine.push_back(i);
        Entry p = whole;
        PickLights(mine, c, p);
        // In index order, so that pieces given the same lamps compare equal.
        std::sort(p.points, p.points + p.pointCount);
        std::sort(p.spots, p.spots + p.spotCount);
        int points[kMaxLightsPerKind], spots[kMaxLightsPerKind];
        const int np = open ? join(run.points, run.pointCount, p.points, p.pointCount, points) : -1;
        const int ns = np >= 0 ? join(run.spots, run.spotCount, p.spots, p.spotCount, spots) : -1;
        if (ns >= 0) {
            std::copy(points, points + np, run.points);
            std::copy(spots, spots + ns, run.spots);
            run.pointCount = np;
            run.spotCount = ns;
            run.indexCount = piece.indexStart + piece.indexCount - run.indexStart;
            lo = glm::min(lo, c - ext);
            hi = glm::max(hi, c + ext);
            continue;
        }
        flush();
        run = p;
        run.indexStart = piece.indexStart;
        run.indexCount = piece.indexCount;
        lo = c - ext;
        hi = c + ext;
        open = true;
    }
    flush();
}

void Renderer::RecordLitDraw(const Entry& e) {
    LitDraw d;
    d.mesh = e.mesh;
    d.indexStart = e.indexStart;
    d.indexCount = e.indexCount;
    d.localToWorld = e.item->localToWorld;
    for (int k = 0; k < e.pointCount; ++k) d.points.push_back(*lightsScratch_[e.points[k]]);
    for (int k = 0; k < e.spotCount; ++k) d.spots.push_back(*lightsScratch_[e.spots[k]]);
    constexpr int kLoops[4] = {0, 2, 4, 8};
    d.pointLoops = kLoops[(e.program >> Variant::kPointShift) & 3];
    d.spotLoops = kLoops[(e.program >> Variant::kSpotShift) & 3];
    litDraws_.push_back(std::move(d));
}

void Renderer::DrawBatches(std::span<const Entry> entries, bool opaque, long flushAfter) {
    instances_.Clear();
    for (auto& e : entries) instances_.Push(e.item->localToWorld);
    instances_.Upload();
    ShaderProgram* current = nullptr;
    for (size_t i = 0; i < entries.size();) {
        size_t j = i + 1;
        while (opaque && j < entries.size() && entries[j].SameBatch(entries[i])) ++j;
        ShaderProgram* p = StandardProgram(entries[i].program);
        if (p) {
            if (p != current) {
                p->Use();
                current = p;
            }
            DrawBatch(entries[i], *p, i, int(j - i));
            if (recordLitDraws && IsLit(*entries[i].material))
                for (size_t k = i; k < j; ++k) RecordLitDraw(entries[k]);
        }
        if (flushAfter > 0) {
            for (size_t k = i; k < j; ++k) flushAfter -= long(entries[k].indexCount / 3);
            if (flushAfter <= 0) glFlush();
        }
        i = j;
    }
}

void Renderer::DrawOccluderDepth(const std::vector<OccluderData>& occluders, const Frustum& frustum,
                                 const glm::vec3& eye) {
    ShaderProgram* p = Program("depth");
    const std::shared_ptr<Mesh>& cube = Mesh::SharedPrimitive(PrimitiveType::Box);
    if (!p || !cube->Bind()) return;
    struct Box {
        float nearest;
        glm::mat4 model;
    };
    std::vector<Box> boxes;
    boxes.reserve(occluders.size());
    for (const OccluderData& o : occluders) {
        const glm::vec3 ext = glm::abs(o.axes[0]) * o.halfSize.x + glm::abs(o.axes[1]) * o.halfSize.y +
                              glm::abs(o.axes[2]) * o.halfSize.z;
        if (!frustum.Sphere(o.center, glm::length(ext)) || occlusion_.Hidden(o.center, ext)) continue;
        glm::mat4 m(1.f);
        for (int k = 0; k < 3; ++k) m[k] = glm::vec4(o.axes[k] * (2.f * o.halfSize[k]), 0.f);
        // A mirrored frame would turn the faces inside out; the box is the same with one axis turned.
        if (glm::determinant(glm::mat3(m)) < 0.f) m[0] = -m[0];
        m[3] = glm::vec4(o.center, 1.f);
        boxes.push_back({glm::length(glm::max(glm::abs(eye - o.center) - ext, glm::vec3(0.f))), m});
    }
    if (boxes.empty()) return;
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.nearest < b.nearest; });
    instances_.Clear();
    for (const Box& b : boxes) instances_.Push(b.model);
    instances_.Upload();
    // Depth only: what lies behind a building then fails the depth test before it is shaded.
    // Not counted as shaded pixels.
    FrameProfiler::Get().CountPixelsAs(FrameProfiler::Pixels::Depth);
    p->Use();
    instances_.Bind(0);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    // Pushed back a little: a wall far off lies only a few depth steps in front of its box (the
    // cockpit's near plane is 5 cm), and must not lose to it.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(kOccluderDepthSlope, kOccluderDepthSteps);
    const SubMesh sm = cube->subMesh(0);
    glDrawElementsInstanced(GL_TRIANGLES, sm.indexCount, GL_UNSIGNED_INT, (void*)(uintptr_t(sm.indexStart) * 4),
                            GLsizei(boxes.size()));
    glDisable(GL_POLYGON_OFFSET_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    FrameProfiler::Get().CountPixelsAs(FrameProfiler::Pixels::Screen);
    ++stats_.drawCalls;
    stats_.occluderBoxes = int(boxes.size());
}

void Renderer::DrawBatch(const Entry& e, ShaderProgram& p, size_t firstInstance, int count) {
    if (!e.mesh->Bind()) return;
    instances_.Bind(firstInstance);
    SetDrawState(e, p);
    glDrawElementsInstanced(GL_TRIANGLES, GLsizei(e.indexCount), GL_UNSIGNED_INT, (void*)(uintptr_t(e.indexStart) * 4),
                            count);
    ++stats_.drawCalls;
    stats_.objectsDrawn += count;
    stats_.triangles += int(e.indexCount / 3) * count;
}

void Renderer::SetDrawState(const Entry& e, ShaderProgram& p) {
    Material& m = *e.material;

    switch (m.blendMode) {
        case BlendMode::Transparent: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
        case BlendMode::Additive: glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
        default: break;
    }
    if (m.doubleSided) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        // Our triangles wind clockwise on screen; a mirroring transform turns that around.
        glFrontFace(e.mirrored ? GL_CCW : GL_CW);
    }

    const TextureSlot* mainSlot = m.FindTexture("_MainTex");
    Texture* tex = mainSlot && mainSlot->texture ? mainSlot->texture.get() : Texture::White().get();
    tex->Bind(kUnitMain);
    p.Set("uMainST", TextureST(mainSlot, tex));
    p.Set("uColor", ToVec4(m.color()));
    p.Set("uMetallic", std::clamp(m.GetFloat("_Metallic"), 0.f, 1.f));
    p.Set("uSmoothness", std::clamp(m.GetFloat("_Glossiness"), 0.f, 1.f));
    Color em = m.GetColor("_EmissionColor");
    p.Set("uEmission", glm::vec3(em.r, em.g, em.b));
    p.Set("uCutoff", m.GetFloat("_Cutoff"));
    if (m.HasProperty("_Coat")) {
        p.Set("uPaint", glm::vec4(m.GetFloat("_Coat"), m.GetFloat("_refl"), m.GetFloat("_refpow"), m.GetFloat("_spec")));
        const Color front = m.HasProperty("_fColor") ? m.GetColor("_fColor") : m.color();
        p.Set("uFrontColor", ToVec4(front));
    }
    if (HasPaintPictures(m)) SetPaintPictures(m, p);
    p.Set("uFogToBlack", m.blendMode == BlendMode::Additive ? 1 : 0);
    if (m.shader == "WetGlass") {
        const TextureSlot* rs = m.FindTexture("_RefractionNormal");
        Texture* rt = rs && rs->texture ? rs->texture.get() : flatNormal_.get();
        rt->Bind(kUnitRefraction);
        p.Set("uRefractionST", TextureST(rs, rt));
        p.Set("uRefractionStrength", m.GetFloat("_RefractionStrength"));
        glActiveTexture(GL_TEXTURE0 + kUnitGrab);
        glBindTexture(GL_TEXTURE_2D, grabTex_);
    }

    // This object's lights, padded to the shader's count with lights that reach nothing.
    const int pn = LightLoops(e.pointCount), sn = LightLoops(e.spotCount);
    if (pn || sn) {
        glm::vec4 pos[2 * kMaxLightsPerKind], dir[kMaxLightsPerKind];
        glm::vec3 col[2 * kMaxLightsPerKind];
        for (int k = 0; k < pn + sn; ++k) {
            bool spot = k >= pn;
            int j = spot ? k - pn : k;
            bool real = j < (spot ? e.spotCount : e.pointCount);
            if (!real) {
                pos[k] = glm::vec4(0, -1e6f, 0, 1.f);
                col[k] = glm::vec3(0.f);
                if (spot) dir[j] = glm::vec4(0, 0, 1, 1);
                continue;
            }
            const LightData& l = *lightsScratch_[spot ? e.spots[j] : e.points[j]];
            pos[k] = glm::vec4(l.position, 1.f / (l.range * l.range));
            col[k] = Rgb(l.color) * l.intensity;
            if (spot)
                dir[j] = glm::vec4(glm::normalize(l.direction),
                                   std::cos(glm::radians(std::clamp(l.spotAngle, 1.f, 179.f)) * 0.5f));
        }
        if (pn) {
            glUniform4fv(p.Location("uPointPos"), pn, &pos[0].x);
            glUniform3fv(p.Location("uPointColor"), pn, &col[0].x);
        }
        if (sn) {
            glUniform4fv(p.Location("uSpotPos"), sn, &pos[pn].x);
            glUniform3fv(p.Location("uSpotColor"), sn, &col[pn].x);
            glUniform4fv(p.Location("uSpotDir"), sn, &dir[0].x);
        }
    }
}

int Renderer::Warm(const RenderList& list, const Environment& env, const RenderTarget& target) {
    if (!Init() || target.width <= 0 || target.height <= 0) return 0;
    const int64_t before = ShaderProgram::builds();
    const int fogMode = FogModeOf(env);
    const std::string fogDefine = FogDefine(env);
    fogDefine_ = fogDefine;
    const bool lodHigh = env.globalMaximumLOD >= kLodHigh;
    const LightData* sun = Sun(list);
    const bool shadows = CastsShadows(sun);
    // The buckets of up to n lights: as the view turns, any number of those that reach an object
    // may be in it.
    auto buckets = [](int n) {
        std::vector<int> out;
        for (int b : {0, 2, 4, 8})
            if (b <= LightLoops(std::min(n, kMaxLightsPerKind))) out.push_back(b);
        return out;
    };

    // The camera pass's state on the screen's target, but every vertex on one point: the driver
    // builds each variant's code for this state, and nothing is drawn.
    FrameBlock fb{};
    fb.viewProj = glm::mat4(1.f);
    fb.viewport = glm::vec4(0.f, 0.f, float(target.width), float(target.height));
    glBindBuffer(GL_UNIFORM_BUFFER, frameUbo_);
    glBufferData(GL_UNIFORM_BUFFER, sizeof fb, &fb, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, kFrameBinding, frameUbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.width, target.height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, target.width, target.height);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glActiveTexture(GL_TEXTURE0 + kUnitShadow);
    glBindTexture(GL_TEXTURE_2D, shadows ? shadow_.EnsureTexture(shadowMapSize) : 0);
    glm::mat4 point(0.f);
    point[3] = glm::vec4(0.f, 0.f, 0.f, 1.f);
    instances_.Clear();
    instances_.Push(point);
    instances_.Upload();

    // The driver builds code for each program and the state of the textures it samples (format,
    // filtering, wrapping, size class), so a draw is needed for each pair and only one.
    auto textureState = [](const Texture* t) {
        if (!t) return std::string("-");
        auto pot = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
        return std::to_string(t->channels()) + char('a' + int(t->wrap)) + char('a' + int(t->filter)) +
               char('0' + pot(t->width())) + char('0' + pot(t->height()));
    };
    auto materialState = [&](const Material& m) {
        std::string st;
        for (const char* slot : {"_MainTex", "_RefractionNormal"}) {
            const TextureSlot* ts = m.FindTexture(slot);
            st += textureState(ts && ts->texture ? ts->texture.get() : nullptr);
        }
        if (HasPaintPictures(m))
            for (const char* slot : kPaintPictures) {
                const TextureSlot* ts = m.FindTexture(slot);
                st += textureState(ts && ts->texture ? ts->texture.get() : nullptr);
            }
        return st + char('0' + int(m.blendMode)) + char('0' + (m.renderQueue() >= 2500));
    };
    bool grabbed = false;
    auto warm = [&](Entry& e, uint32_t key, const std::string& state) {
        if (!warmed_.insert(std::to_string(key) + "#" + state).second) return;
        ShaderProgram* p = StandardProgram(key);
        if (!p || !e.mesh->Bind()) return;
        const bool late = e.queue >= 2500, wetGlass = e.material->shader == "WetGlass";
        if (wetGlass && !grabbed) {
            GrabColour({0, 0, target.width, target.height});
            grabbed = true;
        }
        if (late && !wetGlass) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
        glDepthMask(late ? GL_FALSE : GL_TRUE);
        p->Use();
        instances_.Bind(0);
        SetDrawState(e, *p);
        const SubMesh sm = e.mesh->subMesh(e.subMesh);
        glDrawElementsInstanced(GL_TRIANGLES, GLsizei(std::min<uint32_t>(sm.indexCount, 3)), GL_UNSIGNED_INT,
                                (void*)(uintptr_t(sm.indexStart) * 4), 1);
    };
    int offPoints = 0, offSpots = 0;
    for (const LightData& l : list.lights)
        if (l.type != LightType::Directional && (l.range <= 0 || l.intensity <= 0))
            ++(l.type == LightType::Spot ? offSpots : offPoints);
    for (const DrawItem& item : list.items) {
        if (!item.mesh || item.mesh->indices.empty()) continue;
        // The lights on now that reach it where it stands (street lamps on a pavement), in view
        // or not, and two more of a kind while any of that kind is off: a car's pair of brake
        // lamps or headlamps, which come on and go by. Warming for every light a level holds
        // costs seconds at load (a variant with eight of each kind compiles for most of one).
        const Bounds& b = item.mesh->bounds();
        const glm::vec3 c = glm::vec3(item.localToWorld * glm::vec4(b.center, 1.f));
        const float r = b.radius() * MaxScale(item.localToWorld);
        int points = std::min(offPoints, 2), spots = std::min(offSpots, 2);
        for (const LightData& l : list.lights)
            if (l.type != LightType::Directional && l.range > 0 && l.intensity > 0 &&
                glm::distance(l.position, c) <= l.range + r)
                ++(l.type == LightType::Spot ? spots : points);
        const std::vector<int> pointCounts = buckets(points), spotCounts = buckets(spots);
        for (int s = 0; s < item.mesh->subMeshCount(); ++s) {
            Material* m = item.materialCount > 0 ? item.materials[std::min(s, item.materialCount - 1)].get()
                                                 : defaultMaterial_.get();
            if (!m) m = defaultMaterial_.get();
            if (item.mesh->subMesh(s).indexCount < 3) continue;
            Entry e{};
            e.item = &item;
            e.mesh = item.mesh;
            e.subMesh = s;
            e.material = m;
            e.queue = m->renderQueue();
            const bool lit = IsLit(*m);
            const std::string state = materialState(*m);
            for (int np : lit ? pointCounts : std::vector<int>{0})
                for (int ns : lit ? spotCounts : std::vector<int>{0}) {
                    const uint32_t key = ProgramKey(*m, fogMode, lodHigh, np, ns);
                    warm(e, key, state);
                    if (lit && shadows && item.receiveShadows) warm(e, key | ShadowVariant(*sun), state);
                }
        }
    }
    if (!list.particles.empty()) Program("particles" + fogDefine);
    if (!list.projectors.empty()) Program("projector" + fogDefine);
    // The occluders' depth pass: its state too is built on the first draw.
    ShaderProgram* depth = list.occluders.empty() ? nullptr : Program("depth");
    const std::shared_ptr<Mesh>& cube = Mesh::SharedPrimitive(PrimitiveType::Box);
    if (depth && warmed_.insert("depth").second && cube->Bind()) {
        depth->Use();
        instances_.Bind(0);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glEnable(GL_CULL_FACE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(kOccluderDepthSlope, kOccluderDepthSteps);
        glDrawElementsInstanced(GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr, 1);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    gl::CheckError("renderer warm-up");
    return int(ShaderProgram::builds() - before);
}

void Renderer::DrawProjectors(const std::vector<ProjectorData>& projectors, std::span<const Entry> opaque) {
    ShaderProgram* p = Program("projector" + fogDefine_);
    if (!p) return;
    std::vector<const Entry*> hit;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    // Drawn over the surfaces' own pixels: pulled a little towards the eye so they win.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.f, -2.f);
    p->Use();
    for (const ProjectorData& pr : projectors) {
        const Frustum inside(pr.viewProj);
        hit.clear();
        for (const Entry& e : opaque)
            if (!((pr.ignoreLayers >> (e.item->layer & 31)) & 1) && inside.Sphere(e.center, e.radius)) hit.push_back(&e);
        if (hit.empty()) continue;
        const Material& m = *pr.material;
        const TextureSlot* slot = m.FindTexture("_ShadowTex");
        if (!slot || !slot->texture) slot = m.FindTexture("_MainTex");
        Texture* tex = slot && slot->texture ? slot->texture.get() : Texture::White().get();
        tex->Bind(kUnitMain);
        p->Set("uColor", ToVec4(m.color()));
        p->Set("uProjector", pr.viewProj);
        p->Set("uProjectorDir", glm::normalize(pr.direction));
        instances_.Clear();
        for (const Entry* e : hit) instances_.Push(e->item->localToWorld);
        instances_.Upload();
        for (size_t i = 0; i < hit.size(); ++i) {
            const Entry& e = *hit[i];
            if (!e.mesh->Bind()) continue;
            instances_.Bind(i);
            glDisable(GL_CULL_FACE);
            glDrawElementsInstanced(GL_TRIANGLES, GLsizei(e.indexCount), GL_UNSIGNED_INT,
                                    (void*)(uintptr_t(e.indexStart) * 4), 1);
            ++stats_.drawCalls;
        }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void Renderer::SetPaintPictures(const Material& m, ShaderProgram& p) {
    auto bind = [&](const char* name, int unit) {
        const TextureSlot* slot = m.FindTexture(name);
        Texture* t = slot && slot->texture ? slot->texture.get() : clear_.get();
        t->Bind(unit);
        return TextureST(slot, t);
    };
    p.Set("uWrapTopST", bind("_BodyWrapTop", kUnitWrapTop));
    p.Set("uWrapSideST", bind("_BodyWrap", kUnitWrapSide));
    p.Set("uWrapFade", glm::vec4(m.GetFloat("_BodywrapFade"), m.GetFloat("_BodywrapFadew"), m.GetFloat("_BodywrapFadeY"),
                                 m.GetFloat("_BodywrapFadeYW")));
    p.Set("uWrapTrans", m.GetVector("_BodywrapTrans"));
    p.Set("uWrapRot", m.GetFloat("_BodywrapRot"));
    glm::vec4 st[4], colour[4], trans[4];
    float rot[4];
    for (int k = 0; k < 4; ++k) {
        const std::string n = std::to_string(k + 1);
        st[k] = bind(kPaintPictures[2 + k], kUnitDecal + k);
        colour[k] = m.HasProperty("_Decal" + n + "C") ? ToVec4(m.GetColor("_Decal" + n + "C")) : glm::vec4(1.f);
        trans[k] = m.GetVector("_Decal" + n + "Trans");
        rot[k] = m.GetFloat("_Decal" + n + "Rot");
    }
    glUniform4fv(p.Location("uDecalST"), 4, &st[0].x);
    glUniform4fv(p.Location("uDecalColor"), 4, &colour[0].x);
    glUniform4fv(p.Location("uDecalTrans"), 4, &trans[0].x);
    glUniform1fv(p.Location("uDecalRot"), 4, rot);
    glActiveTexture(GL_TEXTURE0 + kUnitMain);
}

void Renderer::GrabColour(const glm::ivec4& vp) {
    if (!grabTex_) glGenTextures(1, &grabTex_);
    glActiveTexture(GL_TEXTURE0 + kUnitGrab);
    glBindTexture(GL_TEXTURE_2D, grabTex_);
    if (grabSize_ != glm::ivec2(vp.z, vp.w)) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, vp.z, vp.w, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        grabSize_ = {vp.z, vp.w};
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, vp.x, vp.y, vp.z, vp.w);
}

void Renderer::DrawParticles(const ParticleDraw& pd, const Environment& env) {
    const ParticleSimulation& sys = *pd.system;
    ShaderProgram* p = Program("particles" + fogDefine_);
    if (!p) return;
    const bool local = sys.settings().simulationSpace == ParticleSimulationSpace::Local;
    const float scale = local ? MaxScale(pd.localToWorld) : 1.f;
    const int count = sys.particleCount();
    particleScratch_.resize(size_t(count) * kParticleFloats);
    float* out = particleScratch_.data();
    sys.ForEachLive([&](const LiveParticle& q) {
        glm::vec3 pos = local ? glm::vec3(pd.localToWorld * glm::vec4(q.position, 1.f)) : q.position;
        glm::vec3 vel = local ? glm::vec3(pd.localToWorld * glm::vec4(q.velocity, 0.f)) : q.velocity;
        const Color& c = q.color;
        const float v[kParticleFloats] = {pos.x, pos.y, pos.z, q.size * scale, c.r, c.g, c.b, c.a,
                                          glm::radians(q.rotation), vel.x, vel.y, vel.z};
        std::memcpy(out, v, sizeof v);
        out += kParticleFloats;
    });
    glBindBuffer(GL_ARRAY_BUFFER, particleInstVbo_);
    size_t bytes = particleScratch_.size() * sizeof(float);
    // Orphaned for each system: writing over the storage the frame's earlier systems read would
    // make the software rasteriser finish the whole frame so far (the opaque pass with it) first.
    particleInstCapacity_ = std::max(bytes, particleInstCapacity_);
    glBufferData(GL_ARRAY_BUFFER, particleInstCapacity_, nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, particleScratch_.data());

    Material* m = pd.material;
    bool additive = m && m->blendMode == BlendMode::Additive;
    glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    p->Use();
    Texture* tex = m && m->mainTexture() ? m->mainTexture().get() : softDot_.get();
    tex->Bind(kUnitMain);
    p->Set("uColor", m ? ToVec4(m->color()) : glm::vec4(1.f));
    p->Set("uFogToBlack", additive ? 1 : 0);
    const ParticleSettings& set = sys.settings();
    p->Set("uStretch", set.renderMode == ParticleRenderMode::Stretch
                           ? glm::vec2(std::max(set.lengthScale, 0.f), std::max(set.velocityScale, 0.f))
                           : glm::vec2(0.f));
    glBindVertexArray(particleVao_);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(count));
    ++stats_.drawCalls;
    stats_.particles += count;
    (void)env;
}

}  // namespace km
