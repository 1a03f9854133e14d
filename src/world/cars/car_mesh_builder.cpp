/*
 * Gathers vertices and triangles by material slot and joins them into one mesh with a submesh for
 * each slot that has triangles. The shape methods write through Vertex and Triangle, whose indices
 * count within their slot until Append or Finish shifts them. Shapes give each corner a normal but
 * not a dependable winding; Finish orients the triangles at the end. StandClear and DropTriangles
 * rework what is already stored, so they belong after the shapes they affect and before Finish.
 * MonotoneCurve stands apart and interpolates a value through given points without overshooting
 * them.
 */
#include "world/cars/car_mesh_builder.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <glm/gtc/constants.hpp>

namespace world::carmesh {

namespace {

// Collapsed edges and coincident points give a cross product near zero, which must not be divided
// by. The fallback direction is tried next, and straight up is the last resort, so the result has
// unit length.
glm::vec3 SafeNormal(const glm::vec3& n, const glm::vec3& fallback) {
    float l = glm::length(n);
    if (l > 1e-9f) return n / l;
    float f = glm::length(fallback);
    return f > 1e-9f ? fallback / f : glm::vec3(0, 1, 0);
}

}  // namespace

// Grows the list on demand, to slots_ at least: with slots_ at 8, slot 2 makes 8 parts and slot 9
// makes 10. Growing can move the parts, so a returned reference must not be kept across a call for
// a higher slot. The slot must not be negative.
MeshBuilder::Part& MeshBuilder::part(int slot) {
    if (slot >= int(parts_.size())) parts_.resize(size_t(std::max(slot + 1, slots_)));
    return parts_[size_t(slot)];
}

// The returned index counts within this slot and is valid only in a Triangle call for the same
// slot.
uint32_t MeshBuilder::Vertex(int slot, const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv) {
    auto& pt = part(slot);
    pt.vertices.push_back({p, n, uv});
    return uint32_t(pt.vertices.size() - 1);
}

// Lifts the picked corners of one slot along their own normals until they stand `clearance` away
// from the faces `under` accepts. It files the corners by cube, pairs each with the faces near it,
// then moves the corners one by one. Only positions change; normals, uv and triangles stay.
void MeshBuilder::StandClear(int slot, const std::function<bool(const km::Vertex&)>& pick,
                             const std::function<bool(int, const km::Vertex&)>& under, float clearance) {
    if (slot >= int(parts_.size()) || !(clearance > 0.f)) return;
    std::vector<km::Vertex>& moving = parts_[size_t(slot)].vertices;
    // The corners to lay clear, filed by cubes of a few centimetres.
    const float cell = 0.04f, reach = 3.f * clearance;   // a corner moves by less than twice the clearance
    const auto cellOf = [&](const glm::vec3& p) { return glm::ivec3(glm::floor(p / cell)); };
    // Packs the three cube coordinates into 21 bits each. The mask turns negative ones into large
    // values (-1 becomes 0x1fffff), so they stay distinct from the positive ones for models of any
    // ordinary size.
    const auto key = [](const glm::ivec3& c) {
        return (uint64_t(uint32_t(c.x) & 0x1fffff) << 42) | (uint64_t(uint32_t(c.y) & 0x1fffff) << 21) | (uint32_t(c.z) & 0x1fffff);
    };
    std::vector<std::pair<uint64_t, uint32_t>> filed;
    for (uint32_t i = 0; i < moving.size(); ++i)
        if (pick(moving[i])) filed.emplace_back(key(cellOf(moving[i].position)), i);
    if (filed.empty()) return;
    // Sorting puts the corners of one cube side by side, which the lower_bound search below relies
    // on.
    std::sort(filed.begin(), filed.end());
    // Most faces are nowhere near a lamp: a bit per hashed cube says where to look at all.
    std::vector<bool> occupied(4096, false);
    // The shift by 52 keeps the top 12 bits, 0 to 4095, matching the size of `occupied`. Two cubes
    // sharing a bit cost only a needless search, since the full key decides.
    const auto bit = [](uint64_t k) { return size_t((k * 0x9e3779b97f4a7c15ull) >> 52); };
    for (const auto& f : filed) occupied[bit(f.first)] = true;
    struct Face {
        glm::vec3 a, b, c;
    };
    std::vector<Face> faces;
    std::vector<std::pair<uint32_t, uint32_t>> near;   // corner, face: the faces along a corner and within reach of it
    for (int s = 0; s < int(parts_.size()); ++s) {
        const Part& pt = parts_[size_t(s)];
        for (size_t i = 0; i + 2 < pt.indices.size(); i += 3) {
            const km::Vertex &va = pt.vertices[pt.indices[i]], &vb = pt.vertices[pt.indices[i + 1]], &vc = pt.vertices[pt.indices[i + 2]];
            // Only the face's first corner is shown to `under`, and its answer holds for the whole
            // face. Faces of the moving slot are offered too, so `under` has to refuse that slot
            // if its own faces should not push it.
            if (!under(s, va)) continue;
            glm::vec3 n = glm::cross(vb.position - va.position, vc.position - va.position);
            if (glm::length(n) < 1e-12f) continue;
            // Wound as the finished mesh will be: its face normal agreeing with its corners'.
            n = glm::normalize(glm::dot(n, va.normal + vb.normal + vc.normal) < 0.f ? -n : n);
            // The box is widened by three clearances: up to two for the corner's travel and one
            // for the distance to be kept. Faces a corner could reach only after moving are thus
            // already paired with it.
            const glm::vec3 lo = glm::min(va.position, glm::min(vb.position, vc.position)) - reach,
                            hi = glm::max(va.position, glm::max(vb.position, vc.position)) + reach;
            const glm::ivec3 clo = cellOf(lo), chi = cellOf(hi);
            bool any = false;
            for (int x = clo.x; x <= chi.x; ++x)
                for (int y = clo.y; y <= chi.y; ++y)
                    for (int z = clo.z; z <= chi.z; ++z) {
                        const uint64_t k = key({x, y, z});
                        if (!occupied[bit(k)]) continue;
                        for (auto it = std::lower_bound(filed.begin(), filed.end(), std::make_pair(k, 0u));
                             it != filed.end() && it->first == k; ++it) {
                            const km::Vertex& v = moving[it->second];
                            if (glm::any(glm::lessThan(v.position, lo)) || glm::any(glm::greaterThan(v.position, hi))) continue;
                            // Keeps faces turned within about 45 degrees of the corner's normal. A
                            // face at a steeper angle would need a long slide along the normal to
                            // get clear.
                            if (glm::dot(n, glm::normalize(v.normal)) < 0.7f) continue;
                            // The face is stored only after the search, so faces.size() is the
                            // index it will get; setting `any` makes sure that it is stored.
                            near.emplace_back(it->second, uint32_t(faces.size()));
                            any = true;
                        }
                    }
            if (any) faces.push_back({va.position, vb.position, vc.position});
        }
    }
    // Groups the pairs by corner, so the loop below can take each corner's faces as one run from i
    // to j.
    std::sort(near.begin(), near.end());
    const auto nearest = [](const glm::vec3& p, const Face& f) {
        // The nearest point of the face to p (the usual walk over the triangle's regions).
        const glm::vec3 ab = f.b - f.a, ac = f.c - f.a, ap = p - f.a;
        const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
        if (d1 <= 0.f && d2 <= 0.f) return f.a;
        const glm::vec3 bp = p - f.b;
        const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
        if (d3 >= 0.f && d4 <= d3) return f.b;
        // vc, vb and va are the unscaled weights of corners c, b and a. A weight of zero or less
        // puts the point beyond the opposite edge, and the nearest point is then sought on that
        // edge.
        const float vc = d1 * d4 - d3 * d2;
        if (vc <= 0.f && d1 >= 0.f && d3 <= 0.f) return f.a + ab * (d1 / (d1 - d3));
        const glm::vec3 cp = p - f.c;
        const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
        if (d6 >= 0.f && d5 <= d6) return f.c;
        const float vb = d5 * d2 - d1 * d6;
        if (vb <= 0.f && d2 >= 0.f && d6 <= 0.f) return f.a + ac * (d2 / (d2 - d6));
        const float va = d3 * d6 - d5 * d4;
        if (va <= 0.f && d4 - d3 >= 0.f && d5 - d6 >= 0.f) return f.b + (f.c - f.b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
        // The sum of the weights is zero only for a face without area, and those were dropped
        // before pairing.
        const float den = 1.f / (va + vb + vc);
        return f.a + ab * (vb * den) + ac * (vc * den);
    };
    for (size_t i = 0; i < near.size();) {
        size_t j = i;
        while (j < near.size() && near[j].first == near[i].first) ++j;
        km::Vertex& v = moving[near[i].first];
        const glm::vec3 n = glm::normalize(v.normal);
        // The step along the facing that takes the corner `clearance` from each face too near
        // (o the way from the face's nearest point: |o + n t| = clearance), the largest; a few
        // rounds, as stepping clear of one face can bring it nearer another.
        for (int round = 0; round < 8; ++round) {
            float step = 0.f;
            for (size_t k = i; k < j; ++k) {
                const glm::vec3 o = v.position - nearest(v.position, faces[near[k].second]);
                const float on = glm::dot(o, n), oo = glm::dot(o, o);
                if (oo >= clearance * clearance) continue;
                // The larger root of the distance equation, which ends on the outer side. With a
                // clearance of 0.004, a corner lying on the face steps 0.004, and one 0.001
                // beneath it steps 0.005.
                step = std::max(step, -on + std::sqrt(std::max(0.f, on * on - oo + clearance * clearance)));
            }
            if (!(step > 1e-6f)) break;
            v.position += n * step;
        }
        i = j;
    }
}

void MeshBuilder::Triangle(int slot, uint32_t a, uint32_t b, uint32_t c) {
    auto& pt = part(slot);
    pt.indices.insert(pt.indices.end(), {a, b, c});
}

// Takes the corners in order around the outline, in either direction, since the normal is turned
// away from `inside`. Taking it from the diagonals still works when one edge has shrunk to a
// point. The four corners are its own, so the face is shaded flat.
void MeshBuilder::Quad(int slot, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
                       const glm::vec3& inside, const glm::vec2& uv) {
    glm::vec3 centre = (a + b + c + d) * 0.25f;
    glm::vec3 n = SafeNormal(glm::cross(c - a, d - b), centre - inside);
    if (glm::dot(n, centre - inside) < 0) n = -n;
    uint32_t i0 = Vertex(slot, a, n, uv), i1 = Vertex(slot, b, n, uv), i2 = Vertex(slot, c, n, uv),
             i3 = Vertex(slot, d, n, uv);
    Triangle(slot, i0, i1, i2);
    Triangle(slot, i0, i2, i3);
}

// Expects the points row by row, at least rows * cols of them, and adds nothing if there are fewer
// or if either count is below 2. `inside` gives a point within the body near p, which decides the
// side the normals face; flatUv is used when no uv function is passed.
void MeshBuilder::Grid(int slot, const std::vector<glm::vec3>& pts, int rows, int cols,
                       const std::function<glm::vec3(const glm::vec3&)>& inside,
                       const std::function<glm::vec2(const glm::vec3&, int, int)>& uv, glm::vec2 flatUv) {
    if (rows < 2 || cols < 2 || int(pts.size()) < rows * cols) return;
    auto at = [&](int r, int c) { return pts[size_t(r * cols + c)]; };
    uint32_t base = 0;
    bool first = true;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            glm::vec3 p = at(r, c);
            // The slope is taken between the neighbours on both sides, which smooths the shading;
            // at a border the point itself stands in for the absent neighbour.
            glm::vec3 du = at(r, std::min(c + 1, cols - 1)) - at(r, std::max(c - 1, 0));
            glm::vec3 dv = at(std::min(r + 1, rows - 1), c) - at(std::max(r - 1, 0), c);
            glm::vec3 out = p - inside(p);
            glm::vec3 n = SafeNormal(glm::cross(du, dv), out);
            if (glm::dot(n, out) < 0) n = -n;
            uint32_t i = Vertex(slot, p, n, uv ? uv(p, r, c) : flatUv);
            if (first) base = i, first = false;
        }
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < cols; ++c) {
            // Works because the grid's vertices were added without a gap. With 4 columns, row 1
            // and column 2, a is base + 6, b 7, d 10 and e 11.
            uint32_t a = base + uint32_t(r * cols + c), b = a + 1, d = a + uint32_t(cols), e = d + 1;
            Triangle(slot, a, b, e);
            Triangle(slot, a, e, d);
        }
}

void MeshBuilder::Box(int slot, const glm::vec3& centre, const glm::vec3& half, const glm::quat& rot,
                      const glm::vec2& uv, unsigned faces) {
    static const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int ax = 0; ax < 3; ++ax)
        for (int s = -1; s <= 1; s += 2) {
            // Two bits per axis, negative side first: bits 0 and 1 are -x and +x, 2 and 3 are -y
            // and +y, 4 and 5 are -z and +z. A mask of 63 draws all six sides, and 59 leaves out
            // the underside.
            if (!((faces >> (ax * 2 + (s > 0))) & 1u)) continue;
            glm::vec3 n = axes[ax] * float(s);
            glm::vec3 u = axes[(ax + 1) % 3], v = axes[(ax + 2) % 3];
            glm::vec3 c = n * half[ax];
            float hu = half[(ax + 1) % 3], hv = half[(ax + 2) % 3];
            glm::vec3 p[4] = {c - u * hu - v * hv, c + u * hu - v * hv, c + u * hu + v * hv, c - u * hu + v * hv};
            glm::vec3 wn = rot * n;
            uint32_t i[4];
            for (int k = 0; k < 4; ++k) i[k] = Vertex(slot, centre + rot * p[k], wn, uv);
            Triangle(slot, i[0], i[1], i[2]);
            Triangle(slot, i[0], i[2], i[3]);
        }
}

void MeshBuilder::Cylinder(int slot, const glm::vec3& a, const glm::vec3& b, float radius, int segments,
                           const glm::vec2& uv) {
    glm::vec3 axis = b - a;
    float len = glm::length(axis);
    if (len < 1e-6f) return;
    axis /= len;
    // The helper direction must not run along the axis, or the cross product below would vanish;
    // near-vertical cylinders therefore use x.
    glm::vec3 ref = std::abs(axis.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    glm::vec3 u = glm::normalize(glm::cross(axis, ref)), v = glm::cross(axis, u);
    uint32_t ca = Vertex(slot, a, -axis, uv), cb = Vertex(slot, b, axis, uv);
    uint32_t first = 0;
    // Each step adds four vertices: side at a, side at b, cap at a, cap at b. Caps have their own
    // copies because their normals point along the axis, which keeps the rim sharp. The last step
    // repeats the first position to close the ring.
    for (int i = 0; i <= segments; ++i) {
        float t = glm::two_pi<float>() * float(i) / float(segments);
        glm::vec3 d = u * std::cos(t) + v * std::sin(t);
        uint32_t s0 = Vertex(slot, a + d * radius, d, uv);
        Vertex(slot, b + d * radius, d, uv);
        Vertex(slot, a + d * radius, -axis, uv);
        Vertex(slot, b + d * radius, axis, uv);
        if (i == 0) {
            first = s0;
            continue;
        }
        // The same four vertices of the previous step, so p + 2 and p + 3 are its cap corners.
        uint32_t p = s0 - 4;
        Triangle(slot, p, p + 1, s0 + 1);
        Triangle(slot, p, s0 + 1, s0);
        Triangle(slot, ca, p + 2, s0 + 2);
        Triangle(slot, cb, s0 + 3, p + 3);
    }
    (void)first;
}

// Turns the profile around the x axis through `centre`: a profile point's x is the offset along
// the axis and its y the radius. The direction of the profile matters, because normals are not
// corrected here: running from (0, 1) to (1, 1) gives (0, 1), facing away from the axis.
void MeshBuilder::Lathe(int slot, const glm::vec3& centre, const std::vector<glm::vec2>& profile, int segments,
                        const glm::vec2& uv) {
    size_t n = profile.size();
    if (n < 2) return;
    // Profile normals per segment: the profile runs so that (-dr, dx) faces outward.
    std::vector<glm::vec2> segN(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
        glm::vec2 t = profile[i + 1] - profile[i];
        glm::vec2 nn(-t.y, t.x);
        float l = glm::length(nn);
        segN[i] = l > 1e-9f ? nn / l : glm::vec2(0, 1);
    }
    // Normal for one end of a segment, blended with the segment it meets there. The first and last
    // segments have no neighbour on their outer end and use themselves.
    auto endNormal = [&](size_t seg, bool atStart) {
        glm::vec2 own = segN[seg];
        size_t nb = atStart ? (seg == 0 ? seg : seg - 1) : (seg + 2 < n ? seg + 1 : seg);
        glm::vec2 other = segN[nb];
        if (glm::dot(own, other) > 0.64f) return glm::normalize(own + other);   // under ~50 degrees: smooth
        return own;
    };
    // Each segment gets its own pair of rings, so two segments meeting at a sharp angle can keep
    // different normals at the shared radius.
    for (size_t s = 0; s + 1 < n; ++s) {
        if (glm::length(profile[s + 1] - profile[s]) < 1e-7f) continue;
        glm::vec2 n0 = endNormal(s, true), n1 = endNormal(s, false);
        uint32_t base = 0;
        for (int i = 0; i <= segments; ++i) {
            float t = glm::two_pi<float>() * float(i) / float(segments);
            glm::vec3 radial(0, std::cos(t), std::sin(t));
            auto P = [&](const glm::vec2& pr) { return centre + glm::vec3(pr.x, 0, 0) + radial * pr.y; };
            auto N = [&](const glm::vec2& nr) { return glm::normalize(glm::vec3(nr.x, 0, 0) + radial * nr.y); };
            uint32_t a = Vertex(slot, P(profile[s]), N(n0), uv);
            Vertex(slot, P(profile[s + 1]), N(n1), uv);
            if (i == 0) {
                base = a;
                continue;
            }
            uint32_t p = a - 2;
            Triangle(slot, p, p + 1, a + 1);
            Triangle(slot, p, a + 1, a);
        }
        (void)base;
    }
}

// Rings run from the +y pole to the -y pole. All three radii must be non-zero, as the normals
// divide by their squares.
void MeshBuilder::Ellipsoid(int slot, const glm::vec3& centre, const glm::vec3& radii, int segments, int rings,
                            const glm::vec2& uv) {
    std::vector<glm::vec3> pts;
    for (int r = 0; r <= rings; ++r) {
        float phi = glm::pi<float>() * float(r) / float(rings);
        for (int s = 0; s <= segments; ++s) {
            float th = glm::two_pi<float>() * float(s) / float(segments);
            glm::vec3 d(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
            pts.push_back(centre + d * radii);
        }
    }
    // Normals of an ellipsoid: the gradient of its implicit form.
    uint32_t base = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        // A plain direction from the centre would be wrong for unequal radii. With radii (2, 1, 1)
        // the point (1.414, 0.707, 0) gives (0.354, 0.707, 0), leaning towards the short axis as
        // the surface does.
        glm::vec3 q = (pts[i] - centre) / (radii * radii);
        uint32_t v = Vertex(slot, pts[i], SafeNormal(q, pts[i] - centre), uv);
        if (i == 0) base = v;
    }
    int cols = segments + 1;
    // At the poles each quad is a triangle: its other half would have no area.
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            uint32_t a = base + uint32_t(r * cols + s), b = a + 1, d = a + uint32_t(cols), e = d + 1;
            if (r > 0) Triangle(slot, a, b, e);
            if (r < rings - 1) Triangle(slot, a, e, d);
        }
}

// A flat fan around `centre` with a superellipse outline in the plane of u and v. Exponent 2 gives
// an ellipse and higher values a squarer shape: at 4, the 45 degree point reaches 0.84 of a and b
// instead of 0.71.
void MeshBuilder::Patch(int slot, const glm::vec3& centre, const glm::vec3& u, const glm::vec3& v, float a, float b,
                        float exponent, const glm::vec3& normal, const glm::vec2& uv, int segments) {
    uint32_t c = Vertex(slot, centre, normal, uv);
    float e = 2.f / std::max(exponent, 0.5f);
    for (int i = 0; i <= segments; ++i) {
        float t = glm::two_pi<float>() * float(i) / float(segments);
        float ct = std::cos(t), st = std::sin(t);
        // The power is taken of the absolute value and the sign put back, since a negative base
        // with a fractional power gives no number.
        float x = std::copysign(std::pow(std::abs(ct), e), ct) * a;
        float y = std::copysign(std::pow(std::abs(st), e), st) * b;
        uint32_t k = Vertex(slot, centre + u * x + v * y, normal, uv);
        if (i > 0) Triangle(slot, c, k - 1, k);
    }
}

// Slot numbers carry over unchanged, so both builders must use them for the same materials.
// `other` must be a different builder, because its vertices are read while this one's lists grow.
void MeshBuilder::Append(const MeshBuilder& other, const glm::mat4& transform) {
    // The inverse transpose keeps normals perpendicular to their surfaces under uneven scaling;
    // the transform must be invertible.
    glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(transform)));
    for (int s = 0; s < int(other.parts_.size()); ++s) {
        const auto& src = other.parts_[size_t(s)];
        if (src.indices.empty()) continue;
        auto& dst = part(s);
        uint32_t base = uint32_t(dst.vertices.size());
        for (const auto& v : src.vertices)
            dst.vertices.push_back(
                {glm::vec3(transform * glm::vec4(v.position, 1.f)), SafeNormal(nm * v.normal, v.normal), v.uv});
        for (uint32_t i : src.indices) dst.indices.push_back(base + i);
    }
}

int MeshBuilder::triangles() const {
    size_t n = 0;
    for (const auto& p : parts_) n += p.indices.size() / 3;
    return int(n);
}

// Removes the triangles whose three corners are all hidden; one that is partly hidden stays whole.
// `first` is a triangle number within this slot, unlike triangles(), which sums over all slots.
// The vertices are left in place.
void MeshBuilder::DropTriangles(int slot, int first, const std::function<bool(const glm::vec3&)>& hidden) {
    if (slot >= int(parts_.size())) return;
    Part& p = parts_[size_t(slot)];
    size_t out = size_t(std::max(first, 0)) * 3;
    for (size_t t = out; t + 2 < p.indices.size(); t += 3) {
        if (hidden(p.vertices[p.indices[t]].position) && hidden(p.vertices[p.indices[t + 1]].position) &&
            hidden(p.vertices[p.indices[t + 2]].position))
            continue;
        // Kept triangles move down over dropped ones; `out` never passes t, so nothing unread is
        // overwritten.
        for (size_t k = 0; k < 3; ++k) p.indices[out + k] = p.indices[t + k];
        out += 3;
    }
    // If `first` lies past the end, the smaller size leaves the list as it was.
    p.indices.resize(std::min(out, p.indices.size()));
}

// Leaves the builder unchanged. Slots without triangles get no submesh, so `present` is needed to
// assign materials: with only slots 0 and 3 filled it holds 0 and 3, and submesh 1 belongs to slot
// 3.
std::shared_ptr<km::Mesh> MeshBuilder::Finish(const std::string& name, std::vector<int>* present) const {
    auto mesh = std::make_shared<km::Mesh>();
    mesh->name = name;
    if (present) present->clear();
    for (int s = 0; s < int(parts_.size()); ++s) {
        const auto& p = parts_[size_t(s)];
        if (p.indices.empty()) continue;
        uint32_t base = uint32_t(mesh->vertices.size());
        km::SubMesh sm;
        sm.indexStart = uint32_t(mesh->indices.size());
        sm.indexCount = uint32_t(p.indices.size());
        mesh->vertices.insert(mesh->vertices.end(), p.vertices.begin(), p.vertices.end());
        for (uint32_t i : p.indices) mesh->indices.push_back(base + i);
        mesh->subMeshes.push_back(sm);
        if (present) present->push_back(s);
    }
    mesh->OrientTriangles();
    mesh->WeldVertices();   // parts emit each face's corners anew
    mesh->MarkChanged();
    return mesh;
}

// Accepts the points in any order and works out one slope per point for the cubic pieces between
// them.
MonotoneCurve::MonotoneCurve(std::vector<glm::vec2> points) : p_(std::move(points)) {
    std::sort(p_.begin(), p_.end(), [](const glm::vec2& a, const glm::vec2& b) { return a.x < b.x; });
    size_t n = p_.size();
    m_.assign(n, 0.f);
    if (n < 2) return;
    std::vector<float> d(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
        // The floor keeps two points with the same x from dividing by zero.
        float dx = std::max(p_[i + 1].x - p_[i].x, 1e-6f);
        d[i] = (p_[i + 1].y - p_[i].y) / dx;
    }
    m_[0] = d[0];
    m_[n - 1] = d[n - 2];
    // Where the data turns or runs flat the slope is zero, so the curve's peak or dip lies on the
    // point itself.
    for (size_t i = 1; i + 1 < n; ++i) m_[i] = (d[i - 1] * d[i] <= 0) ? 0.f : (d[i - 1] + d[i]) * 0.5f;
    // Fritsch-Carlson: limit the slopes so no segment overshoots.
    for (size_t i = 0; i + 1 < n; ++i) {
        if (d[i] == 0) {
            m_[i] = m_[i + 1] = 0;
            continue;
        }
        float a = m_[i] / d[i], b = m_[i + 1] / d[i];
        float s = a * a + b * b;
        // Slopes a and b, relative to the segment's own, are pulled back onto a circle of radius
        // 3. With d = 1, slopes 4 and 3 give s = 25 and t = 0.6, and become 2.4 and 1.8.
        if (s > 9.f) {
            float t = 3.f / std::sqrt(s);
            m_[i] = t * a * d[i];
            m_[i + 1] = t * b * d[i];
        }
    }
}

// Outside the points the curve holds the first or last value, a single point gives a constant, and
// an empty curve gives 0.
float MonotoneCurve::operator()(float x) const {
    if (p_.empty()) return 0.f;
    if (x <= p_.front().x) return p_.front().y;
    if (x >= p_.back().x) return p_.back().y;
    // The end checks above leave x strictly between the first and last point, so both i and i + 1
    // exist.
    size_t i = size_t(std::upper_bound(p_.begin(), p_.end(), x, [](float v, const glm::vec2& p) { return v < p.x; }) -
                      p_.begin()) - 1;
    float h = std::max(p_[i + 1].x - p_[i].x, 1e-6f);
    float t = (x - p_[i].x) / h;
    float t2 = t * t, t3 = t2 * t;
    // Cubic Hermite form: t = 0 gives the left point's value and t = 1 the right one's. Slopes are
    // per unit of x, so they are multiplied by h to suit t.
    return (2 * t3 - 3 * t2 + 1) * p_[i].y + (t3 - 2 * t2 + t) * h * m_[i] + (-2 * t3 + 3 * t2) * p_[i + 1].y +
           (t3 - t2) * h * m_[i + 1];
}

}  // namespace world::carmesh
