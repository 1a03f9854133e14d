// Coarse stand-ins of the round primitives: where the renderer draws them and where it must not.
#include <glm/gtc/matrix_transform.hpp>

#include "render_fixture.hpp"

namespace km {
namespace {

using test::ForwardCamera;
using test::Near;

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
        const Mesh& coarse = *c.mesh->coarse;
        EXPECT_LE(coarse.indices.size() * 2, c.mesh->indices.size());
        EXPECT_FALSE(coarse.coarse);
        glm::vec3 full = c.mesh->bounds().extents, small = coarse.bounds().extents;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(small[k], full[k], 0.06f * full[k]);
    }
    // Edited data no longer matches the stand-in, which goes.
    auto sphere = Mesh::Sphere();
    for (auto& v : sphere->vertices) v.position *= 3.f;
    sphere->MarkChanged();
    EXPECT_FALSE(sphere->coarse);
}

// A sphere whose stand-in is a 4 m box, so which of the two was drawn shows.
struct MarkedSphere {
    std::shared_ptr<Mesh> sphere = Mesh::Sphere();
    std::shared_ptr<Material> red = Material::Create("Unlit");
    RenderList list;
    MarkedSphere(const glm::vec3& at) {
        sphere->coarse = Mesh::Box(glm::vec3(4.f));
        red->SetColor({1, 0, 0, 1});
        DrawItem d;
        d.mesh = sphere.get();
        d.materials = &red;
        d.materialCount = 1;
        d.localToWorld = glm::translate(glm::mat4(1.f), at);
        list.items.push_back(d);
    }
};

TEST(CoarseMesh, OnlyObjectsAFewPixelsAcrossDrawTheStandIn) {
    KM_REQUIRE_GL(dev);
    {
        MarkedSphere near({0, 0, 2});   // ~28 px radius on a 128 px view
        dev->renderer().Render(near.list, ForwardCamera(), Environment{}, dev->target());
        EXPECT_TRUE(Near(dev->ReadPixel(64, 64), {1, 0, 0, 1}));
        EXPECT_TRUE(Near(dev->ReadPixel(64 + 40, 64), {0, 0, 0, 1})) << "the full sphere, not the box";
    }
    {
        MarkedSphere far({0, 0, 10});   // ~6 px radius; the box would be ~22 px
        dev->renderer().Render(far.list, ForwardCamera(), Environment{}, dev->target());
        EXPECT_TRUE(Near(dev->ReadPixel(64 + 15, 64), {1, 0, 0, 1})) << "the stand-in";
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
    for (bool standIn : {true, false}) {
        SCOPED_TRACE(standIn ? "stand-in" : "none");
        if (!standIn) s.sphere->coarse.reset();
        dev->renderer().Render(s.list, cam, env, dev->target());
        float beyondSphereShadow = dev->ReadPixel(64 + 56, 64).g;
        if (standIn) EXPECT_LT(beyondSphereShadow, 0.2f);
        else EXPECT_GT(beyondSphereShadow, 0.6f);
        EXPECT_TRUE(Near(dev->ReadPixel(64, 64), {1, 0, 0, 1})) << "the camera pass draws the sphere";
    }
}

}  // namespace
}  // namespace km
