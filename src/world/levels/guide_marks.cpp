#include "world/levels/guide_marks.hpp"

#include <cmath>
#include <memory>
#include <vector>

#include <glm/geometric.hpp>

#include "engine/core/object.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/render_components.hpp"

namespace world {

namespace {

// Unlit, so a mark keeps its colour in the dark and through the fog's tint.
std::shared_ptr<km::Material> Bright(km::Color c) {
    auto m = km::Material::Create("Unlit");
    m->SetColor(c);
    m->SetColor("_EmissionColor", c);
    return m;
}

struct Palette {
    std::shared_ptr<km::Material> spot = Bright({1.f, 0.78f, 0.1f, 1.f});       // the place to park: amber
    std::shared_ptr<km::Material> route = Bright({0.2f, 0.85f, 1.f, 1.f});      // the way: sky blue
    std::shared_ptr<km::Material> compass = Bright({1.f, 0.42f, 0.12f, 1.f});   // the compass: orange
    std::shared_ptr<km::Material> edge = Bright({1.f, 1.f, 1.f, 1.f});
};

const Palette& Colours() {
    static const Palette p;
    return p;
}

class Shape {
public:
    // Faces are given a normal `facing` (their winding is put right when the mesh is made).
    void Quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 facing) {
        const uint32_t base = static_cast<uint32_t>(v_.size());
        for (const glm::vec3& p : {a, b, c, d}) v_.push_back({p, facing, {0.5f, 0.5f}});
        i_.insert(i_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    void Triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 facing) {
        const uint32_t base = static_cast<uint32_t>(v_.size());
        for (const glm::vec3& p : {a, b, c}) v_.push_back({p, facing, {0.5f, 0.5f}});
        i_.insert(i_.end(), {base, base + 1, base + 2});
    }
    // A flat strip on the ground from a to b, w wide, facing up.
    void Strip(glm::vec2 a, glm::vec2 b, float w, float y) {
        const glm::vec2 d = glm::normalize(b - a), s(d.y * w * 0.5f, -d.x * w * 0.5f);
        Quad({a.x - s.x, y, a.y - s.y}, {b.x - s.x, y, b.y - s.y}, {b.x + s.x, y, b.y + s.y}, {a.x + s.x, y, a.y + s.y}, {0.f, 1.f, 0.f});
    }
    // A convex outline in a plane pushed out `depth` either way along `up`: a slab, every face
    // turned outwards.
    void Slab(const std::vector<glm::vec3>& outline, glm::vec3 up, float depth) {
        const glm::vec3 h = up * (depth * 0.5f);
        const size_t n = outline.size();
        glm::vec3 centre(0.f);
        for (const glm::vec3& p : outline) centre += p / static_cast<float>(n);
        for (size_t k = 1; k + 1 < n; ++k) {
            Triangle(outline[0] + h, outline[k] + h, outline[k + 1] + h, up);
            Triangle(outline[0] - h, outline[k + 1] - h, outline[k] - h, -up);
        }
        for (size_t k = 0; k < n; ++k) {
            const glm::vec3 a = outline[k], b = outline[(k + 1) % n];
            glm::vec3 out = glm::cross(b - a, up);
            if (glm::dot(out, (a + b) * 0.5f - centre) < 0) out = -out;
            Quad(a - h, b - h, b + h, a + h, glm::normalize(out));
        }
    }
    void Into(km::Object* o, const std::shared_ptr<km::Material>& m) {
        auto mesh = std::make_shared<km::Mesh>();
        mesh->vertices = std::move(v_);
        mesh->indices = std::move(i_);
        mesh->OrientTriangles();
        mesh->MarkChanged();
        o->AddComponent<km::MeshFilter>()->SetMesh(mesh);
        auto* r = o->AddComponent<km::MeshRenderer>();
        r->sharedMaterials = {m};
        r->castShadows = false;
        r->receiveShadows = false;
    }

private:
    std::vector<km::Vertex> v_;
    std::vector<uint32_t> i_;
};

// An arrow's outline in its own plane, pointing along +y of the plane: a shaft and a head,
// as two convex pieces.
void ArrowPieces(Shape& s, glm::vec3 origin, glm::vec3 along, glm::vec3 across, glm::vec3 up, float length, float width, float depth) {
    auto at = [&](float x, float y) { return origin + across * x + along * y; };
    const float shaft = width * 0.42f, headFrom = length * 0.5f - length * 0.42f;
    s.Slab({at(-shaft, -length * 0.5f), at(shaft, -length * 0.5f), at(shaft, headFrom), at(-shaft, headFrom)}, up, depth);
    s.Slab({at(-width, headFrom), at(width, headFrom), at(0.f, length * 0.5f)}, up, depth);
}

km::Object* Child(km::Object* parent, const char* name) { return km::CreateObject(name, parent); }

}  // namespace

void BuildSpotMarker(km::Object* o) {
    // Pointing down, its tip at the origin: two crossed slabs so it reads while it turns, and a
    // white rim to lift it off a bright sky.
    Shape s;
    const glm::vec3 down(0.f, -1.f, 0.f);
    ArrowPieces(s, {0.f, 1.f, 0.f}, down, {1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}, 2.f, 0.75f, 0.16f);
    ArrowPieces(s, {0.f, 1.f, 0.f}, down, {0.f, 0.f, 1.f}, {-1.f, 0.f, 0.f}, 2.f, 0.75f, 0.16f);
    s.Into(Child(o, "Marker"), Colours().spot);
    Shape rim;
    ArrowPieces(rim, {0.f, 1.f, 0.f}, down, {1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}, 2.3f, 0.9f, 0.1f);
    ArrowPieces(rim, {0.f, 1.f, 0.f}, down, {0.f, 0.f, 1.f}, {-1.f, 0.f, 0.f}, 2.3f, 0.9f, 0.1f);
    rim.Into(Child(o, "Rim"), Colours().edge);
}

void BuildSpotOutline(km::Object* o, float width, float length) {
    Shape s;
    const float x = width * 0.5f, z = length * 0.5f, w = 0.16f, y = 0.035f;
    s.Strip({-x, -z}, {-x, z}, w, y);
    s.Strip({x, -z}, {x, z}, w, y);
    s.Strip({-x - w * 0.5f, z}, {x + w * 0.5f, z}, w, y);
    s.Strip({-x - w * 0.5f, -z}, {x + w * 0.5f, -z}, w, y);
    // In at the mouth: a chevron pointing to the spot's nose.
    const float c = std::min(0.7f, x * 0.6f);
    s.Strip({-c, -z + 0.5f}, {0.f, -z + 0.5f + c}, 0.14f, y);
    s.Strip({c, -z + 0.5f}, {0.f, -z + 0.5f + c}, 0.14f, y);
    s.Into(o, Colours().spot);
}

void BuildCheckpointMark(km::Object* o, float lift) {
    // Three chevrons down the lane, each a V across it.
    Shape s;
    const float y = -lift + 0.03f, half = 1.25f;
    for (int k = 0; k < 3; ++k) {
        const float z = -1.2f + 1.2f * static_cast<float>(k);
        s.Strip({-half, z - 0.7f}, {0.f, z}, 0.3f, y);
        s.Strip({half, z - 0.7f}, {0.f, z}, 0.3f, y);
    }
    s.Into(o, Colours().route);
}

void BuildPointer(km::Object* o, float length, bool compass) {
    // Flat, seen from a little below as it turns at the top of the view, with a white rim.
    Shape s;
    ArrowPieces(s, {0.f, 0.f, 0.f}, {0.f, 0.f, 1.f}, {1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, length, length * 0.34f, length * 0.2f);
    s.Into(o, compass ? Colours().compass : Colours().route);
    Shape rim;
    ArrowPieces(rim, {0.f, 0.f, 0.f}, {0.f, 0.f, 1.f}, {1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, length * 1.14f, length * 0.42f, length * 0.06f);
    rim.Into(Child(o, "Rim"), Colours().edge);
}

}  // namespace world
