#include "engine/render/occlusion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace km {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

}  // namespace

bool OcclusionBuffer::ScreenRect(const glm::vec3* points, int count, Rect& r) const {
    float umin = kInf, umax = -kInf, vmin = kInf, vmax = -kInf, zmin = kInf;
    for (int i = 0; i < count; ++i) {
        const glm::vec3& p = points[i];
        if (p.z <= near_) return false;
        const float u = (p.x / (p.z * sx_) + 1.f) * 0.5f * float(w_);
        const float v = (p.y / (p.z * sy_) + 1.f) * 0.5f * float(h_);
        umin = std::min(umin, u);
        umax = std::max(umax, u);
        vmin = std::min(vmin, v);
        vmax = std::max(vmax, v);
        zmin = std::min(zmin, p.z);
    }
    // Every cell the box touches, a little widened against rounding.
    r.x0 = std::clamp(int(std::floor(umin - 1e-3f)), 0, w_);
    r.x1 = std::clamp(int(std::ceil(umax + 1e-3f)), 0, w_);
    r.y0 = std::clamp(int(std::floor(vmin - 1e-3f)), 0, h_);
    r.y1 = std::clamp(int(std::ceil(vmax + 1e-3f)), 0, h_);
    r.nearZ = zmin;
    return true;
}

bool OcclusionBuffer::ClippedRect(const glm::vec3 corners[8], Rect& r) const {
    // The corners beyond the near plane, and where the edges cross it: the part of the box the
    // camera can see lies within them.
    glm::vec3 pts[8 + 12];
    int n = 0;
    for (int i = 0; i < 8; ++i)
        if (corners[i].z > near_) pts[n++] = corners[i];
    if (n == 0) return false;
    if (n < 8)
        for (int i = 0; i < 8; ++i)
            for (int bit = 1; bit < 8; bit <<= 1) {
                if (i & bit) continue;
                const glm::vec3 &a = corners[i], &b = corners[i | bit];
                if ((a.z > near_) == (b.z > near_)) continue;
                const float t = (near_ * 1.0001f - a.z) / (b.z - a.z);
                pts[n++] = a + (b - a) * t;
            }
    return ScreenRect(pts, n, r);
}

bool OcclusionBuffer::RectHidden(const Rect& r) const {
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return false;
    for (int y = r.y0; y < r.y1; ++y) {
        const float* row = &depth_[size_t(y) * size_t(w_)];
        for (int x = r.x0; x < r.x1; ++x)
            if (!(row[x] < r.nearZ)) return false;
    }
    return true;
}

void OcclusionBuffer::Build(const glm::mat4& view, float tanHalfFov, float aspect, float nearClip,
                            std::span<const OccluderData> occluders) {
    view_ = view;
    sx_ = tanHalfFov * aspect;
    sy_ = tanHalfFov;
    near_ = nearClip;
    w_ = kWidth;
    h_ = std::clamp(int(std::lround(float(kWidth) / std::max(aspect, 1e-3f))), 8, 4 * kWidth);
    depth_.assign(size_t(w_) * size_t(h_), kInf);
    drawn_ = false;
    occludersDrawn_ = 0;
    if (occluders.empty() || sx_ <= 0.f || sy_ <= 0.f) return;

    // Each box in view space: its centre, axes and where the camera lies in its own frame.
    struct Box {
        glm::vec3 c, axis[3], h, eye;
        float nearest;
    };
    const glm::mat3 rot(view);
    std::vector<Box> boxes;
    boxes.reserve(occluders.size());
    for (const OccluderData& o : occluders) {
        Box b;
        b.c = glm::vec3(view * glm::vec4(o.center, 1.f));
        for (int k = 0; k < 3; ++k) b.axis[k] = rot * o.axes[k];
        b.h = o.halfSize;
        bool inside = true;
        glm::vec3 gap(0.f);
        for (int k = 0; k < 3; ++k) {
            b.eye[k] = -glm::dot(b.axis[k], b.c);
            gap[k] = std::max(std::abs(b.eye[k]) - b.h[k], 0.f);
            inside = inside && gap[k] <= 0.f;
        }
        if (inside || b.h.x <= 0.f || b.h.y <= 0.f || b.h.z <= 0.f) continue;
        b.nearest = glm::length(gap);
        boxes.push_back(b);
    }
    // Near boxes first, so that those they hide can be skipped.
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.nearest < b.nearest; });

    for (const Box& b : boxes) {
        glm::vec3 corners[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = b.c + b.axis[0] * (i & 1 ? b.h.x : -b.h.x) + b.axis[1] * (i & 2 ? b.h.y : -b.h.y) +
                         b.axis[2] * (i & 4 ? b.h.z : -b.h.z);
        Rect r;
        if (!ClippedRect(corners, r)) continue;   // wholly behind the near plane
        if (RectHidden(r)) continue;              // nothing of it could come nearer than what is drawn
        if (r.x1 - r.x0 < 1 || r.y1 - r.y0 < 1) continue;
        // Only the cells where something farther than the box's nearest point is drawn can take
        // it (the depth it writes is never nearer than that): per row, the span from the first
        // such cell to the last; the corners are worked out for those spans alone.
        const int cw = r.x1 - r.x0 + 1, ch = r.y1 - r.y0 + 1;
        spans_.assign(size_t(ch), glm::ivec2(cw, 0));   // per row of corners: [first, end)
        bool open = false;
        for (int j = 0; j + 1 < ch; ++j) {
            const float* row = &depth_[size_t(r.y0 + j) * size_t(w_) + size_t(r.x0)];
            int first = 0, last = cw - 2;
            while (first <= last && !(row[first] > r.nearZ)) ++first;
            while (last >= first && !(row[last] > r.nearZ)) --last;
            if (first > last) continue;
            open = true;
            for (glm::ivec2* s : {&spans_[size_t(j)], &spans_[size_t(j) + 1]}) {
                s->x = std::min(s->x, first);
                s->y = std::max(s->y, last + 2);
            }
        }
        if (!open) continue;
        // Where the ray through each cell corner enters the box (view z, as the rays have z = 1);
        // infinity where it misses or enters in front of the near plane, which cuts the real
        // surface away there. Along a row the ray's slopes in the box's frame change by a step.
        cornerDepth_.resize(size_t(cw) * size_t(ch));
        const float dx = 2.f * sx_ / float(w_);
        for (int j = 0; j < ch; ++j) {
            const glm::ivec2 span = spans_[size_t(j)];
            if (span.x >= span.y) continue;
            const float yn = (-1.f + 2.f * float(r.y0 + j) / float(h_)) * sy_;
            const float xn0 = (-1.f + 2.f * float(r.x0) / float(w_)) * sx_;
            float base[3], step[3], lo[3], hi[3];
            for (int k = 0; k < 3; ++k) {
                base[k] = b.axis[k].z + yn * b.axis[k].y + xn0 * b.axis[k].x;
                step[k] = dx * b.axis[k].x;
                lo[k] = -b.h[k] - b.eye[k];
                hi[k] = b.h[k] - b.eye[k];
            }
            float* out = &cornerDepth_[size_t(j) * size_t(cw)];
            for (int i = span.x; i < span.y; ++i) {
                float tn = -kInf, tf = kInf;
                for (int k = 0; k < 3; ++k) {
                    float dl = base[k] + step[k] * float(i);
                    // A ray along a face: a tiny slope keeps the sums finite and the verdict right.
                    if (std::abs(dl) < 1e-12f) dl = 1e-12f;
                    const float inv = 1.f / dl;
                    const float t1 = lo[k] * inv, t2 = hi[k] * inv;
                    tn = std::max(tn, std::min(t1, t2));
                    tf = std::min(tf, std::max(t1, t2));
                }
                out[i] = tn <= tf && tn >= near_ ? tn : kInf;
            }
        }
        // A cell takes the box only where its four corners all hit: the box is convex, so the
        // whole cell then sees it, and nowhere farther than the farthest corner.
        bool wrote = false;
        for (int j = 0; j + 1 < ch; ++j) {
            const float* lo = &cornerDepth_[size_t(j) * size_t(cw)];
            const float* hi = lo + cw;
            float* row = &depth_[size_t(r.y0 + j) * size_t(w_) + size_t(r.x0)];
            // The cells of this row's span: both corner rows hold it.
            const int first = std::max(spans_[size_t(j)].x, spans_[size_t(j) + 1].x);
            const int end = std::min(spans_[size_t(j)].y, spans_[size_t(j) + 1].y) - 1;
            for (int i = first; i < end; ++i) {
                if (!(row[i] > r.nearZ)) continue;
                const float z = std::max({lo[i], lo[i + 1], hi[i], hi[i + 1]});
                if (z < row[i]) {
                    row[i] = z;
                    wrote = true;
                }
            }
        }
        if (wrote) {
            drawn_ = true;
            ++occludersDrawn_;
        }
    }
}

bool OcclusionBuffer::Hidden(const glm::vec3& center, const glm::vec3& extents) const {
    if (!drawn_) return false;
    glm::vec3 corners[8];
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 p = center + glm::vec3(i & 1 ? extents.x : -extents.x, i & 2 ? extents.y : -extents.y,
                                               i & 4 ? extents.z : -extents.z);
        corners[i] = glm::vec3(view_ * glm::vec4(p, 1.f));
    }
    Rect r;
    if (!ScreenRect(corners, 8, r)) return false;
    return RectHidden(r);
}

}  // namespace km
