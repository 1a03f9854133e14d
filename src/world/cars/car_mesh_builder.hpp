#pragma once
// Collects triangles for a car part, sorted into material slots, and turns them into one mesh
// with a sub-mesh per slot that holds geometry: a whole body is then drawn in as many calls as it
// has materials. Car-local axes: x right, y up, z forward; metres.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/render/mesh.hpp"

namespace world::carmesh {

class MeshBuilder {
public:
    explicit MeshBuilder(int slots) : slots_(slots) {}

    // Appends one vertex to a slot and returns its index within that slot.
    uint32_t Vertex(int slot, const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv = {0, 0});
    void Triangle(int slot, uint32_t a, uint32_t b, uint32_t c);
    // A flat quad (a, b, c, d around its edge); the normal faces away from `inside`.
    void Quad(int slot, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
              const glm::vec3& inside, const glm::vec2& uv = {0, 0});
    // A rows x cols grid of points (row-major), smooth-shaded, normals facing away from inside(p).
    // uv(p, row, col) gives texture coordinates; null puts every vertex at `uv`.
    void Grid(int slot, const std::vector<glm::vec3>& points, int rows, int cols,
              const std::function<glm::vec3(const glm::vec3&)>& inside,
              const std::function<glm::vec2(const glm::vec3&, int, int)>& uv = nullptr, glm::vec2 flatUv = {0, 0});
    // A box of the given half size, turned by rot about its centre. `faces` picks its sides, a bit
    // each in the order -x, +x, -y, +y, -z, +z of its own axes.
    static constexpr unsigned kAllFaces = 0x3f;
    void Box(int slot, const glm::vec3& centre, const glm::vec3& half, const glm::quat& rot = glm::quat(1, 0, 0, 0),
             const glm::vec2& uv = {0, 0}, unsigned faces = kAllFaces);
    // A tube from a to b with flat end caps.
    void Cylinder(int slot, const glm::vec3& a, const glm::vec3& b, float radius, int segments = 12,
                  const glm::vec2& uv = {0, 0});
    // A surface of revolution about the x axis through `centre`: each profile point is (x offset,
    // radius). Normals follow the profile, facing away from the axis (or along it for flat rings).
    void Lathe(int slot, const glm::vec3& centre, const std::vector<glm::vec2>& profile, int segments,
               const glm::vec2& uv = {0, 0});
    void Ellipsoid(int slot, const glm::vec3& centre, const glm::vec3& radii, int segments = 12, int rings = 8,
                   const glm::vec2& uv = {0, 0});
    // A flat superellipse (exponent 2 an ellipse, higher squarer) through `centre`, spanned by the
    // unit axes u and v with half sizes a and b, facing `normal`.
    void Patch(int slot, const glm::vec3& centre, const glm::vec3& u, const glm::vec3& v, float a, float b,
               float exponent, const glm::vec3& normal, const glm::vec2& uv = {0, 0}, int segments = 16);

    // Moves the vertices of `slot` that `pick` chooses along their own facing until each stands
    // at least `clearance` (m) clear of every face that `under` takes (by its slot and its first
    // corner) and that lies along it (facing within about 45 degrees). Patches laid on an analytic
    // surface can come nearer the coarser faces built over it where those cut across a tight
    // curve; the depth test cannot tell the two apart at a distance.
    void StandClear(int slot, const std::function<bool(const km::Vertex&)>& pick,
                    const std::function<bool(int, const km::Vertex&)>& under, float clearance);

    // Appends all geometry of another builder with the same slots, moved by `transform`.
    void Append(const MeshBuilder& other, const glm::mat4& transform = glm::mat4(1.f));

    // Leaves out the triangles of `slot`, from its `first` on, whose three corners all lie where
    // `hidden` says (the part of a piece buried inside a closed one).
    void DropTriangles(int slot, int first, const std::function<bool(const glm::vec3&)>& hidden);
    int triangles(int slot) const { return slot < int(parts_.size()) ? int(parts_[slot].indices.size() / 3) : 0; }

    bool empty(int slot) const { return slot >= int(parts_.size()) || parts_[slot].indices.empty(); }
    int triangles() const;
    int slots() const { return slots_; }

    // The mesh with a sub-mesh for each slot that has geometry, in slot order; `present` receives
    // those slots so the caller can lay out the renderer's material list to match.
    std::shared_ptr<km::Mesh> Finish(const std::string& name, std::vector<int>* present) const;

private:
    struct Part {
        std::vector<km::Vertex> vertices;
        std::vector<uint32_t> indices;
    };
    Part& part(int slot);
    int slots_;
    std::vector<Part> parts_;
};

// Monotone cubic through (x, y) points with x increasing: smooth, and never overshoots between
// points (a roof stays flat where its points are flat).
class MonotoneCurve {
public:
    MonotoneCurve() = default;
    explicit MonotoneCurve(std::vector<glm::vec2> points);
    float operator()(float x) const;

private:
    std::vector<glm::vec2> p_;
    std::vector<float> m_;
};

}  // namespace world::carmesh
