// Coarse stand-ins of the round primitives: where the renderer draws them and where it must not.
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <string>

#include "render_fixture.hpp"
#include "support/mesh_deviation.hpp"

namespace km {
namespace {

using test::ForwardCamera;
using test::Near;
using test::Deviation;
using test::WorstDeviation;

// The farthest a triangle's centre lies inside a sphere of `radius` about the origin.
float WorstSag(const Mesh& m, float radius) {
    float worst = 0.f;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        glm::vec3 c = (m.vertices[m.indices[t]].position + m.vertices[m.indices[t + 1]].position +
                       m.vertices[m.indices[t + 2]].position) / 3.f;
        worst = std::max(worst, radius - glm::length(c));
    }
    return worst;
}

TEST(CoarseMesh, RoundPrimitivesHaveAFewerTriangleStandInOfTheSameSize) {
    struct Case {
        const char* name;
        std::shared_ptr<Mesh> mesh;
        bool coarse;
    };
    const Case cases[] = {{"sphere", Mesh::Sphere(), true},         {"capsule", Mesh::Capsule(), true},
                          {"cylinder", Mesh::Cylinder(), true},     {"coarse sphere", Mesh::Sphere(0.5f, 8, 6), false},
                          {"box", Mesh::Box(), false},              {"plane", Mesh::Plane(), false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(bool(c.mesh->coarse), c.coarse);
        if (!c.coarse) continue;
        // Two levels: half the sides, then a quarter with its error stated (for far objects).
        const Mesh* finer = c.mesh.get();
        for (const Mesh* level : {c.mesh->coarse.get(), c.mesh->coarse->coarse.get()}) {
            ASSERT_TRUE(level);
            EXPECT_LE(level->indices.size() * 2, finer->indices.size());
            glm::vec3 full = c.mesh->bounds().extents, small = level->bounds().extents;
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(small[k], full[k], 0.15f * full[k]);
            finer = level;
        }
        EXPECT_FALSE(finer->coarse);
        EXPECT_EQ(c.mesh->coarseError, 0.f) << "the first swap goes by the size on screen";
        EXPECT_GT(c.mesh->coarse->coarseError, 0.f);
    }
    // The stated error covers how far the coarsest sphere's surface lies inside the true one.
    auto ball = Mesh::Sphere();
    EXPECT_LE(WorstSag(*ball->coarse->coarse, 0.5f), ball->coarse->coarseError);
    EXPECT_GT(WorstSag(*ball->coarse->coarse, 0.5f), 0.5f * ball->coarse->coarseError) << "and not by far";
    // Edited data no longer matches the stand-in, which goes.
    auto sphere = Mesh::Sphere();
    for (auto& v : sphere->vertices) v.position *= 3.f;
    sphere->MarkChanged();
    EXPECT_FALSE(sphere->coarse);
}

// Vertices with the same data merge; every triangle keeps the same three vertices' data.
TEST(CoarseMesh, WeldingSharesEqualCornersAndChangesNoTriangle) {
    Mesh m;
    const glm::vec3 up(0, 1, 0);
    // Two quads sharing an edge, each with its own four corners, and a third quad on that edge
    // that faces another way (its corners must stay apart).
    auto quad = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 n) {
        uint32_t base = uint32_t(m.vertices.size());
        for (auto p : {a, b, c, d}) m.vertices.push_back({p, n, {p.x, p.z}});
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
    };
    quad({0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, up);
    quad({1, 0, 0}, {1, 0, 1}, {2, 0, 1}, {2, 0, 0}, up);
    quad({1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}, {1, 0, 0});
    m.subMeshes = {{0, 12}, {12, 6}};
    m.MarkChanged();
    std::vector<Vertex> before;
    for (uint32_t i : m.indices) before.push_back(m.vertices[i]);
    m.WeldVertices();
    EXPECT_EQ(m.vertices.size(), 10u);   // 12 corners, two pairs shared; the wall's four apart
    ASSERT_EQ(m.indices.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(m.vertices[m.indices[i]].position, before[i].position);
        EXPECT_EQ(m.vertices[m.indices[i]].normal, before[i].normal);
        EXPECT_EQ(m.vertices[m.indices[i]].uv, before[i].uv);
    }
    EXPECT_EQ(m.subMeshes.size(), 2u);
    EXPECT_EQ(m.subMeshes[1].indexStart, 12u);
}

TEST(CoarseMesh, ClusteringMergesNearbyVerticesWithinACellAndKeepsSubMeshesAndFacings) {
    // A 10 m plane in 5 cm squares, split in two sub-meshes, one texel all over.
    auto plane = Mesh::Plane(10.f, 200);
    for (auto& v : plane->vertices) v.uv = {0.5f, 0.5f};
    const uint32_t half = uint32_t(plane->indices.size() / 6) * 3;
    plane->subMeshes = {{0, half}, {half, uint32_t(plane->indices.size()) - half}};
    plane->MarkChanged();
    auto c = plane->Clustered(0.2f);
    ASSERT_EQ(c->subMeshes.size(), 2u);
    EXPECT_LT(c->indices.size() * 8, plane->indices.size());
    EXPECT_GT(c->subMeshes[0].indexCount, 0u);
    EXPECT_GT(c->subMeshes[1].indexCount, 0u);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c->bounds().extents[k], plane->bounds().extents[k], 0.2f);
    for (auto& v : c->vertices) EXPECT_NEAR(v.normal.y, 1.f, 1e-5f);
    // Finer than the squares, nothing merges; the chain keeps only stand-ins that save triangles.
    EXPECT_EQ(plane->Clustered(0.001f)->indices.size(), plane->indices.size());
    plane->AddClusteredStandIns({0.001f, 0.2f, 0.6f});
    ASSERT_TRUE(plane->coarse);
    EXPECT_NEAR(plane->coarseError, 0.2f * std::sqrt(3.f), 1e-5f);
    ASSERT_TRUE(plane->coarse->coarse);
    EXPECT_LT(plane->coarse->coarse->indices.size(), plane->coarse->indices.size());
    EXPECT_FALSE(plane->coarse->coarse->coarse);

    // Corners in one cell that face apart, or sample different texels, stay apart; a triangle
    // inside one cell goes.
    Mesh thin;
    struct Tri {
        glm::vec3 a, b, c, n;
        float u;
    };
    const Tri tris[] = {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, 0.1f},
                        {{0.001f, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.1f},
                        {{0, 0, 0.001f}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, 0.9f},
                        {{0.5f, 0.5f, 0}, {0.51f, 0.5f, 0}, {0.5f, 0.51f, 0}, {0, 0, -1}, 0.1f}};
    for (const Tri& t : tris)
        for (glm::vec3 p : {t.a, t.b, t.c}) {
            thin.indices.push_back(uint32_t(thin.vertices.size()));
            thin.vertices.push_back({p, t.n, {t.u, 0.5f}});
        }
    thin.MarkChanged();
    auto t = thin.Clustered(0.05f);
    ASSERT_EQ(t->indices.size(), 9u);
    std::set<uint32_t> used(t->indices.begin(), t->indices.end());
    EXPECT_EQ(used.size(), 9u);
}

TEST(CoarseMesh, TheShadowStandInJoinsCreasesAndSeamsAndKeepsTheShapeAndSubMeshes) {
    // A faceted sphere in two sub-meshes: every triangle has its own three corners (its face's
    // normal), which clustering must keep apart; the shadow map sees only the shape.
    auto round = Mesh::Sphere(0.5f, 48, 32);
    Mesh faceted;
    for (size_t t = 0; t + 2 < round->indices.size(); t += 3) {
        glm::vec3 p[3];
        for (int k = 0; k < 3; ++k) p[k] = round->vertices[round->indices[t + k]].position;
        glm::vec3 n = glm::cross(p[1] - p[0], p[2] - p[0]);
        n = glm::length(n) > 0.f ? glm::normalize(n) : glm::vec3(0, 1, 0);
        for (int k = 0; k < 3; ++k) {
            faceted.indices.push_back(uint32_t(faceted.vertices.size()));
            faceted.vertices.push_back({p[k], n, {float(t % 7) / 7.f, 0.5f}});
        }
    }
    const uint32_t half = uint32_t(faceted.indices.size() / 6) * 3;
    faceted.subMeshes = {{0, half}, {half, uint32_t(faceted.indices.size()) - half}};
    faceted.MarkChanged();
    EXPECT_GT(faceted.Clustered(0.01f)->indices.size() * 10, faceted.indices.size() * 9);

    const float error = 0.02f;
    faceted.AddShadowStandIn(error);
    ASSERT_TRUE(faceted.shadowStandIn);
    const Mesh& shadow = *faceted.shadowStandIn;
    EXPECT_LT(shadow.indices.size() * 2, faceted.indices.size());
    EXPECT_LT(shadow.vertices.size() * 5, faceted.vertices.size()) << "only the places still used";
    ASSERT_EQ(shadow.subMeshes.size(), 2u);
    EXPECT_GT(shadow.subMesh(0).indexCount, 0u);
    EXPECT_EQ(shadow.subMesh(1).indexStart, shadow.subMesh(0).indexCount);
    EXPECT_EQ(shadow.subMesh(1).indexStart + shadow.subMesh(1).indexCount, shadow.indices.size());
    // Within the error of the sphere (its own facets counted).
    EXPECT_LE(WorstSag(shadow, 0.5f), WorstSag(faceted, 0.5f) + error);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(shadow.bounds().extents[k], faceted.bounds().extents[k], error);

    // Nothing to save, nothing kept; edited data goes with its stand-ins.
    auto box = Mesh::Box();
    box->AddShadowStandIn(error);
    EXPECT_FALSE(box->shadowStandIn);
    faceted.MarkChanged();
    EXPECT_FALSE(faceted.shadowStandIn);
}

// Simplified stand-ins keep the mesh's own vertices whole (facing, texture coordinate), its
// sub-meshes, and its surface within the error; each level is kept only where it saves.
TEST(CoarseMesh, SimplifiedStandInsKeepWholeVerticesSubMeshesAndTheShape) {
    auto ball = Mesh::Sphere(0.5f, 64, 48);
    ball->coarse.reset();
    const size_t half = ball->indices.size() / 6 * 3;
    ball->subMeshes = {{0, uint32_t(half)}, {uint32_t(half), uint32_t(ball->indices.size() - half)}};
    ball->MarkChanged();
    const float error = 0.01f;
    auto simple = ball->Simplified(error);
    EXPECT_LT(simple->indices.size() * 2, ball->indices.size());
    ASSERT_EQ(simple->subMeshes.size(), 2u);
    EXPECT_EQ(simple->subMesh(1).indexStart, simple->subMesh(0).indexCount);
    EXPECT_LE(WorstSag(*simple, 0.5f), WorstSag(*ball, 0.5f) + error);
    for (const Vertex& v : simple->vertices) {
        bool own = std::any_of(ball->vertices.begin(), ball->vertices.end(), [&](const Vertex& o) {
            return o.position == v.position && o.normal == v.normal && o.uv == v.uv;
        });
        ASSERT_TRUE(own);
    }
    ball->AddSimplifiedStandIns({error, 0.03f, 0.031f});
    ASSERT_TRUE(ball->coarse && ball->coarse->coarse);
    EXPECT_EQ(ball->coarseError, error);
    EXPECT_EQ(ball->coarse->coarseError, 0.03f);
    EXPECT_FALSE(ball->coarse->coarse->coarse) << "a level that saves under a tenth is left out";
}

// Every edge of a closed surface, its corners taken by place, has two faces: nothing opened.
bool Closed(const Mesh& m) {
    std::map<std::pair<std::tuple<long, long, long>, std::tuple<long, long, long>>, int> faces;
    auto key = [&](uint32_t i) {
        const glm::vec3 p = m.vertices[i].position * 1e5f;   // a ring's ends meet only so closely
        return std::tuple(std::lround(p.x), std::lround(p.y), std::lround(p.z));
    };
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const decltype(key(0)) c[3] = {key(m.indices[t]), key(m.indices[t + 1]), key(m.indices[t + 2])};
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue;   // a pole's empty faces
        for (int k = 0; k < 3; ++k) ++faces[{std::min(c[k], c[(k + 1) % 3]), std::max(c[k], c[(k + 1) % 3])}];
    }
    return std::all_of(faces.begin(), faces.end(), [](auto& f) { return f.second == 2; });
}

// Simplified keeping its shading, a mesh keeps its own vertices whole, its sub-meshes, its
// creases and its closed surface; the surface and the facing it shades with stay within their
// bounds of the original everywhere.
TEST(CoarseMesh, SimplifyingKeepingShadingHoldsTheSurfaceTheFacingsAndTheCreases) {
    auto sphere = Mesh::Sphere(0.5f, 48, 32);
    sphere->coarse.reset();
    const uint32_t half = uint32_t(sphere->indices.size() / 6 * 3);
    sphere->subMeshes = {{0, half}, {half, uint32_t(sphere->indices.size()) - half}};
    sphere->WeldVertices();   // the poles' and the seam's corners stay apart by texture coordinate
    auto cylinder = Mesh::Cylinder(0.5f, 2.f, 48);   // flat caps meeting the side at a crease
    cylinder->coarse.reset();
    cylinder->WeldVertices();
    // A flat panel whose edge rolls away, as a roof's does, and whose middle is a second
    // material (a contrast roof): the facings of the middle vertices are all the same, so only
    // the blend over the faces that replace them shows a long face from the middle to the
    // rolled edge, and only the planes standing on the materials' border hold its outline.
    auto roof = Mesh::Plane(2.f, 16);
    roof->coarse.reset();
    for (Vertex& v : roof->vertices)
        if (std::abs(v.position.x) > 0.99f)
            v.normal = glm::normalize(glm::vec3(std::copysign(std::tan(glm::radians(20.f)), v.position.x), 1.f, 0.f));
    {
        std::vector<uint32_t> middle, rest;
        for (size_t t = 0; t + 2 < roof->indices.size(); t += 3) {
            glm::vec3 c(0.f);
            for (size_t k = 0; k < 3; ++k) c += roof->vertices[roof->indices[t + k]].position / 3.f;
            auto& to = glm::length(glm::vec2(c.x, c.z)) < 0.6f ? middle : rest;
            to.insert(to.end(), roof->indices.begin() + long(t), roof->indices.begin() + long(t) + 3);
        }
        roof->indices = rest;
        roof->indices.insert(roof->indices.end(), middle.begin(), middle.end());
        roof->subMeshes = {{0, uint32_t(rest.size())}, {uint32_t(rest.size()), uint32_t(middle.size())}};
    }
    struct Case {
        const char* name;
        Mesh* mesh;
        float error, turn;
        size_t atMostTriangles;
        bool closed = true;
    };
    const Case cases[] = {
        {"sphere, fine", sphere.get(), 0.002f, 8.f, sphere->indices.size() / 3 * 9 / 10},
        {"sphere, coarse", sphere.get(), 0.02f, 25.f, sphere->indices.size() / 3 / 3},
        {"cylinder", cylinder.get(), 0.01f, 20.f, cylinder->indices.size() / 3 * 2 / 3},
        {"panel with a rolled edge", roof.get(), 0.002f, 2.f, roof->indices.size() / 3 * 2 / 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Closed(*c.mesh), c.closed);
        auto simple = c.mesh->SimplifiedKeepingShading(c.error, c.turn, 1.f);
        EXPECT_LE(simple->indices.size() / 3, c.atMostTriangles);
        ASSERT_EQ(simple->subMeshCount(), c.mesh->subMeshCount());
        for (int s = 1; s < simple->subMeshCount(); ++s)
            EXPECT_EQ(simple->subMesh(s).indexStart, simple->subMesh(s - 1).indexStart + simple->subMesh(s - 1).indexCount);
        for (const Vertex& v : simple->vertices)
            ASSERT_TRUE(std::any_of(c.mesh->vertices.begin(), c.mesh->vertices.end(), [&](const Vertex& o) {
                return o.position == v.position && o.normal == v.normal && o.uv == v.uv;
            }));
        EXPECT_EQ(Closed(*simple), c.closed);
        const Deviation d = WorstDeviation(*c.mesh, *simple);
        EXPECT_LE(d.distance, c.error * 1.5f);
        EXPECT_LE(d.turn, c.turn * 1.25f);
        EXPECT_LE(d.border, c.error * 1.5f) << "where one sub-mesh meets another";
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(simple->bounds().extents[k], c.mesh->bounds().extents[k], c.error);
    }
    // Asked for no turn, a curved surface keeps every vertex; a flat one still sheds its inner
    // vertices but keeps its corners and its outline.
    size_t drawn = 0;   // the poles' empty faces go
    for (size_t t = 0; t + 2 < sphere->indices.size(); t += 3)
        drawn += glm::distance(sphere->vertices[sphere->indices[t]].position, sphere->vertices[sphere->indices[t + 1]].position) > 1e-5f &&
                 glm::distance(sphere->vertices[sphere->indices[t + 1]].position, sphere->vertices[sphere->indices[t + 2]].position) > 1e-5f &&
                 glm::distance(sphere->vertices[sphere->indices[t]].position, sphere->vertices[sphere->indices[t + 2]].position) > 1e-5f;
    EXPECT_EQ(sphere->SimplifiedKeepingShading(0.01f, 0.f, 1.f)->indices.size(), drawn * 3);
    auto plane = Mesh::Plane(10.f, 8);
    auto flat = plane->SimplifiedKeepingShading(0.001f, 0.f, 10.f);
    EXPECT_LE(flat->indices.size(), 6u * 3u);
    EXPECT_EQ(flat->bounds().extents, plane->bounds().extents);
    float area = 0.f;
    for (size_t t = 0; t + 2 < flat->indices.size(); t += 3) {
        const glm::vec3 a = flat->vertices[flat->indices[t]].position, b = flat->vertices[flat->indices[t + 1]].position,
                        c = flat->vertices[flat->indices[t + 2]].position;
        area += 0.5f * glm::length(glm::cross(b - a, c - a));
    }
    EXPECT_NEAR(area, 100.f, 1e-3f);
}

// Input it cannot work on comes back as it was; the stand-in chain keeps only levels that save.
TEST(CoarseMesh, SimplifyingKeepingShadingLeavesBadInputAloneAndChainsOnlyWhatSaves) {
    Mesh empty;
    EXPECT_TRUE(empty.SimplifiedKeepingShading(0.01f, 10.f)->indices.empty());
    Mesh broken;
    broken.vertices.resize(3);
    broken.indices = {0, 1, 7};
    EXPECT_EQ(broken.SimplifiedKeepingShading(0.01f, 10.f)->indices, broken.indices);
    auto box = Mesh::Box();
    EXPECT_EQ(box->SimplifiedKeepingShading(0.f, 10.f)->indices.size(), box->indices.size());
    // Only degenerate faces: nothing drawn, nothing crashes.
    Mesh flatline;
    flatline.vertices = {{{0, 0, 0}}, {{1, 0, 0}}, {{2, 0, 0}}, {{0, 0, 0}}};
    flatline.indices = {0, 1, 2, 0, 3, 1};
    EXPECT_TRUE(flatline.SimplifiedKeepingShading(0.01f, 10.f)->indices.empty());

    auto ball = Mesh::Sphere(0.5f, 48, 32);
    ball->coarse.reset();
    ball->AddShadingStandIns({{0.002f, 8.f, 1.f}, {0.0021f, 8.f, 1.f}, {0.02f, 25.f, 1.f}});
    ASSERT_TRUE(ball->coarse && ball->coarse->coarse);
    EXPECT_EQ(ball->coarseError, 0.002f);
    EXPECT_EQ(ball->coarse->coarseError, 0.02f) << "a level that saves under a tenth is left out";
    EXPECT_FALSE(ball->coarse->coarse->coarse);
    // After stand-ins already there, only coarser levels join, at the end of the chain.
    auto before = Mesh::Sphere(0.5f, 48, 32);
    before->coarse.reset();
    before->AddSimplifiedStandIns({0.01f});
    ASSERT_TRUE(before->coarse);
    before->AddShadingStandIns({{0.005f, 25.f, 1.f}, {0.03f, 30.f, 1.f}});
    ASSERT_TRUE(before->coarse->coarse);
    EXPECT_EQ(before->coarse->coarseError, 0.03f);
    EXPECT_LT(before->coarse->coarse->indices.size(), before->coarse->indices.size());
    box->AddShadingStandIns({{0.01f, 10.f}});
    EXPECT_FALSE(box->coarse) << "a box has nothing to shed";
}

// A sphere whose stand-in is a 4 m box, so which of the two was drawn shows.
struct MarkedSphere {
    std::shared_ptr<Mesh> sphere = Mesh::Sphere();
    std::shared_ptr<Material> red = Material::Create("Unlit");
    RenderList list;
    MarkedSphere(const glm::vec3& at, float standInError = 0.f) {
        sphere->coarse = Mesh::Box(glm::vec3(4.f));
        sphere->coarseError = standInError;
        red->SetColor({1, 0, 0, 1});
        DrawItem d;
        d.mesh = sphere.get();
        d.materials = &red;
        d.materialCount = 1;
        d.localToWorld = glm::translate(glm::mat4(1.f), at);
        list.items.push_back(d);
    }
};

TEST(CoarseMesh, TheCameraDrawsTheStandInOnlyWhereItCannotBeToldApart) {
    KM_REQUIRE_GL(dev);
    // On a 128 px view of 60 degrees a pixel is 0.009 m per metre away. Without a stated error
    // the stand-in is drawn for bounds under 20 px in radius; with one, where the error is under
    // half a pixel, however small the object looks.
    struct Case {
        float z, error;
        bool standIn;
    };
    const Case cases[] = {{2, 0, false}, {10, 0, true}, {10, 0.1f, false}, {30, 0.1f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("z " + std::to_string(c.z) + " error " + std::to_string(c.error));
        MarkedSphere s({0, 0, c.z}, c.error);
        dev->renderer().Render(s.list, ForwardCamera(), Environment{}, dev->target());
        float px = 1.f / (c.z * 0.00902f);                    // pixels per metre there
        int between = int(std::round((0.5f + 2.f) * 0.5f * px));   // past the sphere, inside the box
        EXPECT_TRUE(Near(dev->ReadPixel(64, 64), {1, 0, 0, 1}));
        EXPECT_EQ(Near(dev->ReadPixel(64 + between, 64), {1, 0, 0, 1}), c.standIn);
    }
}

TEST(CoarseMesh, ShadowMapDrawsTheStandIn) {
    KM_REQUIRE_GL(dev);
    MarkedSphere s({0, 2, 0});
    auto ground = Mesh::Plane(100);
    auto matte = Material::Create();
    matte->SetFloat("_Glossiness", 0.f);
    DrawItem g;
    g.mesh = ground.get();
    g.materials = &matte;
    g.materialCount = 1;
    s.list.items.push_back(g);
    LightData sun;
    sun.type = LightType::Directional;
    sun.direction = glm::normalize(glm::vec3(1, -1, 0));
    sun.shadows = LightShadows::Hard;
    s.list.lights.push_back(sun);
    // Straight down, orthographic, 16 px per metre: the sphere's own shadow falls at x 1.3..2.7 m,
    // the box's reaches x 6 m.
    CameraData cam = ForwardCamera();
    cam.position = {0, 20, 0};
    cam.rotation = glm::quat(glm::radians(glm::vec3(90, 0, 0)));
    cam.orthographic = true;
    cam.orthographicSize = 4;
    Environment env;
    env.ambientLight = {0.1f, 0.1f, 0.1f, 1};
    // The shadow stand-in comes first, then the camera's stand-in, then the mesh itself.
    enum class Cast { ShadowStandInOverCoarse, ShadowStandIn, CameraStandIn, Mesh };
    for (Cast cast : {Cast::ShadowStandInOverCoarse, Cast::ShadowStandIn, Cast::CameraStandIn, Cast::Mesh}) {
        SCOPED_TRACE(int(cast));
        s.sphere->coarse.reset();
        s.sphere->shadowStandIn.reset();
        if (cast == Cast::ShadowStandInOverCoarse) s.sphere->coarse = Mesh::Sphere(0.5f, 8, 6);
        if (cast == Cast::ShadowStandInOverCoarse || cast == Cast::ShadowStandIn)
            s.sphere->shadowStandIn = Mesh::Box(glm::vec3(4.f));
        if (cast == Cast::CameraStandIn) s.sphere->coarse = Mesh::Box(glm::vec3(4.f));
        dev->renderer().Render(s.list, cam, env, dev->target());
        float beyondSphereShadow = dev->ReadPixel(64 + 56, 64).g;
        if (cast == Cast::Mesh) EXPECT_GT(beyondSphereShadow, 0.6f);
        else EXPECT_LT(beyondSphereShadow, 0.2f);
        if (cast != Cast::Mesh) { EXPECT_EQ(dev->renderer().stats().shadowTriangles, 12 + 2) << "the box and the ground"; }
        EXPECT_TRUE(Near(dev->ReadPixel(64, 64), {1, 0, 0, 1})) << "the camera pass draws the sphere";
    }
    // A round primitive's shadow takes its coarsest stand-in where that moves the outline by
    // under a texel (small objects), else the first.
    struct Size {
        float scale;
        bool coarsest;
    };
    for (Size size : {Size{0.1f, true}, Size{1.f, false}}) {
        SCOPED_TRACE("scale " + std::to_string(size.scale));
        auto ball = Mesh::Sphere();
        s.list.items[0].mesh = ball.get();
        s.list.items[0].localToWorld = glm::scale(glm::translate(glm::mat4(1.f), {0, 2, 0}), glm::vec3(size.scale));
        dev->renderer().Render(s.list, cam, env, dev->target());
        const Mesh& drawn = size.coarsest ? *ball->coarse->coarse : *ball->coarse;
        EXPECT_EQ(dev->renderer().stats().shadowTriangles, int(drawn.indices.size() / 3) + 2);
    }
}

}  // namespace
}  // namespace km
