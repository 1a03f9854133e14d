#include "platform/physics/trigger_overlap.hpp"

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

// Squared distance from a segment to a box: the distance along the segment is convex, so a
// golden-section search finds its least value (to well under a millimetre over 40 steps).
btScalar SegmentBoxDistance2(const Primitive& seg, const Primitive& box) {
    const btVector3 a = seg.centre - seg.axis[0], ab = seg.axis[0] * 2;
    if (ab.length2() < 1e-12) return PointBoxDistance2(seg.centre, box);
    auto f = [&](btScalar t) { return PointBoxDistance2(a + ab * t, box); };
    const btScalar g = 0.6180339887;
    btScalar lo = 0, hi = 1, x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo), f1 = f(x1), f2 = f(x2);
    for (int i = 0; i < 40 && hi - lo > 1e-6; ++i) {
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
    return std::min({f1, f2, f(0), f(1)});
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

// Separating-axis test of two boxes each grown by `grow` on every side (the fifteen axes).
bool BoxesApart(const Primitive& A, const Primitive& B, btScalar growA, btScalar growB) {
    const btVector3 ha = A.half + btVector3(growA, growA, growA), hb = B.half + btVector3(growB, growB, growB);
    const btVector3 d = B.centre - A.centre;
    btScalar R[3][3], AbsR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = A.axis[i].dot(B.axis[j]);
            AbsR[i][j] = std::abs(R[i][j]) + 1e-6;
        }
    const btScalar t[3] = {d.dot(A.axis[0]), d.dot(A.axis[1]), d.dot(A.axis[2])};
    for (int i = 0; i < 3; ++i)
        if (std::abs(t[i]) > ha[i] + hb[0] * AbsR[i][0] + hb[1] * AbsR[i][1] + hb[2] * AbsR[i][2]) return true;
    for (int j = 0; j < 3; ++j)
        if (std::abs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) >
            ha[0] * AbsR[0][j] + ha[1] * AbsR[1][j] + ha[2] * AbsR[2][j] + hb[j])
            return true;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const btScalar ra = ha[i1] * AbsR[i2][j] + ha[i2] * AbsR[i1][j];
            const btScalar rb = hb[j1] * AbsR[i][j2] + hb[j2] * AbsR[i][j1];
            if (std::abs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return true;
        }
    return false;
}

}  // namespace

std::optional<bool> PrimitivesOverlap(const btCollisionShape& sa, const btTransform& ta, const btCollisionShape& sb,
                                      const btTransform& tb) {
    const auto a = Describe(sa, ta), b = Describe(sb, tb);
    if (!a || !b) return std::nullopt;
    if (a->kind == Primitive::Box && b->kind == Primitive::Box) {
        // The rounded boxes lie between the bare boxes and the boxes grown by the full margins.
        if (BoxesApart(*a, *b, a->radius, b->radius)) return false;
        if (!BoxesApart(*a, *b, 0, 0)) return true;
        return std::nullopt;
    }
    const btScalar reach = a->radius + b->radius;
    if (a->kind == Primitive::Box) return SegmentBoxDistance2(*b, *a) <= reach * reach;
    if (b->kind == Primitive::Box) return SegmentBoxDistance2(*a, *b) <= reach * reach;
    return SegmentSegmentDistance2(*a, *b) <= reach * reach;
}

}  // namespace km
