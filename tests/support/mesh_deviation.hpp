#pragma once
// How far a simplified mesh strays from the mesh it stands for, measured at every original
// vertex: the surface, the facing it shades with, and each sub-mesh's outline.
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/mesh.hpp"

namespace km::test {

// The nearest point of triangle abc to p, as barycentric weights (the usual region walk).
inline glm::vec3 NearestOnTriangle(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    const glm::vec3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return {1, 0, 0};
    const glm::vec3 bp = p - b;
    const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return {0, 1, 0};
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return {1 - d1 / (d1 - d3), d1 / (d1 - d3), 0};
    const glm::vec3 cp = p - c;
    const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return {0, 0, 1};
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return {1 - d2 / (d2 - d6), 0, d2 / (d2 - d6)};
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
        const float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return {0, 1 - w, w};
    }
    const float den = 1.f / (va + vb + vc);
    return {1 - (vb + vc) * den, vb * den, vc * den};
}

// The edges of a sub-mesh that only one of its faces holds (its outline), corners by place.
inline std::vector<std::pair<glm::vec3, glm::vec3>> Outline(const Mesh& m, int sub) {
    auto key = [&](uint32_t i) {
        const glm::vec3 p = m.vertices[i].position * 1e5f;
        return std::tuple(std::lround(p.x), std::lround(p.y), std::lround(p.z));
    };
    std::map<std::pair<decltype(key(0)), decltype(key(0))>, std::pair<int, std::pair<glm::vec3, glm::vec3>>> edges;
    const SubMesh r = m.subMesh(sub);
    for (uint32_t t = r.indexStart; t + 2 < r.indexStart + r.indexCount; t += 3) {
        if (key(m.indices[t]) == key(m.indices[t + 1]) || key(m.indices[t + 1]) == key(m.indices[t + 2]) ||
            key(m.indices[t]) == key(m.indices[t + 2]))
            continue;   // a face with no area has no outline
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t a = m.indices[t + k], b = m.indices[t + (k + 1) % 3];
            auto& e = edges[{std::min(key(a), key(b)), std::max(key(a), key(b))}];
            ++e.first;
            e.second = {m.vertices[a].position, m.vertices[b].position};
        }
    }
    std::vector<std::pair<glm::vec3, glm::vec3>> out;
    for (auto& [k, e] : edges)
        if (e.first == 1) out.push_back(e.second);
    return out;
}

inline float ToSegment(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b) {
    const glm::vec3 ab = b - a;
    const float t = glm::dot(ab, ab) > 0.f ? std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.f, 1.f) : 0.f;
    return glm::length(a + t * ab - p);
}

// How far the simplified surface lies from each of the original's vertices, how far the facing
// it shades with there turns from the vertex's own (degrees), and how far each sub-mesh's
// outline moved: the worst of each.
struct Deviation {
    float distance = 0.f, turn = 0.f, border = 0.f;
};
inline Deviation WorstDeviation(const Mesh& original, const Mesh& simple) {
    Deviation worst;
    for (int s = 0; s < original.subMeshCount(); ++s) {
        const auto outline = Outline(simple, s);
        for (const auto& [a, b] : Outline(original, s)) {
            float best = 1e9f;
            for (const auto& [c, d] : outline) best = std::min(best, ToSegment(a, c, d));
            worst.border = std::max(worst.border, best);
        }
        const SubMesh from = original.subMesh(s), to = simple.subMesh(s);
        // Each face's box, so faces farther than the nearest yet are passed over cheaply.
        std::vector<std::pair<glm::vec3, glm::vec3>> boxes;
        for (uint32_t t = to.indexStart; t + 2 < to.indexStart + to.indexCount; t += 3) {
            glm::vec3 lo(1e30f), hi(-1e30f);
            for (uint32_t k = 0; k < 3; ++k) {
                lo = glm::min(lo, simple.vertices[simple.indices[t + k]].position);
                hi = glm::max(hi, simple.vertices[simple.indices[t + k]].position);
            }
            boxes.emplace_back(lo, hi);
        }
        for (uint32_t i = from.indexStart; i < from.indexStart + from.indexCount; ++i) {
            const Vertex& v = original.vertices[original.indices[i]];
            float best = 1e9f;
            glm::vec3 shaded(0.f);
            for (uint32_t t = to.indexStart; t + 2 < to.indexStart + to.indexCount; t += 3) {
                const auto& [lo, hi] = boxes[(t - to.indexStart) / 3];
                if (glm::length(glm::max(glm::max(lo - v.position, v.position - hi), glm::vec3(0.f))) > best + 1e-5f) continue;
                const Vertex* c[3] = {&simple.vertices[simple.indices[t]], &simple.vertices[simple.indices[t + 1]],
                                      &simple.vertices[simple.indices[t + 2]]};
                const glm::vec3 w = NearestOnTriangle(v.position, c[0]->position, c[1]->position, c[2]->position);
                const glm::vec3 at = w.x * c[0]->position + w.y * c[1]->position + w.z * c[2]->position;
                const float d = glm::length(at - v.position);
                // Of faces about as near (a crease's two sides), the one facing the same way.
                const glm::vec3 n = w.x * c[0]->normal + w.y * c[1]->normal + w.z * c[2]->normal;
                if (d < best - 1e-5f || (d < best + 1e-5f && glm::dot(n, v.normal) > glm::dot(shaded, v.normal))) {
                    best = std::min(best, d);
                    shaded = n;
                }
            }
            worst.distance = std::max(worst.distance, best);
            const float cosine = glm::dot(glm::normalize(shaded), v.normal);
            worst.turn = std::max(worst.turn, glm::degrees(std::acos(std::clamp(cosine, -1.f, 1.f))));
        }
    }
    return worst;
}

}  // namespace km::test
