// The customised car drawn offscreen: the four finishes of one colour shade the body apart (matte
// flat, gloss and metallic with highlights, chrome mirroring the sky), a decal puts its colours on
// the body's side and other rims change the pixels of the wheel and nothing far from it. With
// KM_CUSTOMISATION_SHOTS=folder the pictures are written to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_device.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/render_system.hpp"
#include "engine/render/screenshot.hpp"
#include "world/cars/car_look.hpp"
#include "world/cars/car_model.hpp"
#include "world/cars/car_model_parts.hpp"

namespace {

using Finish = CarPaintFinish::Type;
constexpr int kW = 320, kH = 180;

struct Picture {
    std::vector<uint8_t> px;
    float Luma(int x, int y) const {
        const uint8_t* p = &px[(size_t(y) * kW + x) * 4];
        return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
    }
    // Mean, spread and brightest of the red paint's pixels in a box (fractions of the picture).
    struct Stats { float mean = 0, spread = 0, peak = 0; int n = 0; };
    Stats In(float x0, float y0, float x1, float y1) const {
        double sum = 0, sq = 0;
        float peak = 0;
        int n = 0;
        for (int y = int(y0 * kH); y < int(y1 * kH); ++y)
            for (int x = int(x0 * kW); x < int(x1 * kW); ++x) {
                const uint8_t* p = &px[(size_t(y) * kW + x) * 4];
                if (!(p[0] > p[1] + 30 && p[0] > p[2] + 30)) continue;
                const float l = Luma(x, y);
                sum += l, sq += double(l) * l, peak = std::max(peak, l), ++n;
            }
        const double m = n ? sum / n : 0;
        return {float(m), float(std::sqrt(std::max(0.0, sq / std::max(n, 1) - m * m))), peak, n};
    }
    // Pixels of a box that differ from another picture's by more than a step of grey.
    int Changed(const Picture& o, float x0, float y0, float x1, float y1) const {
        int n = 0;
        for (int y = int(y0 * kH); y < int(y1 * kH); ++y)
            for (int x = int(x0 * kW); x < int(x1 * kW); ++x) n += std::fabs(Luma(x, y) - o.Luma(x, y)) > 12.f;
        return n;
    }
    int Warm(float x0, float y0, float x1, float y1) const {   // orange and yellow flames
        int n = 0;
        for (int y = int(y0 * kH); y < int(y1 * kH); ++y)
            for (int x = int(x0 * kW); x < int(x1 * kW); ++x) {
                const uint8_t* p = &px[(size_t(y) * kW + x) * 4];
                n += p[0] > 150 && p[1] > 40 && p[2] < 60 && p[0] > p[2] + 100;
            }
        return n;
    }
};

km::RenderDevice* Device() {
    static std::unique_ptr<km::RenderDevice> dev = km::RenderDevice::CreateOffscreen(kW, kH);
    return dev.get();
}

struct CarShot : ::testing::Test {
    void SetUp() override {
        km::Log::quietStderr = true;
        km::Paths::SetAssets(KM_SOURCE_ASSETS);
    }
    void TearDown() override {
        km::Engine::Reset();
        km::Log::quietStderr = false;
    }

    // The car's side, lit from the front left, from a camera at `eye` looking at `at`.
    Picture Shot(const world::CarLook& look, glm::vec3 eye, glm::vec3 at, const char* name,
                 const std::function<void(km::Object*)>& tweak = {}) {
        km::Engine::Reset();
        km::RenderSettings::Reset();
        km::Object* sun = km::CreateObject("Sun");
        sun->transform().SetEulerAngles({40.f, 60.f, 0.f});
        auto* l = sun->AddComponent<km::Light>();
        l->type = km::LightType::Directional;
        l->intensity = 1.1f;
        km::Object* car = km::CreateObject("Car");
        EXPECT_TRUE(world::BuildCarModel("Mini_Cooper", car));
        world::ApplyLook(car, look, world::OfferedOptions("Mini_Cooper"));
        if (tweak) tweak(car);
        km::Object* cam = km::CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->transform().SetPositionAndRotation(eye, glm::quatLookAtLH(glm::normalize(at - eye), glm::vec3(0, 1, 0)));
        cam->AddComponent<km::Camera>()->fieldOfView = 35.f;
        for (int i = 0; i < 3; ++i) km::Engine::Tick(1.0 / 60);
        km::RenderDevice* dev = Device();
        dev->MakeCurrent();
        EXPECT_TRUE(km::RenderSystem::Get().RenderFrame());
        if (const char* dir = std::getenv("KM_CUSTOMISATION_SHOTS")) {
            std::filesystem::create_directories(dir);
            km::SaveScreenshot(*dev, std::filesystem::path(dir) / (std::string(name) + ".png"));
        }
        return Picture{dev->ReadPixels()};
    }
};

#define KM_REQUIRE_DEVICE() \
    if (!Device()) GTEST_SKIP() << "no OpenGL 3.3 through EGL surfaceless on this machine"

// From the left, level with the doors: the body side fills the middle of the picture.
const glm::vec3 kSide{-7.5f, 1.2f, 0.f}, kSideAt{0.f, 0.7f, 0.f};

TEST_F(CarShot, TheFourFinishesOfOneColourShadeTheBodyApart) {
    KM_REQUIRE_DEVICE();
    world::CarLook look;
    look.colorNumber = 3;   // the red of the palette
    Picture::Stats s[4];
    const char* names[] = {"finish_glossy", "finish_metallic", "finish_chrome", "finish_matte"};
    for (Finish f : kAllFinishes) {
        look.finish = f;
        s[int(f)] = Shot(look, kSide, kSideAt, names[int(f)]).In(0.25f, 0.35f, 0.78f, 0.7f);
    }
    const Picture::Stats gloss = s[0], metal = s[1], chrome = s[2], matte = s[3];
    for (const auto& x : s) ASSERT_GT(x.n, 1500);   // the body fills the box
    // Matte scatters the light: no sharp highlight, so the lowest peak of the four.
    for (const auto& other : {gloss, metal, chrome}) EXPECT_GT(other.peak, matte.peak + 25.f);
    // The more metal in the paint, the less it lights diffusely and the more it mirrors the dark
    // ground and the sky: chrome darkest, then metallic, then the dielectric gloss and matte.
    EXPECT_LT(chrome.mean, metal.mean);
    EXPECT_LT(metal.mean, std::min(gloss.mean, matte.mean) - 10.f);
    EXPECT_LT(chrome.spread, metal.spread);
    // Gloss over matte: the same diffuse body with a clear coat's highlight on top.
    EXPECT_GT(gloss.spread, matte.spread + 2.f);
}

TEST_F(CarShot, TheCarPaintValuesShadeTheBody) {
    KM_REQUIRE_DEVICE();
    world::CarLook look;
    look.colorNumber = 3;
    // The glossy red with its coat, reflection and specular strength set, and a yellow front colour.
    auto paint = [&](const char* name, float coat, float refl, float spec, km::Color front) {
        return Shot(look, kSide, kSideAt, name, [=](km::Object* car) {
                   km::Material& m = *car->GetComponent<world::CarModelParts>()->paintMaterials[3];
                   m.SetFloat("_Coat", coat);
                   m.SetFloat("_refl", refl);
                   m.SetFloat("_spec", spec);
                   m.SetColor("_fColor", front);
               })
            .In(0.25f, 0.35f, 0.78f, 0.7f);
    };
    const km::Color red = world::CarModelFor("Mini_Cooper")->palette[3];
    const auto bare = paint("paint_bare", 0.f, 0.f, 0.f, red);
    const auto coated = paint("paint_coated", 1.f, 1.f, 1.f, red);
    EXPECT_GT(coated.mean, bare.mean + 3.f);       // more of the sky mirrored
    EXPECT_GT(coated.spread, bare.spread + 1.f);   // and sharper highlights
    int yellowish = 0;
    const Picture front = Shot(look, kSide, kSideAt, "paint_front", [](km::Object* car) {
        car->GetComponent<world::CarModelParts>()->paintMaterials[3]->SetColor("_fColor", km::Color{1.f, 0.9f, 0.f, 1.f});
    });
    for (int y = int(0.4f * kH); y < int(0.65f * kH); ++y)
        for (int x = int(0.3f * kW); x < int(0.7f * kW); ++x) {
            const uint8_t* p = &front.px[(size_t(y) * kW + x) * 4];
            yellowish += p[1] > 120 && p[0] > 150 && p[2] < 90;
        }
    EXPECT_GT(yellowish, 500);   // the body facing the camera takes the front colour
}

TEST_F(CarShot, ADecalAndRimsChangeTheModelWhereTheySit) {
    KM_REQUIRE_DEVICE();
    world::CarLook plain;
    plain.colorNumber = 2;   // black, so the flames stand out
    world::CarLook flames = plain;
    flames.paintMode = world::CarPaintMode::DECAL;
    flames.decalNumber = 1;
    Picture a = Shot(plain, kSide, kSideAt, "decal_none");
    Picture b = Shot(flames, kSide, kSideAt, "decal_flames");
    EXPECT_GT(b.Warm(0.2f, 0.4f, 0.8f, 0.75f), a.Warm(0.2f, 0.4f, 0.8f, 0.75f) + 200);
    EXPECT_LT(b.Changed(a, 0.f, 0.f, 1.f, 0.2f), 20);   // the sky above the roof is untouched

    // Close to the front-left wheel: a hubcap in place of the spoked rim.
    const glm::vec3 wheelEye{-3.2f, 0.4f, 1.3f}, wheel{-0.8f, 0.33f, 1.3f};
    world::CarLook hubcap = plain;
    hubcap.rimNumber = 3;
    Picture own = Shot(plain, wheelEye, wheel, "rims_own");
    Picture cap = Shot(hubcap, wheelEye, wheel, "rims_hubcap");
    EXPECT_GT(own.Changed(cap, 0.4f, 0.35f, 0.6f, 0.65f), 300);
    EXPECT_LT(own.Changed(cap, 0.f, 0.f, 1.f, 0.12f), 20);
}

}  // namespace
