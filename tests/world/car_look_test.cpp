// How car models look and switch: the indicators blink on game time, and the decal slot shows
// nothing until customisation lays a decal there, which then shows on the car's side.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_device.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/render_system.hpp"
#include "world/cars/car_model.hpp"
#include "world/cars/car_model_parts.hpp"
#include "world/cars/car_stage.hpp"
#include "world/cars/light_flash.hpp"

namespace {

struct CarLook : ::testing::Test {
    void SetUp() override {
        km::Engine::Reset();
        km::RenderSettings::Reset();
        km::SceneManager::RegisterBuilder("CarLook", [](km::Scene&) {});
        ASSERT_TRUE(km::SceneManager::LoadSceneNow("CarLook"));
    }
    void TearDown() override { km::Engine::Reset(); }
};

TEST_F(CarLook, IndicatorsBlinkHalfASecondOnHalfOffFromEachShowing) {
    auto* car = world::PlaceCar("Bmw m3");
    ASSERT_NE(car, nullptr);
    auto* blinker = car->transform().Find("Body/Blinkers/Blinker_left")->gameObject();
    auto* glow = blinker->GetComponent<km::MeshRenderer>();
    auto lit = [&] { return glow->isActiveAndEnabled(); };
    blinker->SetActive(true);
    EXPECT_TRUE(lit());
    auto run = [](float s) {
        for (int i = 0; i < int(std::lround(s / 0.02f)); ++i) km::Engine::Tick(0.02);
    };
    run(0.4f);
    EXPECT_TRUE(lit());
    run(0.2f);   // 0.6 s
    EXPECT_FALSE(lit());
    run(0.5f);   // 1.1 s
    EXPECT_TRUE(lit());
    // Hidden while dark and shown again: it starts lit.
    run(0.5f);   // 1.6 s
    EXPECT_FALSE(lit());
    blinker->SetActive(false);
    blinker->SetActive(true);
    EXPECT_TRUE(lit());
    // Stopped game time stops the blink.
    km::Time::timeScale = 0.f;
    run(1.3f);
    km::Time::timeScale = 1.f;
    EXPECT_TRUE(lit());
}

// Grey (black, white or chrome) pixels on the car's lower side, seen square on from the right.
int GreyPixelsAlongTheSide(km::RenderDevice* dev) {
    km::RenderSystem::Get().RenderFrame();
    int grey = 0;
    for (int y = 24; y < 100; ++y)
        for (int x = 20; x < 108; ++x) {
            km::Color c = dev->ReadPixel(x, y);
            float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
            grey += (mx - mn) < 0.08f;
        }
    return grey;
}

TEST_F(CarLook, DecalSlotIsEmptyUntilADecalIsLaidThenShowsOnTheSide) {
    auto* dev = km::RenderSystem::Get().EnsureDevice(128, 128);
    if (!dev) GTEST_SKIP() << "no OpenGL 3.3 through EGL surfaceless on this machine";
    dev->MakeCurrent();
    dev->Resize(128, 128);   // another test may have made the device at its own size
    world::BuildStage(0.f);
    km::RenderSettings::ambientLight = {0.5f, 0.5f, 0.5f, 1};
    auto spec = world::CarModelFor("Bmw m3");   // blue paint
    auto* car = world::PlaceCar("Bmw m3");
    car->transform().Find("Driver")->gameObject()->SetActive(false);
    // From the right, square on, framing the lower body's middle.
    auto* cam = world::StageCamera({0.f, 0.62f, spec->bodyCentreZ}, 90.f, 0.f, 20.f);
    cam->orthographic = true;
    cam->orthographicSize = 0.6f;
    cam->clearFlags = km::CameraClearFlags::SolidColor;
    cam->backgroundColor = {1, 0, 0, 1};
    int plain = GreyPixelsAlongTheSide(dev);   // paint, and only the seams and trim grey

    auto* body = car->transform().Find("Body")->gameObject()->GetComponent<km::MeshRenderer>();
    auto* parts = car->GetComponent<world::CarModelParts>();
    body->sharedMaterials[size_t(spec->decalSlot)] = parts->decalMaterials[3];   // the chequered band
    EXPECT_GT(GreyPixelsAlongTheSide(dev), plain + 500);
    body->sharedMaterials[size_t(spec->decalSlot)] = parts->defaultDecal;
    EXPECT_EQ(GreyPixelsAlongTheSide(dev), plain);
    EXPECT_LT(plain, 400);
}

}  // namespace
