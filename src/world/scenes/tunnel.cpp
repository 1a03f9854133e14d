#include "world/scenes/tunnel.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/scene_file.hpp"
#include "world/roads/kit_painter.hpp"
#include "world/roads/town_kit.hpp"

namespace world {

namespace {

constexpr float kHalfRoad = RoadProfile::halfRoad;
constexpr float kWalk = 1.2f;       ///< m, the raised service path along each wall
constexpr float kHeight = 6.f;      ///< m, road to ceiling
constexpr const char* kMouth = "TunnelMouth";

struct TunnelPlan {
    float x0 = 120, x1 = 280, z = 0;   ///< m: from the first city's edge to the second's, on one line
    bool ok = false;
};

const TunnelPlan& Plan() {
    static const TunnelPlan plan = [] {
        TunnelPlan p;
        const TownKit* a = TownKitFor("City1");
        const TownKit* b = TownKitFor("City2");
        const ExitBarrier *ea = nullptr, *eb = nullptr;
        for (const TownKit* k : {a, b})
            if (k)
                for (const ExitBarrier& e : k->exits)
                    if (e.name == kMouth) (k == a ? ea : eb) = &e;
        if (!ea || !eb) {
            km::Log::Error("tunnel: the cities have no tunnel mouths; the tunnel stands alone");
            return p;
        }
        // The barriers stand half a metre inside each city's edge.
        p.x0 = ea->centre.x + 0.5f;
        p.x1 = eb->centre.x - 0.5f;
        p.z = ea->centre.z;
        if (std::abs(ea->centre.z - eb->centre.z) > 0.01f) km::Log::Error("tunnel: the cities' tunnel mouths are not in line");
        p.ok = p.x1 > p.x0;
        return p;
    }();
    return plan;
}

// Lanes meet the cities' lanes exactly: both end at the cities' edges, 1.75 m right of the middle.
float EdgeWest() { return Plan().x0; }
float EdgeEast() { return Plan().x1; }

const StaticKit& Kit() {
    static const StaticKit kit = [] {
        const TunnelPlan& p = Plan();
        KitPainter k;
        const float x0 = EdgeWest(), x1 = EdgeEast(), z = p.z, w = kHalfRoad;
        k.Asphalt(x0, z - w, x1, z + w);
        for (float s : {-1.f, 1.f}) {
            const float zin = z + s * w, zout = z + s * (w + kWalk);
            k.Slab(Paint::Concrete, x0, std::min(zin, zout), x1, std::max(zin, zout), 0.25f);
            k.Kerb({{x0, 0, zin}, {x1, 0, zin}}, {0, 0, z}, 0, 0.25f);
            // Tiled walls the car cannot pass, and the edge line beside the path.
            k.WallBox(Paint::Ceiling, {(x0 + x1) * 0.5f, kHeight * 0.5f, zout + s * 0.3f}, {x1 - x0, kHeight, 0.6f});
            k.vis.Strip(Paint::LineWhite, {x0, 0, z + s * (w - 0.35f)}, {x1, 0, z + s * (w - 0.35f)}, 0.1f, 0.012f);
        }
        for (float x = x0 + 1.f; x + 3.f < x1; x += 5.f) k.vis.Strip(Paint::LineWhite, {x, 0, z}, {x + 3.f, 0, z}, 0.12f, 0.012f);
        // Ceiling (seen from below), the hill over it and the portals.
        const float zw = w + kWalk + 0.6f;
        k.vis.Quad(Paint::Ceiling, {x0, kHeight, z - zw}, {x1, kHeight, z - zw}, {x1, kHeight, z + zw}, {x0, kHeight, z + zw});
        k.vis.Flat(Paint::Grass, x0, z - 40.f, x1, z + 40.f, kHeight + 1.5f);
        for (float x : {x0, x1}) {
            const float s = x == x0 ? -1.f : 1.f;
            k.vis.Box(Paint::ConcreteDark, {x + s * 0.4f, kHeight + 1.f, z}, {0.4f, 1.f, zw + 2.f});
            for (float side : {-1.f, 1.f})
                k.vis.Box(Paint::ConcreteDark, {x + s * 0.4f, (kHeight + 2.f) * 0.5f, z + side * (zw + 12.f)}, {0.4f, (kHeight + 2.f) * 0.5f, 10.f});
            k.vis.Box(Paint::Grass, {x + s * 6.f, kHeight * 0.5f, z}, {5.6f, kHeight * 0.5f + 1.f, 0.1f});   // keeps the sky out of the portal's sides
        }
        // Strip lights down the middle, lit by day as well.
        const glm::vec2 uv = GlowUv(Glow::Lamp);
        for (float x = x0 + 4.f; x < x1 - 2.f; x += 8.f) {
            const float y = kHeight - 0.02f;
            // Wound to face down, towards the road.
            k.vis.Quad(Surface::Glow, {x, y, z - 0.25f}, {x + 2.5f, y, z - 0.25f}, {x + 2.5f, y, z + 0.25f}, {x, y, z + 0.25f}, uv, uv, uv, uv);
        }
        for (float x = x0 + 10.f; x < x1; x += 22.f) k.kit.lamps.push_back({x, kHeight - 0.5f, z});
        k.kit.obstacles.push_back(SolidBox{{(x0 + x1) * 0.5f, kHeight * 0.5f, z}, {x1 - x0, kHeight, 2 * zw}});
        return k.Finish();
    }();
    return kit;
}

}  // namespace

const RoadGraph* TunnelGraph() {
    static const std::unique_ptr<RoadGraph> g = [] {
        auto graph = std::make_unique<RoadGraph>();
        graph->name = "Tunnel";
        const TunnelPlan& p = Plan();
        const float x0 = EdgeWest(), x1 = EdgeEast(), lane = RoadProfile::laneOffset;
        graph->AddLane({{x0, 0, p.z - lane}, {(x0 + x1) * 0.5f, 0, p.z - lane}, {x1, 0, p.z - lane}}, 60.f, false, -1, -1);
        graph->AddLane({{x1, 0, p.z + lane}, {(x0 + x1) * 0.5f, 0, p.z + lane}, {x0, 0, p.z + lane}}, 60.f, false, -1, -1);
        return graph;
    }();
    return g.get();
}

void OpenTunnelMouths() {
    bool tunnel = false;
    for (km::Scene* s : km::SceneManager::LoadedScenes())
        tunnel = tunnel || s->FindPath("Tunnel") || s->FindPath("VQ_Tunnel_Part");
    if (!tunnel) return;
    for (km::Scene* s : km::SceneManager::LoadedScenes())
        for (const char* path : {"City/Exits/TunnelMouth", "City2/Exits/TunnelMouth"})
            if (km::Object* o = s->FindPath(path)) o->SetActive(false);
}

km::Object* PlaceTunnel(const std::string& rootName) {
    km::Object* root = PlaceStaticKit(Kit(), rootName, true);
    OpenTunnelMouths();
    if (!root) return root;
    // No rain falls on the windscreen under the roof: one trigger from portal to portal stops it
    // as the car drives in at either end and brings it back as the car comes out at either end.
    // A second, exit-side volume would stop the rain again as the car leaves it for the open
    // road, so the tunnel holds only the entry one.
    const float x0 = EdgeWest(), x1 = EdgeEast();
    using nlohmann::json;
    const json trigger = {{"type", "BoxCollider"},
                          {"isTrigger", true},
                          {"size", json::array({x1 - x0, kHeight, 2.f * (kHalfRoad + kWalk)})}};
    const json rain = {{"name", "TunnelRain"},
                       {"position", json::array({(x0 + x1) * 0.5f, kHeight * 0.5f, Plan().z})},
                       {"components", json::array({trigger, {{"type", "TunnelRainControl"}, {"isEnter", true}}})}};
    km::SceneFile::Build(json{{"object", rain}}, nullptr, &root->transform(), "tunnel");
    return root;
}

}  // namespace world
