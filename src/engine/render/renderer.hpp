#pragma once
// The scene renderer: draws a RenderList as one camera sees it. Per camera: a directional shadow
// map fitted to the view, opaque draws front to back, the sky, then transparent draws and
// particles back to front. Lit surfaces take one directional light, the ambient colour and up to
// eight point and eight spot lights each, with per-pixel distance fog.
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/instance_buffer.hpp"
#include "engine/render/light_reach.hpp"
#include "engine/render/occlusion.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/render_types.hpp"
#include "engine/render/shader.hpp"
#include "engine/render/shadow_pass.hpp"

namespace km {

struct Frustum;

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Builds the GPU objects and the shaders it needs first; false (logged) without a context or
    // when a shader is missing. Render calls Init itself.
    bool Init();

    // Draws into the camera's target texture when it has one, otherwise into target.
    void Render(const RenderList& list, const CameraData& camera, const Environment& env,
                const RenderTarget& target);

    // Builds every shader variant the list's draws can take under env (any number of its lights
    // up to a draw's eight, with and without the sun's shadow) and draws each once with nothing
    // in it on target, so that the driver compiles its code now and not on the frame that first
    // needs it. Returns the programs built.
    int Warm(const RenderList& list, const Environment& env, const RenderTarget& target);

    struct Stats {
        int drawCalls = 0;
        int objectsDrawn = 0;     // sub-mesh draws in the camera pass
        int objectsCulled = 0;    // by layer mask, layer distance, frustum or occluders
        int objectsOccluded = 0;  // of those, hidden behind the occluders
        int castersOccluded = 0;  // shadow casters whose shadow would fall only behind them
        int shadowCasters = 0;
        int shadowReceivers = 0;  // camera-pass draws that look the sun's shadow up
        int particles = 0;
        int triangles = 0;          // drawn by the camera pass (stand-ins counted as drawn)
        int shadowTriangles = 0;    // drawn into the shadow map
        int staticShadowRedraws = 0;   // 1 when the static casters' shadow map was drawn anew
        int restingCasters = 0;        // moving casters standing still, held in the static map
        int staticShadowRepairs = 0;   // patches of it drawn anew where a resting caster left
        int occluderBoxes = 0;         // buildings' boxes drawn into the depth before the camera pass
    };
    const Stats& stats() const { return stats_; }
    // The occluders' depth as the last camera saw them.
    const OcclusionBuffer& occlusion() const { return occlusion_; }

    int shadowMapSize = 2048;        // texels
    // Hand the opaque pass to the driver in two flushed halves (the picture is the same either way).
    bool submitInParts = true;
    // Draw the occluders' boxes into the depth buffer before the opaque pass, so that what they
    // hide is rejected before it is shaded (the boxes lie inside the walls: the picture is the same).
    bool occluderDepth = true;
    static constexpr int kMaxLightsPerKind = 8;   // point and spot lights per draw

    // While set, every lit draw of the camera passes is kept (the driver's check of the lamps
    // handed to each draw); cleared by the caller.
    bool recordLitDraws = false;
    std::vector<LitDraw>& litDraws() { return litDraws_; }

private:
    struct Entry;
    ShaderProgram* Program(const std::string& key);
    ShaderProgram* StandardProgram(uint32_t variant);   // Program() by the variant's bits, cached
    // Draws entries in order, merging neighbours that can share an instanced call (opaque only);
    // flushes once when flushAfter triangles (one of each entry) have been handed over.
    void DrawBatches(std::span<const Entry> entries, bool merge, long flushAfter = 0);
    // The nearest eight point and eight spot lights among `reaching` (indices into this camera's
    // lights) to the point `at`, nearest first, into e.
    void PickLights(std::span<const int> reaching, const glm::vec3& at, Entry& e) const;
    // An opaque lit draw of a large mesh as its pieces in view, each with the lamps of
    // `reaching` that reach it; neighbours given the same lamps draw as one.
    void AddPieces(const Entry& whole, const Frustum& frustum, std::span<const int> reaching, int fogMode, bool lodHigh,
                   const glm::vec3& eye, std::vector<Entry>& out);
    void DrawBatch(const Entry& e, ShaderProgram& prog, size_t firstInstance, int count);
    void RecordLitDraw(const Entry& e);
    // The occluders in view and not hidden, nearest first, into the depth buffer alone.
    void DrawOccluderDepth(const std::vector<OccluderData>& occluders, const Frustum& frustum, const glm::vec3& eye);
    // A draw's material, textures, face culling, blending and lights on prog (in use).
    void SetDrawState(const Entry& e, ShaderProgram& prog);
    // A car paint's body wrap and decal pictures, with their placements (clear where unset).
    void SetPaintPictures(const Material& m, ShaderProgram& p);
    void DrawParticles(const ParticleDraw& p, const Environment& env);
    // Each projector's picture over the opaque entries inside its frustum.
    void DrawProjectors(const std::vector<ProjectorData>& projectors, std::span<const Entry> opaque);
    void GrabColour(const glm::ivec4& viewport);

    bool initialised_ = false;
    bool failed_ = false;
    uint32_t gen_ = 0;
    std::map<std::string, std::unique_ptr<ShaderProgram>> programs_;
    std::unordered_map<uint32_t, ShaderProgram*> standardPrograms_;   // into programs_
    std::set<std::string> warmed_;   // program and texture state pairs drawn by Warm

    GLuint frameUbo_ = 0;
    ShadowPass shadow_;
    GLuint grabTex_ = 0;
    glm::ivec2 grabSize_{0};
    GLuint emptyVao_ = 0;
    InstanceBuffer instances_;   // the transforms of the pass being drawn
    GLuint particleVao_ = 0, particleQuadVbo_ = 0, particleInstVbo_ = 0;
    size_t particleInstCapacity_ = 0;
    std::vector<float> particleScratch_;
    std::vector<const LightData*> lightsScratch_;   // this camera's point and spot lights
    std::vector<int> reachingScratch_, pieceScratch_;   // indices into it
    std::string fogDefine_;                           // this camera's fog variant
    std::shared_ptr<Texture> softDot_, flatNormal_, clear_;
    std::shared_ptr<Material> defaultMaterial_;
    OcclusionBuffer occlusion_;
    Stats stats_;
    std::vector<LitDraw> litDraws_;
};

}  // namespace km
