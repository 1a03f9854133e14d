// km-roadkit: town descriptions and base scenes, for the people who write them.
//
//   km-roadkit check [TOWN...]        reads assets/world/towns/TOWN.json (every town when none is
//                                      named), prints each cell's piece and the graph's counts;
//                                      exit 1 when a description cannot be read
//   km-roadkit shot SCENE EX EY EZ TX TY TZ FILE [rain|fog]
//                                      draws base scene SCENE at 1280 x 720 from a camera at E
//                                      looking at T (offscreen, no display needed)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/scene.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_device.hpp"
#include "engine/render/render_system.hpp"
#include "engine/render/screenshot.hpp"
#include "world/roads/town.hpp"
#include "world/roads/town_kit.hpp"
#include "world/scenes/scene_lighting.hpp"

namespace {

// The cell's kind decides first; only a Road goes on to be sorted by how many sides connect. The
// letters match the legend that Check prints above the grid.
char PieceLetter(const world::Cell& c) {
    using world::CellKind;
    switch (c.kind) {
        case CellKind::Roundabout: return 'O';
        case CellKind::ParkingLot: return 'P';
        case CellKind::Road: break;
        default: return '.';
    }
    const int n = c.ConnectionCount();
    if (n == 1) return 'd';                                                          // dead end
    // With two sides connected, N and S agree only when the road runs straight: both true for
    // north-south, both false for east-west. N with E gives true and false, so 'b'. The one-way
    // mark is shown on straight pieces only.
    if (n == 2) return c.Connected(world::N) == c.Connected(world::S) ? (c.oneWay >= 0 ? '1' : 's') : 'b';   // straight, bend
    return n == 3 ? 'T' : '+';
}

// Takes the list by value because an empty one is filled here from the towns folder, in whatever
// order the file system lists it. A town that fails is counted and skipped, so the rest are still
// printed before the exit code becomes 1.
int Check(std::vector<std::string> towns) {
    if (towns.empty())
        for (const auto& e : std::filesystem::directory_iterator(km::Paths::assets() / "world" / "towns"))
            if (e.path().extension() == ".json") towns.push_back(e.path().stem().string());
    int bad = 0;
    for (const std::string& name : towns) {
        const world::TownKit* kit = world::TownKitFor(name);
        if (!kit) {
            std::printf("%s: cannot be read (see the log above)\n", name.c_str());
            ++bad;
            continue;
        }
        const world::Town& t = *kit->town;
        const world::RoadGraph& g = kit->graph;
        std::printf("%s: %d x %d cells of %.0f m; pieces (s straight, 1 one-way, b bend, T, + cross, O roundabout, d dead end, P lot):\n",
                    name.c_str(), t.cols, t.rows, t.tile);
        for (int r = 0; r < t.rows; ++r) {
            std::string row;
            for (int c = 0; c < t.cols; ++c) row += PieceLetter(*t.At(c, r));
            std::printf("  %s\n", row.c_str());
        }
        std::printf("  %zu lanes, %zu junctions, %zu crossings, %zu bays, %zu signs, %zu spawn points, %zu lamps, %zu draw meshes\n",
                    g.lanes.size(), g.junctions.size(), g.crossings.size(), g.bays.size(), g.signs.size(), g.spawnPoints.size(),
                    kit->kit.lamps.size(), kit->kit.meshes.size());
        // A lane nobody can leave is a trap for traffic.
        for (const world::Lane& l : g.lanes)
            if (g.Next(l.id).empty()) std::printf("  note: lane %d ends at (%.1f, %.1f) with no way on\n", l.id, l.points.back().x, l.points.back().z);
    }
    return bad ? 1 : 0;
}

// a starts after the word "shot": a[0] is the scene, a[1] to a[3] the eye, a[4] to a[6] the
// target, a[7] the output file and a[8] the optional weather. Returns 2 for too few arguments,
// which main answers with the usage text, and 1 when a later step fails.
int Shot(char** a, int n) {
    if (n < 8) return 2;
    const std::string scene = a[0];
    const glm::vec3 eye{std::atof(a[1]), std::atof(a[2]), std::atof(a[3])}, at{std::atof(a[4]), std::atof(a[5]), std::atof(a[6])};
    auto dev = km::RenderDevice::CreateOffscreen(1280, 720);
    if (!dev) {
        std::fprintf(stderr, "no offscreen OpenGL (EGL surfaceless)\n");
        return 1;
    }
    // OpenGL calls need a current context, so this precedes the scene load and the drawing.
    dev->MakeCurrent();
    if (!km::SceneManager::LoadSceneNow(scene)) {
        std::fprintf(stderr, "no scene %s\n", scene.c_str());
        return 1;
    }
    // Without a ninth argument the scene keeps the lighting it loaded with. Otherwise "rain"
    // selects rain and any other word fog, with night chosen by a case-sensitive "Night" in the
    // scene name.
    if (n > 8) {
        const std::string w = a[8];
        const bool night = scene.find("Night") != std::string::npos;
        world::ApplyWeather(night ? world::TimeOfDay::Night : world::TimeOfDay::Day, w == "rain" ? world::Weather::Rain : world::Weather::Fog);
    }
    km::Object* cam = km::CreateObject("Main Camera");
    cam->tag = "MainCamera";
    // E and T must differ, as a zero vector cannot be normalised.
    const glm::vec3 dir = glm::normalize(at - eye);
    // Within about 8 degrees of vertical, world up is nearly parallel to the view and cannot fix
    // the roll. An eye at (0, 50, 0) looking at the origin gives dir.y = -1, so z serves as up.
    const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    cam->transform().SetPositionAndRotation(eye, glm::quatLookAtLH(dir, up));
    cam->AddComponent<km::Camera>()->farClipPlane = 800;
    // Advances the scene by half a second in fixed steps, with the camera already in place, before
    // the single frame is drawn.
    for (int i = 0; i < 30; ++i) km::Engine::Tick(1.0 / 60);
    // The order matters: nothing is saved unless a frame was rendered first.
    if (!km::RenderSystem::Get().RenderFrame() || !km::SaveScreenshot(*dev, a[7])) return 1;
    km::Engine::Reset();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before either command, since Check builds its folder path from the assets root.
    km::Paths::SetAssets(KM_SOURCE_ASSETS);
    const std::string cmd = argc > 1 ? argv[1] : "";
    // With no towns named, argv + 2 equals argv + argc, so Check gets an empty list and takes
    // every town.
    if (cmd == "check") return Check(std::vector<std::string>(argv + 2, argv + argc));
    if (cmd == "shot") {
        int rc = Shot(argv + 2, argc - 2);
        if (rc != 2) return rc;
    }
    std::fprintf(stderr, "usage: km-roadkit check [TOWN...] | shot SCENE EX EY EZ TX TY TZ FILE [rain|fog]\n");
    return 2;
}
