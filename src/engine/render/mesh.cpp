#include "engine/render/mesh.hpp"

#include <glm/gtc/constants.hpp>
#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace km {

// The GL names mean something only in the context generation that made them, so they are deleted
// only while gl::Alive accepts gen_.
Mesh::~Mesh() {
    if (gl::Alive(gen_)) {
        if (vao_) glDeleteVertexArrays(1, &vao_);
        if (vbo_) glDeleteBuffers(1, &vbo_);
        if (ibo_) glDeleteBuffers(1, &ibo_);
    }
}

void Mesh::MarkChanged() {
    dirty_ = true;
    coarse.reset();
    coarseError = 0.f;
    shadowStandIn.reset();
    litPieces.reset();
    if (vertices.empty()) {
        bounds_ = {};
        return;
    }
    glm::vec3 lo(vertices[0].position), hi(lo);
    for (auto& v : vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
    // With x running from -1 to 3, the centre is 1 and the extent 2, half the full width.
    bounds_.center = (lo + hi) * 0.5f;
    bounds_.extents = (hi - lo) * 0.5f;
}

// An index outside the list gives the nearest range instead of failing: with two ranges, 5 gives
// the second and -1 the first. A mesh without ranges gives all its indices for any i.
SubMesh Mesh::subMesh(int i) const {
    if (subMeshes.empty()) return {0, uint32_t(indices.size())};
    return subMeshes[std::clamp(i, 0, int(subMeshes.size()) - 1)];
}

// Sums the face normals at each vertex and then normalises. Only vertices shared by index are
// smoothed together; two entries at the same place keep separate normals. MarkChanged is left to
// the caller.
void Mesh::RecalculateNormals() {
    for (auto& v : vertices) v.normal = glm::vec3(0.f);
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        // Left unnormalised: the cross product's length is twice the triangle's area, so large
        // faces weigh more in the sum.
        glm::vec3 n = glm::cross(vertices[b].position - vertices[a].position,
                                 vertices[c].position - vertices[a].position);
        vertices[a].normal += n;
        vertices[b].normal += n;
        vertices[c].normal += n;
    }
    for (auto& v : vertices) {
        float l = glm::length(v.normal);
        // A vertex that no triangle uses, or whose face normals cancel out, gets an upward normal
        // rather than a division by zero.
        v.normal = l > 1e-12f ? v.normal / l : glm::vec3(0, 1, 0);
    }
}

// Lets the builders list corners in either order, provided the normals are already set. The
// indices are not checked here and must all be in range.
void Mesh::OrientTriangles() {
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        auto& a = vertices[indices[i]];
        auto& b = vertices[indices[i + 1]];
        auto& c = vertices[indices[i + 2]];
        glm::vec3 face = glm::cross(b.position - a.position, c.position - a.position);
        // Swapping the last two corners reverses the winding. A triangle without area gives a dot
        // product of 0 and stays as it is.
        if (glm::dot(face, a.normal + b.normal + c.normal) < 0) std::swap(indices[i + 1], indices[i + 2]);
    }
}

bool Mesh::Bind() {
    if (!gl::generation()) return false;
    if (!gl::Alive(gen_)) {
        // The old names died with their context, so they are forgotten without being deleted, and
        // the data is marked for upload to the new buffers.
        vao_ = vbo_ = ibo_ = 0;
        dirty_ = true;
    }
    if (!vao_) {
        gen_ = gl::generation();
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vbo_);
        glGenBuffers(1, &ibo_);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, position));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, normal));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, uv));
        // The vertex array records this binding, so it has to be made while vao_ is bound. Later
        // draws then need only the vertex array.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    } else {
        glBindVertexArray(vao_);
    }
    if (dirty_) {
        // The array buffer binding is not part of the vertex array's state, so it is set again
        // before the upload; otherwise the data could land in another mesh's buffer.
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, vertices.size() * sizeof(Vertex), vertices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * sizeof(uint32_t), indices.data(), GL_STATIC_DRAW);
        dirty_ = false;
    }
    // The vertex array is left bound for the caller to draw with.
    return true;
}

// Primitives -----------------------------------------------------------------------------------

std::shared_ptr<Mesh> Mesh::Box(const glm::vec3& size) {
    auto m = std::make_shared<Mesh>();
    m->name = "Cube";
    glm::vec3 h = size * 0.5f;
    const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const glm::vec3 ups[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, 1, 0}};
    // Each side has four vertices of its own, 24 in all, because a shared corner could hold only
    // one normal and the edges would shade as if rounded. For the +X side of a unit box, v is
    // (0,1,0) and u is (0,0,-1), so its first corner lies at (0.5,-0.5,0.5) with texture
    // coordinate (1,1).
    for (int f = 0; f < 6; ++f) {
        glm::vec3 n = normals[f], v = ups[f];
        glm::vec3 u = glm::cross(v, n);   // so that cross(u, v) == n
        uint32_t base = uint32_t(m->vertices.size());
        // u points to the viewer's left when facing the side, so u grows leftwards in the image.
        const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
        const glm::vec2 uv[4] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
        for (int k = 0; k < 4; ++k)
            m->vertices.push_back({(n + u * su[k] + v * sv[k]) * h, n, uv[k]});
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m->indices.push_back(base + i);
    }
    m->OrientTriangles();
    m->MarkChanged();
    return m;
}

std::shared_ptr<Mesh> Mesh::Plane(float size, int subdivisions) {
    auto m = std::make_shared<Mesh>();
    m->name = "Plane";
    // Zero or negative subdivisions still give one square, and the divisions by n below stay
    // valid.
    int n = std::max(1, subdivisions);
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            // The grid is centred on the origin, and the image's top edge lies towards +Z: at size
            // 10 the first vertex is (-5,0,-5) with texture coordinate (0,1).
            float fx = float(x) / n, fz = float(z) / n;
            m->vertices.push_back({{(fx - 0.5f) * size, 0, (fz - 0.5f) * size}, {0, 1, 0}, {fx, 1 - fz}});
        }
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // A row holds n + 1 vertices, so the neighbour in the next row is n + 1 further on.
            // With n = 1 the square uses vertices 0, 1, 2 and 3.
            uint32_t a = z * (n + 1) + x, b = a + 1, c = a + (n + 1), d = c + 1;
            for (uint32_t i : {a, c, b, b, c, d}) m->indices.push_back(i);
        }
    m->OrientTriangles();
    m->MarkChanged();
    return m;
}

std::shared_ptr<Mesh> Mesh::Quad(float size) {
    auto m = std::make_shared<Mesh>();
    m->name = "Quad";
    float h = size * 0.5f;
    glm::vec3 n(0, 0, -1);
    m->vertices = {{{-h, -h, 0}, n, {0, 1}}, {{h, -h, 0}, n, {1, 1}}, {{h, h, 0}, n, {1, 0}}, {{-h, h, 0}, n, {0, 0}}};
    // In this order both triangles face +Z, against their normals, so OrientTriangles turns them
    // round to face -Z.
    m->indices = {0, 1, 2, 0, 2, 3};
    m->OrientTriangles();
    m->MarkChanged();
    return m;
}

std::shared_ptr<Mesh> Mesh::Star(float radius, float depth) {
    auto m = std::make_shared<Mesh>();
    m->name = "Star";
    constexpr int kPoints = 5;
    const float inner = radius * 0.45f;
    // Rim point 10 comes back to the angle of point 0, which closes the last facet. Point 1 sits
    // 36 degrees round at 0.45 of the radius, a notch between two tips.
    auto rim = [&](int i) {
        const float a = glm::pi<float>() * float(i) / kPoints;   // points at even i, the first straight up
        const float r = i % 2 == 0 ? radius : inner;
        return glm::vec3(std::sin(a) * r, std::cos(a) * r, 0.f);
    };
    // Each face is a fan of flat facets from its raised centre to the rim: two facets a point.
    for (float side : {1.f, -1.f}) {
        // Both faces share the rim at z = 0, so the star is twice `depth` thick at its centre.
        const glm::vec3 apex(0, 0, depth * side);
        for (int i = 0; i < 2 * kPoints; ++i) {
            const glm::vec3 a = rim(i), b = rim(i + 1);
            glm::vec3 n = glm::normalize(glm::cross(a - apex, b - apex));
            if (n.z * side < 0) n = -n;   // facing out of its own face
            const uint32_t v = uint32_t(m->vertices.size());
            // Three new vertices for each facet keep the shading flat. The texture is projected
            // straight along Z, with the centre at (0.5,0.5) and the top tip at v = 0.
            for (const glm::vec3& p : {apex, a, b})
                m->vertices.push_back({p, n, {0.5f + p.x / (2 * radius), 0.5f - p.y / (2 * radius)}});
            for (uint32_t k = 0; k < 3; ++k) m->indices.push_back(v + k);
        }
    }
    m->OrientTriangles();
    m->MarkChanged();
    return m;
}

std::shared_ptr<Mesh> Mesh::Arrow(float thickness) {
    auto m = std::make_shared<Mesh>();
    m->name = "Arrow";
    // The outline, counter-clockwise seen from above: the shaft from the tail, then the head.
    const glm::vec2 outline[] = {{-0.15f, -0.5f}, {0.15f, -0.5f}, {0.15f, 0.05f}, {0.4f, 0.05f},
                                 {0.f, 0.5f},     {-0.4f, 0.05f}, {-0.15f, 0.05f}};
    // Has to match the number of outline points; the loop over the sides wraps round by it.
    constexpr int n = 7;
    const float h = thickness * 0.5f;
    auto add = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 normal) {
        const uint32_t v = uint32_t(m->vertices.size());
        for (const glm::vec3& p : {a, b, c}) m->vertices.push_back({p, normal, {p.x + 0.5f, 0.5f - p.z}});
        for (uint32_t k = 0; k < 3; ++k) m->indices.push_back(v + k);
    };
    auto at = [&](int i, float y) { return glm::vec3(outline[i].x, y, outline[i].y); };
    // Top and bottom: the shaft's two triangles and the head's one.
    const int tris[3][3] = {{0, 1, 2}, {0, 2, 6}, {3, 4, 5}};
    // The shaft is the rectangle 0, 1, 2, 6 cut in two, and the head is the triangle 3, 4, 5. The
    // numbers refer to the outline, so a change to its points needs a change here as well.
    for (const auto& t : tris) {
        add(at(t[0], h), at(t[1], h), at(t[2], h), {0, 1, 0});
        add(at(t[0], -h), at(t[2], -h), at(t[1], -h), {0, -1, 0});
    }
    // The sides, each edge of the outline as a wall facing out.
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        const glm::vec2 e = outline[j] - outline[i];
        // The edge turned a quarter turn, away from the shape. The tail edge from point 0 to 1 is
        // (0.3, 0) and gives (0,0,-1), straight backwards. This relies on the outline's direction:
        // listed the other way round, the walls would face inwards.
        const glm::vec3 out = glm::normalize(glm::vec3(e.y, 0.f, -e.x));
        add(at(i, -h), at(j, -h), at(j, h), out);
        add(at(i, -h), at(j, h), at(i, h), out);
    }
    m->OrientTriangles();
    m->MarkChanged();
    return m;
}

namespace {

// Rings of a sphere of the given radius whose upper and lower halves are pushed apart by halfGap
// (0 for a sphere, the straight part for a capsule).
void AddRoundBody(Mesh& m, float radius, float halfGap, int segments, int rings) {
    // An odd count goes down to the even one below, so 5 becomes 4, and anything under 2 becomes
    // 2.
    rings = std::max(2, rings & ~1);   // even, so a capsule splits at the equator
    float total = 2 * radius + 2 * halfGap;
    uint32_t base = uint32_t(m.vertices.size());
    auto addRing = [&](float phi, float yOffset) {
        // The first and last vertex of a ring share a place but have u = 0 and u = 1. With a
        // single vertex there, the last segment would squeeze the whole image backwards into
        // itself.
        for (int s = 0; s <= segments; ++s) {
            float theta = glm::two_pi<float>() * s / segments;
            glm::vec3 n(std::sin(phi) * std::sin(theta), std::cos(phi), std::sin(phi) * std::cos(theta));
            glm::vec3 p = n * radius + glm::vec3(0, yOffset, 0);
            // v follows height rather than angle, from 0 at the top to 1 at the bottom. With
            // radius 0.5 and halfGap 0.5 the total is 2, so the upper equator ring at y = 0.5 gets
            // v = 0.25.
            m.vertices.push_back({p, n, {float(s) / segments, (radius + halfGap - p.y) / total}});
        }
    };
    int ringCount = 0;
    for (int r = 0; r <= rings; ++r) {
        float phi = glm::pi<float>() * r / rings;
        // A capsule needs the equator twice, once at each end of its straight part; the band
        // between the two rings becomes the cylinder wall. This gives rings + 2 rows, against
        // rings + 1 for a sphere.
        if (halfGap > 0 && r == rings / 2) {
            addRing(phi, halfGap);
            addRing(phi, -halfGap);
            ringCount += 2;
        } else {
            addRing(phi, r < rings / 2 ? halfGap : -halfGap);
            ringCount += 1;
        }
    }
    for (int r = 0; r + 1 < ringCount; ++r)
        for (int s = 0; s < segments; ++s) {
            // At the poles a row shrinks to a point, so one triangle of each pair there has
            // practically no area.
            uint32_t a = base + r * (segments + 1) + s, b = a + 1, c = a + (segments + 1), d = c + 1;
            for (uint32_t i : {a, b, c, b, d, c}) m.indices.push_back(i);
        }
}

}  // namespace

namespace {

std::shared_ptr<Mesh> SphereMesh(float radius, int segments, int rings) {
    auto m = std::make_shared<Mesh>();
    m->name = "Sphere";
    AddRoundBody(*m, radius, 0, std::max(3, segments), rings);
    m->OrientTriangles();
    m->MarkChanged();
    return m;
}

std::shared_ptr<Mesh> CapsuleMesh(float radius, float height, int segments, int rings) {
    auto m = std::make_shared<Mesh>();
    m->name = "Capsule";
    // The height includes both caps: height 2 with radius 0.5 leaves a straight half of 0.5. A
    // height below the diameter leaves 0, and the result is a sphere of that radius, taller than
    // asked for.
    float halfGap = std::max(0.f, height * 0.5f - radius);
    // A capsule's rings are counted for each half, so the whole body gets twice as many.
    AddRoundBody(*m, radius, halfGap, std::max(3, segments), rings * 2);
    m->OrientTriangles();
    m->MarkChanged();
    return m;
}

std::shared_ptr<Mesh> CylinderMesh(float radius, float height, int segments) {
    auto m = std::make_shared<Mesh>();
    m->name = "Cylinder";
    segments = std::max(3, segments);
    float h = height * 0.5f;
    for (int s = 0; s <= segments; ++s) {
        float theta = glm::two_pi<float>() * s / segments;
        glm::vec3 n(std::sin(theta), 0, std::cos(theta));
        float u = float(s) / segments;
        m->vertices.push_back({n * radius + glm::vec3(0, h, 0), n, {u, 0}});
        m->vertices.push_back({n * radius - glm::vec3(0, h, 0), n, {u, 1}});
    }
    for (int s = 0; s < segments; ++s) {
        // Side vertices come in pairs, upper then lower, starting at index 0: a and b are one
        // pair, c and d the next. This holds only while the side is built before the caps.
        uint32_t a = 2 * s, b = a + 1, c = a + 2, d = a + 3;
        for (uint32_t i : {a, b, c, b, d, c}) m->indices.push_back(i);
    }
    // The caps repeat the rim with vertices of their own, because their normals point along Y and
    // the wall's point outwards.
    for (float side : {1.f, -1.f}) {
        glm::vec3 n(0, side, 0);
        uint32_t centre = uint32_t(m->vertices.size());
        m->vertices.push_back({n * h, n, {0.5f, 0.5f}});
        for (int s = 0; s <= segments; ++s) {
            float theta = glm::two_pi<float>() * s / segments;
            glm::vec3 d(std::sin(theta), 0, std::cos(theta));
            m->vertices.push_back({d * radius + n * h, n, {0.5f + d.x * 0.5f, 0.5f - d.z * 0.5f}});
        }
        // A fan round the centre. The rim holds segments + 1 vertices, so the last triangle needs
        // no wrap back to the first.
        for (int s = 0; s < segments; ++s)
            for (uint32_t i : {centre, centre + 1 + s, centre + 2 + s}) m->indices.push_back(uint32_t(i));
    }
    m->OrientTriangles();
    m->MarkChanged();
    return m;
}

// Round primitives this fine get a coarse stand-in with half the segments and rings, and that
// one a coarser one still of a quarter, for where it looks a few pixels across.
constexpr int kCoarseFromSegments = 12;
// Rounds up, so 24 goes to 12 and then 6, while 25 goes to 13.
int Half(int n) { return (n + 1) / 2; }

// How far an inscribed polygon of n sides strays from its circle of radius r. Across both
// directions of a round body the strays add up (at most): the error stated for a stand-in.
float ChordError(float r, int n) { return r * (1.f - std::cos(glm::pi<float>() / float(std::max(n, 3)))); }

// Hangs `coarser` under the coarse stand-in with its error, for objects far enough away that the
// fewer sides move their outline by under half a pixel.
void AddCoarser(Mesh& m, std::shared_ptr<Mesh> coarser, float error) {
    if (!m.coarse || coarser->indices.size() * 2 > m.coarse->indices.size()) return;
    m.coarse->coarse = std::move(coarser);
    m.coarse->coarseError = error;
}

}  // namespace

std::shared_ptr<Mesh> Mesh::Sphere(float radius, int segments, int rings) {
    auto m = SphereMesh(radius, segments, rings);
    if (segments >= kCoarseFromSegments) {
        m->coarse = SphereMesh(radius, Half(segments), std::max(4, Half(rings)));
        const int s = std::max(6, Half(Half(segments))), r = std::max(4, Half(Half(rings)));
        // r rings span only half a circle, pole to pole, so a full circle in that direction has 2
        // * r sides. By default s is 6 and r is 4, giving 0.067 + 0.038, about 0.105.
        AddCoarser(*m, SphereMesh(radius, s, r), ChordError(radius, s) + ChordError(radius, 2 * r));
    }
    return m;
}

std::shared_ptr<Mesh> Mesh::Capsule(float radius, float height, int segments, int rings) {
    auto m = CapsuleMesh(radius, height, segments, rings);
    if (segments >= kCoarseFromSegments) {
        m->coarse = CapsuleMesh(radius, height, Half(segments), std::max(2, Half(rings)));
        const int s = std::max(6, Half(Half(segments))), r = std::max(2, Half(Half(rings)));
        // Here r counts the rings of one half, so the full circle has 4 * r sides.
        AddCoarser(*m, CapsuleMesh(radius, height, s, r), ChordError(radius, s) + ChordError(radius, 4 * r));
    }
    return m;
}

std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int segments) {
    auto m = CylinderMesh(radius, height, segments);
    if (segments >= kCoarseFromSegments) {
        m->coarse = CylinderMesh(radius, height, Half(segments));
        const int s = std::max(6, Half(Half(segments)));
        // The wall is straight along its height, so only the circle's error counts. By default the
        // three levels have 96, 48 and 24 triangles, which just meets the halving that AddCoarser
        // asks for.
        AddCoarser(*m, CylinderMesh(radius, height, s), ChordError(radius, s));
    }
    return m;
}

void Mesh::WeldVertices() {
    // Padding inside Vertex could differ between equal vertices and keep them apart. Comparing
    // bytes also keeps 0 and -0 apart.
    static_assert(sizeof(Vertex) == 8 * sizeof(float), "a vertex is compared by its bytes");
    std::unordered_map<std::string_view, uint32_t> kept;
    kept.reserve(vertices.size());
    std::vector<Vertex> out;
    out.reserve(vertices.size());
    std::vector<uint32_t> remap(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        // Keys view the original array, which stays in place until the end.
        std::string_view key(reinterpret_cast<const char*>(&vertices[i]), sizeof(Vertex));
        // The first of several equal vertices is kept, in its original order: A, B, A, C becomes
        // A, B, C with the remap 0, 1, 0, 2.
        auto [it, fresh] = kept.try_emplace(key, uint32_t(out.size()));
        if (fresh) out.push_back(vertices[i]);
        remap[i] = it->second;
    }
    if (out.size() == vertices.size()) return;
    for (auto& idx : indices)
        if (idx < remap.size()) idx = remap[idx];
    vertices = std::move(out);
    MarkChanged();
}

std::shared_ptr<Mesh> Mesh::Clustered(float cell) const {
    auto out = std::make_shared<Mesh>();
    out->name = name + " (clustered)";
    // Written as a negation so that NaN is caught as well as zero and negative sizes.
    if (!(cell > 0.f)) cell = 1e-4f;
    struct Key {
        uint64_t place, look;   // the cell; the facing and texture coordinate
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return size_t(k.place * 0x9E3779B97F4A7C15ull ^ k.look); }
    };
    struct Sum {
        glm::vec3 position{0.f}, normal{0.f};
        glm::vec2 uv{0.f};
        int count = 0;
    };
    std::vector<Sum> sums;
    std::unordered_map<Key, uint32_t, KeyHash> clusterOf;
    // Without this a vertex would be added once for each triangle corner that uses it, pulling the
    // average towards busy vertices. It holds the latest sub-mesh rather than a flag, so a vertex
    // used by two of them counts in both.
    std::vector<int> addedIn(vertices.size(), -1);   // the sub-mesh whose sums hold the vertex
    // Keeps 21 bits, so three axes fit in one 64-bit number. Rounding down rather than towards
    // zero stops the cells either side of the origin from merging: at cell 0.5, -0.3 falls in cell
    // -1 and 0.3 in cell 0. Cells 2097152 apart on an axis share a number.
    auto cellOf = [&](float v) { return uint64_t(int64_t(std::floor(v / cell)) & 0x1fffff); };
    for (int s = 0; s < subMeshCount(); ++s) {
        SubMesh sm = subMesh(s);
        SubMesh dst{uint32_t(out->indices.size()), 0};
        clusterOf.clear();   // sub-meshes never share a vertex
        auto clusterFor = [&](uint32_t vi) {
            if (vi >= vertices.size()) return UINT32_MAX;
            const Vertex& v = vertices[vi];
            // Facing in steps of about 30 degrees keeps creases and thin shells apart; texture
            // coordinates in steps of 1/64 keep seams and the parts of an atlas apart.
            glm::ivec3 facing = glm::ivec3(glm::round(glm::clamp(v.normal, -1.f, 1.f) * 2.f)) + 2;
            glm::ivec2 uv = glm::ivec2(glm::floor(v.uv * 64.f)) & 0xffffff;
            // Each facing component is 0 to 4, so the three combine in base 5: an upward normal is
            // (2,4,2), or 72. That sits above two 24-bit texture steps, so the fields cannot
            // overlap.
            Key key{cellOf(v.position.x) | cellOf(v.position.y) << 21 | cellOf(v.position.z) << 42,
                    uint64_t(facing.x * 25 + facing.y * 5 + facing.z) << 48 | uint64_t(uv.x) << 24 | uint64_t(uv.y)};
            auto [it, fresh] = clusterOf.try_emplace(key, uint32_t(sums.size()));
            if (fresh) sums.emplace_back();
            if (addedIn[vi] != s) {
                Sum& sum = sums[it->second];
                sum.position += v.position;
                sum.normal += v.normal;
                sum.uv += v.uv;
                ++sum.count;
                addedIn[vi] = s;
            }
            return it->second;
        };
        const uint32_t end = std::min<uint32_t>(sm.indexStart + sm.indexCount, uint32_t(indices.size()));
        for (uint32_t i = sm.indexStart; i + 2 < end; i += 3) {
            // All three corners join their clusters before the triangle is judged, so a dropped
            // triangle still shapes the averages, and a cluster may end up as a vertex that
            // nothing uses.
            uint32_t a = clusterFor(indices[i]), b = clusterFor(indices[i + 1]), c = clusterFor(indices[i + 2]);
            if (a == UINT32_MAX || b == UINT32_MAX || c == UINT32_MAX || a == b || b == c || a == c) continue;
            out->indices.insert(out->indices.end(), {a, b, c});
        }
        dst.indexCount = uint32_t(out->indices.size()) - dst.indexStart;
        out->subMeshes.push_back(dst);
    }
    out->vertices.reserve(sums.size());
    for (const Sum& s : sums) {
        float n = float(std::max(s.count, 1));
        // Opposite facings can cancel to nothing, in which case the normal falls back to up.
        float len = glm::length(s.normal);
        out->vertices.push_back({s.position / n, len > 1e-12f ? s.normal / len : glm::vec3(0, 1, 0), s.uv / n});
    }
    // The loop wrote out the single implied range; clearing it keeps a mesh without ranges in that
    // form.
    if (subMeshes.empty()) out->subMeshes.clear();
    out->MarkChanged();
    return out;
}

void Mesh::AddClusteredStandIns(std::initializer_list<float> cells) {
    Mesh* last = this;
    for (float cell : cells) {
        // Each level is clustered from the full mesh, so its error below is measured against the
        // original and does not build up along the chain.
        auto c = Clustered(cell);
        // After 3000 indices, 2700 are accepted and 2703 are not. A refused level is skipped, and
        // the next one is compared with the same predecessor.
        if (c->indices.size() * 10 > last->indices.size() * 9) continue;
        last->coarse = std::move(c);
        // Cells of 0.1 m give an error of about 0.173 m. It goes on the mesh that owns the link,
        // before `last` moves on.
        last->coarseError = cell * std::sqrt(3.f);   // a cube's diagonal
        last = last->coarse.get();
    }
}

std::shared_ptr<Mesh> Mesh::Simplified(float maxError) const {
    auto out = std::make_shared<Mesh>();
    out->name = name + " (simplified)";
    if (vertices.empty() || indices.empty() ||
        !std::all_of(indices.begin(), indices.end(), [&](uint32_t i) { return i < vertices.size(); })) {
        // The simplifier requires valid indices, so a mesh that is empty or has a bad index is
        // returned as a plain copy.
        out->vertices = vertices;
        out->indices = indices;
        out->subMeshes = subMeshes;
        out->MarkChanged();
        return out;
    }
    // Relative to the mesh's size, and a third of what is allowed: the library's figure is an
    // estimate from the collapsed edges (see AddShadowStandIn).
    const float scale = meshopt_simplifyScale(&vertices.data()->position.x, vertices.size(), sizeof(Vertex));
    // For an error of 0.03 m and a scale of 2 this gives 0.005. A mesh shrunk to one point has
    // scale 0 and gets 0 instead of a division by zero.
    const float relative = scale > 0.f ? maxError / scale / 3.f : 0.f;
    // newIndex spans all sub-meshes, so a vertex that two of them share is copied once and stays
    // shared.
    std::vector<uint32_t> kept, newIndex(vertices.size(), UINT32_MAX);
    for (int s = 0; s < subMeshCount(); ++s) {
        const SubMesh sm = subMesh(s);
        const uint32_t start = std::min<uint32_t>(sm.indexStart, uint32_t(indices.size()));
        // Cut to whole triangles inside the index list, as the simplifier requires: 10 leftover
        // indices count as 9.
        const size_t count = (std::min<uint32_t>(sm.indexStart + sm.indexCount, uint32_t(indices.size())) - start) / 3 * 3;
        kept.resize(count);
        // The target count of 0 leaves the error as the only limit. The result picks from the
        // existing vertices and moves none.
        const size_t n = meshopt_simplify(kept.data(), indices.data() + start, count, &vertices.data()->position.x,
                                          vertices.size(), sizeof(Vertex), 0, relative, 0, nullptr);
        SubMesh dst{uint32_t(out->indices.size()), uint32_t(n)};
        for (size_t k = 0; k < n; ++k) {
            uint32_t& v = newIndex[kept[k]];
            if (v == UINT32_MAX) {
                v = uint32_t(out->vertices.size());
                out->vertices.push_back(vertices[kept[k]]);
            }
            out->indices.push_back(v);
        }
        out->subMeshes.push_back(dst);
    }
    if (subMeshes.empty()) out->subMeshes.clear();
    out->MarkChanged();
    return out;
}

void Mesh::AddSimplifiedStandIns(std::initializer_list<float> errors) {
    Mesh* last = this;
    for (float error : errors) {
        // Simplifies the last level kept, not the full mesh, so every pass has fewer triangles to
        // work through.
        auto c = last->Simplified(error);
        if (c->indices.size() * 10 > last->indices.size() * 9) continue;
        last->coarse = std::move(c);
        last->coarseError = error;
        last = last->coarse.get();
    }
}

bool Mesh::AddStandIn(std::shared_ptr<Mesh> standIn, float error) {
    Mesh* last = this;
    float lastError = 0.f;
    while (last->coarse) {
        lastError = last->coarseError;
        last = last->coarse.get();
    }
    if (!standIn || standIn->indices.empty() || !(error > lastError) || standIn->indices.size() * 10 > last->indices.size() * 9)
        return false;
    last->coarse = std::move(standIn);
    last->coarseError = error;
    return true;
}

void Mesh::AddShadowStandIn(float maxError) {
    if (vertices.empty() || indices.empty()) return;
    if (!std::all_of(indices.begin(), indices.end(), [&](uint32_t i) { return i < vertices.size(); })) return;
    // Corners at the same place become one vertex, whatever their facing or texture coordinate.
    // The copies must leave the vertex list too: the simplifier takes a place that several
    // vertices share for a seam, and holds it.
    std::vector<glm::vec3> places(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) places[i] = vertices[i].position;
    std::vector<uint32_t> remap(vertices.size());
    // Only positions are compared, so the 24 vertices of a box become 8 places. Vertices no
    // triangle uses are marked UINT32_MAX and skipped below.
    const size_t unique = meshopt_generateVertexRemap(remap.data(), indices.data(), indices.size(), places.data(),
                                                      places.size(), sizeof(glm::vec3));
    std::vector<glm::vec3> shape(unique);
    for (size_t i = 0; i < places.size(); ++i)
        if (remap[i] != UINT32_MAX) shape[remap[i]] = places[i];
    std::vector<uint32_t> joined(indices.size());
    meshopt_remapIndexBuffer(joined.data(), indices.data(), indices.size(), remap.data());

    auto out = std::make_shared<Mesh>();
    out->name = name + " (shadow)";
    // The library measures distances relative to the mesh's size, and its figure is an estimate
    // from the collapsed edges' quadrics: surfaces were seen to stray 2.7 times as far from it
    // where parts meet. It is asked for a third.
    const float scale = meshopt_simplifyScale(&shape.data()->x, shape.size(), sizeof(glm::vec3));
    const float relative = scale > 0.f ? maxError / scale / 3.f : 0.f;
    std::vector<uint32_t> kept, newIndex(shape.size(), UINT32_MAX);
    for (int s = 0; s < subMeshCount(); ++s) {
        const SubMesh sm = subMesh(s);
        const uint32_t start = std::min<uint32_t>(sm.indexStart, uint32_t(joined.size()));
        const size_t count = (std::min<uint32_t>(sm.indexStart + sm.indexCount, uint32_t(joined.size())) - start) / 3 * 3;
        kept.resize(count);
        size_t n = meshopt_simplify(kept.data(), joined.data() + start, count, &shape.data()->x, shape.size(),
                                    sizeof(glm::vec3), 0, relative, 0, nullptr);
        // Reorders triangles within this sub-mesh only, so its range stays valid. Numbering the
        // vertices by first use afterwards makes their order follow the triangles.
        meshopt_optimizeVertexCache(kept.data(), kept.data(), n, shape.size());
        SubMesh dst{uint32_t(out->indices.size()), uint32_t(n)};
        for (size_t k = 0; k < n; ++k) {
            uint32_t& v = newIndex[kept[k]];
            if (v == UINT32_MAX) {
                v = uint32_t(out->vertices.size());
                // The facing and texture coordinate are fillers that only complete the Vertex
                // layout.
                out->vertices.push_back({shape[kept[k]], glm::vec3(0, 1, 0), glm::vec2(0.f)});
            }
            out->indices.push_back(v);
        }
        out->subMeshes.push_back(dst);
    }
    if (subMeshes.empty()) out->subMeshes.clear();
    out->MarkChanged();
    if (out->indices.size() < indices.size()) shadowStandIn = std::move(out);
}

std::shared_ptr<Mesh> Mesh::CreatePrimitive(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Box: return Box();
        case PrimitiveType::Plane: return Plane();
        case PrimitiveType::Cylinder: return Cylinder();
        case PrimitiveType::Sphere: return Sphere();
        case PrimitiveType::Capsule: return Capsule();
        case PrimitiveType::Quad: return Quad();
        case PrimitiveType::Star: return Star();
        case PrimitiveType::Arrow: return Arrow();
    }
    // Reached only by a value outside the enumerators.
    return Box();
}

std::shared_ptr<Mesh> Mesh::SharedPrimitive(PrimitiveType type) {
    // One slot for each PrimitiveType, indexed by its value, so a new kind needs a larger array.
    // Every caller gets the same mesh, and an edit to it shows wherever it is used.
    static std::shared_ptr<Mesh> cache[8];
    auto& slot = cache[int(type)];
    if (!slot) slot = CreatePrimitive(type);
    return slot;
}

}  // namespace km
