#pragma once
// A coarse depth picture of the big solid boxes (buildings) as a camera sees them, drawn on the
// CPU before the frame, so that what lies wholly behind them is neither drawn nor handed to the
// driver. It only ever errs towards drawing: a cell holds a depth only where a box covers the
// whole cell, and then the farthest depth the box shows anywhere over it; an object is hidden
// only when its nearest depth lies behind every cell its screen box touches.
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/render_types.hpp"

namespace km {

class OcclusionBuffer {
public:
    static constexpr int kWidth = 256;   // cells across; rows follow the view's aspect

    // Draws the occluders as a perspective camera at the origin of `view` sees them (looking
    // along +z, vertical field tanHalfFov, width over height aspect). Boxes the camera stands in
    // are left out. Far boxes behind near ones are skipped.
    void Build(const glm::mat4& view, float tanHalfFov, float aspect, float nearClip,
               std::span<const OccluderData> occluders);
    // True when every point of the world axis-aligned box (centre, half extents) lies behind the
    // occluders drawn. False whenever it cannot tell (nothing drawn, the box reaches the near
    // plane or behind the camera).
    bool Hidden(const glm::vec3& center, const glm::vec3& extents) const;

    bool empty() const { return !drawn_; }
    int width() const { return w_; }
    int height() const { return h_; }
    // Depth (view z, m) of a cell; infinity where nothing covers it whole. Row 0 is the bottom.
    float depth(int x, int y) const { return depth_[size_t(y) * size_t(w_) + size_t(x)]; }
    int occludersDrawn() const { return occludersDrawn_; }

private:
    struct Rect {
        int x0, y0, x1, y1;   // cells [x0, x1) x [y0, y1)
        float nearZ;          // the box's nearest view depth
    };
    // The cells the view-space points cover; false when one reaches the near plane.
    bool ScreenRect(const glm::vec3* points, int count, Rect& r) const;
    // The cells the part of a view-space box beyond the near plane covers; false when none of
    // it lies there.
    bool ClippedRect(const glm::vec3 corners[8], Rect& r) const;
    bool RectHidden(const Rect& r) const;

    glm::mat4 view_{1.f};
    float sx_ = 1.f, sy_ = 1.f;   // view x/z and y/z at the screen's right and top edges
    float near_ = 0.1f;
    int w_ = 0, h_ = 0;
    bool drawn_ = false;
    int occludersDrawn_ = 0;
    std::vector<float> depth_;
    std::vector<float> cornerDepth_;   // scratch: one box's depth at cell corners
    std::vector<glm::ivec2> spans_;    // scratch: per row of corners, the cells worked out [first, end)
};

}  // namespace km
