#pragma once
// Static geometry of a base scene, gathered per material and per square chunk of the ground so a
// whole town draws in a few dozen calls, each chunk still culled on its own and lit by the
// street lights nearest to it. Solid colours come from one palette texture (a surface's UVs
// point at its colour's texel), so everything plain shares one material.
#include <map>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/physics/physics_types.hpp"
#include "engine/render/mesh.hpp"

namespace world {

// Ground is painted like Solid but lies flat (pavements, grass, kerbs, markings): it throws no
// shadow worth drawing, so it stays out of the shadow pass.
enum class Surface { Asphalt, Ground, Solid, Facade, Signs, Glow, Count };

// Colours of the palette texture (world_textures.cpp), one texel each.
enum class Paint {
    Pavement, Kerb, Grass, LineWhite, LineYellow, Metal, DarkMetal, Trunk, Leaves, LeavesDark,
    RoofSlate, RoofTiles, Concrete, ConcreteDark, Wood, SignBack, Housing, Hedge, Stripe, Ceiling,
    PaintGreen, PaintBlue, Count
};

// Facade bands (one storey each) in the facade texture.
enum class FacadeBand { ShopFront, BrickUpper, OfficeGround, OfficeUpper, GlassGround, GlassUpper, HouseGround, HouseUpper, Count };

// Patches of the glow texture (unlit, shows at night as well as by day).
enum class Glow { Red, Amber, Green, Lamp, Window, LensOff, Count };

glm::vec2 PaintUv(Paint p);
// UV rectangle (min, max) of a sign face in the sign texture.
struct UvRect { glm::vec2 min{0}, max{1}; };
UvRect SignUv(int cellIndex);
glm::vec2 GlowUv(Glow g);

struct MeshPart {
    std::vector<km::Vertex> vertices;
    std::vector<uint32_t> indices;
    bool empty() const { return indices.empty(); }
};

class GeometrySink {
public:
    explicit GeometrySink(float chunkSize = 60.f) : chunk_(chunkSize) {}

    // The part of a surface that holds the point p (chunks by ground position).
    MeshPart& Part(Surface s, const glm::vec3& p);

    // A quad a-b-c-d (counter-clockwise seen from the side it faces) with per-corner UVs.
    void Quad(Surface s, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec2 ua, glm::vec2 ub, glm::vec2 uc, glm::vec2 ud);
    void Quad(Paint p, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d);
    // A quad of the ground, facing up whichever way its corners run.
    void GroundQuad(Surface s, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec2 ua, glm::vec2 ub, glm::vec2 uc, glm::vec2 ud);
    // A horizontal rectangle at height y (x0 < x1, z0 < z1), facing up.
    void Flat(Surface s, float x0, float z0, float x1, float z1, float y, float uvScale);
    void Flat(Paint p, float x0, float z0, float x1, float z1, float y);
    // A thin flat strip on the ground from a to b (markings), width w, at height y.
    void Strip(Paint p, glm::vec3 a, glm::vec3 b, float w, float y);
    // A box of half size h turned by yaw degrees about +Y, all six faces painted p.
    void Box(Paint p, glm::vec3 centre, glm::vec3 h, float yawDeg = 0);
    // A vertical cylinder (posts, trunks, the island's kerb): n sides, no caps unless asked.
    void Cylinder(Paint p, glm::vec3 base, float radius, float height, int sides, bool topCap);
    // A low-poly ball (tree canopies).
    void Ball(Paint p, glm::vec3 centre, glm::vec3 radii, int sides);
    // Horizontal fan from `centre` to a polyline (discs, rounded corners).
    void Fan(Surface s, glm::vec3 centre, const std::vector<glm::vec3>& rim, float uvScale, Paint paint = Paint::Pavement);
    // Vertical faces along a polyline, facing the right-hand side of its direction (kerbs).
    void Wall(Paint p, const std::vector<glm::vec3>& line, float y0, float y1);

    // Everything gathered, per surface and chunk, as meshes.
    struct Built {
        Surface surface;
        glm::ivec2 chunk;
        std::shared_ptr<km::Mesh> mesh;
    };
    std::vector<Built> Meshes() const;

private:
    float chunk_;
    std::map<std::pair<int, std::pair<int, int>>, MeshPart> parts_;
};

// Triangle soup for static colliders, in world space.
class ColliderSink {
public:
    km::MeshData data;
    void Quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d);
    void Triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c);
    void Flat(float x0, float z0, float x1, float z1, float y) {
        Quad({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0});
    }
    void Fan(glm::vec3 centre, const std::vector<glm::vec3>& rim);
    void Wall(const std::vector<glm::vec3>& line, float y0, float y1);
};

}  // namespace world
