// The garage's framing camera: the height, distance and tilt a car's size asks for, the clamp of
// its length-to-height ratio, the scene multiplier that only narrow screens keep, and, in the
// real garage, the camera backing away from its pivot by the shown car's size while the garage
// eases only the field of view.
#include <gtest/gtest.h>

#include <cmath>

#include "garage_fixture.hpp"
#include "content/car_dynamic_data.hpp"
#include "garage/base_garage.hpp"
#include "garage/garage_camera.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/screen.hpp"
#include "engine/render/render_components.hpp"

namespace {

TEST(Framing, HeightDistanceAndTiltFollowTheCarsSize) {
    struct Case { float L, a, m, fov, multiplier, rotationFactor, height, distance, tilt; };
    const Case cases[] = {
        {4.5f, 2.25f, 1.2f, 50.f, 1.f, 1.f, 2.4f, 2.5734f, 53.43f},
        {4.5f, 2.25f, 1.2f, 50.f, 2.f, 0.f, 2.4f, 5.1468f, 0.f},   // no rotation factor: no tilt
        {4.5f, 0.f, 1.2f, 50.f, 1.f, 1.f, 0.f, 0.f, 0.f},          // a flat ratio frames nothing
    };
    for (const Case& c : cases) {
        const auto f = AutoAdjustCamera::Frame(c.L, c.a, c.m, c.fov, c.multiplier, c.rotationFactor);
        EXPECT_NEAR(f.height, c.height, 1e-4f);
        EXPECT_NEAR(f.distance, c.distance, 1e-4f);
        EXPECT_NEAR(f.tilt, c.tilt, 0.01f);
    }
}

struct GarageCamera : garagetest::GarageTest {
    void TearDown() override {
        km::Screen::Set(1280, 720);
        GarageTest::TearDown();
    }
};

TEST_F(GarageCamera, OnlyANarrowScreenKeepsTheScenesMultiplier) {
    for (auto [w, h, kept] : {std::tuple{1024, 768, true}, std::tuple{1280, 720, false}}) {
        km::Screen::Set(w, h);
        km::Object* pivot = km::CreateObject("Pivot");
        km::Object* o = km::CreateObject("Camera", pivot);
        o->SetActive(false);
        auto* c = o->AddComponent<AutoAdjustCamera>();
        c->distanceMultiplier = 1.6f;
        o->SetActive(true);
        km::Engine::Run(1);
        EXPECT_FLOAT_EQ(c->distanceMultiplier, kept ? 1.6f : 1.f) << w << "x" << h;
    }
}

TEST_F(GarageCamera, TheCameraBacksAwayByTheShownCarsSizeAndTheRatioIsClamped) {
    OpenGarage();
    ASSERT_TRUE(garage->AutoAdjustCam);
    AutoAdjustCamera* framing = AutoAdjustCamera::instance.get();
    ASSERT_TRUE(framing);
    km::Transform& cam = framing->transform();
    ASSERT_TRUE(cam.parent());
    km::Engine::Run(900);   // fifteen seconds: the eased camera has arrived
    const km::Bounds b = garage->GetCurrentCarBounds();
    const float ratio = std::clamp(b.extents.z / b.extents.y, framing->minAspect, framing->maxAspect);
    const auto f = AutoAdjustCamera::Frame(b.extents.z * 2.f, ratio, garage->GarageCamMargin, garage->newFOV, 1.f, 0.f);
    EXPECT_GT(f.distance, 0.5f);
    EXPECT_NEAR(cam.localPosition().z, -f.distance, 1e-3f);
    EXPECT_NEAR(cam.localPosition().x, 0.f, 1e-4f);
    EXPECT_NEAR(cam.parent()->position().y, b.extents.y - garage->HeightOffset, 1e-3f);
    EXPECT_NEAR(km::Camera::main()->fieldOfView, garage->newFOV, 0.05f) << "the garage still eases the field of view";
    EXPECT_FLOAT_EQ(framing->margin, garage->GarageCamMargin);
    EXPECT_FLOAT_EQ(framing->heightFactor, garage->HeightOffset);
}

}  // namespace
