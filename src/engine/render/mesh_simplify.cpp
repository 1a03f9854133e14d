// Edge-collapse simplification that keeps shading: each vertex keeps its own facing and texture
// coordinate, a collapse goes only where the surface, the facing and the texture coordinate all
// stay within their bounds, and creases, seams and sub-mesh borders move only along themselves.
// Far car bodies are its main user: their smooth glossy panels need vertices for their
// highlights, which a simplifier that weighs positions alone takes away.
#include <glm/gtc/constants.hpp>
#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <unordered_map>

#include "engine/render/mesh.hpp"

namespace km {
namespace {

constexpr uint32_t kNone = UINT32_MAX;

uint64_t EdgeKey(uint32_t a, uint32_t b) { return a < b ? uint64_t(a) << 32 | b : uint64_t(b) << 32 | a; }

float Turn(const glm::vec3& a, const glm::vec3& b) {
    const float la = glm::length(a), lb = glm::length(b);
    if (la < 1e-12f || lb < 1e-12f) return glm::pi<float>();
    return std::acos(std::clamp(glm::dot(a, b) / (la * lb), -1.f, 1.f));
}

// The point of triangle abc nearest to p, as weights of its corners.
glm::vec3 NearestWeights(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    const glm::vec3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    if (d1 <= 0.f && d2 <= 0.f) return {1, 0, 0};
    const glm::vec3 bp = p - b;
    const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0.f && d4 <= d3) return {0, 1, 0};
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.f && d1 >= 0.f && d3 <= 0.f) {
        const float v = d1 / (d1 - d3);
        return {1 - v, v, 0};
    }
    const glm::vec3 cp = p - c;
    const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0.f && d5 <= d6) return {0, 0, 1};
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.f && d2 >= 0.f && d6 <= 0.f) {
        const float w = d2 / (d2 - d6);
        return {1 - w, 0, w};
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.f && d4 - d3 >= 0.f && d5 - d6 >= 0.f) {
        const float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return {0, 1 - w, w};
    }
    const float den = va + vb + vc;
    if (!(std::abs(den) > 1e-30f)) return {1.f / 3.f, 1.f / 3.f, 1.f / 3.f};
    return {va / den, vb / den, vc / den};
}

// What acos and the blend of three unit facings lose: a flat panel's facings, blended, come
// back this far from their own.
constexpr float kTurnSlack = 1e-3f;   // radians
constexpr float kSlideSlack = 1e-5f;

// The working state: corners ("wedges": one vertex of one sub-mesh) at places (positions), and
// triangles of wedges.
struct Simplifier {
    std::vector<Vertex> wedge;
    std::vector<uint32_t> wedgeSub;           // wedge -> its sub-mesh
    std::vector<uint32_t> placeOf;            // wedge -> place
    std::vector<glm::vec3> where;             // place -> position
    std::vector<std::array<uint32_t, 3>> tri;  // wedges
    std::vector<uint32_t> triSub;
    std::vector<bool> alive;
    std::vector<std::vector<uint32_t>> trisAt;   // place -> triangles (dead ones dropped lazily)
    std::vector<std::vector<glm::vec4>> planes;  // place -> the original surface it stands for
    std::vector<float> turned, slid;             // wedge -> facing (radians) and uv already moved
    std::vector<bool> locked, touched;
    std::vector<uint32_t> scratch, ringScratch;
    // Every original corner is a sample of the shading, and must stay shaded within the bounds
    // by whatever face now covers it. A kept vertex is its own sample; a gone one lies in a face
    // (`held`). Bounding the vertices' own facings is not enough: a long face from a flat middle
    // to a rolled edge spreads the edge's facing over the middle, though no vertex turned.
    std::vector<std::vector<uint32_t>> held;                 // triangle -> the gone corners in it
    std::vector<std::pair<uint32_t, uint32_t>> placed;       // the last Evaluate's: sample -> face
    struct Face {
        uint32_t t;
        std::array<uint32_t, 3> w;
    };
    std::vector<Face> faceScratch;
    std::vector<uint32_t> sampleScratch;
    std::vector<std::pair<glm::vec3, float>> weightScratch;   // per face of faceScratch: weights, distance

    float maxError = 0.f, maxTurn = 0.f, maxSlide = 0.f;

    uint32_t PlaceAt(uint32_t t, int k) const { return placeOf[tri[t][size_t(k)]]; }
    int CornerOf(uint32_t t, uint32_t place) const {
        for (int k = 0; k < 3; ++k)
            if (PlaceAt(t, k) == place) return k;
        return -1;
    }

    float Area(uint32_t t) const {
        return glm::length(glm::cross(where[PlaceAt(t, 1)] - where[PlaceAt(t, 0)], where[PlaceAt(t, 2)] - where[PlaceAt(t, 0)]));
    }

    void AddPlane(uint32_t place, const glm::vec4& p) {
        for (const glm::vec4& q : planes[place])
            if (glm::dot(glm::vec3(p), glm::vec3(q)) > 0.99999f && std::abs(p.w - q.w) < 1e-5f) return;
        planes[place].push_back(p);
    }

    void Tidy(uint32_t place) {
        auto& list = trisAt[place];
        list.erase(std::remove_if(list.begin(), list.end(), [&](uint32_t t) { return !alive[t]; }), list.end());
    }

    void Neighbours(uint32_t place, std::vector<uint32_t>& out) const {
        out.clear();
        for (uint32_t t : trisAt[place])
            for (int k = 0; k < 3; ++k)
                if (uint32_t q = PlaceAt(t, k); q != place && std::find(out.begin(), out.end(), q) == out.end())
                    out.push_back(q);
    }

    // Whether p may move onto q, the wedge each of p's corners becomes, and how much it costs
    // (0 to 2: the surface's and the facing's share of what they may stray).
    bool Evaluate(uint32_t p, uint32_t q, float& cost, std::vector<std::pair<uint32_t, uint32_t>>& map) {
        if (locked[p]) return false;
        map.clear();
        int shared = 0;
        std::array<uint32_t, 2> opposite{kNone, kNone};
        for (uint32_t t : trisAt[p]) {
            const int kq = CornerOf(t, q);
            if (kq < 0) continue;
            if (shared == 2) return false;   // more than two faces on one edge
            const int kp = CornerOf(t, p);
            opposite[size_t(shared++)] = PlaceAt(t, 3 - kp - kq);
            const uint32_t wp = tri[t][size_t(kp)], wq = tri[t][size_t(kq)];
            auto it = std::find_if(map.begin(), map.end(), [&](auto& m) { return m.first == wp; });
            if (it == map.end()) map.emplace_back(wp, wq);
            else if (it->second != wq) return false;   // one corner would need two facings
        }
        if (shared == 0) return false;
        // The cheap bounds first: most edges fail one of them.
        const glm::vec3 to = where[q];
        float stray = 0.f;
        for (const glm::vec4& pl : planes[p]) {
            stray = std::max(stray, std::abs(glm::dot(glm::vec3(pl), to) + pl.w));
            if (stray > maxError) return false;
        }
        float turn = 0.f;
        for (auto& [wp, wq] : map) {
            const float t = std::max(turned[wq], turned[wp] + Turn(wedge[wp].normal, wedge[wq].normal));
            const float s = std::max(slid[wq], slid[wp] + glm::length(wedge[wp].uv - wedge[wq].uv));
            if (t > maxTurn || s > maxSlide) return false;
            turn = std::max(turn, t);
        }
        // The places round both ends may meet only across the faces that go: else the surface folds.
        std::vector<uint32_t>& ringP = ringScratch;
        Neighbours(p, ringP);
        Neighbours(q, scratch);
        int common = 0;
        for (uint32_t n : ringP)
            if (n != q && std::find(scratch.begin(), scratch.end(), n) != scratch.end()) {
                if (n != opposite[0] && n != opposite[1]) return false;
                ++common;
            }
        if (common != shared) return false;

        for (uint32_t t : trisAt[p]) {
            if (CornerOf(t, q) >= 0) continue;
            const int kp = CornerOf(t, p);
            const uint32_t wp = tri[t][size_t(kp)];
            // A corner of p that no going face links to a corner of q lies across a crease, a seam
            // or a sub-mesh's border from the edge: it cannot move.
            if (std::none_of(map.begin(), map.end(), [&](auto& m) { return m.first == wp; })) return false;
            glm::vec3 c[3] = {where[PlaceAt(t, 0)], where[PlaceAt(t, 1)], where[PlaceAt(t, 2)]};
            const glm::vec3 before = glm::cross(c[1] - c[0], c[2] - c[0]);
            c[kp] = to;
            const glm::vec3 after = glm::cross(c[1] - c[0], c[2] - c[0]);
            if (glm::length(before) > 1e-12f && Turn(before, after) > std::max(2.f * maxTurn, 1.05f)) return false;
            if (glm::length(after) < 1e-12f) return false;
        }
        // An open border may only shorten along itself.
        if (shared == 1) {
            // p's border edges: those of its faces' edges that only one face holds.
            int borderEdges = 0;
            for (uint32_t n : ringP) {
                int faces = 0;
                for (uint32_t t : trisAt[p]) faces += CornerOf(t, n) >= 0;
                borderEdges += faces == 1;
            }
            if (borderEdges != 2) return false;
        } else {
            for (uint32_t n : ringP) {
                int faces = 0;
                for (uint32_t t : trisAt[p]) faces += CornerOf(t, n) >= 0;
                if (faces != 2) return false;   // p lies on a border: it may not leave it
            }
        }

        float shaded = 0.f;
        if (!Resample(p, q, map, shaded)) return false;
        cost = stray / std::max(maxError, 1e-12f) + std::max(turn, shaded) / std::max(maxTurn, 1e-12f);
        return true;
    }

    // Whether every sample round p is still shaded within the bounds once p has moved onto q,
    // each by the face of its own sub-mesh nearest to it (of faces about as near, a crease's
    // two sides, the one that shades it best); `placed` holds where each goes.
    bool Resample(uint32_t p, uint32_t q, const std::vector<std::pair<uint32_t, uint32_t>>& map, float& worst) {
        faceScratch.clear();
        sampleScratch.clear();
        for (uint32_t t : trisAt[p]) {
            sampleScratch.insert(sampleScratch.end(), held[t].begin(), held[t].end());
            if (CornerOf(t, q) >= 0) continue;
            Face f{t, tri[t]};
            uint32_t& w = f.w[size_t(CornerOf(t, p))];
            w = std::find_if(map.begin(), map.end(), [&](auto& m) { return m.first == w; })->second;
            faceScratch.push_back(f);
        }
        for (auto& [wp, wq] : map) sampleScratch.push_back(wp);
        placed.clear();
        const float turnBound = maxTurn + kTurnSlack, slideBound = maxSlide + kSlideSlack;
        for (uint32_t sample : sampleScratch) {
            const Vertex& v = wedge[sample];
            // Each face's nearest point to the sample, once.
            float nearest = 1e30f;
            weightScratch.clear();
            for (const Face& f : faceScratch) {
                if (triSub[f.t] != wedgeSub[sample]) {
                    weightScratch.push_back({glm::vec3(0.f), 1e30f});
                    continue;
                }
                const Vertex &a = wedge[f.w[0]], &b = wedge[f.w[1]], &c = wedge[f.w[2]];
                const glm::vec3 k = NearestWeights(v.position, a.position, b.position, c.position);
                const float d = glm::length(k.x * a.position + k.y * b.position + k.z * c.position - v.position);
                weightScratch.push_back({k, d});
                nearest = std::min(nearest, d);
            }
            float best = 1e30f, bestTurn = 0.f;
            uint32_t bestFace = kNone;
            for (size_t i = 0; i < faceScratch.size(); ++i) {
                const Face& f = faceScratch[i];
                const auto& [k, d] = weightScratch[i];
                if (d > nearest + 1e-4f) continue;
                const Vertex &a = wedge[f.w[0]], &b = wedge[f.w[1]], &c = wedge[f.w[2]];
                const float t = Turn(v.normal, k.x * a.normal + k.y * b.normal + k.z * c.normal);
                const float s = glm::length(k.x * a.uv + k.y * b.uv + k.z * c.uv - v.uv);
                const float score = std::max(t / turnBound, s / slideBound);
                if (score < best) best = score, bestTurn = t, bestFace = f.t;
            }
            if (bestFace == kNone) {
                // Nothing of its sub-mesh is left round here: right only where what went had no area.
                for (uint32_t t : trisAt[p])
                    if (triSub[t] == wedgeSub[sample] && Area(t) > 1e-12f) return false;
                continue;
            }
            if (best > 1.f) return false;
            worst = std::max(worst, bestTurn);
            placed.emplace_back(sample, bestFace);
        }
        return true;
    }

    void Collapse(uint32_t p, uint32_t q, const std::vector<std::pair<uint32_t, uint32_t>>& map) {
        std::vector<uint32_t> ring;
        Neighbours(p, ring);
        for (uint32_t t : trisAt[p]) held[t].clear();
        for (auto& [sample, t] : placed) held[t].push_back(sample);
        for (uint32_t t : trisAt[p]) {
            if (CornerOf(t, q) >= 0) {
                alive[t] = false;
                continue;
            }
            uint32_t& w = tri[t][size_t(CornerOf(t, p))];
            w = std::find_if(map.begin(), map.end(), [&](auto& m) { return m.first == w; })->second;
            trisAt[q].push_back(t);
        }
        for (auto& [wp, wq] : map) {
            turned[wq] = std::max(turned[wq], turned[wp] + Turn(wedge[wp].normal, wedge[wq].normal));
            slid[wq] = std::max(slid[wq], slid[wp] + glm::length(wedge[wp].uv - wedge[wq].uv));
        }
        for (const glm::vec4& pl : planes[p]) AddPlane(q, pl);
        trisAt[p].clear();
        planes[p].clear();
        touched[p] = true;
        for (uint32_t n : ring) {
            touched[n] = true;
            Tidy(n);
        }
    }

    // One round: every edge's cheaper direction, cheapest first, none touching another's ring.
    // Only edges at a place the last round touched can have become possible (`dirty`). A
    // candidate is taken with what its evaluation found (the corners' new wedges and where the
    // samples go): it is taken only while neither end has been touched this round, and the
    // evaluation reads nothing that a collapse elsewhere changes.
    std::vector<bool> dirty;
    std::vector<uint64_t> edgeScratch;
    struct Candidate {
        float cost;
        uint32_t from, to;
        uint32_t found;   // its first entry in `foundMaps` and `foundPlaced`
    };
    std::vector<Candidate> candidates;
    std::vector<std::pair<uint32_t, uint32_t>> foundMaps, foundPlaced;   // per candidate, as its Evaluate left them
    std::vector<std::array<uint32_t, 2>> foundEnds;                       // per candidate: the ends of its two lists
    size_t Pass() {
        candidates.clear();
        foundMaps.clear();
        foundPlaced.clear();
        foundEnds.clear();
        std::vector<uint64_t>& edges = edgeScratch;   // each edge at a dirty place, once
        edges.clear();
        for (uint32_t t = 0; t < tri.size(); ++t) {
            if (!alive[t]) continue;
            for (int k = 0; k < 3; ++k) {
                const uint32_t a = PlaceAt(t, k), b = PlaceAt(t, (k + 1) % 3);
                if (dirty[a] || dirty[b]) edges.push_back(EdgeKey(a, b));
            }
        }
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        std::vector<std::pair<uint32_t, uint32_t>> map, mapAB;
        std::vector<std::pair<uint32_t, uint32_t>> placedAB;
        const auto keep = [&](float cost, uint32_t from, uint32_t to, const std::vector<std::pair<uint32_t, uint32_t>>& m,
                              const std::vector<std::pair<uint32_t, uint32_t>>& pl) {
            candidates.push_back({cost, from, to, uint32_t(foundEnds.size())});
            foundMaps.insert(foundMaps.end(), m.begin(), m.end());
            foundPlaced.insert(foundPlaced.end(), pl.begin(), pl.end());
            foundEnds.push_back({uint32_t(foundMaps.size()), uint32_t(foundPlaced.size())});
        };
        for (const uint64_t key : edges) {
            const uint32_t a = uint32_t(key >> 32), b = uint32_t(key & 0xffffffffu);
            float ca = 0.f, cb = 0.f;
            const bool ab = Evaluate(a, b, ca, map);
            if (ab) {
                mapAB.swap(map);
                placedAB.swap(placed);
            }
            const bool ba = Evaluate(b, a, cb, map);
            if (ab && (!ba || ca <= cb)) keep(ca, a, b, mapAB, placedAB);
            else if (ba) keep(cb, b, a, map, placed);
        }
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
            return std::tie(x.cost, x.from, x.to) < std::tie(y.cost, y.from, y.to);
        });
        std::fill(touched.begin(), touched.end(), false);
        size_t done = 0;
        for (const Candidate& c : candidates) {
            if (touched[c.from] || touched[c.to]) continue;
            const std::array<uint32_t, 2> begin = c.found == 0 ? std::array<uint32_t, 2>{0, 0} : foundEnds[c.found - 1];
            const std::array<uint32_t, 2>& end = foundEnds[c.found];
            map.assign(foundMaps.begin() + begin[0], foundMaps.begin() + end[0]);
            placed.assign(foundPlaced.begin() + begin[1], foundPlaced.begin() + end[1]);
            Collapse(c.from, c.to, map);
            ++done;
        }
        dirty = touched;
        return done;
    }

    // Collapses all it may within the bounds given, against the original surface and facings.
    void Run(float error, float turnDegrees, float uvSlide) {
        maxError = error;
        maxTurn = glm::radians(std::max(turnDegrees, 0.f));
        maxSlide = std::max(uvSlide, 0.f);
        dirty.assign(where.size(), true);
        for (int round = 0; round < 256 && Pass() > 0; ++round) {
        }
    }

    // The mesh as it stands now, sub-mesh by sub-mesh.
    std::shared_ptr<Mesh> Take(const Mesh& source) const {
        auto out = std::make_shared<Mesh>();
        out->name = source.name + " (shaded)";
        std::vector<uint32_t> newIndex(wedge.size(), kNone);
        for (int sm = 0; sm < source.subMeshCount(); ++sm) {
            SubMesh dst{uint32_t(out->indices.size()), 0};
            for (uint32_t t = 0; t < tri.size(); ++t) {
                if (!alive[t] || triSub[t] != uint32_t(sm)) continue;
                for (uint32_t w : tri[t]) {
                    if (newIndex[w] == kNone) {
                        newIndex[w] = uint32_t(out->vertices.size());
                        out->vertices.push_back(wedge[w]);
                    }
                    out->indices.push_back(newIndex[w]);
                }
            }
            dst.indexCount = uint32_t(out->indices.size()) - dst.indexStart;
            meshopt_optimizeVertexCache(out->indices.data() + dst.indexStart, out->indices.data() + dst.indexStart,
                                        dst.indexCount, out->vertices.size());
            out->subMeshes.push_back(dst);
        }
        if (source.subMeshes.empty()) out->subMeshes.clear();
        out->WeldVertices();
        out->MarkChanged();
        return out;
    }
};

bool Workable(const Mesh& m) {
    return !m.vertices.empty() && !m.indices.empty() &&
           std::all_of(m.indices.begin(), m.indices.end(), [&](uint32_t i) { return i < m.vertices.size(); });
}

// The working state of a mesh that Workable() accepts.
void Prepare(const Mesh& mesh, Simplifier& s) {
    const auto& vertices = mesh.vertices;
    const auto& indices = mesh.indices;
    const auto subMeshCount = [&] { return mesh.subMeshCount(); };
    const auto subMesh = [&](int i) { return mesh.subMesh(i); };
    // Each sub-mesh gets corners of its own, so its border holds like a crease.
    std::vector<uint32_t> cornerOf(vertices.size());
    std::vector<int> cornerSub(vertices.size(), -1);
    for (int sm = 0; sm < subMeshCount(); ++sm) {
        const SubMesh r = subMesh(sm);
        const uint32_t end = std::min<uint32_t>(r.indexStart + r.indexCount, uint32_t(indices.size()));
        for (uint32_t i = r.indexStart; i + 2 < end; i += 3) {
            std::array<uint32_t, 3> t{};
            for (int k = 0; k < 3; ++k) {
                const uint32_t v = indices[i + uint32_t(k)];
                if (cornerSub[v] != sm) {
                    cornerSub[v] = sm;
                    cornerOf[v] = uint32_t(s.wedge.size());
                    s.wedge.push_back(vertices[v]);
                    s.wedgeSub.push_back(uint32_t(sm));
                }
                t[size_t(k)] = cornerOf[v];
            }
            s.tri.push_back(t);
            s.triSub.push_back(uint32_t(sm));
        }
    }
    // Places: corners at the same position, to a hundredth of a millimetre (the two ends of a
    // ring, made by sine and cosine, meet only that closely).
    s.placeOf.resize(s.wedge.size());
    std::unordered_map<uint64_t, uint32_t> placeAt;
    placeAt.reserve(s.wedge.size());
    for (size_t i = 0; i < s.wedge.size(); ++i) {
        const glm::vec3& p = s.wedge[i].position;
        const auto q = [](float v) { return uint64_t(int64_t(std::llround(double(v) * 1e5)) & 0x1fffff); };
        auto [it, fresh] = placeAt.try_emplace(q(p.x) | q(p.y) << 21 | q(p.z) << 42, uint32_t(s.where.size()));
        if (fresh) s.where.push_back(p);
        s.placeOf[i] = it->second;
    }
    const uint32_t places = uint32_t(s.where.size());
    s.alive.assign(s.tri.size(), true);
    s.held.resize(s.tri.size());
    s.trisAt.resize(places);
    s.planes.resize(places);
    s.turned.assign(s.wedge.size(), 0.f);
    s.slid.assign(s.wedge.size(), 0.f);
    s.locked.assign(places, false);
    s.touched.assign(places, false);
    for (uint32_t t = 0; t < s.tri.size(); ++t) {
        const uint32_t a = s.PlaceAt(t, 0), b = s.PlaceAt(t, 1), c = s.PlaceAt(t, 2);
        if (a == b || b == c || a == c) {
            s.alive[t] = false;   // already degenerate: it draws nothing
            continue;
        }
        glm::vec3 n = glm::cross(s.where[b] - s.where[a], s.where[c] - s.where[a]);
        const float len = glm::length(n);
        for (uint32_t p : {a, b, c}) s.trisAt[p].push_back(t);
        if (len < 1e-12f) continue;
        n /= len;
        const glm::vec4 plane(n, -glm::dot(n, s.where[a]));
        for (uint32_t p : {a, b, c}) s.AddPlane(p, plane);
    }
    // An open border, and the line where one sub-mesh meets another (paint and glass), holds
    // its line: each of its edges adds the plane that stands on it across its face, so a corner
    // cannot slide along the next edge and cut a curved outline short across the surface.
    {
        struct EdgeFaces {
            int count = 0;
            uint32_t first = kNone, last = kNone;
        };
        std::unordered_map<uint64_t, EdgeFaces> faces;
        for (uint32_t t = 0; t < s.tri.size(); ++t)
            if (s.alive[t])
                for (int k = 0; k < 3; ++k) {
                    auto& f = faces[EdgeKey(s.PlaceAt(t, k), s.PlaceAt(t, (k + 1) % 3))];
                    if (f.count++ == 0) f.first = t;
                    f.last = t;
                }
        const auto stand = [&](uint32_t a, uint32_t b, uint32_t t) {
            const glm::vec3 n = glm::cross(s.where[s.PlaceAt(t, 1)] - s.where[s.PlaceAt(t, 0)],
                                           s.where[s.PlaceAt(t, 2)] - s.where[s.PlaceAt(t, 0)]);
            glm::vec3 side = glm::cross(n, s.where[b] - s.where[a]);
            const float len = glm::length(side);
            if (len < 1e-12f) return;
            side /= len;
            const glm::vec4 plane(side, -glm::dot(side, s.where[a]));
            s.AddPlane(a, plane);
            s.AddPlane(b, plane);
        };
        for (const auto& [key, f] : faces) {
            const uint32_t a = uint32_t(key >> 32), b = uint32_t(key & 0xffffffffu);
            if (f.count == 1) stand(a, b, f.first);
            else if (f.count == 2 && s.triSub[f.first] != s.triSub[f.last]) {
                stand(a, b, f.first);
                stand(a, b, f.last);
            }
        }
    }
    // A place where sheets touch at a point (its faces fall into more than one fan) stays.
    for (uint32_t p = 0; p < places; ++p) {
        const auto& faces = s.trisAt[p];
        std::vector<uint32_t> fan(faces.size());
        for (uint32_t i = 0; i < fan.size(); ++i) fan[i] = i;
        auto root = [&](uint32_t i) {
            while (fan[i] != i) i = fan[i] = fan[fan[i]];
            return i;
        };
        for (uint32_t i = 0; i < faces.size(); ++i)
            for (uint32_t j = i + 1; j < faces.size(); ++j)
                for (int k = 0; k < 3; ++k)
                    if (uint32_t n = s.PlaceAt(faces[i], k); n != p && s.CornerOf(faces[j], n) >= 0) fan[root(i)] = root(j);
        for (uint32_t i = 0; i < fan.size(); ++i)
            if (root(i) != root(0)) s.locked[p] = true;
    }
}

}  // namespace

std::shared_ptr<Mesh> Mesh::SimplifiedKeepingShading(float maxError, float maxTurnDegrees, float maxUvSlide) const {
    if (!Workable(*this) || !(maxError > 0.f)) {
        auto out = std::make_shared<Mesh>();
        out->name = name + " (shaded)";
        out->vertices = vertices;
        out->indices = indices;
        out->subMeshes = subMeshes;
        out->MarkChanged();
        return out;
    }
    Simplifier s;
    Prepare(*this, s);
    s.Run(maxError, maxTurnDegrees, maxUvSlide);
    return s.Take(*this);
}

void Mesh::AddShadingStandIns(std::initializer_list<ShadingLevel> levels) {
    if (!Workable(*this)) return;
    // One working mesh goes on from level to level: its bounds are always against the full
    // mesh's surface and facings, so each level's stated error holds against what it stands for.
    Simplifier s;
    Prepare(*this, s);
    // After the stand-ins already there, for farther still.
    Mesh* last = this;
    float before = 0.f;
    while (last->coarse) {
        before = last->coarseError;
        last = last->coarse.get();
    }
    for (const ShadingLevel& level : levels) {
        if (!(level.maxError > before)) continue;
        s.Run(level.maxError, level.maxTurnDegrees, level.maxUvSlide);
        auto c = s.Take(*this);
        if (c->indices.size() * 10 > last->indices.size() * 9) continue;
        last->coarse = std::move(c);
        last->coarseError = level.maxError;
        last = last->coarse.get();
    }
}

}  // namespace km
