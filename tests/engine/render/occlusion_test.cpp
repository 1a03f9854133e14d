#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <limits>
#include <random>

#include "engine/render/occlusion.hpp"
#include "render_fixture.hpp"

namespace km {
namespace {

OccluderData Box(glm::vec3 centre, glm::vec3 size, float yawDeg = 0.f) {
    OccluderData o;
    o.center = centre;
    o.axes = glm::mat3(glm::rotate(glm::mat4(1.f), glm::radians(yawDeg), glm::vec3(0, 1, 0)));
    o.halfSize = size * 0.5f;
    return o;
}

// A camera at eye height looking along +z, 60 degrees high, 16:9.
struct View {
    glm::vec3 eye{0, 1.5f, 0};
    float yaw = 0.f;   // degrees about +y
    glm::mat4 Matrix() const {
        const glm::quat q = glm::angleAxis(glm::radians(yaw), glm::vec3(0, 1, 0));
        return glm::mat4_cast(glm::conjugate(q)) * glm::translate(glm::mat4(1.f), -eye);
    }
};
constexpr float kTanHalf = 0.57735f, kAspect = 16.f / 9.f, kNear = 0.3f;

// A random street: a view turned any way from 0.5 to 20.5 m up, and boxes of 2 to 18 m by 1 to
// 21 m high, turned any way, their centres within half the given span of the origin.
struct Street {
    View view;
    std::vector<OccluderData> boxes;
};
Street RandomStreet(std::mt19937& rng, int boxes, float span) {
    std::uniform_real_distribution<float> u(0.f, 1.f);
    Street s;
    s.view.yaw = u(rng) * 360.f;
    s.view.eye.y = 0.5f + u(rng) * 20.f;
    for (int i = 0; i < boxes; ++i)
        s.boxes.push_back(Box({u(rng) * span - span / 2, 4, u(rng) * span - span / 2},
                              {2 + u(rng) * 16, 1 + u(rng) * 20, 2 + u(rng) * 16}, u(rng) * 90.f));
    return s;
}

// A wall 20 m wide, 10 m high and 1 m thick, 20 m ahead.
TEST(OcclusionBuffer, HidesOnlyWhatLiesWhollyBehindAWall) {
    const OccluderData wall[] = {Box({0, 5, 20}, {20, 10, 1})};
    OcclusionBuffer buf;
    buf.Build(View{}.Matrix(), kTanHalf, kAspect, kNear, wall);
    ASSERT_FALSE(buf.empty());
    EXPECT_EQ(buf.width(), OcclusionBuffer::kWidth);
    EXPECT_EQ(buf.height(), 144);
    struct Case {
        const char* what;
        glm::vec3 centre, extents;
        bool hidden;
    } cases[] = {
        {"a car right behind it", {0, 1, 30}, {1, 1, 2}, true},
        {"a bus behind it, towards its end", {7, 1.5f, 26}, {1.2f, 1.5f, 5}, true},
        {"a car peeking past its end", {15.5f, 1, 30}, {1, 1, 2}, false},
        {"a tower rising over it", {0, 15, 40}, {2, 15, 2}, false},
        {"a car in front of it", {0, 1, 15}, {1, 1, 2}, false},
        {"a box poking through it", {0, 1, 20}, {1, 1, 2}, false},
        {"a car right beside the camera", {0, 1, 0.2f}, {1, 1, 1}, false},
        {"a car behind the camera", {0, 1, -30}, {1, 1, 2}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(buf.Hidden(c.centre, c.extents), c.hidden) << c.what;
}

TEST(OcclusionBuffer, DrawsNothingOfABoxTheCameraIsInOrThatTheNearPlaneCuts) {
    OcclusionBuffer buf;
    // Standing in a box: its walls are all behind the camera's back.
    const OccluderData around[] = {Box({0, 1.5f, 0}, {10, 10, 10})};
    buf.Build(View{}.Matrix(), kTanHalf, kAspect, kNear, around);
    EXPECT_TRUE(buf.empty());
    EXPECT_FALSE(buf.Hidden({0, 1, 30}, {1, 1, 1}));
    // A wall whose face is nearer than the near plane: that part of it is cut away and the
    // view goes through it.
    const OccluderData close[] = {Box({0, 1.5f, 0.6f}, {4, 4, 0.8f})};
    buf.Build(View{}.Matrix(), kTanHalf, kAspect, kNear, close);
    EXPECT_FALSE(buf.Hidden({0, 1.5f, 30}, {0.5f, 0.5f, 0.5f}));
}

// Whatever it calls hidden must be hidden from every ray: checked against the boxes themselves
// on random streets of turned buildings and random objects among them.
TEST(OcclusionBuffer, NothingItCallsHiddenCanBeSeenPastTheBoxes) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.f, 1.f);
    auto entry = [](const OccluderData& o, glm::vec3 from, glm::vec3 dir) {   // ray entry, or -1
        float tn = -1e30f, tf = 1e30f;
        for (int k = 0; k < 3; ++k) {
            const float dl = glm::dot(o.axes[k], dir), ol = glm::dot(o.axes[k], from - o.center);
            if (std::abs(dl) < 1e-12f) {
                if (std::abs(ol) > o.halfSize[k]) return -1.f;
                continue;
            }
            float t1 = (-o.halfSize[k] - ol) / dl, t2 = (o.halfSize[k] - ol) / dl;
            if (t1 > t2) std::swap(t1, t2);
            tn = std::max(tn, t1);
            tf = std::min(tf, t2);
        }
        return tn <= tf && tn > 0.f ? tn : -1.f;
    };
    int hidden = 0, checked = 0;
    for (int round = 0; round < 40; ++round) {
        const auto [v, boxes] = RandomStreet(rng, 12, 80.f);
        OcclusionBuffer buf;
        const glm::mat4 view = v.Matrix();
        buf.Build(view, kTanHalf, kAspect, kNear, boxes);
        for (int k = 0; k < 300; ++k) {
            const glm::vec3 c{u(rng) * 100 - 50, u(rng) * 10, u(rng) * 100 - 50}, e{0.2f + u(rng) * 3, 0.2f + u(rng) * 3,
                                                                                     0.2f + u(rng) * 3};
            if (!buf.Hidden(c, e)) continue;
            ++hidden;
            // Every point of it, on a grid through the box, has a box in front along its ray.
            for (int i = 0; i < 125; ++i) {
                const glm::vec3 p = c + e * (glm::vec3(i % 5, (i / 5) % 5, i / 25) * 0.5f - 1.f);
                const glm::vec3 pv = glm::vec3(view * glm::vec4(p, 1.f));   // off the screen it cannot be seen
                if (std::abs(pv.x) > pv.z * kTanHalf * kAspect || std::abs(pv.y) > pv.z * kTanHalf) continue;
                const glm::vec3 dir = glm::normalize(p - v.eye);
                const float far = glm::distance(p, v.eye);
                bool blocked = false;
                for (const OccluderData& o : boxes) {
                    const float t = entry(o, v.eye, dir);
                    // What enters a box in front of the near plane is cut away there.
                    const glm::vec3 at = glm::vec3(view * glm::vec4(v.eye + dir * t, 1.f));
                    blocked = blocked || (t > 0.f && t < far && at.z >= kNear);
                }
                ++checked;
                ASSERT_TRUE(blocked) << "round " << round << " object " << k << " point " << i;
            }
        }
    }
    EXPECT_GT(hidden, 100);   // the streets do hide things, so the check above means something
    EXPECT_GT(checked, 0);
}

// Boxes drawn together give each cell the nearest of what each box alone gives it: leaving out the
// work for cells already covered nearer (and for boxes hidden whole) loses nothing.
TEST(OcclusionBuffer, TogetherEachCellTakesTheNearestBoxAlone) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.f, 1.f);
    int covered = 0, skipped = 0;
    for (int round = 0; round < 20; ++round) {
        const auto [v, boxes] = RandomStreet(rng, 16, 60.f);
        const glm::mat4 view = v.Matrix();
        OcclusionBuffer all;
        all.Build(view, kTanHalf, kAspect, kNear, boxes);
        std::vector<float> nearest(size_t(all.width()) * size_t(all.height()), std::numeric_limits<float>::infinity());
        for (const OccluderData& b : boxes) {
            OcclusionBuffer one;
            one.Build(view, kTanHalf, kAspect, kNear, std::span<const OccluderData>(&b, 1));
            skipped += one.occludersDrawn();
            for (int y = 0; y < all.height(); ++y)
                for (int x = 0; x < all.width(); ++x) {
                    float& n = nearest[size_t(y) * size_t(all.width()) + size_t(x)];
                    n = std::min(n, one.depth(x, y));
                }
        }
        skipped -= all.occludersDrawn();
        for (int y = 0; y < all.height(); ++y)
            for (int x = 0; x < all.width(); ++x) {
                const float n = nearest[size_t(y) * size_t(all.width()) + size_t(x)];
                ASSERT_EQ(all.depth(x, y), n) << "round " << round << " cell " << x << ", " << y;
                covered += std::isfinite(n);
            }
    }
    EXPECT_GT(covered, 10000);   // the boxes do cover the picture,
    EXPECT_GT(skipped, 20);      // and hide one another, so the check above means something
}

// The renderer leaves out what a wall hides, and the picture stays the same: a box behind the
// wall is not drawn, yet its shadow falling beside the wall still is; a box whose shadow falls
// only behind the wall casts none.
TEST(OcclusionBuffer, TheRendererLeavesOutOnlyWhatCannotBeSeenOrSeenByItsShadow) {
    KM_REQUIRE_GL(dev);
    std::vector<std::shared_ptr<Mesh>> meshes;
    auto matte = Material::Create();
    matte->SetFloat("_Glossiness", 0.f);
    const std::shared_ptr<Material> mats[] = {matte};
    RenderList list;
    auto add = [&](std::shared_ptr<Mesh> mesh, glm::vec3 at, glm::vec3 scale) {
        meshes.push_back(mesh);
        DrawItem d;
        d.mesh = mesh.get();
        d.materials = mats;
        d.materialCount = 1;
        d.localToWorld = glm::scale(glm::translate(glm::mat4(1.f), at), scale);
        list.items.push_back(d);
    };
    add(Mesh::Plane(10.f), {0, 0, 30}, glm::vec3(10.f));               // 100 m of ground
    add(Mesh::Box(), {0, 3, 20}, {6, 6, 1});                           // the wall
    add(Mesh::Box(), {0, 2.5f, 27}, {2, 5, 6});                        // behind it, shadow beside it
    add(Mesh::Box(), {-1.5f, 0.5f, 30}, {1, 1, 1});                    // behind it, shadow behind it
    list.occluders = {Box({0, 3, 20}, {5.9f, 5.9f, 0.9f})};
    LightData sun;
    sun.type = LightType::Directional;
    sun.direction = glm::normalize(glm::vec3(1, -0.5f, 0));
    sun.shadows = LightShadows::Hard;
    list.lights = {sun};
    CameraData cam = test::ForwardCamera();
    cam.position = {0, 1.5f, 0};
    Environment env;
    env.shadowDistance = 60.f;
    auto draw = [&](const RenderList& l) {
        dev->renderer().Render(l, cam, env, dev->target());
        return dev->ReadPixels();
    };
    const auto withOccluder = draw(list);
    const Renderer::Stats st = dev->renderer().stats();
    EXPECT_EQ(st.objectsOccluded, 2);
    EXPECT_EQ(st.castersOccluded, 1);
    RenderList open = list;
    open.occluders.clear();
    EXPECT_EQ(withOccluder, draw(open));
    EXPECT_EQ(dev->renderer().stats().objectsOccluded, 0);
    // The hidden box's shadow is in the picture.
    RenderList without = open;
    without.items.erase(without.items.begin() + 2);
    EXPECT_NE(withOccluder, draw(without));
}

}  // namespace
}  // namespace km
