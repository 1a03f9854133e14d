// The camera rig: the live camera by priority (ties to the one enabled last), blends in each
// style with their progress, "is live" and "is blending", lens values, follow and look-at poses,
// the free-look orbit and target groups.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/camera/camera_rig.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/render/render_components.hpp"

using namespace km;

namespace {

// Runs the camera rig through whole engine frames and reads the result off the one real camera.
// The fixture puts Camera and CameraBrain on the same object; tests add virtual cameras, change
// their priority, targets or enabling, run some frames, and then compare the brain's transform and
// the camera's lens. A change shows only after a frame has run, so the checks follow a call to
// Frames. Blends last one second and are linear unless a test sets otherwise.
struct RigTest : ::testing::Test {
    CameraBrain* brain = nullptr;
    Camera* cam = nullptr;
    void SetUp() override {
        Engine::Reset();
        Object* o = CreateObject("Main Camera");
        cam = o->AddComponent<Camera>();
        brain = o->AddComponent<CameraBrain>();
        brain->blendTime = 1.f;
        brain->blendStyle = BlendStyle::Linear;
    }
    void TearDown() override {
        // The provider is static and the free-look test stores a lambda that refers to its own
        // local variable, so it must be cleared before another frame could call it.
        FreeLookCamera::inputProvider = nullptr;
        Engine::Reset();
    }
    static VirtualCamera* Vcam(const char* name, glm::vec3 at, int priority) {
        Object* o = CreateObject(name);
        o->transform().SetPosition(at);
        auto* v = o->AddComponent<VirtualCamera>();
        v->priority = priority;
        return v;
    }
    // At 0.02 s a frame, 50 frames make one second, the length of the fixture's blend.
    static void Frames(int n) { Engine::Run(n, 0.02); }
};

}  // namespace

TEST_F(RigTest, HighestPriorityIsLiveAndTiesGoToTheOneEnabledLast) {
    VirtualCamera* a = Vcam("A", {0, 0, 0}, 10);
    VirtualCamera* b = Vcam("B", {10, 0, 0}, 10);
    // With a cut each switch is complete after a single frame, so positions can be checked at
    // once.
    brain->blendStyle = BlendStyle::Cut;
    Frames(1);
    EXPECT_EQ(brain->ActiveVirtualCamera(), b);
    // Switching A off and on makes it the latest enabled, which wins the tie at 10 although no
    // priority changed.
    a->SetEnabled(false);
    a->SetEnabled(true);
    Frames(1);
    EXPECT_EQ(brain->ActiveVirtualCamera(), a);
    // A is still the latest enabled, so this shows that priority is weighed before recency.
    b->priority = 21;
    Frames(1);
    EXPECT_EQ(brain->ActiveVirtualCamera(), b);
    EXPECT_TRUE(b->IsLive());
    EXPECT_FALSE(a->IsLive());
    EXPECT_FALSE(brain->IsBlending());   // a cut
    EXPECT_NEAR(brain->transform().position().x, 10.f, 1e-4f);
}

TEST_F(RigTest, BlendsMoveTheCameraBetweenTheTwoAndReportTheirProgress) {
    struct Case { BlendStyle style; float half; };   // progress half way through the blend
    const Case cases[] = {{BlendStyle::Linear, 0.5f}, {BlendStyle::EaseInOut, 0.5f}, {BlendStyle::EaseIn, 0.25f},
                          {BlendStyle::EaseOut, 0.75f}, {BlendStyle::HardIn, 0.125f}, {BlendStyle::HardOut, 0.875f},
                          {BlendStyle::Cut, 1.f}};
    // One second into a two-second blend is t = 0.5: the ease-in value is 0.5 squared, the hard
    // one 0.5 cubed, and the outward styles are one minus those.
    for (const Case& c : cases) EXPECT_NEAR((CameraBlend{c.style, 2.f}.Weight(1.f)), c.half, 1e-5f);
    VirtualCamera* a = Vcam("A", {0, 0, 0}, 10);
    // A must be live on its own first, so that B's arrival has something to blend from.
    Frames(2);
    VirtualCamera* b = Vcam("B", {10, 0, 0}, 20);
    b->lens.fieldOfView = 90.f;
    Frames(25);   // half of the one-second linear blend
    EXPECT_TRUE(brain->IsBlending());
    EXPECT_TRUE(a->IsLive());
    EXPECT_TRUE(b->IsLive());
    // 25 frames are 0.5 s, so x is half of 10. One frame moves it by 0.2, and the tolerance of 0.3
    // allows for being a frame off.
    EXPECT_NEAR(brain->transform().position().x, 5.f, 0.3f);
    // Half way to 90 degrees is 75 only if A's lens has its default of 60.
    EXPECT_NEAR(cam->fieldOfView, 75.f, 1.f);
    // 55 frames since B appeared are 1.1 s, just past the end of the blend.
    Frames(30);
    EXPECT_FALSE(brain->IsBlending());
    EXPECT_FALSE(a->IsLive());
    EXPECT_NEAR(brain->transform().position().x, 10.f, 1e-4f);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 90.f);
}

TEST_F(RigTest, FollowOffsetAndLookAtPlaceTheCamera) {
    Object* car = CreateObject("Car");
    car->transform().SetPosition({5, 0, 5});
    car->transform().SetEulerAngles({0, 90, 0});   // facing +x
    VirtualCamera* v = Vcam("Chase", {0, 0, 0}, 10);
    v->follow = car;
    v->lookAt = car;
    v->followOffset = {0, 2, -6};
    Frames(1);
    const glm::vec3 p = brain->transform().position();
    // The offset turns with the car: local z points along world x, so -6 gives 5 - 6 = -1 in x
    // while z stays 5.
    EXPECT_NEAR(p.x, -1.f, 1e-3f);   // six metres behind a car facing +x
    EXPECT_NEAR(p.y, 2.f, 1e-3f);
    EXPECT_NEAR(p.z, 5.f, 1e-3f);
    const glm::vec3 f = brain->transform().forward();
    EXPECT_NEAR(glm::dot(f, glm::normalize(glm::vec3(6, -2, 0))), 1.f, 1e-3f);
    // World-space binding ignores the target's turn.
    v->binding = VirtualCamera::Binding::WorldSpace;
    // Now the same -6 is applied along world z: 5 - 6 = -1.
    Frames(1);
    EXPECT_NEAR(brain->transform().position().z, -1.f, 1e-3f);
}

TEST_F(RigTest, FreeLookOrbitsUnderItsInputAndGroupsStandAtTheirWeightedMiddle) {
    Object* a = CreateObject("WheelA");
    a->transform().SetPosition({-2, 0, 0});
    Object* b = CreateObject("WheelB");
    b->transform().SetPosition({2, 0, 4});
    Object* g = CreateObject("Group");
    auto* group = g->AddComponent<CameraTargetGroup>();
    group->targets = {{a, 1.f, 0.5f}, {b, 3.f, 0.5f}};
    // Weights 1 and 3 give x = (-2 + 6) / 4 = 1 and z = (0 + 12) / 4 = 3. Refresh is called
    // directly, so this holds before any frame has run.
    group->Refresh();
    EXPECT_NEAR(g->transform().position().x, 1.f, 1e-4f);
    EXPECT_NEAR(g->transform().position().z, 3.f, 1e-4f);
    Object* o = CreateObject("FreeLook");
    auto* free = o->AddComponent<FreeLookCamera>();
    free->follow = g;
    free->lookAt = g;
    free->yAxis = 0.5f;   // the middle ring: 2 m up, 5 m out
    float turn = 1.f;
    // The lambda reads turn by reference, so the test can stop the input later by changing the
    // variable. Other axes return 0, which keeps the camera on the middle ring.
    FreeLookCamera::inputProvider = [&](std::string_view axis) { return axis == "Mouse X" ? turn : 0.f; };
    Frames(1);
    glm::vec3 rel = brain->transform().position() - g->transform().position();
    EXPECT_NEAR(rel.y, 2.f, 1e-3f);
    EXPECT_NEAR(glm::length(glm::vec2(rel.x, rel.z)), 5.f, 1e-3f);
    // Taken after the first frame, so that frame's turn is not counted in the ten below.
    const float before = free->xAxis;
    Frames(10);
    EXPECT_NEAR(free->xAxis - before, 10 * 0.02f * free->xSpeed, 1e-2f);
    turn = 0.f;
    Frames(1);
    rel = brain->transform().position() - g->transform().position();
    // Turning may change only the angle; the distance out must still be 5 m.
    EXPECT_NEAR(glm::length(glm::vec2(rel.x, rel.z)), 5.f, 1e-3f);
}
