#pragma once
// The sun's shadow: a depth map seen along the directional light, fitted each camera to the part
// of its view that takes shadows, and the casters drawn into it. The lit shader looks it up with
// the light's view-projection and the parameters given here.
#include <span>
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
    };

    // Fits an orthographic box along the sun around the camera's view out to shadowDistance.
    void Fit(const CameraData& cam, const glm::mat4& view, float aspect, float shadowDistance,
             const glm::vec3& sunDirection, int mapSize);
    const glm::mat4& lightViewProj() const { return lightViewProj_; }
    // x a texel in map units, y the depth bias, z the normal offset (for the lit shader).
    const glm::vec4& params() const { return params_; }
    float texel() const { return texel_; }   ///< m a texel covers

    // Leaves out the casters whose shadow cannot reach the shadowed part of the view: outside
    // the map's sides, or (given the occluders) falling wholly behind the buildings, down to the
    // lowest surface in view that takes a shadow.
    void CullCasters(std::vector<ShadowCaster>& casters, const OcclusionBuffer* occlusion, float lowestReceiver,
                     Counts& counts) const;
    // Whether a receiver's world box meets the map (grown by a texel for the lookup's offset along
    // the normal); one wholly outside it is lit all over.
    bool Reaches(const glm::vec3& center, const glm::vec3& extents) const;

    // Draws the casters into the map; false when the map cannot be made.
    bool Draw(std::span<const ShadowCaster> casters, ShaderProgram& program, InstanceBuffer& instances,
              Counts& counts);
    GLuint texture() const { return tex_; }

    void Forget();    // a new context: the old handles are gone
    void Release();   // deletes the map; the context must be alive

private:
    bool EnsureMap();

    GLuint fbo_ = 0, tex_ = 0;
    int texSize_ = 0;
    int mapSize_ = 2048;          // texels, of the fit in use
    glm::mat4 lightViewProj_{1.f};
    glm::mat4 sliceViewProj_{1.f};   // the camera's view out to the shadow distance
    glm::vec4 params_{0.f};
    glm::vec3 dir_{0, -1, 0};
    float texel_ = 0.f;
};

}  // namespace km
