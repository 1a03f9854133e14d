// The base scenes drawn offscreen from a camera placed in the street: night is darker than day
// but its lamps glow, fog swallows the far end of a street, rain falls in the city. With
// KM_WORLD_SHOTS=folder the pictures are written at 1280x720 to look at.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/scene.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_device.hpp"
#include "engine/render/render_system.hpp"
#include "engine/render/screenshot.hpp"
#include "road_fixture.hpp"
#include "world/scenes/scene_lighting.hpp"

namespace {

using roadtest::WorldTest;

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    float Luma(int x, int y) const {
        const uint8_t* p = &px[(size_t(y) * w + x) * 4];
        return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
    }
    float MeanLuma(float x0 = 0, float y0 = 0, float x1 = 1, float y1 = 1) const {
        double sum = 0;
        int n = 0;
        for (int y = int(y0 * h); y < int(y1 * h); ++y)
            for (int x = int(x0 * w); x < int(x1 * w); ++x) sum += Luma(x, y), ++n;
        return n ? float(sum / n) : 0.f;
    }
    // Pixels of a strong red, as on stop signs and red lenses.
    // Red pixels (in sun or shade: bright enough, far more red than green or blue) within the
    // window given as fractions of the picture.
    int CountRed(float x0 = 0.f, float y0 = 0.f, float x1 = 1.f, float y1 = 1.f) const {
        int n = 0;
        for (int y = static_cast<int>(y0 * h); y < static_cast<int>(y1 * h); ++y)
            for (int x = static_cast<int>(x0 * w); x < static_cast<int>(x1 * w); ++x) {
                const size_t i = 4 * (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x));
                n += px[i] > 90 && px[i] > 2.5f * px[i + 1] && px[i] > 2.f * px[i + 2];
            }
        return n;
    }
    int CountBrighterThan(float luma) const {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) n += Luma(x, y) > luma;
        return n;
    }
};

struct View {
    glm::vec3 eye, target;
};

km::RenderDevice* Device() {
    static std::unique_ptr<km::RenderDevice> dev = km::RenderDevice::CreateOffscreen(320, 180);
    return dev.get();
}

// Loads the scenes, puts a camera at the view, runs a second of frames and draws one.
Picture Render(const std::vector<std::string>& scenes, View view, const char* shot, void (*after)() = nullptr) {
    km::Engine::Reset();
    for (size_t i = 0; i < scenes.size(); ++i)
        EXPECT_TRUE(km::SceneManager::LoadSceneNow(scenes[i], i ? km::LoadMode::Additive : km::LoadMode::Single)) << scenes[i];
    if (after) after();
    km::Object* cam = km::CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform().SetPositionAndRotation(view.eye, glm::quatLookAtLH(glm::normalize(view.target - view.eye), glm::vec3(0, 1, 0)));
    auto* c = cam->AddComponent<km::Camera>();
    c->fieldOfView = 55;
    c->farClipPlane = 600;
    for (int i = 0; i < 60; ++i) km::Engine::Tick(1.0 / 60);
    km::RenderDevice* dev = Device();
    dev->MakeCurrent();
    const char* dir = std::getenv("KM_WORLD_SHOTS");
    if (dir) {
        dev->Resize(1280, 720);
        EXPECT_TRUE(km::RenderSystem::Get().RenderFrame());
        std::filesystem::create_directories(dir);
        km::SaveScreenshot(*dev, std::filesystem::path(dir) / (std::string(shot) + ".png"));
    }
    dev->Resize(320, 180);
    EXPECT_TRUE(km::RenderSystem::Get().RenderFrame());
    Picture p{320, 180, dev->ReadPixels()};
    return p;
}

#define KM_REQUIRE_DEVICE() \
    if (!Device()) GTEST_SKIP() << "no OpenGL 3.3 through EGL surfaceless on this machine"

// Down License3's main street towards the signal-controlled crossroads.
const View kStreet{{-78.f, 2.2f, 28.25f}, {-30.f, 1.2f, 28.25f}};

}  // namespace

TEST_F(WorldTest, NightIsDarkButItsLampsAndSignalsGlow) {
    KM_REQUIRE_DEVICE();
    Picture day = Render({"License3"}, kStreet, "license3_day");
    Picture night = Render({"License3_Night"}, kStreet, "license3_night");
    EXPECT_GT(day.MeanLuma(), 2.f * night.MeanLuma());
    // The sky by day is bright; by night only the lamps, lit road and signal lenses are.
    EXPECT_GT(day.MeanLuma(0, 0, 1, 0.2f), 120.f);
    EXPECT_LT(night.MeanLuma(0, 0, 1, 0.2f), 40.f);
    EXPECT_GT(night.CountBrighterThan(150.f), 20);
    // The town from above, by day and by night (pictures to look at).
    const View above{{-20.f, 95.f, -110.f}, {0.f, 0.f, 0.f}};
    Picture townDay = Render({"License2"}, above, "license2_above_day");
    Picture townNight = Render({"License2_Night"}, above, "license2_above_night");
    EXPECT_GT(townDay.MeanLuma(), 2.f * townNight.MeanLuma());
}

TEST_F(WorldTest, SignsShowTheirFacesToTheDriversTheyAreFor) {
    KM_REQUIRE_DEVICE();
    // Approaching License3's stop junction from the west, the stop sign stands on the right.
    Picture toward = Render({"License3"}, {{35.5f, 1.6f, -32.f}, {42.5f, 1.9f, -34.9f}}, "license3_stop_sign");
    // Counted where the camera looks, at the sign.
    EXPECT_GT(toward.CountRed(0.4f, 0.3f, 0.6f, 0.6f), 40);
    // From behind, the same sign is a grey plate.
    Picture behind = Render({"License3"}, {{49.5f, 1.6f, -37.f}, {42.5f, 1.9f, -34.9f}}, "license3_stop_sign_back");
    EXPECT_LT(behind.CountRed(0.4f, 0.3f, 0.6f, 0.6f), toward.CountRed(0.4f, 0.3f, 0.6f, 0.6f) / 4);
}

TEST_F(WorldTest, FogHidesTheFarEndOfTheStreetAndRainFallsInTheCity) {
    KM_REQUIRE_DEVICE();
    const View view{{-62.f, 2.2f, -51.75f}, {40.f, 3.f, -51.75f}};   // along the city's southern avenue
    Picture clear = Render({"City1_Day"}, view, "city1_day");
    Picture fog = Render({"City1_Day"}, view, "city1_fog", [] { world::ApplyWeather(world::TimeOfDay::Day, world::Weather::Fog); });
    auto rainy = [] {
        world::ApplyWeather(world::TimeOfDay::Day, world::Weather::Rain);
        // The level keeps the emitter over the car; here over the camera.
        km::SceneManager::GetSceneByName("City1_Day")->FindPath("Lighting/Rain")->transform().SetPosition({-45.f, 14.f, -51.75f});
    };
    Picture rain = Render({"City1_Day"}, view, "city1_rain", rainy);
    Picture overcast = Render({"City1_Day"}, view, "city1_overcast", [] {
        world::ApplyWeather(world::TimeOfDay::Day, world::Weather::Rain);
        km::SceneManager::GetSceneByName("City1_Day")->FindPath("Lighting/Rain")->SetActive(false);
    });
    // Far buildings fade into an even grey: the middle band of the picture flattens out.
    auto spread = [](const Picture& p) {
        float lo = 255, hi = 0;
        for (int x = p.w / 3; x < 2 * p.w / 3; ++x) {
            float l = p.Luma(x, p.h * 2 / 5);
            lo = std::min(lo, l), hi = std::max(hi, l);
        }
        return hi - lo;
    };
    EXPECT_LT(spread(fog), 0.5f * spread(clear));
    // Rain greys the sky, and its drops show against it.
    auto blueness = [](const Picture& p) {
        const uint8_t* px = &p.px[(size_t(p.h / 20) * p.w + p.w / 2) * 4];
        return int(px[2]) - int(px[0]);
    };
    EXPECT_GT(blueness(clear), 60);
    EXPECT_LT(std::abs(blueness(rain)), 30);
    int drops = 0;
    for (int i = 0; i < rain.w * rain.h; ++i) drops += std::abs(int(rain.px[i * 4]) - int(overcast.px[i * 4])) > 12;
    EXPECT_GT(drops, 40);
}

TEST_F(WorldTest, TheCarParkIsLitUnderItsRoof) {
    KM_REQUIRE_DEVICE();
    Picture park = Render({"Basement2"}, {{-26.f, 1.6f, -11.75f}, {10.f, 1.0f, -11.75f}}, "basement2");
    // Under the roof: no sky above, yet the aisle reads as lit concrete, not black.
    EXPECT_GT(park.MeanLuma(), 35.f);
    EXPECT_GT(park.CountBrighterThan(180.f), 10);   // the strip lights
}
