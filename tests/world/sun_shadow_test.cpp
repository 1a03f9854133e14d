// The sun's shadow in the city, drawn offscreen from a camera in the street: the streets' and
// buildings' depth is kept from frame to frame while the view stays inside the steady fit, and a
// moving object's shadow follows it over that kept depth. The reference picture is drawn with
// nothing marked static, so every caster goes into the map afresh under the same fit.
#include <memory>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/scene.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_device.hpp"
#include "engine/render/render_system.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/shadow_pass.hpp"
#include "road_fixture.hpp"
#include "world/cars/car_stage.hpp"

namespace {

using roadtest::WorldTest;

km::RenderDevice* Device() {
    static std::unique_ptr<km::RenderDevice> dev = km::RenderDevice::CreateOffscreen(320, 180);
    return dev.get();
}

struct Frame {
    std::vector<uint8_t> px;
    int staticRedraws = 0;
    int casters = 0;   // drawn into the map this frame
    int resting = 0;   // moving casters held in the static map
    int repairs = 0;   // patches of the static map drawn anew
};

Frame Draw() {
    km::RenderDevice* dev = Device();
    dev->MakeCurrent();
    EXPECT_TRUE(km::RenderSystem::Get().RenderFrame());
    const km::Renderer::Stats& st = dev->renderer().stats();
    return {dev->ReadPixels(), st.staticShadowRedraws, st.shadowCasters, st.restingCasters, st.staticShadowRepairs};
}

int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return n;
}

// Every caster drawn afresh (nothing marked static), then the marks put back.
Frame DrawUncached() {
    std::vector<km::MeshRenderer*> marked;
    for (auto* r : km::FindObjectsOfType<km::MeshRenderer>())
        if (r->isStatic) marked.push_back(r), r->isStatic = false;
    Frame f = Draw();
    for (auto* r : marked) r->isStatic = true;
    return f;
}

}  // namespace

TEST_F(WorldTest, TheSunsShadowKeepsTheStreetsAndFollowsWhatMoves) {
    if (!Device()) GTEST_SKIP() << "no OpenGL 3.3 through EGL surfaceless on this machine";
    km::Engine::Reset();
    ASSERT_TRUE(km::SceneManager::LoadSceneNow("City1_Day", km::LoadMode::Single));
    // Along the city's southern avenue, a box standing in the road ahead.
    km::Object* cam = km::CreateObject("Main Camera");
    cam->tag = "MainCamera";
    auto place = [&](glm::vec3 eye) {
        const glm::vec3 target = eye + glm::vec3(100.f, 0.8f, 0.f);
        cam->transform().SetPositionAndRotation(eye, glm::quatLookAtLH(glm::normalize(target - eye), glm::vec3(0, 1, 0)));
    };
    place({-62.f, 2.2f, -51.75f});
    auto* c = cam->AddComponent<km::Camera>();
    c->fieldOfView = 55;
    c->farClipPlane = 600;
    km::Object* box = km::CreateObject("Box");
    box->AddComponent<km::MeshFilter>()->SetMesh(km::Mesh::Box(glm::vec3(2.f)));
    box->AddComponent<km::MeshRenderer>()->sharedMaterials = {km::Material::Create()};
    box->transform().SetPosition({-50.f, 1.f, -51.f});
    for (int i = 0; i < 30; ++i) km::Engine::Tick(1.0 / 60);

    // The frames run so far drew the streets' depth; the next ones keep it.
    const Frame first = Draw();
    const Frame again = Draw();
    EXPECT_EQ(again.staticRedraws, 0);
    EXPECT_EQ(Differing(first.px, again.px), 0);

    // The box moves: its shadow moves with it, over the kept depth of the streets.
    box->transform().SetPosition({-48.f, 1.f, -53.f});
    const Frame moved = Draw();
    EXPECT_EQ(moved.staticRedraws, 0);
    EXPECT_GT(Differing(again.px, moved.px), 100) << "the box and its shadow in their new place";
    EXPECT_EQ(Differing(moved.px, DrawUncached().px), 0) << "as if every caster were drawn afresh";
    const Frame back = Draw();
    EXPECT_EQ(Differing(moved.px, back.px), 0) << "the old shadow's place holds the streets' depth again";

    // A step along the street stays inside the fit: the kept depth still serves.
    place({-60.f, 2.2f, -51.75f});
    const Frame step = Draw();
    EXPECT_EQ(step.staticRedraws, 0);
    EXPECT_EQ(Differing(step.px, DrawUncached().px), 0);

    // Far down the street the fit is made anew; back at the step, another fit of the same size
    // on the same texels gives the streets' shadows as they were (but for a few pixels where a
    // surface grazing the light rounds its depth the other way: the fits' depth ranges differ).
    place({-10.f, 2.2f, -51.75f});
    EXPECT_EQ(Draw().staticRedraws, 1);
    place({-60.f, 2.2f, -51.75f});
    const Frame refit = Draw();
    EXPECT_EQ(refit.staticRedraws, 1);
    EXPECT_LT(step.casters * 4, refit.casters) << "a kept frame draws only what moves";
    EXPECT_LT(Differing(step.px, refit.px), 60) << "of 57,600";
}

// A car parked in the street: once it has stood still a while its shadow is kept with the
// streets' and drawn no more; when it drives off, its old shadow goes from the kept depth (the
// patch it covered drawn anew, not the whole map) and the new one follows it.
TEST_F(WorldTest, AParkedCarsShadowIsKeptUntilItDrivesOff) {
    if (!Device()) GTEST_SKIP() << "no OpenGL 3.3 through EGL surfaceless on this machine";
    km::Engine::Reset();
    ASSERT_TRUE(km::SceneManager::LoadSceneNow("City1_Day", km::LoadMode::Single));
    km::Object* cam = km::CreateObject("Main Camera");
    cam->tag = "MainCamera";
    const glm::vec3 eye(-36.f, 3.f, -24.f), target(-30.f, 0.f, -18.f);
    cam->transform().SetPositionAndRotation(eye, glm::quatLookAtLH(glm::normalize(target - eye), glm::vec3(0, 1, 0)));
    auto* c = cam->AddComponent<km::Camera>();
    c->fieldOfView = 55;
    c->farClipPlane = 600;
    km::Object* car = world::PlaceCar("Mini_Cooper", {-30.f, 0.f, -20.f});
    ASSERT_NE(car, nullptr);
    for (int i = 0; i < 5; ++i) km::Engine::Tick(1.0 / 60);

    const Frame arriving = Draw();
    EXPECT_GT(arriving.casters, 0) << "it has only just stopped";
    Frame parked;
    for (int i = 0; i < km::ShadowPass::kRestFrames; ++i) parked = Draw();
    EXPECT_GT(parked.resting, arriving.resting);
    EXPECT_EQ(parked.staticRedraws, 0) << "it joins the kept depth without a redraw";
    const Frame kept = Draw();
    EXPECT_EQ(kept.casters, 0) << "nothing in view moves";
    EXPECT_EQ(Differing(arriving.px, kept.px), 0);

    // It drives off along the street: the patch it covered is drawn anew without it.
    car->transform().SetPosition({-30.f, 0.f, -14.f});
    const Frame off = Draw();
    EXPECT_EQ(off.staticRedraws, 0);
    EXPECT_GT(off.repairs, 0);
    EXPECT_LT(off.resting, parked.resting);
    EXPECT_GT(Differing(kept.px, off.px), 100) << "the car and its shadow in their new place";
    EXPECT_EQ(Differing(off.px, DrawUncached().px), 0) << "no shadow left where it stood";
    const Frame on = Draw();
    EXPECT_EQ(Differing(off.px, on.px), 0);

    // Gone from the street altogether: its shadow goes with it.
    for (int i = 0; i < km::ShadowPass::kRestFrames + 1; ++i) Draw();
    EXPECT_EQ(Draw().resting, parked.resting);
    km::DestroyImmediate(car);
    const Frame gone = Draw();
    EXPECT_EQ(gone.staticRedraws, 0);
    EXPECT_EQ(gone.resting, off.resting);
    EXPECT_EQ(Differing(gone.px, DrawUncached().px), 0);
}

// The opaque pass handed to the driver in two flushed halves gives the picture it gives in one.
TEST_F(WorldTest, TheCityDrawnInTwoFlushedHalvesLooksTheSame) {
    if (!Device()) GTEST_SKIP() << "no OpenGL 3.3 through EGL surfaceless on this machine";
    km::Engine::Reset();
    ASSERT_TRUE(km::SceneManager::LoadSceneNow("City1_Day", km::LoadMode::Single));
    km::Object* cam = km::CreateObject("Main Camera");
    cam->tag = "MainCamera";
    const glm::vec3 eye(-62.f, 2.2f, -51.75f), target = eye + glm::vec3(100.f, 0.8f, 20.f);
    cam->transform().SetPositionAndRotation(eye, glm::quatLookAtLH(glm::normalize(target - eye), glm::vec3(0, 1, 0)));
    auto* c = cam->AddComponent<km::Camera>();
    c->fieldOfView = 55;
    c->farClipPlane = 600;
    for (int i = 0; i < 5; ++i) km::Engine::Tick(1.0 / 60);
    km::Renderer& renderer = Device()->renderer();
    renderer.submitInParts = false;
    const Frame whole = Draw();
    renderer.submitInParts = true;
    const Frame halves = Draw();
    EXPECT_GT(renderer.stats().objectsDrawn, 20) << "the street and its buildings are in view";
    EXPECT_EQ(Differing(whole.px, halves.px), 0);
}

// The buildings' boxes drawn into the depth first hide what lies behind them before it is
// shaded, and change nothing that shows: from the street, and down the long avenue with the
// cockpit's near plane, where a far wall lies only a few depth steps in front of its box.
TEST_F(WorldTest, TheCityDrawnOverItsBuildingsDepthLooksTheSame) {
    if (!Device()) GTEST_SKIP() << "no OpenGL 3.3 through EGL surfaceless on this machine";
    struct View {
        glm::vec3 eye, target;
        float nearClip;   // m
    };
    const View views[] = {
        {{-62.f, 2.2f, -51.75f}, {38.f, 3.f, -31.75f}, 0.3f},
        {{-62.f, 1.2f, -51.75f}, {400.f, 1.5f, -51.f}, 0.05f},
        {{-62.f, 1.2f, -51.75f}, {-20.f, 8.f, 300.f}, 0.05f},
    };
    km::Engine::Reset();
    ASSERT_TRUE(km::SceneManager::LoadSceneNow("City1_Day", km::LoadMode::Single));
    km::Object* cam = km::CreateObject("Main Camera");
    cam->tag = "MainCamera";
    auto* c = cam->AddComponent<km::Camera>();
    c->fieldOfView = 55;
    c->farClipPlane = 1000;
    km::Renderer& renderer = Device()->renderer();
    for (const View& v : views) {
        cam->transform().SetPositionAndRotation(v.eye, glm::quatLookAtLH(glm::normalize(v.target - v.eye), glm::vec3(0, 1, 0)));
        c->nearClipPlane = v.nearClip;
        for (int i = 0; i < 3; ++i) km::Engine::Tick(1.0 / 60);
        renderer.occluderDepth = false;
        const Frame plain = Draw();
        renderer.occluderDepth = true;
        const Frame first = Draw();
        EXPECT_GT(renderer.stats().occluderBoxes, 5) << "buildings in view, eye " << v.eye.x << "," << v.eye.z;
        EXPECT_EQ(Differing(plain.px, first.px), 0) << "towards " << v.target.x << "," << v.target.z;
    }
}
