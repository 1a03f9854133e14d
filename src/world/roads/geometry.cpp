/*
 * Turns simple shapes into render meshes and collision triangles. The GeometrySink shapes pick a
 * part by surface and ground chunk, then append vertices and indices to it, mostly through
 * PushQuad. Meshes comes last: it copies the gathered parts, drops collapsed triangles, and
 * orients and welds what remains. ColliderSink is separate and keeps one plain triangle list
 * without chunks, normals or UVs, so a caller that wants a shape both seen and solid has to add it
 * to both.
 */
#include "world/roads/geometry.hpp"

#include <cmath>

namespace world {

namespace {

// The palette has room for 8 x 8 = 64 colours; a Paint value of 64 or more would get a UV beyond
// the texture.
constexpr int kPaletteSide = 8;     // texels per side of the palette texture
// Gives 4 x 4 = 16 cells, numbered 0 to 15.
constexpr int kSignCells = 4;       // sign faces per side of the sign texture

// Normal at corner a from its neighbours b and d, pointing to the side from which the corners run
// counter-clockwise. Corners that span no area give straight up instead of a division by zero.
glm::vec3 FaceNormal(glm::vec3 a, glm::vec3 b, glm::vec3 d) {
    glm::vec3 n = glm::cross(b - a, d - a);
    float l = glm::length(n);
    return l > 1e-9f ? n / l : glm::vec3(0, 1, 0);
}

// Triangles with two corners on one point cover no pixel but still cost the driver their
// vertices and set-up (a ball's rows of quads close to a point at each pole).
std::vector<uint32_t> WithoutDegenerate(const MeshPart& part) {
    std::vector<uint32_t> out;
    out.reserve(part.indices.size());
    for (size_t t = 0; t + 2 < part.indices.size(); t += 3) {
        const glm::vec3 &a = part.vertices[part.indices[t]].position, &b = part.vertices[part.indices[t + 1]].position,
                        &c = part.vertices[part.indices[t + 2]].position;
        // Compares positions, not indices: PushQuad gives each quad its own vertices, so corners
        // that coincide still have different indices. The match is exact, so very thin triangles
        // stay.
        if (a == b || b == c || c == a) continue;
        out.insert(out.end(), {part.indices[t], part.indices[t + 1], part.indices[t + 2]});
    }
    return out;
}

// Adds four new vertices even where quads touch, so each face keeps its own normal and UVs. The
// quad is split along the diagonal from corner 0 to corner 2.
void PushQuad(MeshPart& m, const glm::vec3 (&p)[4], const glm::vec2 (&uv)[4], glm::vec3 n) {
    const uint32_t base = uint32_t(m.vertices.size());
    for (int i = 0; i < 4; ++i) m.vertices.push_back(km::Vertex{p[i], n, uv[i]});
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
}

}  // namespace

// Points at the middle of the texel, away from its neighbours' colours. Index 10 is column 2, row
// 1, which gives (2.5 / 8, 1.5 / 8) = (0.3125, 0.1875).
glm::vec2 PaintUv(Paint p) {
    int i = int(p);
    return {(i % kPaletteSide + 0.5f) / kPaletteSide, (i / kPaletteSide + 0.5f) / kPaletteSide};
}

// Cells run row by row: cell 6 is column 2, row 1, so its rectangle goes from (0.5, 0.25) to
// (0.75, 0.5).
UvRect SignUv(int cell) {
    const float s = 1.f / kSignCells;
    glm::vec2 min{(cell % kSignCells) * s, (cell / kSignCells) * s};
    return {min, min + glm::vec2(s)};
}

// The patches lie side by side in one row, so adding a Glow value narrows them all and the texture
// must follow.
glm::vec2 GlowUv(Glow g) { return {(int(g) + 0.5f) / float(int(Glow::Count)), 0.5f}; }

MeshPart& GeometrySink::Part(Surface s, const glm::vec3& p) {
    // floor, not a cast, keeps the chunks on both sides of zero apart: with a size of 60, x = -10
    // falls in chunk -1 and x = 10 in chunk 0, where a cast would put both in 0.
    const int cx = int(std::floor(p.x / chunk_)), cz = int(std::floor(p.z / chunk_));
    return parts_[{int(s), {cx, cz}}];
}

void GeometrySink::Quad(Surface s, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec2 ua, glm::vec2 ub,
                        glm::vec2 uc, glm::vec2 ud) {
    // The middle of the diagonal a-c picks the chunk, so a quad across a border goes whole into
    // one of them.
    PushQuad(Part(s, (a + c) * 0.5f), {a, b, c, d}, {ua, ub, uc, ud}, FaceNormal(a, b, d));
}

void GeometrySink::GroundQuad(Surface s, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec2 ua, glm::vec2 ub,
                              glm::vec2 uc, glm::vec2 ud) {
    // Swapping b and d, together with their UVs, reverses the winding while each corner keeps its
    // texture point.
    if (FaceNormal(a, b, d).y >= 0) Quad(s, a, b, c, d, ua, ub, uc, ud);
    else Quad(s, a, d, c, b, ua, ud, uc, ub);
}

void GeometrySink::Quad(Paint p, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
    const glm::vec2 uv = PaintUv(p);
    Quad(Surface::Solid, a, b, c, d, uv, uv, uv, uv);
}

// UVs are world positions times k, so the texture runs on without a break between neighbouring
// rectangles of the same scale.
void GeometrySink::Flat(Surface s, float x0, float z0, float x1, float z1, float y, float k) {
    Quad(s, {x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, {x0 * k, z0 * k}, {x0 * k, z1 * k}, {x1 * k, z1 * k},
         {x1 * k, z0 * k});
}

void GeometrySink::Flat(Paint p, float x0, float z0, float x1, float z1, float y) {
    const glm::vec2 uv = PaintUv(p);
    Quad(Surface::Ground, {x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, uv, uv, uv, uv);
}

void GeometrySink::Strip(Paint p, glm::vec3 a, glm::vec3 b, float w, float y) {
    glm::vec3 d = b - a;
    d.y = 0;
    float l = glm::length(d);
    // Ends closer than this on the ground give no usable direction to divide by, so no strip is
    // drawn.
    if (l < 1e-4f) return;
    d /= l;
    const glm::vec3 side = glm::vec3(d.z, 0, -d.x) * (w * 0.5f);
    a.y = b.y = y;
    // Wound so the face looks up whichever way the strip runs.
    const glm::vec2 uv = PaintUv(p);
    Quad(Surface::Ground, a - side, b - side, b + side, a + side, uv, uv, uv, uv);
}

void GeometrySink::Box(Paint p, glm::vec3 c, glm::vec3 h, float yawDeg) {
    const float yaw = glm::radians(yawDeg);
    // The box's own axes after the turn: at 90 degrees its x side runs along -Z and its z side
    // along +X.
    const glm::vec3 ax{std::cos(yaw), 0, -std::sin(yaw)}, ay{0, 1, 0}, az{std::sin(yaw), 0, std::cos(yaw)};
    const glm::vec3 axes[3] = {ax * h.x, ay * h.y, az * h.z};
    const glm::vec2 uv = PaintUv(p);
    MeshPart& m = Part(Surface::Solid, c);
    for (int i = 0; i < 3; ++i)
        for (float sgn : {-1.f, 1.f}) {
            // u and v keep their order for both signs, so the two opposite faces are wound alike
            // and only the normal tells which way is out.
            const glm::vec3 n = axes[i] * sgn, u = axes[(i + 1) % 3], v = axes[(i + 2) % 3];
            const glm::vec3 f = c + n;
            const float nl = glm::length(n);
            // A half size of zero leaves no direction for the normal, so up stands in.
            PushQuad(m, {f - u - v, f + u - v, f + u + v, f - u + v}, {uv, uv, uv, uv}, nl > 0 ? n / nl : ay);
        }
}

void GeometrySink::Cylinder(Paint p, glm::vec3 base, float radius, float height, int sides, bool topCap) {
    const glm::vec2 uv = PaintUv(p);
    MeshPart& m = Part(Surface::Solid, base);
    for (int i = 0; i < sides; ++i) {
        float a0 = 6.2831853f * i / sides, a1 = 6.2831853f * (i + 1) / sides;
        glm::vec3 d0{std::cos(a0), 0, std::sin(a0)}, d1{std::cos(a1), 0, std::sin(a1)};
        glm::vec3 p0 = base + d0 * radius, p1 = base + d1 * radius;
        glm::vec3 up{0, height, 0};
        // The normal lies midway between the two edges, which shades each side flat. With fewer
        // than 3 sides the directions can cancel out and leave nothing to normalise.
        PushQuad(m, {p0, p1, p1 + up, p0 + up}, {uv, uv, uv, uv}, glm::normalize(d0 + d1));
    }
    if (topCap) {
        std::vector<glm::vec3> rim;
        // The first point is repeated at the end because Fan does not close its rim: 6 sides need
        // 7 points for 6 triangles.
        for (int i = 0; i <= sides; ++i) {
            float a = 6.2831853f * i / sides;
            rim.push_back(base + glm::vec3(std::cos(a) * radius, height, std::sin(a) * radius));
        }
        Fan(Surface::Ground, base + glm::vec3(0, height, 0), rim, 0, p);
    }
}

void GeometrySink::Ball(Paint p, glm::vec3 c, glm::vec3 r, int sides) {
    const glm::vec2 uv = PaintUv(p);
    MeshPart& m = Part(Surface::Solid, c);
    // Half as many rows as sides, but at least 3: 8 sides give 4 rows, 5 sides give 3.
    const int rings = std::max(3, sides / 2);
    auto at = [&](int i, int j) {
        float th = 3.14159265f * j / rings, ph = 6.2831853f * i / sides;
        return glm::vec3(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
    };
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < sides; ++i) {
            glm::vec3 n[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
            const uint32_t base = uint32_t(m.vertices.size());
            // The unit direction is stored as the normal unscaled, so a stretched ball is still
            // shaded like a round one.
            for (auto& d : n) m.vertices.push_back(km::Vertex{c + d * r, d, uv});
            // The first and last rows meet at a pole: one triangle each.
            if (j > 0)
                for (uint32_t k : {0u, 1u, 2u}) m.indices.push_back(base + k);
            if (j + 1 < rings)
                for (uint32_t k : {0u, 2u, 3u}) m.indices.push_back(base + k);
        }
}

void GeometrySink::Fan(Surface s, glm::vec3 centre, const std::vector<glm::vec3>& rim, float k, Paint paint) {
    if (rim.size() < 2) return;
    MeshPart& m = Part(s, centre);
    // Asphalt takes its UVs from the world position and ignores the paint; other surfaces take the
    // paint's texel and ignore k.
    auto uvOf = [&](glm::vec3 q) { return s == Surface::Asphalt ? glm::vec2(q.x * k, q.z * k) : PaintUv(paint); };
    const uint32_t base = uint32_t(m.vertices.size());
    m.vertices.push_back(km::Vertex{centre, {0, 1, 0}, uvOf(centre)});
    for (const glm::vec3& q : rim) m.vertices.push_back(km::Vertex{q, {0, 1, 0}, uvOf(q)});
    // The centre sits at base and the rim starts at base + 1, so n rim points make n - 1
    // triangles.
    for (uint32_t i = 1; i < rim.size(); ++i) {
        m.indices.push_back(base);
        m.indices.push_back(base + i);
        m.indices.push_back(base + i + 1);
    }
}

void GeometrySink::Wall(Paint p, const std::vector<glm::vec3>& line, float y0, float y1) {
    const glm::vec2 uv = PaintUv(p);
    for (size_t i = 1; i < line.size(); ++i) {
        glm::vec3 a = line[i - 1], b = line[i];
        glm::vec3 d = b - a;
        d.y = 0;
        // A repeated point has no direction to take a normal from.
        if (glm::length(d) < 1e-5f) continue;
        d = glm::normalize(d);
        const glm::vec3 n{d.z, 0, -d.x};   // faces the right-hand side of the line's direction
        a.y = b.y = 0;
        // Each piece is filed by its own start point, so a long wall spreads over several chunks.
        // y0 and y1 are absolute heights; those in the line are dropped.
        PushQuad(Part(Surface::Ground, a), {a + glm::vec3(0, y0, 0), b + glm::vec3(0, y0, 0), b + glm::vec3(0, y1, 0), a + glm::vec3(0, y1, 0)},
                 {uv, uv, uv, uv}, n);
    }
}

std::vector<GeometrySink::Built> GeometrySink::Meshes() const {
    std::vector<Built> out;
    for (const auto& [key, part] : parts_) {
        if (part.empty()) continue;
        auto mesh = std::make_shared<km::Mesh>();
        mesh->vertices = part.vertices;
        mesh->indices = WithoutDegenerate(part);
        // A part can have indices and still lose them all as degenerate, hence this second test.
        if (mesh->indices.empty()) continue;
        mesh->OrientTriangles();
        mesh->WeldVertices();
        mesh->MarkChanged();
        // Facades go into the shadow map as their shape alone: a wall's storeys, each its own
        // quad for the texture, cast as one.
        if (Surface(key.first) == Surface::Facade) mesh->AddShadowStandIn(0.03f);
        out.push_back(Built{Surface(key.first), {key.second.first, key.second.second}, std::move(mesh)});
    }
    return out;
}

// The other shapes of this sink come down to this call. Vertices are not shared, and the winding
// stays as the caller gives it.
void ColliderSink::Triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    const uint32_t base = uint32_t(data.vertices.size());
    data.vertices.insert(data.vertices.end(), {a, b, c});
    data.indices.insert(data.indices.end(), {base, base + 1, base + 2});
}

void ColliderSink::Quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
}

void ColliderSink::Fan(glm::vec3 centre, const std::vector<glm::vec3>& rim) {
    for (size_t i = 1; i < rim.size(); ++i) Triangle(centre, rim[i - 1], rim[i]);
}

// Takes heights as the visual Wall does: from y0 and y1, not from the line.
void ColliderSink::Wall(const std::vector<glm::vec3>& line, float y0, float y1) {
    for (size_t i = 1; i < line.size(); ++i) {
        glm::vec3 a = line[i - 1], b = line[i];
        a.y = b.y = 0;
        Quad(a + glm::vec3(0, y0, 0), b + glm::vec3(0, y0, 0), b + glm::vec3(0, y1, 0), a + glm::vec3(0, y1, 0));
    }
}

}  // namespace world
