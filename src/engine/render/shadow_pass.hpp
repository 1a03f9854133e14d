#pragma once
// The sun's shadow: a depth map seen along the directional light, fitted to the part of the view
// that takes shadows, and the casters drawn into it. The lit shader looks it up with the light's
// view-projection and the parameters given here.
//
// For the screen's camera the fit is steady: a box in the light's own axes round the view's
// slice, grown by a margin, its corners on whole texels, kept until the slice leaves it. The
// casters marked static are then drawn once per fit into a map of their own; each frame the
// working map gets that depth back where last frame's moving casters were drawn over it, and the
// moving casters (cars, people) are drawn over it again. A moving caster that has held still for
// a while (a parked car) joins the static map too, until it moves again: then its tiles of the
// static map are drawn anew without it.
#include <span>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/gl.hpp"
#include "engine/render/instance_buffer.hpp"
#include "engine/render/occlusion.hpp"
#include "engine/render/render_types.hpp"
#include "engine/render/shader.hpp"

namespace km {

class Material;

// One sub-mesh of a draw item that throws the sun's shadow, with its world box.
struct ShadowCaster {
    const DrawItem* item = nullptr;
    const Material* material = nullptr;
    int subMesh = 0;
    bool mirrored = false;     // negative determinant: the winding turns around
    bool isStatic = false;     // never moves: drawn once per steady fit
    glm::vec3 center{0.f};     ///< m, world box centre
    glm::vec3 extents{0.f};    ///< m, half size of the world box
    float radius = 0.f;        ///< m, bounding sphere
};

class ShadowPass {
public:
    struct Counts {
        int drawCalls = 0;
        int casters = 0;           // objects drawn into the map
        int triangles = 0;
        int castersOccluded = 0;   // left out: their shadow would fall only behind the buildings
        int staticRedraws = 0;     // 1 when the static casters' map was drawn (a new fit or a change)
        int resting = 0;           // moving casters held in the static map, still this frame
        int staticRepairs = 0;     // patches of the static map drawn anew where a resting caster left
    };

    static constexpr float kMargin = 8.f;       ///< m round the view's slice kept by a steady fit
    static constexpr float kSizeStep = 4.f;     ///< m: a steady fit's sides are whole steps
    static constexpr float kCasterRoom = 100.f; ///< m towards the sun for casters outside the view
    // Frames a moving caster must stand exactly still before it joins the static map: drawing it
    // in once and taking it out again later (its tiles drawn anew) then costs less than drawing
    // it and copying its tiles back every frame.
    static constexpr int kRestFrames = 30;

    // Fits an orthographic box along the sun around the camera's view out to shadowDistance.
    // steady: keep the last steady fit while the view's slice stays inside it (the screen's camera).
    void Fit(const CameraData& cam, const glm::mat4& view, float aspect, float shadowDistance,
             const glm::vec3& sunDirection, int mapSize, bool steady);
    const glm::mat4& lightViewProj() const { return lightViewProj_; }
    // x a texel in map units, y the depth bias, z the normal offset (for the lit shader).
    const glm::vec4& params() const { return params_; }
    float texel() const { return texel_; }   ///< m a texel covers

    // Leaves out the casters whose shadow cannot reach the shadowed part of the view: outside
    // the map's sides, or (given the occluders) falling wholly behind the buildings, down to the
    // lowest surface in view that takes a shadow. Under a steady fit a static caster is kept when
    // it meets the map's sides, since its depth serves every view inside the fit; so is a moving
    // caster resting in the static map while it stays where it was drawn.
    void CullCasters(std::vector<ShadowCaster>& casters, const OcclusionBuffer* occlusion, float lowestReceiver,
                     Counts& counts) const;
    // Whether a receiver's world box meets the map (grown by a texel for the lookup's offset along
    // the normal); one wholly outside it is lit all over.
    bool Reaches(const glm::vec3& center, const glm::vec3& extents) const;

    // Draws the casters into the map (under a steady fit, the static ones only when their map is
    // stale); false when the map cannot be made.
    bool Draw(std::span<const ShadowCaster> casters, ShaderProgram& program, InstanceBuffer& instances,
              Counts& counts);
    GLuint texture() const { return tex_; }
    // The map made now at this size if it is not yet (so that shaders can be warmed against it);
    // 0 when it cannot be made.
    GLuint EnsureTexture(int mapSize);
    // Light-space box of the fit in use: x, y across the light and z along it (m).
    glm::vec3 boxMin() const { return box_.lo; }
    glm::vec3 boxMax() const { return box_.hi; }

    void Forget();    // a new context: the old handles are gone
    void Release();   // deletes the map; the context must be alive

private:
    struct Box {
        glm::vec3 lo{0.f}, hi{0.f};
    };
    static constexpr int kTile = 64;   // texels a side of the squares the moving casters dirty

    // A caster as it is drawn: the mesh picked for it, and where it goes under a steady fit.
    enum class Kind { Still, Joining, Moving };
    struct Cast {
        const ShadowCaster* caster = nullptr;
        Mesh* mesh = nullptr;   // the level drawn
        Kind kind = Kind::Still;
    };
    // The level a caster draws into the map: its shadow stand-in, or the coarsest that moves its
    // outline by under a texel at its own scale. Every caster picks alone, so its depth is the
    // same whichever others are drawn with it.
    Mesh* ShadowMesh(const ShadowCaster& c) const;
    // What a moving caster draws into the map and where: two equal poses give the same depth.
    struct Pose {
        const void* mesh = nullptr;   // the level drawn
        int subMesh = 0;
        bool doubleSided = false;
        bool mirrored = false;
        glm::mat4 localToWorld{1.f};
        bool operator==(const Pose&) const = default;
    };
    struct PoseHash {
        size_t operator()(const Pose& p) const;
    };
    static Pose PoseOf(const ShadowCaster& c, const Mesh* mesh);
    // What the static casters are, meshes, faces and places: a change redraws their map.
    static size_t StaticKey(std::span<const Cast> order);

    bool EnsureMap();
    void DrawCasters(std::span<const Cast> order, size_t instanceBase, InstanceBuffer& instances, Counts& counts);
    // The map's tiles a caster's box covers, as [x0, y0, x1, y1] (inclusive).
    glm::ivec4 Footprint(const ShadowCaster& c) const;
    void CopyStatic(int x0, int y0, int x1, int y1);   // texels, end exclusive

    GLuint fbo_ = 0, tex_ = 0;              // the working map the lit shader reads
    GLuint staticFbo_ = 0, staticTex_ = 0;  // the static casters' depth under the steady fit
    int texSize_ = 0;
    int mapSize_ = 2048;          // texels, of the fit in use
    glm::mat4 lightRotation_{1.f};
    glm::mat4 lightViewProj_{1.f};
    glm::mat4 sliceViewProj_{1.f};   // the camera's view out to the shadow distance
    glm::vec4 params_{0.f};
    glm::vec3 dir_{0, -1, 0};
    float texel_ = 0.f;              // m, the smaller of a texel's two sides
    float texelMax_ = 0.f;           // m, the larger
    Box box_;
    bool steady_ = false;            // the fit in use is the kept one

    // The steady fit and what its static map holds.
    bool haveSteady_ = false;
    Box steadyBox_;
    glm::vec3 steadyDir_{0.f};
    glm::vec2 lastSliceCentre_{0.f};   // m across the light, the steady camera's last frame
    int steadyMapSize_ = 0;
    bool staticValid_ = false;       // staticTex_ holds the static casters of the steady fit
    size_t staticKey_ = 0;           // what they were: meshes, faces and places
    bool fitChanged_ = true;
    // Tiles of the working map that differ from the static map (moving casters, or every tile
    // once another camera or a new fit drew over it).
    std::vector<unsigned char> dirty_;
    bool allDirty_ = true;
    // The steady camera's moving casters as they stood last frame, with the frames each has held.
    std::unordered_map<Pose, int, PoseHash> held_;
    // Moving casters drawn into the static map, with the tiles they cover there.
    std::unordered_map<Pose, glm::ivec4, PoseHash> resting_;
};

}  // namespace km
