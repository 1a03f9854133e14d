// km-carpics: renders car models offscreen (EGL surfaceless, no display needed).
//
//   km-carpics pictures [DIR] [CAR]     the garage pictures, DIR/<car>.png (default
//                                        assets/world/cars/pictures), every car or just CAR
//   km-carpics lineup FILE               all cars in rows, 1600 x 900
//   km-carpics closeup CAR front|back|side FILE   one car close up, 1280 x 720
//   km-carpics triangles                  each car's triangle counts and its body's stand-ins
//
// Pictures are rendered at twice their size over black and over white: the difference gives
// each pixel's coverage (glass lets the background through), then they are halved.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/scene.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_device.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/render_system.hpp"
#include "engine/render/screenshot.hpp"
#include "world/cars/car_model.hpp"
#include "world/cars/car_stage.hpp"

namespace {

// Size of the finished picture. The device renders at twice this both ways, 512 x 256, so each
// finished pixel comes from a block of four.
constexpr int kPicW = 256, kPicH = 128;

// Gives the caller an empty scene: the builder registered here adds nothing, so the stage, cars
// and camera are up to the code that follows.
void FreshStage() {
    km::Engine::Reset();
    km::RenderSettings::Reset();
    km::SceneManager::RegisterBuilder("CarStage", [](km::Scene&) {});
    km::SceneManager::LoadSceneNow("CarStage");
}

// Returns the frame as rows of four bytes a pixel, the layout that the index arithmetic in Picture
// counts on.
std::vector<uint8_t> Render(km::RenderDevice* dev) {
    km::RenderSystem::Get().RenderFrame();
    return dev->ReadPixels();
}

// False when the car has no model, cannot be placed, no render device is to be had or the PNG
// cannot be written.
bool Picture(const std::string& car, const std::filesystem::path& file) {
    FreshStage();
    world::BuildStage(0.f);
    auto spec = world::CarModelFor(car);
    if (!spec || !world::PlaceCar(car)) return false;
    // Three-quarter view from the front left, orthographic, framed on the body's box.
    glm::vec3 size = spec->bodySize;
    // What lasts of this call is the viewing direction: the position is replaced below and the
    // projection turned orthographic.
    auto* cam = world::StageCamera({0.f, size.y * 0.5f, spec->bodyCentreZ}, -38.f, 16.f, 30.f, 30.f);
    glm::vec3 right = cam->transform().right(), up = cam->transform().up();
    glm::vec2 lo(1e9f), hi(-1e9f);
    // The three bits of i pick a corner of the box: i = 5 (bits 0 and 2) is +x, the ground, +z.
    // Height runs from 0 up because the car stands on the ground, while x and z are centred.
    for (int i = 0; i < 8; ++i) {
        glm::vec3 c((i & 1 ? 0.5f : -0.5f) * size.x, (i & 2 ? 1.f : 0.f) * size.y,
                    spec->bodyCentreZ + (i & 4 ? 0.5f : -0.5f) * size.z);
        // Corners are measured along the camera's own axes from the world's origin, so the bounds
        // do not depend on where the camera stands.
        glm::vec2 q(glm::dot(c, right), glm::dot(c, up));
        lo = glm::min(lo, q), hi = glm::max(hi, q);
    }
    glm::vec2 mid = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
    // Turns the middle of the bounds back into a world point. Its depth along the view is lost,
    // which an orthographic picture does not show; the 30 units back keep the car in front of the
    // camera.
    glm::vec3 centre = right * mid.x + up * mid.y;
    cam->transform().SetPosition(centre - cam->transform().forward() * 30.f);
    cam->orthographic = true;
    // The size is half the view's height, so the half width counts scaled by 128/256. With half =
    // (2.4, 0.9) the width decides: max(0.9, 1.2) * 1.04 = 1.248, the 4% being a margin.
    cam->orthographicSize = std::max(half.y, half.x * float(kPicH) / float(kPicW)) * 1.04f;
    cam->clearFlags = km::CameraClearFlags::SolidColor;
    auto* dev = km::RenderSystem::Get().EnsureDevice(kPicW * 2, kPicH * 2);
    if (!dev) return false;
    // Nothing but the background may change between the two renders, or the difference would be
    // taken for transparency.
    cam->backgroundColor = {0, 0, 0, 1};
    auto black = Render(dev);
    cam->backgroundColor = {1, 1, 1, 1};
    auto white = Render(dev);
    std::vector<uint8_t> out(size_t(kPicW * kPicH * 4));
    int W = kPicW * 2;
    for (int y = 0; y < kPicH; ++y)
        for (int x = 0; x < kPicW; ++x) {
            float c[3] = {0, 0, 0}, a = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    size_t i = size_t(((y * 2 + dy) * W + (x * 2 + dx)) * 4);
                    float alpha = 0;
                    // A solid pixel is the same in both renders, which gives 1; bare background
                    // goes from 0 to 255, which gives 0. Glass reading 40 over black and 168 over
                    // white gives 1 - 128/255, about 0.5.
                    for (int k = 0; k < 3; ++k) alpha += 1.f - float(white[i + k] - black[i + k]) / 255.f;
                    alpha = std::clamp(alpha / 3.f, 0.f, 1.f);
                    for (int k = 0; k < 3; ++k) c[k] += float(black[i + k]) / 255.f;   // premultiplied
                    a += alpha;
                }
            size_t o = size_t((y * kPicW + x) * 4);
            // Dividing by the summed coverage keeps edges from darkening. Two of four samples
            // solid at 0.6 and two empty give c = 1.2 and a = 2: colour 0.6 (153), alpha 2/4
            // (128).
            for (int k = 0; k < 3; ++k) out[o + k] = uint8_t(std::clamp(a > 0 ? c[k] / a : 0.f, 0.f, 1.f) * 255.f + 0.5f);
            out[o + 3] = uint8_t(std::clamp(a / 4.f, 0.f, 1.f) * 255.f + 0.5f);
        }
    return km::WritePng(file, kPicW, kPicH, out);
}

// The device has to exist at the wanted size before the frame is drawn.
bool Shot(const std::filesystem::path& file, int w, int h) {
    auto* dev = km::RenderSystem::Get().EnsureDevice(w, h);
    if (!dev) return false;
    km::RenderSystem::Get().RenderFrame();
    return km::SaveScreenshot(*dev, file);
}

bool Lineup(const std::filesystem::path& file) {
    FreshStage();
    world::BuildStage(200.f);
    auto names = world::CarModelNames();
    // Rows of twelve in catalogue order, turned three-quarters towards the camera.
    const int perRow = 12;
    for (size_t i = 0; i < names.size(); ++i) {
        // Twelve columns centre on 5.5, so with 3.2 between cars they run from x = -17.6 to 17.6;
        // each further row stands 11 along z.
        int row = int(i) / perRow, col = int(i) % perRow;
        world::PlaceCar(names[i], {(float(col) - 5.5f) * 3.2f, 0.f, float(row) * 11.f}, 145.f);
    }
    world::StageCamera({0.f, 0.f, 15.f}, 180.f, 28.f, 52.f, 42.f);
    return Shot(file, 1600, 900);
}

bool Closeup(const std::string& car, const std::string& view, const std::filesystem::path& file) {
    FreshStage();
    world::BuildStage(60.f);
    auto spec = world::CarModelFor(car);
    if (!spec || !world::PlaceCar(car)) return false;
    glm::vec3 size = spec->bodySize;
    // Any word other than back or side gives the front view.
    float az = view == "back" ? 150.f : (view == "side" ? -90.f : -30.f);
    // Tall cars are framed by height, the rest by length: length 4 and height 1.5 give max(4, 3.3)
    // * 1.45 + 1.5 = 7.3.
    float dist = std::max(size.z, size.y * 2.2f) * 1.45f + 1.5f;
    world::StageCamera({0.f, size.y * 0.45f, spec->bodyCentreZ}, az, 14.f, dist, 40.f);
    return Shot(file, 1280, 720);
}

}  // namespace

// Exit codes: 0 when all went well, 1 when a picture failed, 2 for a command line it cannot use.
int main(int argc, char** argv) {
    km::Paths::SetAssets(KM_SOURCE_ASSETS);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fprintf(stderr, "usage: km-carpics pictures [DIR] [CAR] | lineup FILE | closeup CAR front|back|side FILE | triangles\n");
        return 2;
    }
    bool ok = true;
    if (args[0] == "pictures") {
        // CAR is the third word, so naming one car means giving DIR as well.
        std::filesystem::path dir = args.size() > 1 ? args[1] : std::string(KM_SOURCE_ASSETS) + "/world/cars/pictures";
        std::filesystem::create_directories(dir);
        for (const auto& name : world::CarModelNames()) {
            if (args.size() > 2 && name != args[2]) continue;
            bool one = Picture(name, dir / (name + ".png"));
            std::printf("%s %s\n", one ? "wrote" : "FAILED", (dir / (name + ".png")).c_str());
            // One failure does not end the run: the other cars are still drawn, and the exit code
            // tells of it.
            ok = ok && one;
        }
    } else if (args[0] == "triangles") {
        std::printf("%-22s %-10s %9s %9s  %s\n", "car", "style", "standing", "cockpit", "body stand-ins (error m: triangles)");
        FreshStage();
        for (const auto& name : world::CarModelNames()) {
            auto s = world::CarModelFor(name);
            std::printf("%-22s %-10d %9d %9d ", name.c_str(), int(s->style), s->triangles, s->interiorTriangles);
            if (auto* car = world::PlaceCar(name)) {
                auto* body = car->transform().Find("Body");
                auto* filter = body ? body->gameObject()->GetComponent<km::MeshFilter>() : nullptr;
                float error = 0.f;   // a stand-in's error is stated on the mesh it stands in for
                for (const km::Mesh* m = filter ? filter->mesh() : nullptr; m; error = m->coarseError, m = m->coarse.get())
                    std::printf(" %g: %zu", double(error), m->indices.size() / 3);
                km::DestroyImmediate(car);
            }
            std::printf("\n");
        }
    } else if (args[0] == "lineup" && args.size() > 1) {
        ok = Lineup(args[1]);
    } else if (args[0] == "closeup" && args.size() > 3) {
        ok = Closeup(args[1], args[2], args[3]);
    } else {
        // A known command with too few words, such as lineup without FILE, ends up here too.
        std::fprintf(stderr, "km-carpics: unknown command\n");
        return 2;
    }
    km::Engine::Reset();
    return ok ? 0 : 1;
}
