/*
 * Decides by box, sphere and cone tests whether a lamp matters to a volume, and splits index
 * ranges into runs small enough for those tests to tell lamps apart. LightReaches measures point
 * lights by PointReach and spot lights by their full range and cone. PiecesOf caches on the mesh
 * what CutIntoPieces makes by calling Cut at growing sizes. CheckLitDraw works separately from the
 * vertices actually drawn, so it can confirm a finished choice of lamps.
 */
#include "engine/render/light_reach.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace km {

float PointReach(const LightData& l) {
    const float peak = l.intensity * std::max({l.color.r, l.color.g, l.color.b});
    if (l.range <= 0.f || peak <= 0.f) return 0.f;
    const float t = (0.5f / 255.f) / peak;
    // The lamp is at or under half a step even at no distance, so no positive root is left to
    // find.
    if (t >= 1.f) return 0.f;
    // (1 - x)^2 = t (1 + 25 x), for x the squared distance over the squared range: the root below 1.
    const float b = 2.f + 25.f * t;
    // Multiplied out, the equation is x^2 - b x + (1 - t) = 0, and the smaller root is the one
    // inside the range. With peak 1, t is about 0.00196 and x about 0.797, so a range of 10
    // reaches about 8.93.
    const float x = 0.5f * (b - std::sqrt(std::max(b * b - 4.f * (1.f - t), 0.f)));
    return l.range * std::sqrt(std::clamp(x, 0.f, 1.f));
}

namespace {

bool WithinReach(const glm::vec3& at, float reach, const glm::vec3& center, const glm::vec3& extents) {
    // Per axis, how far the point lies outside the box, and zero where it is within the slab: a
    // half size of 2 seen from 5 away leaves 3.
    const glm::vec3 out = glm::max(glm::abs(at - center) - extents, glm::vec3(0.f));
    return glm::dot(out, out) <= reach * reach;
}

// The cone against the sphere round the box: outside it by the side, beyond its reach along the
// axis, or wholly behind the lamp.
bool ConeMeets(const LightData& l, const glm::vec3& axis, float cosHalf, float sinHalf, const glm::vec3& center,
               const glm::vec3& extents) {
    const float radius = glm::length(extents);
    const glm::vec3 v = center - l.position;
    const float along = glm::dot(v, axis);
    const float across = std::sqrt(std::max(glm::dot(v, v) - along * along, 0.f));
    if (along > l.range + radius || along < -radius) return false;
    // The left side is the signed distance from the sphere's centre to the cone's side, negative
    // inside. For a half angle of 45 degrees, along 2 and across 4 give about 1.41, so a radius of
    // 1 misses and a radius of 2 meets.
    return cosHalf * across - sinHalf * along <= radius;
}

}  // namespace

bool LightReaches(const LightData& l, const glm::vec3& center, const glm::vec3& extents) {
    if (l.type != LightType::Spot) {
        const float reach = PointReach(l);
        return reach > 0.f && WithinReach(l.position, reach, center, extents);
    }
    if (l.range <= 0.f || !WithinReach(l.position, l.range, center, extents)) return false;
    const float half = glm::radians(std::clamp(l.spotAngle, 1.f, 179.f) * 0.5f);
    const float cosHalf = std::cos(half), sinHalf = std::sin(half);
    const glm::vec3 axis = glm::length(l.direction) > 0.f ? glm::normalize(l.direction) : glm::vec3(0, 0, 1);
    if (!ConeMeets(l, axis, cosHalf, sinHalf, center, extents)) return false;
    // The sphere round a long flat box is far larger than the box: try its eight eighths, whose
    // spheres hug it closer.
    const glm::vec3 e = extents * 0.5f;
    // The bits of k pick the side on x, y and z: k = 5 is +x, -y, +z. One and the same eighth must
    // pass both tests.
    for (int k = 0; k < 8; ++k) {
        const glm::vec3 c = center + glm::vec3(k & 1 ? e.x : -e.x, k & 2 ? e.y : -e.y, k & 4 ? e.z : -e.z);
        if (WithinReach(l.position, l.range, c, e) && ConeMeets(l, axis, cosHalf, sinHalf, c, e)) return true;
    }
    return false;
}

namespace {

std::vector<LitPiece> Cut(const Mesh& mesh, const SubMesh& sm, float size) {
    std::vector<LitPiece> pieces;
    glm::vec3 lo(0.f), hi(0.f);
    auto close = [&] {
        // Bounds are written only when a run ends, so this must run before a new piece is pushed
        // and once more after the loop.
        if (pieces.empty() || pieces.back().indexCount == 0) return;
        pieces.back().bounds = {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
    };
    const uint32_t end = std::min<uint32_t>(sm.indexStart + sm.indexCount, uint32_t(mesh.indices.size()));
    for (uint32_t i = sm.indexStart; i + 3 <= end; i += 3) {
        glm::vec3 tlo(std::numeric_limits<float>::max()), thi(-std::numeric_limits<float>::max());
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = mesh.indices[i + k];
            if (v >= mesh.vertices.size()) continue;
            tlo = glm::min(tlo, mesh.vertices[v].position);
            thi = glm::max(thi, mesh.vertices[v].position);
        }
        // With its corners set to lo the triangle leaves the box unchanged, so it joins the
        // current run and the indices stay contiguous.
        if (tlo.x > thi.x) tlo = thi = lo;   // a triangle of no valid corner stays where the run is
        const glm::vec3 nlo = glm::min(lo, tlo), nhi = glm::max(hi, thi);
        // A run takes the next triangle while its box stays within the size, or within its
        // own box when one large triangle has already made it larger.
        const glm::vec3 span = nhi - nlo, was = hi - lo;
        // For size 4, a run 3 wide takes a triangle that widens it to 3.5 and ends before one that
        // would make it 5. A run already 10 wide accepts whatever keeps its longest side at 10.
        // The empty test comes first because lo and hi mean nothing before the first run.
        if (pieces.empty() || std::max({span.x, span.y, span.z}) > std::max(size, std::max({was.x, was.y, was.z}))) {
            close();
            pieces.push_back({i, 0, {}});
            lo = tlo;
            hi = thi;
        } else {
            lo = nlo;
            hi = nhi;
        }
        pieces.back().indexCount += 3;
    }
    close();
    return pieces;
}

}  // namespace

std::vector<LitPiece> CutIntoPieces(const Mesh& mesh, int subMesh, float size, int maxPieces) {
    const SubMesh sm = mesh.subMesh(subMesh);
    std::vector<LitPiece> pieces = Cut(mesh, sm, size);
    // Each retry cuts again from the start, at 8, 16, 32 for a size of 4. The loop stops after 24
    // doublings whatever the count, and a maxPieces below 1 counts as 1.
    for (int tries = 0; int(pieces.size()) > std::max(maxPieces, 1) && tries < 24; ++tries) {
        size *= 2.f;
        pieces = Cut(mesh, sm, size);
    }
    return pieces;
}

const LitPieces& PiecesOf(Mesh& mesh, float size, int maxPieces) {
    if (!mesh.litPieces || mesh.litPieces->size != size) {
        auto p = std::make_shared<LitPieces>();
        // Keeps the size asked for, not the one reached by doubling, so the next call with the
        // same size finds the set. A call with another size replaces it, so the returned reference
        // should not be held across calls.
        p->size = size;
        for (int s = 0; s < mesh.subMeshCount(); ++s) p->subMeshes.push_back(CutIntoPieces(mesh, s, size, maxPieces));
        mesh.litPieces = std::move(p);
    }
    return *mesh.litPieces;
}

std::string CheckLitDraw(const LitDraw& d) {
    if (d.pointLoops != LightLoops(int(d.points.size())) || d.spotLoops != LightLoops(int(d.spots.size())))
        return std::to_string(d.points.size()) + " point and " + std::to_string(d.spots.size()) + " spot lights in loops of " +
               std::to_string(d.pointLoops) + " and " + std::to_string(d.spotLoops);
    if (!d.mesh) return "";
    // The box round the triangles drawn, in the world.
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    const uint32_t end = std::min<uint32_t>(d.indexStart + d.indexCount, uint32_t(d.mesh->indices.size()));
    for (uint32_t i = d.indexStart; i < end; ++i) {
        const uint32_t v = d.mesh->indices[i];
        if (v >= d.mesh->vertices.size()) continue;
        const glm::vec3 p = glm::vec3(d.localToWorld * glm::vec4(d.mesh->vertices[v].position, 1.f));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    auto reachesWhatIsDrawn = [&](const LightData& l) {
        const glm::vec3 out = glm::max(glm::max(lo - l.position, l.position - hi), glm::vec3(0.f));
        // If no index led to a valid vertex, lo stays above hi and every lamp counts as missing
        // the box. The full range is used here for points too, which is looser than PointReach.
        return lo.x <= hi.x && glm::dot(out, out) <= l.range * l.range;
    };
    for (const auto* kind : {&d.points, &d.spots})
        for (const LightData& l : *kind)
            if (!reachesWhatIsDrawn(l)) {
                char at[96];
                std::snprintf(at, sizeof at, "a lamp at (%.1f, %.1f, %.1f), reach %.1f m,", l.position.x, l.position.y,
                              l.position.z, l.range);
                return std::string(at) + " does not reach the box round the " + std::to_string(d.indexCount / 3) + " triangles drawn";
            }
    return "";
}

}  // namespace km
