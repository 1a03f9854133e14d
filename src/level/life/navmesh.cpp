/*
 * Turns the pavements and crossings of a road graph into a navigation mesh and answers walking
 * queries on it. WalkTriangles lays quads over them, and Build takes the triangles through
 * Recast's stages and hands the polygons to Detour as a single tile. For keeps the result for each
 * graph asked for, failures included. Path, Nearest and RandomPoint share one query object and
 * filter and do not test them, which holds because Build gives out a mesh only after both Detour
 * objects were set up.
 */
#include "level/life/navmesh.hpp"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cstring>
#include <map>

#include <glm/geometric.hpp>

#include "engine/core/log.hpp"
#include "world/roads/road_graph.hpp"
#include "world/roads/town.hpp"

namespace life {

// Owns the Detour objects and keeps their types out of the header. The query works on the mesh, so
// it is freed first. Both free functions accept null, which lets Build return early with a
// half-filled Impl.
struct WalkMesh::Impl {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    int polys = 0;
    ~Impl() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
};

// Defined here because the unique_ptr can destroy an Impl only where its full type is known.
WalkMesh::~WalkMesh() = default;

int WalkMesh::polygons() const { return impl_ ? impl_->polys : 0; }

std::vector<glm::vec3> WalkTriangles(const world::RoadGraph& g) {
    std::vector<glm::vec3> tris;
    auto quad = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
        // The quad is cut along its a-c diagonal, so the corners must be passed in order round the
        // edge.
        tris.insert(tris.end(), {a, b, c, a, c, d});
    };
    // Half the pavement's width, drawn in by 0.1 m on each side.
    const float half = world::RoadProfile::pavement * 0.5f - 0.1f;
    for (const world::Walkway& w : g.walkways) {
        glm::vec3 along = w.to - w.from;
        along.y = 0;
        const float len = glm::length(along);
        // Very short pieces have no usable direction, and the division below would blow up at zero
        // length.
        if (len < 0.1f) continue;
        along /= len;
        const glm::vec3 side{along.z, 0, -along.x};
        // A little past each end so the pieces of a pavement join.
        const glm::vec3 a = w.from - along * 0.6f, b = w.to + along * 0.6f;
        quad(a - side * half, b - side * half, b + side * half, a + side * half);
    }
    for (const world::Crossing& x : g.crossings) {
        const glm::vec3 across = world::DirectionOf(x.heading), road{across.z, 0, -across.x};
        // Reaching 0.8 m past each end makes the crossing overlap the pavements, so the two
        // surfaces join into one. A 6 m crossing extends 3.8 m either way from its centre.
        const float l = x.length * 0.5f + 0.8f, wd = x.width * 0.5f;
        const glm::vec3 c = x.centre;
        quad(c - across * l - road * wd, c + across * l - road * wd, c + across * l + road * wd, c - across * l + road * wd);
    }
    return tris;
}

std::unique_ptr<WalkMesh> WalkMesh::Build(const std::vector<glm::vec3>& triangles) {
    if (triangles.size() < 3) return nullptr;
    std::vector<float> verts;
    verts.reserve(triangles.size() * 3);
    for (const glm::vec3& v : triangles) verts.insert(verts.end(), {v.x, v.y, v.z});
    const int nverts = static_cast<int>(triangles.size()), ntris = nverts / 3;
    std::vector<int> idx(nverts);
    for (int i = 0; i < nverts; ++i) idx[i] = i;
    // Our quads wind one way or the other; Recast wants them counter-clockwise seen from above.
    for (int t = 0; t < ntris; ++t) {
        const glm::vec3 &a = triangles[t * 3], &b = triangles[t * 3 + 1], &c = triangles[t * 3 + 2];
        // Recast marks a triangle as walkable by its upward normal, so one wound the wrong way
        // would vanish from the mesh. Swapping two indices turns it over and leaves the vertices
        // alone.
        if (glm::cross(b - a, c - a).y < 0) std::swap(idx[t * 3 + 1], idx[t * 3 + 2]);
    }

    rcConfig cfg{};
    // Cells are 0.3 m wide and 0.1 m high, and the walkable sizes below are counted in them: 18
    // cells of headroom are 1.8 m, a climb of 4 is 0.4 m and a radius of 1 is 0.3 m. Changing cs
    // or ch changes all of these.
    cfg.cs = 0.3f;
    cfg.ch = 0.1f;
    cfg.walkableSlopeAngle = 45.f;
    cfg.walkableHeight = 18;
    cfg.walkableClimb = 4;
    cfg.walkableRadius = 1;
    cfg.maxEdgeLen = 40;
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 4;
    cfg.mergeRegionArea = 20;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = 1.8f;
    cfg.detailSampleMaxError = 0.1f;
    rcCalcBounds(verts.data(), nverts, cfg.bmin, cfg.bmax);
    // Level ground gives bounds without any height, so room is added below and above it before the
    // grid is made.
    cfg.bmin[1] -= 1.f;
    cfg.bmax[1] += 3.f;
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

    rcContext ctx(false);
    // Frees the intermediate results on every way out, including the many early returns below.
    struct Scratch {
        rcHeightfield* hf = rcAllocHeightfield();
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        rcContourSet* cset = rcAllocContourSet();
        rcPolyMesh* pmesh = rcAllocPolyMesh();
        rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
        ~Scratch() {
            rcFreeHeightField(hf);
            rcFreeCompactHeightfield(chf);
            rcFreeContourSet(cset);
            rcFreePolyMesh(pmesh);
            rcFreePolyMeshDetail(dmesh);
        }
    } s;
    std::vector<unsigned char> areas(ntris, 0);
    if (!rcCreateHeightfield(&ctx, *s.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) return nullptr;
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nverts, idx.data(), ntris, areas.data());
    if (!rcRasterizeTriangles(&ctx, verts.data(), nverts, idx.data(), areas.data(), ntris, *s.hf, cfg.walkableClimb)) return nullptr;
    // The filters change the spans in place, so they belong after the rasterising and before the
    // compact heightfield is built from those spans.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *s.hf);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *s.hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *s.hf);
    if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *s.hf, *s.chf)) return nullptr;
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *s.chf)) return nullptr;
    // rcBuildRegions grows its regions from this distance field, so the two calls cannot change
    // places.
    if (!rcBuildDistanceField(&ctx, *s.chf)) return nullptr;
    if (!rcBuildRegions(&ctx, *s.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return nullptr;
    if (!rcBuildContours(&ctx, *s.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *s.cset)) return nullptr;
    if (!rcBuildPolyMesh(&ctx, *s.cset, cfg.maxVertsPerPoly, *s.pmesh)) return nullptr;
    if (!rcBuildPolyMeshDetail(&ctx, *s.pmesh, *s.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *s.dmesh)) return nullptr;
    if (s.pmesh->npolys == 0) return nullptr;
    // Recast leaves the flags at zero. The query filter below includes flag 1, so without this
    // step no polygon would ever be found.
    for (int i = 0; i < s.pmesh->npolys; ++i)
        if (s.pmesh->areas[i] == RC_WALKABLE_AREA) s.pmesh->flags[i] = 1;

    dtNavMeshCreateParams p{};
    p.verts = s.pmesh->verts;
    p.vertCount = s.pmesh->nverts;
    p.polys = s.pmesh->polys;
    p.polyAreas = s.pmesh->areas;
    p.polyFlags = s.pmesh->flags;
    p.polyCount = s.pmesh->npolys;
    p.nvp = s.pmesh->nvp;
    p.detailMeshes = s.dmesh->meshes;
    p.detailVerts = s.dmesh->verts;
    p.detailVertsCount = s.dmesh->nverts;
    p.detailTris = s.dmesh->tris;
    p.detailTriCount = s.dmesh->ntris;
    // Detour wants these in metres, so the cell counts are multiplied back.
    p.walkableHeight = cfg.walkableHeight * cfg.ch;
    p.walkableRadius = cfg.walkableRadius * cfg.cs;
    p.walkableClimb = cfg.walkableClimb * cfg.ch;
    std::memcpy(p.bmin, s.pmesh->bmin, sizeof(p.bmin));
    std::memcpy(p.bmax, s.pmesh->bmax, sizeof(p.bmax));
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&p, &data, &size)) return nullptr;

    auto out = std::unique_ptr<WalkMesh>(new WalkMesh());
    out->impl_ = std::make_unique<Impl>();
    Impl& m = *out->impl_;
    m.mesh = dtAllocNavMesh();
    // With DT_TILE_FREE_DATA the mesh owns the data once init has succeeded; until then it is ours
    // to free. Later failures leave it to Impl.
    if (!m.mesh || dtStatusFailed(m.mesh->init(data, size, DT_TILE_FREE_DATA))) {
        dtFree(data);
        return nullptr;
    }
    m.query = dtAllocNavMeshQuery();
    if (!m.query || dtStatusFailed(m.query->init(m.mesh, 2048))) return nullptr;
    m.filter.setIncludeFlags(1);
    m.polys = s.pmesh->npolys;
    return out;
}

// Graphs are told apart by address and a mesh is never rebuilt, so a graph must stay alive and
// unchanged after its first use. A failed build is kept as null, which limits the warning to one
// for each graph.
WalkMesh* WalkMesh::For(const world::RoadGraph* graph) {
    static std::map<const world::RoadGraph*, std::unique_ptr<WalkMesh>> made;
    if (!graph) return nullptr;
    auto it = made.find(graph);
    if (it == made.end()) {
        auto mesh = Build(WalkTriangles(*graph));
        if (!mesh) km::Log::Warning("people: no walking surface could be made for the roads of " + graph->name);
        it = made.emplace(graph, std::move(mesh)).first;
    }
    return it->second.get();
}

namespace {
constexpr float kExtents[3] = {4.f, 3.f, 4.f};
}

bool WalkMesh::Nearest(const glm::vec3& p, glm::vec3& out) const {
    dtPolyRef ref = 0;
    float q[3];
    // The call can succeed and still find nothing within the box, which shows as a zero ref.
    // Passing &p.x relies on the vector's three floats lying side by side.
    if (dtStatusFailed(impl_->query->findNearestPoly(&p.x, kExtents, &impl_->filter, &ref, q)) || !ref) return false;
    out = {q[0], q[1], q[2]};
    return true;
}

std::vector<glm::vec3> WalkMesh::Path(const glm::vec3& from, const glm::vec3& to) const {
    std::vector<glm::vec3> corners;
    dtPolyRef a = 0, b = 0;
    float pa[3], pb[3];
    impl_->query->findNearestPoly(&from.x, kExtents, &impl_->filter, &a, pa);
    impl_->query->findNearestPoly(&to.x, kExtents, &impl_->filter, &b, pb);
    if (!a || !b) return corners;
    // Routes are cut at 256 polygons and 64 corners. When the goal cannot be reached, Detour gives
    // the way to the nearest polygon it could reach, so the last corner need not be the goal.
    dtPolyRef path[256];
    int n = 0;
    if (dtStatusFailed(impl_->query->findPath(a, b, pa, pb, &impl_->filter, path, &n, 256)) || n == 0) return corners;
    float pts[64 * 3];
    int count = 0;
    impl_->query->findStraightPath(pa, pb, path, n, pts, nullptr, nullptr, &count, 64);
    for (int i = 0; i < count; ++i) corners.push_back({pts[i * 3], pts[i * 3 + 1], pts[i * 3 + 2]});
    return corners;
}

bool WalkMesh::RandomPoint(const glm::vec3& centre, float radius, float (*r01)(), glm::vec3& out) const {
    dtPolyRef start = 0, ref = 0;
    float sp[3], q[3];
    const float wide[3] = {radius, 10.f, radius};
    impl_->query->findNearestPoly(&centre.x, wide, &impl_->filter, &start, sp);
    // Detour uses the circle to choose polygons, not to clip the point, so the result can lie
    // somewhat outside the radius. With no start polygon near, the draw is over the whole mesh.
    dtStatus st = start ? impl_->query->findRandomPointAroundCircle(start, sp, radius, &impl_->filter, r01, &ref, q)
                        : impl_->query->findRandomPoint(&impl_->filter, r01, &ref, q);
    if (dtStatusFailed(st) || !ref) return false;
    out = {q[0], q[1], q[2]};
    return true;
}

}  // namespace life
