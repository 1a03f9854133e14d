// One rendered frame at 1280x720 offscreen (llvmpipe here): 500 lit objects under a shadowed sun
// and a dozen point and spot lights, fog, 2,000 particles and a screen of interface (panels,
// images and text). Counters: median_ms, cpu_ms and min_ms (frame time including the GPU's work;
// frame_clock.hpp) and peak_rss_mb.
// KM_BENCH_SCREENSHOT=file.png writes the last frame, to look at what was measured.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frame_clock.hpp"
#include "engine/render/overlay.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/render_device.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/screenshot.hpp"

using namespace km;

namespace {

struct BenchScene {
    RenderList list;
    // Draw items keep raw pointers into these two vectors, so both must be complete before the
    // first item is made and must outlive the list.
    std::vector<std::shared_ptr<Mesh>> meshes;
    std::vector<std::shared_ptr<Material>> materials;
    std::vector<int> materialOf;
    ParticleSettings rainSettings;
    std::unique_ptr<ParticleSimulation> rain;
    glm::mat4 rainPose{1.f};

    BenchScene() {
        // Slot 0 is the ground; the objects cycle through slots 1 to 3.
        meshes = {Mesh::Plane(600, 1), Mesh::Box(), Mesh::Sphere(0.5f, 20, 14), Mesh::Cylinder(0.5f, 2, 16)};
        const Color colours[] = {{0.8f, 0.2f, 0.2f, 1}, {0.2f, 0.5f, 0.8f, 1}, {0.8f, 0.75f, 0.3f, 1},
                                 {0.55f, 0.55f, 0.6f, 1}, {0.2f, 0.6f, 0.3f, 1}};
        // The five colours come round twice, but glossiness climbs from 0.2 to 0.92, so no two of
        // the ten materials are alike. Materials 0, 3, 6 and 9 are metallic.
        for (int i = 0; i < 10; ++i) {
            auto m = Material::Create();
            m->SetColor(colours[i % 5]);
            m->SetFloat("_Metallic", i % 3 == 0 ? 0.8f : 0.f);
            m->SetFloat("_Glossiness", 0.2f + 0.08f * i);
            materials.push_back(m);
        }
        auto ground = Material::Create();
        ground->SetColor({0.35f, 0.4f, 0.32f, 1});
        ground->SetFloat("_Glossiness", 0.1f);
        materials.push_back(ground);

        DrawItem g;
        g.mesh = meshes[0].get();
        // Points at the shared_ptr inside the vector, not at the material. Another push_back to
        // materials after this could move the storage and leave the pointer dangling.
        g.materials = &materials.back();
        g.materialCount = 1;
        list.items.push_back(g);
        // 500 objects in a town-sized grid around the camera's road.
        for (int i = 0; i < 500; ++i) {
            // 25 rows of 20: z runs from -20 to 148, and odd rows shift by 1.5 so the columns
            // don't line up.
            int row = i / 20, col = i % 20;
            float x = (col - 9.5f) * 6.f + (row % 2) * 1.5f, z = row * 7.f - 20.f;
            // Heights step through seven values from 0.6 to 3.6; object 1 gives 37 % 7 = 2, so
            // 1.6. The same numbers come out on every run.
            float h = 0.6f + float((i * 37) % 7) * 0.5f;
            DrawItem d;
            // Three meshes against ten materials give 30 different pairs, and neighbouring items
            // always differ in both.
            d.mesh = meshes[1 + i % 3].get();
            d.materials = &materials[i % 10];
            d.materialCount = 1;
            // Applied right to left: scaled, then turned by i radians about y, then moved. Scaling
            // after the turn would skew the shapes.
            d.localToWorld = glm::scale(glm::rotate(glm::translate(glm::mat4(1.f), {x, h * 0.5f, z}), float(i), {0, 1, 0}),
                                        {1.5f, h, 1.5f});
            list.items.push_back(d);
        }
        LightData sun;
        sun.type = LightType::Directional;
        sun.direction = glm::normalize(glm::vec3(-0.4f, -0.8f, 0.45f));
        sun.shadows = LightShadows::Soft;
        // The sun has to stay the first light, because the benchmark sets its shadow mode through
        // lights[0].
        list.lights.push_back(sun);
        for (int i = 0; i < 8; ++i) {
            LightData p;
            p.type = LightType::Point;
            // Two rows of four: x is -21, -7, 7 or 21, and z is 5 or 30.
            p.position = {(i % 4 - 1.5f) * 14.f, 3.f, 5.f + (i / 4) * 25.f};
            p.color = {1, 0.7f, 0.4f, 1};
            p.intensity = 2;
            p.range = 12;
            list.lights.push_back(p);
        }
        for (int i = 0; i < 4; ++i) {   // a car's head and tail lights
            LightData s;
            s.type = LightType::Spot;
            // Lights 0 and 1 sit in front and shine forwards, 2 and 3 sit behind and shine
            // backwards; odd ones are at positive x.
            s.position = {i % 2 ? 0.6f : -0.6f, 0.7f, i < 2 ? 2.f : -2.f};
            s.direction = {0, -0.15f, i < 2 ? 1.f : -1.f};
            s.color = i < 2 ? Color{1, 1, 0.85f, 1} : Color{1, 0.1f, 0.05f, 1};
            s.intensity = 3;
            s.range = 20;
            s.spotAngle = 50;
            list.lights.push_back(s);
        }
        rainSettings.maxParticles = 2000;
        // 2000 a second, each living one second, holds about 2000 alive, which is also the cap.
        rainSettings.rateOverTime = 2000;
        rainSettings.startLifetime = {1.0f, 1.0f};
        rainSettings.startSpeed = {8, 10};
        rainSettings.startSize = {0.05f, 0.08f};
        rainSettings.startColor = {0.7f, 0.75f, 0.85f, 0.6f};
        rainSettings.shape = ParticleShape::Box;
        rainSettings.shapeBoxSize = {30, 30, 0.1f};
        rainSettings.simulationSpace = ParticleSimulationSpace::World;
        // A fixed seed keeps the particle load comparable between runs.
        rainSettings.randomSeed = 3;
        rain = std::make_unique<ParticleSimulation>(rainSettings);
        // Emit downwards from 12 m up, ahead of the camera.
        rainPose = glm::rotate(glm::translate(glm::mat4(1.f), {0, 12, 15}), glm::radians(90.f), {1, 0, 0});
        rain->Play();
        // 1.5 simulated seconds, longer than a particle lives, so the rain has reached its steady
        // count before anything is measured.
        for (int i = 0; i < 90; ++i) rain->Simulate(1.f / 60, rainPose);
        ParticleDraw pd;
        // A borrowed pointer: rain must live as long as the list. The benchmark later advances
        // this same simulation, so the list needs no rebuilding per frame.
        pd.system = rain.get();
        pd.localToWorld = rainPose;
        list.particles.push_back(pd);
    }
};

// A driving screen's worth of interface: panels, buttons, gauges and labels.
void DrawInterface(OverlayRenderer& ov, const RenderTarget& t, const std::shared_ptr<Sprite>& sprite, int frame) {
    ov.Begin(t);
    TextStyle label;
    label.fontSize = 22;
    label.color = {1, 1, 1, 1};
    label.alignment = TextAnchor::MiddleCenter;
    TextStyle small = label;
    small.fontSize = 16;
    small.alignment = TextAnchor::MiddleLeft;
    ov.DrawRect({0, 0, 1280, 64}, {0, 0, 0, 0.4f});
    for (int i = 0; i < 6; ++i) {
        ov.DrawRect({20.f + i * 150, 12, 130, 40}, {0.1f, 0.3f, 0.6f, 0.8f});
        ov.DrawText({20.f + i * 150, 12, 130, 40}, i == 0 ? "Coins 1250" : "Stars 3/3", label);
    }
    ImageDraw button;
    button.sprite = sprite.get();
    button.type = ImageType::Sliced;
    button.color = {0.2f, 0.4f, 0.7f, 0.9f};
    for (int i = 0; i < 10; ++i) {
        Rect r{30.f + (i % 5) * 120, 520.f + (i / 5) * 90, 100, 70};
        ov.DrawImage(r, button);
        ov.DrawText(r, "Gear", label);
    }
    ImageDraw gauge;
    gauge.sprite = sprite.get();
    gauge.type = ImageType::Filled;
    gauge.color = {0.9f, 0.5f, 0.1f, 1};
    // The fill moves from 0.3 up to 0.799 over 500 frames (frame 250 gives 0.55) and the number
    // below runs from 40 to 99, so the interface is not identical from frame to frame.
    gauge.fillAmount = 0.3f + 0.001f * (frame % 500);
    ov.DrawImage({1080, 500, 180, 180}, gauge);
    ov.DrawText({1080, 500, 180, 180}, std::to_string(40 + frame % 60), label);
    // The eight lines span y 85 to 277, inside the clip's 80 to 280: the clip adds its own work
    // without cutting any text.
    ov.PushClipRect({900, 80, 360, 200});
    for (int i = 0; i < 8; ++i)
        ov.DrawText({910, 85.f + i * 24, 340, 24}, "Instructor: signal before you turn", small);
    ov.PopClipRect();
    ov.DrawText({0, 300, 1280, 60}, "Park in the marked spot", label);
    ov.End();
}

void BM_RenderFrame1280x720(benchmark::State& state) {
    auto dev = RenderDevice::CreateOffscreen(1280, 720);
    if (!dev) {
        state.SkipWithError("no offscreen OpenGL (EGL surfaceless)");
        return;
    }
    BenchScene scene;
    // Replaces the soft shadows set by the scene's constructor: argument 2 keeps them, any other
    // value gives hard ones.
    scene.list.lights[0].shadows = state.range(0) == 2 ? LightShadows::Soft : LightShadows::Hard;
    std::vector<uint8_t> px(64 * 64 * 4, 255);
    // White with an 8-pixel frame whose blue byte drops to 40, which shows as yellow. The frame is
    // as wide as the sprite's 8-pixel borders, so sliced buttons keep its thickness when
    // stretched.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (x < 8 || y < 8 || x > 55 || y > 55) px[(y * 64 + x) * 4 + 2] = 40;
    auto sprite = Sprite::Create(Texture::FromPixels(64, 64, 4, px.data()), {}, {8, 8, 8, 8});
    CameraData cam;
    cam.position = {0, 3.5f, -8};
    cam.rotation = glm::quat(glm::radians(glm::vec3(12, 0, 0)));
    cam.farClipPlane = 400;
    Environment env;
    env.fog = true;
    env.fogMode = FogMode::Exponential;
    env.fogDensity = 0.01f;
    env.ambientLight = {0.3f, 0.32f, 0.36f, 1};
    // Warm up: the first frames build the shader variants and the glyph atlas.
    for (int i = 0; i < 5; ++i) {
        dev->renderer().Render(scene.list, cam, env, dev->target());
        DrawInterface(dev->overlay(), dev->target(), sprite, 0);
        // Reading a pixel back makes the warm-up drawing finish here instead of spilling into the
        // first timed frame.
        dev->ReadPixel(0, 0);
    }
    bench::FrameClock clock;
    int frame = 0;
    for (auto _ : state) {
        clock.Start();
        // Inside the timed span on purpose of the measure: the reported frame time includes
        // advancing the particles on the CPU.
        scene.rain->Simulate(1.f / 60, scene.rainPose);
        dev->renderer().Render(scene.list, cam, env, dev->target());
        DrawInterface(dev->overlay(), dev->target(), sprite, frame++);
        benchmark::DoNotOptimize(dev->ReadPixel(640, 360));   // waits for the frame to finish
        clock.Stop();
    }
    // Taken after the loop, so writing the file costs no measured time.
    if (const char* shot = std::getenv("KM_BENCH_SCREENSHOT")) SaveScreenshot(*dev, shot);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    clock.Report(state);
    // Linux reports ru_maxrss in kilobytes, hence the division. It is the peak of the whole
    // process, so the second argument's figure can never be below the first's when both run
    // together.
    state.counters["peak_rss_mb"] = double(ru.ru_maxrss) / 1024.0;
    // These three are read once after the loop, not averaged over the frames.
    state.counters["objects_drawn"] = dev->renderer().stats().objectsDrawn;
    state.counters["particles"] = dev->renderer().stats().particles;
    state.counters["draw_calls"] = dev->renderer().stats().drawCalls;
}

}  // namespace

// Argument: 1 hard shadows (one filtered tap), 2 soft shadows (four taps).
BENCHMARK(BM_RenderFrame1280x720)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

BENCHMARK_MAIN();
