/*
 * Paints road pieces for the eye and for physics in one call, so the two keep the same shape.
 * Ground pieces go to vis and col, boxes to vis and the kit's lists, and Finish gathers the lot
 * into one StaticKit.
 */
#include "world/roads/kit_painter.hpp"

#include <algorithm>

#include <glm/glm.hpp>

namespace world {

void KitPainter::Asphalt(float x0, float z0, float x1, float z1, float y) {
    vis.Flat(Surface::Asphalt, x0, z0, x1, z1, y, kAsphaltUv);
    col.Flat(x0, z0, x1, z1, y);
}

void KitPainter::Slab(Paint p, float x0, float z0, float x1, float z1, float y) {
    // Drops slabs that are too thin, and also those whose corners come in the wrong order.
    if (x1 - x0 < 1e-3f || z1 - z0 < 1e-3f) return;
    vis.Flat(p, x0, z0, x1, z1, y);
    col.Flat(x0, z0, x1, z1, y);
}

void KitPainter::Kerb(std::vector<glm::vec3> line, glm::vec3 towards, float y0, float y1, Paint p) {
    if (line.size() < 2) return;
    const glm::vec3 d = line[1] - line[0], mid = (line[0] + line[1]) * 0.5f;
    // The first segment alone decides whether the line is turned round to face the given point.
    if (glm::dot(RightOf(d), towards - mid) < 0) std::reverse(line.begin(), line.end());
    vis.Wall(p, line, y0, y1);
    col.Wall(line, y0, y1);
}

void KitPainter::Ramp(glm::vec3 a, glm::vec3 b, float w) {
    glm::vec3 flat = b - a;
    flat.y = 0;
    const glm::vec3 side = RightOf(glm::normalize(flat)) * (w * 0.5f);
    const glm::vec3 p0 = a - side, p1 = b - side, p2 = b + side, p3 = a + side;
    const float k = kAsphaltUv;
    vis.Quad(Surface::Asphalt, p0, p1, p2, p3, {p0.x * k, p0.z * k}, {p1.x * k, p1.z * k}, {p2.x * k, p2.z * k}, {p3.x * k, p3.z * k});
    // The same quad in reverse order shows the ramp from below as well.
    vis.Quad(Surface::Asphalt, p3, p2, p1, p0, {p3.x * k, p3.z * k}, {p2.x * k, p2.z * k}, {p1.x * k, p1.z * k}, {p0.x * k, p0.z * k});
    col.Quad(p0, p1, p2, p3);
}

void KitPainter::WallBox(Paint p, glm::vec3 centre, glm::vec3 size) {
    vis.Box(p, centre, size * 0.5f);
    kit.walls.push_back(SolidBox{centre, size});
}

void KitPainter::PropBox(Paint p, glm::vec3 centre, glm::vec3 size) {
    vis.Box(p, centre, size * 0.5f);
    kit.props.push_back(SolidBox{centre, size});
}

StaticKit KitPainter::Finish() {
    // Moves the kit and collider data out, so call this once, after the last piece.
    StaticKit out = std::move(kit);
    out.meshes = vis.Meshes();
    out.ground = std::make_shared<km::MeshData>(std::move(col.data));
    return out;
}

}  // namespace world
