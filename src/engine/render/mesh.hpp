#pragma once
// Triangle meshes: vertex data on the CPU, uploaded on first draw, with one index range per
// material slot. Built-in primitives follow the sizes content is authored against (a unit box, a
// 10 x 10 plane, spheres of diameter 1, cylinders and capsules 2 high).
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/gl.hpp"

namespace km {

struct LitPieces;   // light_reach.hpp

struct Vertex {
    glm::vec3 position{0.f};
    glm::vec3 normal{0.f, 1.f, 0.f};
    glm::vec2 uv{0.f};   // (0,0) is the image's top-left corner
};

struct SubMesh {
    uint32_t indexStart = 0;
    uint32_t indexCount = 0;
};

struct Bounds {
    glm::vec3 center{0.f};
    glm::vec3 extents{0.f};   // half size
    float radius() const { return glm::length(extents); }
};

enum class PrimitiveType { Box, Plane, Cylinder, Sphere, Capsule, Quad, Star, Arrow };

class Mesh {
public:
    Mesh() = default;
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    std::string name;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<SubMesh> subMeshes;   // empty: one range over all indices
    // For the round built-in primitives, the same shape with half the segments (and rings):
    // drawn into the shadow map and for objects a few pixels across, where the extra triangles
    // change nothing visible but cost a software rasteriser's single-threaded vertex stage.
    // MarkChanged drops it, so edited data is always drawn as it stands.
    std::shared_ptr<Mesh> coarse;
    // How far (m) the stand-in's surface may lie from the full mesh's; 0 says nothing, and the
    // renderer then swaps it only for objects a few pixels across. With a bound it swaps where
    // that distance is under half a pixel. A stand-in may carry a coarser one of its own.
    float coarseError = 0.f;
    // What the shadow pass draws instead, when set: the shape alone, lighter (AddShadowStandIn).
    // Without it the shadow pass draws `coarse`, or the mesh itself. MarkChanged drops it too.
    std::shared_ptr<Mesh> shadowStandIn;
    // The renderer's cut of a large mesh into pieces that each take only the lamps reaching them
    // (light_reach.hpp), made when first needed. MarkChanged drops it too.
    std::shared_ptr<LitPieces> litPieces;

    // Call after changing the data: recomputes bounds and re-uploads on the next draw.
    void MarkChanged();
    // Smooth normals from the triangles (for data that has none).
    void RecalculateNormals();
    const Bounds& bounds() const { return bounds_; }
    int subMeshCount() const { return subMeshes.empty() ? 1 : int(subMeshes.size()); }
    SubMesh subMesh(int i) const;

    // Binds the vertex array, uploading first if needed. False without a GL context.
    bool Bind();

    static std::shared_ptr<Mesh> CreatePrimitive(PrimitiveType type);
    static std::shared_ptr<Mesh> Box(const glm::vec3& size = glm::vec3(1.f));
    static std::shared_ptr<Mesh> Plane(float size = 10.f, int subdivisions = 1);
    static std::shared_ptr<Mesh> Quad(float size = 1.f);   // in XY, facing -Z (towards a camera looking +Z)
    static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 24, int rings = 16);
    static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 2.f, int segments = 24);
    static std::shared_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2.f, int segments = 24, int rings = 8);
    // A faceted five-pointed star standing in XY (points up), its ridges rising to `depth` at the
    // centre on both faces: a pickup that reads as a star from any side.
    static std::shared_ptr<Mesh> Star(float radius = 0.5f, float depth = 0.14f);
    // A flat arrow lying in XZ and pointing along +Z (shaft and head, 1 long, 0.8 wide at the
    // head, `thickness` high): a direction marker.
    static std::shared_ptr<Mesh> Arrow(float thickness = 0.12f);
    // Shared instances of the primitives for components that name one.
    static std::shared_ptr<Mesh> SharedPrimitive(PrimitiveType type);

    // Makes every triangle wind so that its face normal agrees with its vertex normals.
    void OrientTriangles();

    // Merges vertices that are exactly alike (position, normal, texture coordinate) and points
    // the triangles at the one kept: the same picture from fewer vertices to shade. Builders
    // that emit each face's corners anew share them this way.
    void WeldVertices();
    // A lighter copy by vertex clustering: vertices of one sub-mesh in the same cube of `cell`
    // metres, with about the same texture coordinate and facing, merge into their
    // average; triangles that collapse go. No vertex moves by more than the cube's diagonal,
    // and the sub-meshes keep their order. Bounds are those of the merged vertices.
    std::shared_ptr<Mesh> Clustered(float cell) const;
    // Stand-ins by clustering, finest first, each kept when it draws at most 90 % of the
    // triangles of the one before: `coarse`, then the stand-in's own `coarse`.
    void AddClusteredStandIns(std::initializer_list<float> cells);
    // The mesh with each sub-mesh simplified by edge collapse while its surface strays less
    // than `maxError` metres. The vertices kept are the mesh's own, whole (facing and texture
    // coordinate): creases and seams stay where they are.
    std::shared_ptr<Mesh> Simplified(float maxError) const;
    // Stand-ins by simplification, finest first, each kept when it draws at most 90 % of the
    // triangles of the one before, with its error stated: `coarse`, then its own `coarse`.
    void AddSimplifiedStandIns(std::initializer_list<float> errors);
    // The mesh by edge collapse that keeps its shading: the vertices kept are the mesh's own,
    // whole; a vertex goes only where the surface strays less than `maxError` metres from the
    // original's faces, no kept vertex's facing stands for ones more than `maxTurnDegrees` away
    // and no texture coordinate for ones more than `maxUvSlide` away. Creases, seams and
    // sub-mesh borders only shorten along themselves; open borders likewise. For smooth glossy
    // panels, whose highlights need the facings that a positions-only simplifier drops.
    std::shared_ptr<Mesh> SimplifiedKeepingShading(float maxError, float maxTurnDegrees, float maxUvSlide = 1.f / 64.f) const;
    struct ShadingLevel {
        float maxError = 0.01f;        // m
        float maxTurnDegrees = 10.f;   // degrees
        float maxUvSlide = 1.f / 64.f;
    };
    // A stand-in made by its own builder (the same shape with fewer segments, say) joins the end
    // of the chain, its `error` (m, against this mesh) stated, where it is coarser than the last
    // one there and draws at most 90 % of its triangles. Says whether it joined.
    bool AddStandIn(std::shared_ptr<Mesh> standIn, float error);
    // Stand-ins by SimplifiedKeepingShading, finest first (bounds that only grow), each bound
    // against the full mesh and kept when it draws at most 90 % of the triangles of the one
    // before, its error stated. They go after any stand-ins already there, from the first level
    // whose error is larger than theirs.
    void AddShadingStandIns(std::initializer_list<ShadingLevel> levels);
    // The shadow map needs the shape alone: corners at the same place are joined whatever their
    // facing or texture coordinate, then each sub-mesh is simplified by edge collapse (its
    // edges too) while the surface strays less than `maxError` metres. Only positions are
    // kept, of the vertices still used, in the vertex cache's order. Kept as `shadowStandIn`
    // when it saves triangles.
    void AddShadowStandIn(float maxError);

private:
    Bounds bounds_;
    GLuint vao_ = 0, vbo_ = 0, ibo_ = 0;
    uint32_t gen_ = 0;
    bool dirty_ = true;
};

}  // namespace km
