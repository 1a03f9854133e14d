#include "engine/physics/trigger_overlap.hpp"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>

namespace km {

namespace {

// A box (centre, unit axes, half extents), a point or a segment, each grown by a radius.
struct Primitive {
    enum Kind { Box, Segment } kind = Segment;
    btVector3 centre{0, 0, 0};
    btVector3 axis[3];         // box: unit axes; segment: axis[0] is the half segment
    btVector3 half{0, 0, 0};   // box only, without the margin
    btScalar radius = 0;       // the margin of a box, the radius of a sphere or capsule
};

std::optional<Primitive> Describe(const btCollisionShape& s, const btTransform& t) {
    Primitive p;
    p.centre = t.getOrigin();
    const btMatrix3x3& m = t.getBasis();
    switch (s.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
        const auto& box = static_cast<const btBoxShape&>(s);
        p.kind = Primitive::Box;
        p.half = box.getHalfExtentsWithoutMargin();
        if (p.half.x() < 0 || p.half.y() < 0 || p.half.z() < 0) return std::nullopt;
        p.radius = box.getMargin();
        for (int i = 0; i < 3; ++i) p.axis[i] = m.getColumn(i);
        return p;
    }
    case SPHERE_SHAPE_PROXYTYPE:
        p.axis[0] = btVector3(0, 0, 0);
        p.radius = static_cast<const btSphereShape&>(s).getRadius();
        return p;
    case CAPSULE_SHAPE_PROXYTYPE: {
        const auto& cap = static_cast<const btCapsuleShape&>(s);
        p.axis[0] = m.getColumn(cap.getUpAxis()) * cap.getHalfHeight();
        p.radius = cap.getRadius();
        return p;
    }
    default: return std::nullopt;
    }
}

// Squared distance from a point to a box without its margin.
btScalar PointBoxDistance2(const btVector3& q, const Primitive& b) {
    const btVector3 d = q - b.centre;
    btScalar out = 0;
    for (int i = 0; i < 3; ++i) {
        const btScalar x = d.dot(b.axis[i]);
        const btScalar over = std::abs(x) - b.half[i];
        if (over > 0) out += over * over;
    }
    return out;
}

// Golden-section search for the least value of a convex f over [0, 1] (to well under a
// millimetre over 40 steps). It stops early once `enough` accepts a value it tried; either way
// it returns the lower of its last two values, so it never lets go of the best point found.
template <class F, class Enough>
btScalar GoldenSectionLeast(const F& f, const Enough& enough) {
    const btScalar g = 0.6180339887;
    btScalar lo = 0, hi = 1, x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo), f1 = f(x1), f2 = f(x2);
    for (int i = 0; i < 40 && hi - lo > 1e-6; ++i) {
        if (enough(f1) || enough(f2)) break;
        if (f1 < f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - g * (hi - lo);
            f1 = f(x1);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + g * (hi - lo);
            f2 = f(x2);
        }
    }
    return std::min(f1, f2);
}

// Squared distance from a segment to a box: the distance along the segment is convex, so a
// golden-section search finds its least value.
btScalar SegmentBoxDistance2(const Primitive& seg, const Primitive& box) {
    const btVector3 a = seg.centre - seg.axis[0], ab = seg.axis[0] * 2;
    if (ab.length2() < 1e-12) return PointBoxDistance2(seg.centre, box);
    auto f = [&](btScalar t) { return PointBoxDistance2(a + ab * t, box); };
    return std::min({GoldenSectionLeast(f, [](btScalar) { return false; }), f(0), f(1)});
}

// Whether a segment comes within `reach` of a box: the answer SegmentBoxDistance2 gives, found
// sooner. A box axis on which the whole segment lies beyond the box by more than the reach
// parts them; the ends, and then each point the search tries, may touch at once (the search
// never lets go of the best point it has found, so its last answer is no nearer than any).
bool SegmentTouchesBox(const Primitive& seg, const Primitive& box, btScalar reach) {
    const btScalar reach2 = reach * reach;
    const btVector3 a = seg.centre - seg.axis[0], b = seg.centre + seg.axis[0], ab = seg.axis[0] * 2;
    for (int i = 0; i < 3; ++i) {
        const btScalar xa = (a - box.centre).dot(box.axis[i]), xb = (b - box.centre).dot(box.axis[i]);
        const btScalar limit = box.half[i] + reach;
        if (std::min(xa, xb) > limit || std::max(xa, xb) < -limit) return false;
    }
    if (ab.length2() < 1e-12) return PointBoxDistance2(seg.centre, box) <= reach2;
    if (PointBoxDistance2(a, box) <= reach2 || PointBoxDistance2(b, box) <= reach2) return true;
    auto f = [&](btScalar t) { return PointBoxDistance2(a + ab * t, box); };
    return GoldenSectionLeast(f, [&](btScalar v) { return v <= reach2; }) <= reach2;
}

// The radius of a sphere about a primitive's centre that holds all of it.
btScalar BoundingRadius(const Primitive& p) {
    return (p.kind == Primitive::Box ? p.half.length() : p.axis[0].length()) + p.radius;
}

// Squared distance between two segments (either may be a point).
btScalar SegmentSegmentDistance2(const Primitive& s1, const Primitive& s2) {
    const btVector3 p1 = s1.centre - s1.axis[0], d1 = s1.axis[0] * 2;
    const btVector3 p2 = s2.centre - s2.axis[0], d2 = s2.axis[0] * 2;
    const btVector3 r = p1 - p2;
    const btScalar a = d1.length2(), e = d2.length2(), f = d2.dot(r);
    btScalar s = 0, t = 0;
    const btScalar eps = 1e-12;
    if (a <= eps && e <= eps) return r.length2();
    if (a <= eps) {
        t = std::clamp(f / e, btScalar(0), btScalar(1));
    } else {
        const btScalar c = d1.dot(r);
        if (e <= eps) {
            s = std::clamp(-c / a, btScalar(0), btScalar(1));
        } else {
            const btScalar b = d1.dot(d2), denom = a * e - b * b;
            s = denom > eps ? std::clamp((b * f - c * e) / denom, btScalar(0), btScalar(1)) : 0;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, btScalar(0), btScalar(1));
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, btScalar(0), btScalar(1));
            }
        }
    }
    return ((p1 + d1 * s) - (p2 + d2 * t)).length2();
}

// Two boxes with rounded edges lie between the bare boxes and the boxes grown by their margins:
// apart when the grown ones are, cut into each other when the bare ones meet, else in the band
// between. One separating-axis pass (the fifteen axes) answers both.
enum class BoxPair { Apart, Meet, Between };
BoxPair ClassifyBoxes(const Primitive& A, const Primitive& B) {
    const btVector3 ha = A.half, hb = B.half;
    const btScalar ga = A.radius, gb = B.radius;
    const btVector3 d = B.centre - A.centre;
    btScalar R[3][3], AbsR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = A.axis[i].dot(B.axis[j]);
            AbsR[i][j] = std::abs(R[i][j]) + 1e-6;
        }
    bool bareApart = false;
    // An axis with its distance, the bare boxes' reach along it and what the margins add.
    auto axis = [&](btScalar dist, btScalar bare, btScalar grown) {
        if (dist > bare + grown) return true;
        bareApart = bareApart || dist > bare;
        return false;
    };
    const btScalar t[3] = {d.dot(A.axis[0]), d.dot(A.axis[1]), d.dot(A.axis[2])};
    for (int i = 0; i < 3; ++i) {
        const btScalar rb = hb[0] * AbsR[i][0] + hb[1] * AbsR[i][1] + hb[2] * AbsR[i][2];
        const btScalar gB = gb * (AbsR[i][0] + AbsR[i][1] + AbsR[i][2]);
        if (axis(std::abs(t[i]), ha[i] + rb, ga + gB)) return BoxPair::Apart;
    }
    for (int j = 0; j < 3; ++j) {
        const btScalar ra = ha[0] * AbsR[0][j] + ha[1] * AbsR[1][j] + ha[2] * AbsR[2][j];
        const btScalar gA = ga * (AbsR[0][j] + AbsR[1][j] + AbsR[2][j]);
        if (axis(std::abs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]), ra + hb[j], gA + gb)) return BoxPair::Apart;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const btScalar ra = ha[i1] * AbsR[i2][j] + ha[i2] * AbsR[i1][j];
            const btScalar rb = hb[j1] * AbsR[i][j2] + hb[j2] * AbsR[i][j1];
            const btScalar g = ga * (AbsR[i2][j] + AbsR[i1][j]) + gb * (AbsR[i][j2] + AbsR[i][j1]);
            if (axis(std::abs(t[i2] * R[i1][j] - t[i1] * R[i2][j]), ra + rb, g)) return BoxPair::Apart;
        }
    return bareApart ? BoxPair::Between : BoxPair::Meet;
}

// Closest point of a triangle to a point (its face, an edge or a corner).
btVector3 ClosestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c) {
    const btVector3 ab = b - a, ac = c - a, ap = p - a;
    const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const btVector3 bp = p - b;
    const btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const btScalar vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const btVector3 cp = p - c;
    const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const btScalar vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const btScalar va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const btScalar denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

Primitive SegmentOf(const btVector3& from, const btVector3& to) {
    Primitive s;
    s.centre = (from + to) * 0.5f;
    s.axis[0] = (to - from) * 0.5f;
    return s;
}

// Squared distance from a segment (or a point) to a triangle: zero where the segment passes
// through it, else the least of its ends against the face and of the segment against the edges.
btScalar SegmentTriangleDistance2(const Primitive& seg, const btVector3* t) {
    const btVector3 p = seg.centre - seg.axis[0], q = seg.centre + seg.axis[0];
    const btVector3 n = (t[1] - t[0]).cross(t[2] - t[0]);
    const btScalar dp = n.dot(p - t[0]), dq = n.dot(q - t[0]);
    if (n.length2() > 1e-12 && ((dp <= 0 && dq >= 0) || (dp >= 0 && dq <= 0)) && dp != dq) {
        const btVector3 x = p + (q - p) * (dp / (dp - dq));
        if ((ClosestOnTriangle(x, t[0], t[1], t[2]) - x).length2() < 1e-12) return 0;
    }
    btScalar best = std::min((ClosestOnTriangle(p, t[0], t[1], t[2]) - p).length2(),
                             (ClosestOnTriangle(q, t[0], t[1], t[2]) - q).length2());
    for (int i = 0; i < 3; ++i) best = std::min(best, SegmentSegmentDistance2(seg, SegmentOf(t[i], t[(i + 1) % 3])));
    return best;
}

// Separating-axis test of a box grown by `grow` (square edges) and a triangle: the box's three
// face normals, the triangle's normal and the nine edge crossings.
bool BoxTriangleApart(const Primitive& box, const btVector3* tri, btScalar grow) {
    const btVector3 h = box.half + btVector3(grow, grow, grow);
    btVector3 v[3];
    for (int i = 0; i < 3; ++i) {
        const btVector3 d = tri[i] - box.centre;
        v[i] = btVector3(d.dot(box.axis[0]), d.dot(box.axis[1]), d.dot(box.axis[2]));
    }
    for (int i = 0; i < 3; ++i) {
        const btScalar lo = std::min({v[0][i], v[1][i], v[2][i]}), hi = std::max({v[0][i], v[1][i], v[2][i]});
        if (lo > h[i] || hi < -h[i]) return true;
    }
    const btVector3 e[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
    auto apart = [&](const btVector3& axis) {
        if (axis.length2() < 1e-12) return false;
        const btScalar p0 = axis.dot(v[0]), p1 = axis.dot(v[1]), p2 = axis.dot(v[2]);
        const btScalar r = h[0] * std::abs(axis[0]) + h[1] * std::abs(axis[1]) + h[2] * std::abs(axis[2]);
        return std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r;
    };
    if (apart(e[0].cross(e[1]))) return true;
    const btVector3 unit[3] = {btVector3(1, 0, 0), btVector3(0, 1, 0), btVector3(0, 0, 1)};
    for (const btVector3& u : unit)
        for (const btVector3& edge : e)
            if (apart(u.cross(edge))) return true;
    return false;
}

// Squared distance from a box without its margin to a triangle that it does not cut: the closest
// features of two such solids are an edge of one against the other.
btScalar BoxTriangleDistance2(const Primitive& box, const btVector3* tri) {
    btScalar best = SegmentBoxDistance2(SegmentOf(tri[0], tri[1]), box);
    best = std::min(best, SegmentBoxDistance2(SegmentOf(tri[1], tri[2]), box));
    best = std::min(best, SegmentBoxDistance2(SegmentOf(tri[2], tri[0]), box));
    for (int i = 0; i < 3; ++i)
        for (int sa = -1; sa <= 1; sa += 2)
            for (int sb = -1; sb <= 1; sb += 2) {
                const int j = (i + 1) % 3, k = (i + 2) % 3;
                const btVector3 mid = box.centre + box.axis[j] * (box.half[j] * sa) + box.axis[k] * (box.half[k] * sb);
                Primitive edge;
                edge.centre = mid;
                edge.axis[0] = box.axis[i] * box.half[i];
                best = std::min(best, SegmentTriangleDistance2(edge, tri));
            }
    return best;
}

// Walks the triangles under a primitive's bounds and stops at the first one touched.
struct TriangleTouch : btTriangleCallback {
    const Primitive* prim = nullptr;
    bool touched = false;
    void processTriangle(btVector3* tri, int, int) override {
        if (touched) return;
        if (prim->kind == Primitive::Box) {
            // Square boxes first (grown by the margin: apart; bare: cut); only a triangle in the
            // band between needs the distance.
            const btScalar reach = prim->radius;
            if (BoxTriangleApart(*prim, tri, reach)) return;
            touched = !BoxTriangleApart(*prim, tri, 0) || BoxTriangleDistance2(*prim, tri) <= reach * reach;
            return;
        }
        const btScalar reach = prim->radius;
        if (SegmentTriangleDistance2(*prim, tri) <= reach * reach) touched = true;
    }
};

// The triangles of a mesh's tree under a box, as Bullet's own walk hands them out, except that
// once one touches the rest are not even read: the tree walk cannot be stopped, but reading each
// triangle's corners was most of its cost.
struct TrianglesUnder : btNodeOverlapCallback {
    TriangleTouch& touch;
    const btStridingMeshInterface& mesh;
    TrianglesUnder(TriangleTouch& t, const btStridingMeshInterface& m) : touch(t), mesh(m) {}
    void processNode(int part, int index) override {
        if (touch.touched) return;
        const unsigned char *vertices, *indices;
        int vertexCount, vertexStride, indexStride, faceCount;
        PHY_ScalarType vertexType, indexType;
        mesh.getLockedReadOnlyVertexIndexBase(&vertices, vertexCount, vertexType, vertexStride, &indices, indexStride,
                                              faceCount, indexType, part);
        const unsigned char* face = indices + index * indexStride;
        const btVector3& scaling = mesh.getScaling();
        btVector3 tri[3];
        for (int j = 2; j >= 0; --j) {
            const int v = indexType == PHY_SHORT     ? reinterpret_cast<const unsigned short*>(face)[j]
                          : indexType == PHY_INTEGER ? int(reinterpret_cast<const unsigned int*>(face)[j])
                                                     : face[j];
            if (vertexType == PHY_FLOAT) {
                const float* p = reinterpret_cast<const float*>(vertices + v * vertexStride);
                tri[j] = btVector3(p[0] * scaling.x(), p[1] * scaling.y(), p[2] * scaling.z());
            } else {
                const double* p = reinterpret_cast<const double*>(vertices + v * vertexStride);
                tri[j] = btVector3(btScalar(p[0]) * scaling.x(), btScalar(p[1]) * scaling.y(), btScalar(p[2]) * scaling.z());
            }
        }
        touch.processTriangle(tri, part, index);
        mesh.unLockReadOnlyVertexBase(part);
    }
};

}  // namespace

std::optional<bool> PrimitivesOverlap(const btCollisionShape& sa, const btTransform& ta, const btCollisionShape& sb,
                                      const btTransform& tb) {
    const auto a = Describe(sa, ta), b = Describe(sb, tb);
    if (!a || !b) return std::nullopt;
    // Most pairs the broadphase hands over are near, not touching: their bounding spheres part.
    const btScalar bound = BoundingRadius(*a) + BoundingRadius(*b);
    if ((a->centre - b->centre).length2() > bound * bound) return false;
    if (a->kind == Primitive::Box && b->kind == Primitive::Box) {
        switch (ClassifyBoxes(*a, *b)) {
        case BoxPair::Apart: return false;
        case BoxPair::Meet: return true;
        case BoxPair::Between: return std::nullopt;
        }
    }
    const btScalar reach = a->radius + b->radius;
    if (a->kind == Primitive::Box) return SegmentTouchesBox(*b, *a, reach);
    if (b->kind == Primitive::Box) return SegmentTouchesBox(*a, *b, reach);
    return SegmentSegmentDistance2(*a, *b) <= reach * reach;
}

std::optional<bool> PrimitiveTouchesMesh(const btCollisionShape& primitive, const btTransform& tp,
                                         const btCollisionShape& mesh, const btTransform& tm) {
    // A margin on the triangles is Bullet's to weigh (its sphere test leaves it out, its general
    // one does not); the game's meshes have none.
    if (mesh.getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE || mesh.getMargin() != 0) return std::nullopt;
    // In the mesh's own frame, where its triangles are given.
    const btTransform local = tm.inverse() * tp;
    const auto prim = Describe(primitive, local);
    if (!prim) return std::nullopt;
    btVector3 lo, hi;
    primitive.getAabb(local, lo, hi);
    TriangleTouch walk;
    walk.prim = &*prim;
    const auto& bvhMesh = static_cast<const btBvhTriangleMeshShape&>(mesh);
    if (const btOptimizedBvh* bvh = const_cast<btBvhTriangleMeshShape&>(bvhMesh).getOptimizedBvh()) {
        TrianglesUnder nodes(walk, *bvhMesh.getMeshInterface());
        bvh->reportAabbOverlappingNodex(&nodes, lo, hi);
    } else {
        bvhMesh.processAllTriangles(&walk, lo, hi);
    }
    return walk.touched;
}

}  // namespace km
