#include "world/cars/car_parts.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <glm/gtc/constants.hpp>

#include "engine/core/object.hpp"
#include "engine/render/render_components.hpp"
#include "world/cars/car_geometry.hpp"
#include "world/cars/car_materials.hpp"
#include "world/cars/car_mesh_builder.hpp"

namespace world {

namespace {

constexpr float kPi = glm::pi<float>();

// How far (rim radii) the rim built with 1/share of its segments strays from the full one: the
// largest of its round parts' chord heights, r (1 - cos(pi / n)), the outer lip (radius 1, 20
// segments) or the brake disc (0.7, 16).
float RimChord(int share) {
    const auto chord = [&](float r, int segments) {
        return r * (1.f - std::cos(kPi / float(std::max(6, segments / share))));
    };
    return std::max(chord(1.f, 20), chord(0.7f, 16));
}
using carmesh::MeshBuilder;

// Spokes as boxes, or (`flat`) their faces and backs alone: the sides are at most 0.06 rim radii
// deep, within the error of the rim that has a quarter of its segments round.
void Spokes(MeshBuilder& m, int count, float x, float halfWidth, float depth, float from, float to, float offset,
            bool flat) {
    for (int i = 0; i < count; ++i) {
        float a = 2.f * kPi * float(i) / float(count) + offset;
        float mid = (from + to) * 0.5f;
        glm::vec3 c(x, std::cos(a) * mid, std::sin(a) * mid);
        m.Box(0, c, {depth, (to - from) * 0.5f, halfWidth}, glm::angleAxis(a, glm::vec3(1, 0, 0)), {0, 0},
              flat ? 0x3u : MeshBuilder::kAllFaces);
    }
}

// The rim with its round parts in 1/`share` of their segments (at least six), for far off: its
// surface then strays by at most RimChord(share) (rim radii) from the full rim's. At a quarter,
// the spokes and bolts are their faces and backs alone, their sides (under 0.13 deep) left out.
carmesh::MeshBuilder RimBuilder(int design, int share = 1) {
    MeshBuilder m(2);
    const auto n = [&](int segments) { return std::max(6, segments / share); };
    glm::vec2 dark = atlas::Uv(atlas::Black);
    bool dish = design == 2 || design == 5;
    float face = dish ? 0.12f : 0.32f;
    // Outer lip, face ring and the barrel seen through the spokes.
    m.Lathe(0, {0, 0, 0}, {{0.38f, 1.0f}, {0.46f, 1.0f}, {0.46f, 0.90f}, {0.40f, 0.86f}, {-0.5f, 0.86f}}, n(20));
    // Brake disc behind the face.
    m.Patch(1, {-0.1f, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0.7f, 0.7f, 2.f, {1, 0, 0}, dark, n(16));
    const bool flat = share >= 4;
    switch (design) {
    case 0: Spokes(m, 5, face, 0.11f, 0.05f, 0.2f, 0.88f, 0.f, flat); break;
    case 1:
        Spokes(m, 5, face, 0.035f, 0.04f, 0.2f, 0.88f, -0.12f, flat);
        Spokes(m, 5, face, 0.035f, 0.04f, 0.2f, 0.88f, 0.12f, flat);
        break;
    case 2: Spokes(m, 6, face, 0.09f, 0.06f, 0.22f, 0.88f, 0.f, flat); break;
    case 3:
        m.Ellipsoid(0, {0.3f, 0, 0}, {0.14f, 0.74f, 0.74f}, n(20), 8);   // its rings shape the dome: all kept
        m.Lathe(0, {0, 0, 0}, {{0.38f, 0.86f}, {0.38f, 0.8f}}, n(24));
        break;
    case 4: {
        m.Patch(0, {0.3f, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0.86f, 0.86f, 2.f, {1, 0, 0}, {0, 0}, n(24));
        for (int i = 0; i < 8; ++i) {
            float a = 2.f * kPi * float(i) / 8.f;
            m.Patch(1, {0.305f, std::cos(a) * 0.58f, std::sin(a) * 0.58f}, {0, 0, 1}, {0, 1, 0}, 0.1f, 0.1f, 2.f, {1, 0, 0},
                    dark, n(10));
        }
        break;
    }
    case 5:
        Spokes(m, 6, face, 0.1f, 0.06f, 0.22f, 0.88f, 0.f, flat);
        for (int i = 0; i < 16; ++i) {
            float a = 2.f * kPi * float(i) / 16.f;
            m.Box(1, {0.47f, std::cos(a) * 0.94f, std::sin(a) * 0.94f}, {0.02f, 0.025f, 0.025f}, glm::quat(1, 0, 0, 0), dark,
                  flat ? 0x3u : MeshBuilder::kAllFaces);
        }
        break;
    default: Spokes(m, 5, face, 0.11f, 0.05f, 0.2f, 0.88f, 0.f, flat); break;
    }
    // Hub and its cap (inside the dome on that design). The cap's back half is inside the hub.
    if (design != 3) {
        m.Cylinder(0, {face - 0.08f, 0, 0}, {face + 0.06f, 0, 0}, 0.22f, n(16));
        const int first = m.triangles(1);
        m.Ellipsoid(1, {face + 0.06f, 0, 0}, {0.04f, 0.1f, 0.1f}, n(10), std::max(3, 5 / share), dark);
        m.DropTriangles(1, first, [&](const glm::vec3& p) { return p.x <= face + 0.06f + 1e-5f; });
    }
    return m;
}

}  // namespace

std::shared_ptr<km::Mesh> RimMesh(int design) {
    static std::map<int, std::shared_ptr<km::Mesh>> cache;
    design = std::clamp(design, 0, kRimDesigns - 1);
    auto& slot = cache[design];
    if (!slot) {
        slot = RimBuilder(design).Finish("Rim_" + std::to_string(design), nullptr);
        // Spokes and bolts far off: stand-ins that move the surface by under half a pixel. The
        // rim's many separate pieces leave an edge-collapse simplifier little to take beyond
        // the first, so farther ones are the rim built again with fewer segments round.
        slot->AddSimplifiedStandIns({0.01f});
        for (int share : {2, 4})
            slot->AddStandIn(RimBuilder(design, share).Finish("Rim_" + std::to_string(design) + " (segments)", nullptr),
                             RimChord(share));
    }
    return slot;
}

int RimTriangles(int design) { return RimBuilder(std::clamp(design, 0, kRimDesigns - 1)).triangles(); }

km::Object* BuildRim(int design, km::Object* parent) {
    design = std::clamp(design, 0, kRimDesigns - 1);
    auto* o = km::CreateObject("Rim_" + std::to_string(design), parent);
    o->AddComponent<km::MeshFilter>()->SetMesh(RimMesh(design));
    auto* r = o->AddComponent<km::MeshRenderer>();
    r->sharedMaterials = {carmat::RimMetal(), carmat::Detail()};
    r->castShadows = false;   // inside the tyre and the body's shadow
    return o;
}

std::shared_ptr<km::Mesh> SpoilerMesh(int design, float hw) {
    MeshBuilder m(2);
    glm::vec2 dark = atlas::Uv(atlas::Black);
    auto tilt = [](float deg) { return glm::angleAxis(glm::radians(deg), glm::vec3(1, 0, 0)); };
    switch (std::clamp(design, 0, kSpoilerDesigns - 1)) {
    case 0: m.Box(0, {0, 0.02f, -0.03f}, {hw * 0.78f, 0.018f, 0.06f}, tilt(-12.f)); break;
    case 1:
        m.Box(0, {0, 0.045f, -0.06f}, {hw * 0.84f, 0.03f, 0.1f}, tilt(-20.f));
        for (float s : {-1.f, 1.f}) m.Box(0, {s * hw * 0.84f, 0.04f, -0.05f}, {0.02f, 0.035f, 0.1f}, tilt(-20.f));
        break;
    case 2:
        for (float s : {-1.f, 1.f}) m.Box(1, {s * hw * 0.55f, 0.09f, -0.07f}, {0.018f, 0.09f, 0.05f}, glm::quat(1, 0, 0, 0), dark);
        m.Box(0, {0, 0.19f, -0.09f}, {hw * 0.8f, 0.014f, 0.13f}, tilt(8.f));
        for (float s : {-1.f, 1.f}) m.Box(0, {s * hw * 0.8f, 0.2f, -0.09f}, {0.006f, 0.05f, 0.14f});
        break;
    case 3:
        for (float s : {-1.f, 1.f}) {
            m.Box(1, {s * hw * 0.45f, 0.17f, -0.12f}, {0.015f, 0.17f, 0.05f}, tilt(-15.f), dark);
        }
        m.Box(0, {0, 0.36f, -0.2f}, {hw * 0.95f, 0.018f, 0.18f}, tilt(10.f));
        for (float s : {-1.f, 1.f}) m.Box(0, {s * hw * 0.95f, 0.36f, -0.2f}, {0.006f, 0.09f, 0.21f});
        break;
    }
    return m.Finish("Spoiler_" + std::to_string(design), nullptr);
}

km::Object* BuildSpoiler(int design, float halfWidth, const std::shared_ptr<km::Material>& paint, km::Object* parent) {
    design = std::clamp(design, 0, kSpoilerDesigns - 1);
    auto* o = km::CreateObject("Spoiler_" + std::to_string(design), parent);
    auto mesh = SpoilerMesh(design, halfWidth);
    o->AddComponent<km::MeshFilter>()->SetMesh(mesh);
    auto* r = o->AddComponent<km::MeshRenderer>();
    r->sharedMaterials = {paint};
    if (mesh->subMeshCount() > 1) r->sharedMaterials.push_back(carmat::Detail());
    return o;
}

}  // namespace world
