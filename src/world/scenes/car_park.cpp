/*
 * Builds the basement car park from one plan, a stack of bands that run along x and follow one
 * another along z. Plan() reads it from JSON; CarParkGraph() turns it into bays, lanes and the
 * start point, and Kit() into static geometry, taking the bay markings from that graph.
 * PlaceCarPark() puts the kit into the scene, then adds spawn points, fans and lighting. Plan,
 * graph, kit and rotor mesh are function statics, built on first use and kept until the program
 * ends, so an edited description shows only after a restart. The hall is centred on the origin
 * with its floor at y = 0.
 */
#include "world/scenes/car_park.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/outside_json.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/registry.hpp"
#include "engine/render/render_components.hpp"
#include "world/roads/world_textures.hpp"
#include "world/roads/kit_painter.hpp"
#include "world/roads/road_graph.hpp"
#include "world/roads/town_kit.hpp"
#include "world/scenes/scene_lighting.hpp"

namespace world {

namespace {

// One strip of the hall, as long as the hall in x. Its z0 and z1 are the low and high edges along
// z, worked out from the widths by the stacking loop in ReadPlan.
struct Band {
    enum Kind { Bays, Aisle, Pillars, Ramps } kind = Aisle;
    int facing = N;      // bays: the way a car faces parked nose-in
    float width = 5.f;   ///< m, across the band (along z)
    float z0 = 0, z1 = 0;
};

// The order of the two ends gives the direction: {8, 28} climbs towards +x, and a high end below
// the low end climbs towards -x. The rise is the storey height, so 3.2 m over those 20 m.
struct Ramp {
    float from = 0, to = 0;   ///< m along x: low end, high end
};

// Bands are listed from the -z wall to the +z wall. endAisle is the length kept free of bays at
// each end of a row, where the lanes turn from one aisle to the next.
struct CarParkPlan {
    float sizeX = 64, sizeZ = 42, height = 3.2f, bayWidth = 3.f, bayLength = 5.f, endAisle = 7.f;
    int pillarEvery = 3;
    std::vector<Band> bands;
    std::vector<Ramp> ramps;
};

// The built-in layout: what the description holds when it cannot be read.
CarParkPlan DefaultPlan() {
    CarParkPlan p;
    // The widths have to add up to sizeZ here too, since the sum is checked only for a layout read
    // from the file: 5 + 7 + 5 + 1 + 5 + 7 + 5 + 7 = 42.
    p.bands = {{Band::Bays, S, 5}, {Band::Aisle, N, 7.f}, {Band::Bays, N, 5}, {Band::Pillars, N, 1}, {Band::Bays, S, 5},
               {Band::Aisle, N, 7.f}, {Band::Bays, N, 5}, {Band::Ramps, N, 7}};
    p.ramps = {{8, 28}, {-8, -28}};
    return p;
}

CarParkPlan ReadPlan() {
    using json = nlohmann::json;
    std::string text;
    const auto file = km::Paths::assets() / "world" / "carpark" / "Basement2.json";
    CarParkPlan p = DefaultPlan();
    if (!km::ReadFile(file, text)) {
        km::Log::Error("car park: no description " + file.string() + "; the built-in layout is used");
        return p;
    }
    json d = km::ParseOutsideJson(text);
    try {
        if (!d.is_object()) throw std::runtime_error("not a JSON object");
        // Filled apart from p, so a description that fails halfway leaves the built-in layout
        // whole instead of mixing the two.
        CarParkPlan q;
        q.sizeX = d.at("size").at(0).get<float>();
        q.sizeZ = d.at("size").at(1).get<float>();
        q.height = d.value("height", 3.2f);
        q.bayWidth = d.value("bayWidth", 3.f);
        // Has to be read before the bands, because a bays band takes its width across z from this
        // length and ignores a width of its own.
        q.bayLength = d.value("bayLength", 5.f);
        q.pillarEvery = d.value("pillarEvery", 3);
        q.endAisle = d.value("endAisle", 7.f);
        for (const json& b : d.at("bands")) {
            Band band;
            const std::string kind = b.at("kind").get<std::string>();
            // A facing other than "S" counts as north, including a missing one.
            if (kind == "bays") band.kind = Band::Bays, band.width = q.bayLength, band.facing = b.value("facing", "N") == "S" ? S : N;
            else if (kind == "aisle") band.kind = Band::Aisle, band.width = b.value("width", 6.5f);
            else if (kind == "pillars") band.kind = Band::Pillars, band.width = b.value("width", 1.f);
            else if (kind == "ramps") band.kind = Band::Ramps, band.width = b.value("width", 6.f);
            else throw std::runtime_error("unknown band " + kind);
            q.bands.push_back(band);
        }
        for (const json& r : d.value("ramps", json::array())) q.ramps.push_back(Ramp{r.at("from").get<float>(), r.at("to").get<float>()});
        float total = 0;
        for (const Band& b : q.bands) total += b.width;
        // A centimetre of slack allows for rounding in the float sum. A larger difference would
        // leave a gap before the +z wall or push the last band through it.
        if (std::abs(total - q.sizeZ) > 0.01f) throw std::runtime_error("bands do not fill the depth");
        // Some limits guard later arithmetic: bayWidth divides the row length in BaysPerRow, and
        // pillarEvery is the step of the pillar loop, which would never end at zero.
        if (!(q.sizeX > 20 && q.sizeX < 400 && q.height > 2.2f && q.height < 8 && q.bayWidth > 1.5f && q.pillarEvery > 0))
            throw std::runtime_error("measurements out of range");
        p = std::move(q);
    } catch (const std::exception& e) {
        km::Log::Error(std::string("car park: bad description (") + e.what() + "); the built-in layout is used");
    }
    // Stacks the bands from the -z wall. With a depth of 42, a first band 5 m wide spans -21 to
    // -16 and a 7 m aisle after it -16 to -9.
    float z = -p.sizeZ * 0.5f;
    for (Band& b : p.bands) b.z0 = z, b.z1 = z += b.width;
    return p;
}

const CarParkPlan& Plan() {
    static const CarParkPlan plan = ReadPlan();
    return plan;
}

// The cast drops the part of a bay that does not fit: (64 - 2 * 7) / 3 is 16.67, so 16 bays.
int BaysPerRow(const CarParkPlan& p) { return int((p.sizeX - 2 * p.endAisle) / p.bayWidth); }
// Centre of bay i in a row centred on x = 0, which shares the leftover length between both ends.
// Sixteen bays of 3 m run from -24 to 24, with centres from -22.5 to 22.5.
float BayX(const CarParkPlan& p, int i) { return -BaysPerRow(p) * p.bayWidth * 0.5f + (i + 0.5f) * p.bayWidth; }

}  // namespace

// The graph stays owned by the static, so callers must not delete the pointer. Kit() draws its bay
// lines from these bays, which keeps the paint and the parking places together.
const RoadGraph* CarParkGraph() {
    static const std::unique_ptr<RoadGraph> g = [] {
        const CarParkPlan& p = Plan();
        auto graph = std::make_unique<RoadGraph>();
        graph->name = "Basement2";
        // Lanes stop in the middle of the end aisle: 32 - 3.5 = 28.5 m for the built-in size. The
        // arrows painted in Kit() use the same 0.8 factor for the offset, so change both together.
        const float xEnd = p.sizeX * 0.5f - p.endAisle * 0.5f, lane = RoadProfile::laneOffset * 0.8f;
        std::vector<float> aisles;
        for (const Band& b : p.bands) {
            if (b.kind == Band::Aisle) aisles.push_back((b.z0 + b.z1) * 0.5f);
            if (b.kind != Band::Bays) continue;
            for (int i = 0; i < BaysPerRow(p); ++i)
                graph->bays.push_back(ParkingBay{{BayX(p, i), 0, (b.z0 + b.z1) * 0.5f}, b.facing == S ? 180.f : 0.f, p.bayWidth, p.bayLength});
        }
        // Along each aisle both ways, and round the ends between aisles: one loop drivers circle.
        for (float z : aisles) {
            // The lane on the -z side of an aisle runs towards +x and the one on the +z side runs
            // back. The arrows in Kit() and the start heading of 90 degrees rely on this.
            graph->AddLane({{-xEnd, 0, z - lane}, {0, 0, z - lane}, {xEnd, 0, z - lane}}, 20.f, false, -1, -1);
            graph->AddLane({{xEnd, 0, z + lane}, {0, 0, z + lane}, {-xEnd, 0, z + lane}}, 20.f, false, -1, -1);
        }
        for (size_t i = 1; i < aisles.size(); ++i) {
            const float a = aisles[i - 1], b = aisles[i];
            // Begins where the +x lane of aisle a ends and finishes where the -x lane of aisle b
            // begins; the next lane does the same at the other end, back from b to a. The middle
            // point bulges out by one lane offset to round the turn.
            graph->AddLane({{xEnd, 0, a - lane}, {xEnd + lane, 0, (a + b) * 0.5f}, {xEnd, 0, b + lane}}, 20.f, false, -1, -1);
            graph->AddLane({{-xEnd, 0, b + lane}, {-xEnd - lane, 0, (a + b) * 0.5f}, {-xEnd, 0, a - lane}}, 20.f, false, -1, -1);
        }
        if (!aisles.empty()) {
            SpawnPoint s;
            s.name = "Start";
            s.position = {-xEnd + 2.f, 0, aisles.front() - lane};
            s.heading = 90.f;
            // Looked up only now because the lanes have to be in the graph first. The position
            // lies on the first aisle's +x lane, 2 m past its beginning.
            s.lane = graph->NearestLane(s.position);
            graph->spawnPoints.push_back(s);
        }
        return graph;
    }();
    return g.get();
}

namespace {

constexpr float kFanRadius = 0.55f;   ///< m, the rotor's blades

// Where the extractor fans sit: on the inner faces of the long walls, under the ceiling.
std::vector<glm::vec3> FanPlaces(const CarParkPlan& p) {
    // Both the housings in Kit() and the rotors in PlaceFans() take their places from here, so
    // they stay aligned. x changes sign on the +z wall: for 64 m the fans sit at -19.2 and 6.4 on
    // one wall, 19.2 and -6.4 on the other.
    std::vector<glm::vec3> out;
    const float hz = p.sizeZ * 0.5f, y = p.height - kFanRadius - 0.3f;
    for (float x : {-p.sizeX * 0.3f, p.sizeX * 0.1f})
        for (float z : {-hz, hz}) out.push_back({z > 0 ? -x : x, y, z});
    return out;
}

// A fan's rotor about its own z axis: a hub and five twisted blades, both faces drawn.
std::shared_ptr<km::Mesh> FanRotor() {
    static const std::shared_ptr<km::Mesh> rotor = [] {
        GeometrySink sink;
        // Adds the quad a second time with its corners reversed, so it also has a face towards the
        // back.
        auto both = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
            sink.Quad(Paint::Concrete, a, b, c, d);
            sink.Quad(Paint::Concrete, d, c, b, a);
        };
        const int blades = 5;
        for (int i = 0; i < blades; ++i) {
            const float a = glm::radians(360.f * i / blades), w = glm::radians(24.f);
            auto at = [](float ang, float r, float z) { return glm::vec3(std::cos(ang) * r, std::sin(ang) * r, z); };
            // Blades are 72 degrees apart. Each spans 48 degrees at the rim and 28.8 at the root,
            // and its edges lie at opposite z, which gives the pitch. The root at 0.1 m is hidden
            // behind the hub's 0.12 m disc.
            both(at(a - w * 0.6f, 0.1f, 0.03f), at(a - w, kFanRadius, 0.05f), at(a + w, kFanRadius, -0.05f), at(a + w * 0.6f, 0.1f, -0.03f));
        }
        for (int i = 0; i < 8; ++i) {
            const float a0 = glm::radians(45.f * i), a1 = glm::radians(45.f * (i + 1));
            // First and last corner coincide, so each quad is really one 45 degree slice of the
            // hub disc.
            both({0, 0, 0.06f}, {std::cos(a0) * 0.12f, std::sin(a0) * 0.12f, 0.06f}, {std::cos(a1) * 0.12f, std::sin(a1) * 0.12f, 0.06f}, {0, 0, 0.06f});
        }
        // The sink parts its geometry by ground squares, which the rotor straddles: one mesh.
        auto mesh = std::make_shared<km::Mesh>();
        mesh->name = "CarParkFanRotor";
        for (auto& built : sink.Meshes()) {
            // Taken before the vertices are appended: each piece counts its indices from zero, so
            // they must be shifted by what is already there. After a piece of 40 vertices, index 0
            // of the next becomes 40.
            const auto base = static_cast<uint32_t>(mesh->vertices.size());
            mesh->vertices.insert(mesh->vertices.end(), built.mesh->vertices.begin(), built.mesh->vertices.end());
            for (uint32_t i : built.mesh->indices) mesh->indices.push_back(base + i);
        }
        mesh->MarkChanged();
        return mesh;
    }();
    return rotor;
}

// The spinning rotors (RotateObject, from the level's world life), one per housing.
void PlaceFans(km::Object* root) {
    km::Object* fans = km::CreateObject("Fans", root);
    int n = 0;
    for (const glm::vec3& f : FanPlaces(Plan())) {
        km::Object* o = km::CreateObject("Fan" + std::to_string(++n), fans);
        const glm::vec3 in = glm::normalize(glm::vec3(0, 0, -f.z));
        // Turned to face the hall and set 0.12 m off the wall. The blades reach 0.05 m back, to
        // 0.07 m, which clears the housing's front face at 0.04 m.
        o->transform().SetPositionAndRotation(f + in * 0.12f, km::EulerToQuat({0, HeadingOf(in), 0}));
        o->AddComponent<km::MeshFilter>()->SetMesh(FanRotor());
        auto* r = o->AddComponent<km::MeshRenderer>();
        r->sharedMaterials = {SharedWorldMaterials()[Surface::Solid]};
        r->castShadows = false;
        km::Component* spin = o->AddComponent("RotateObject");
        // The component is known here only by name, so its speed is set through the field
        // registry. If the type or field is not found, the rotor keeps the component's own speed.
        if (const km::FieldInfo* speed = spin && spin->type() ? spin->type()->FindField("spinSpeed") : nullptr) {
            km::LoadContext ctx("car park fans");
            speed->read(*spin, nlohmann::json(240), ctx);
        }
    }
}

const StaticKit& Kit() {
    static const StaticKit kit = [] {
        const CarParkPlan& p = Plan();
        const RoadGraph& g = *CarParkGraph();
        KitPainter k;
        const float hx = p.sizeX * 0.5f, hz = p.sizeZ * 0.5f, h = p.height, wall = 0.5f;
        k.Asphalt(-hx, -hz, hx, hz);
        // Outer walls, painted with a hazard band at bumper height.
        for (int s = 0; s < 4; ++s) {
            const bool alongX = s == N || s == S;
            // The centre lies half a thickness outside the floor, so the inner face meets its
            // edge. Walls are two storeys high to close the ramp shafts as well, and the extra
            // length in the size fills the corners.
            const glm::vec3 c = SideDir(s) * ((alongX ? hz : hx) + wall * 0.5f) + glm::vec3(0, h, 0);
            const glm::vec3 size = alongX ? glm::vec3(p.sizeX + 2 * wall, 2 * h, wall) : glm::vec3(wall, 2 * h, p.sizeZ + 2 * wall);
            k.WallBox(Paint::Concrete, c, size);
            glm::vec3 band = size;
            band.y = 0.5f;
            // Makes the band 4 cm thicker than the wall, so it stands 2 cm proud of the face
            // instead of lying in the same plane.
            band += alongX ? glm::vec3(0, 0, 0.04f) : glm::vec3(0.04f, 0, 0);
            k.vis.Box(Paint::Stripe, SideDir(s) * ((alongX ? hz : hx) + wall * 0.5f) + glm::vec3(0, 0.4f, 0), band * 0.5f);
        }
        // The ceiling, open above the ramps (their shafts have a higher roof).
        const Band* rampBand = nullptr;
        // With several ramps bands the last one counts. No ceiling is laid beyond its far edge, so
        // the ramps band belongs at the end of the list, as in the built-in layout.
        for (const Band& b : p.bands)
            if (b.kind == Band::Ramps) rampBand = &b;
        auto ceiling = [&](float x0, float z0, float x1, float z1, float y) {
            if (x1 - x0 > 1e-3f && z1 - z0 > 1e-3f) k.vis.Quad(Paint::Ceiling, {x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1});
        };
        if (rampBand) {
            ceiling(-hx, -hz, hx, rampBand->z0, h);
            std::vector<std::pair<float, float>> open;
            for (const Ramp& r : p.ramps) open.push_back({std::min(r.from, r.to), r.to > r.from ? hx : -hx});
            float x = -hx;
            std::vector<std::pair<float, float>> spans;
            for (auto& o : open) spans.push_back({std::min(o.first, o.second), std::max(o.first, o.second)});
            // Sorted by low end so that one sweep along x can lay the low ceiling up to each span
            // and the roof at twice the height over it. Where spans overlap, the stretch between
            // has negative length and the ceiling helper skips it.
            std::sort(spans.begin(), spans.end());
            for (auto& sp : spans) {
                ceiling(x, rampBand->z0, sp.first, rampBand->z1, h);
                ceiling(sp.first, rampBand->z0, sp.second, rampBand->z1, 2 * h);
                x = std::max(x, sp.second);
            }
            ceiling(x, rampBand->z0, hx, rampBand->z1, h);
            // Ramps up to the street doors: a slope, a landing, side kerbs and a closed roller door.
            for (const Ramp& r : p.ramps) {
                const float dir = r.to > r.from ? 1.f : -1.f, zc = (rampBand->z0 + rampBand->z1) * 0.5f, w = rampBand->width - 1.f;
                k.Ramp({r.from, 0, zc}, {r.to, h, zc}, w);
                // The landing fills the rest of the way from the top of the slope to the end wall:
                // 28 to 32 for a ramp {8, 28} in a 64 m hall. The roller door stands on it, just
                // short of the wall.
                const float land0 = r.to, land1 = dir * hx;
                k.Slab(Paint::Concrete, std::min(land0, land1), rampBand->z0 + 0.5f, std::max(land0, land1), rampBand->z1 - 0.5f, h);
                k.WallBox(Paint::Stripe, {(r.from + r.to) * 0.5f, h * 0.5f, rampBand->z0 + 0.25f}, {std::abs(r.to - r.from), h, 0.5f});
                k.WallBox(Paint::DarkMetal, {land1 - dir * 0.3f, h + h * 0.5f, zc}, {0.4f, h, w});
            }
        } else {
            ceiling(-hx, -hz, hx, hz, h);
        }
        // Pillars between the back-to-back rows, every few bays, with hazard paint at the foot.
        for (const Band& b : p.bands) {
            if (b.kind != Band::Pillars) continue;
            const float zc = (b.z0 + b.z1) * 0.5f;
            for (int i = 0; i <= BaysPerRow(p); i += p.pillarEvery) {
                // Pillars stand on the lines between bays, not in front of one. The loop includes
                // the far end of the row, so 16 bays with a pillar every 3 give x = -24, -15, -6,
                // 3, 12 and 21.
                const float x = BayX(p, 0) - p.bayWidth * 0.5f + i * p.bayWidth;
                k.PropBox(Paint::Concrete, {x, h * 0.5f, zc}, {0.7f, h, 0.7f});
                k.vis.Box(Paint::Stripe, {x, 0.45f, zc}, {0.37f, 0.45f, 0.37f});
            }
            k.vis.Strip(Paint::LineYellow, {-hx + p.endAisle, 0, zc}, {hx - p.endAisle, 0, zc}, 0.15f, 0.012f);
        }
        // Bays and aisle arrows from the graph; strip lights over the aisles.
        for (const ParkingBay& bay : g.bays) {
            const glm::vec3 f = DirectionOf(bay.heading), s = RightOf(f);
            // Despite the names, back is the end where a parked car's nose points and front is the
            // end open to the aisle.
            const glm::vec3 back = bay.centre + f * (bay.length * 0.5f), front = bay.centre - f * (bay.length * 0.5f);
            for (float side : {-0.5f, 0.5f}) k.vis.Strip(Paint::LineWhite, front + s * (side * bay.width), back + s * (side * bay.width), 0.1f, 0.012f);
        }
        const glm::vec2 glow = GlowUv(Glow::Lamp);
        for (const Band& b : p.bands) {
            if (b.kind != Band::Aisle) continue;
            const float zc = (b.z0 + b.z1) * 0.5f;
            for (float x = -hx + 3.f; x < hx - 3.f; x += 5.f) {
                // Hung 2 cm under the ceiling so the two surfaces do not coincide. The corners go
                // round in the same order as the ceiling's, so the light faces down too.
                const float y = h - 0.02f;
                k.vis.Quad(Surface::Glow, {x, y, zc - 0.15f}, {x + 1.6f, y, zc - 0.15f}, {x + 1.6f, y, zc + 0.15f}, {x, y, zc + 0.15f}, glow, glow, glow, glow);
            }
            for (float x = -hx + 6.f; x < hx; x += 11.f) k.kit.lamps.push_back({x, h - 0.3f, zc});
            for (float x : {-hx * 0.5f, hx * 0.5f})
                for (float s : {-1.f, 1.f}) {
                    const glm::vec3 at{x, 0, zc + s * RoadProfile::laneOffset * 0.8f}, d{s < 0 ? 1.f : -1.f, 0, 0};
                    // The shaft runs from 1.5 m behind the point to 0.5 m ahead; the two strokes
                    // of the head start at the tip, 1.2 m ahead, and slant back to either side.
                    k.vis.Strip(Paint::LineWhite, at - d * 1.5f, at + d * 0.5f, 0.2f, 0.012f);
                    k.vis.Strip(Paint::LineWhite, at + d * 1.2f, at + d * 0.2f + RightOf(d) * 0.5f, 0.2f, 0.013f);
                    k.vis.Strip(Paint::LineWhite, at + d * 1.2f, at + d * 0.2f - RightOf(d) * 0.5f, 0.2f, 0.013f);
                }
        }
        // Extractor fans high on the long walls: a housing in the wall, the rotor spins in it.
        for (const glm::vec3& f : FanPlaces(p)) {
            const glm::vec3 in = glm::normalize(glm::vec3(0, 0, -f.z));
            k.vis.Box(Paint::DarkMetal, f - in * 0.02f, glm::vec3(kFanRadius + 0.12f, kFanRadius + 0.12f, 0.06f));
        }
        // The low roof brings the chase camera in close everywhere inside.
        k.kit.obstacles.push_back(SolidBox{{0, h * 0.5f, 0}, {p.sizeX, h, p.sizeZ}});
        return k.Finish();
    }();
    return kit;
}

}  // namespace

// The kit and graph are shared between calls, while the scene objects are made anew each time. The
// fans hang under the returned root; the lighting is placed without being given it.
km::Object* PlaceCarPark() {
    km::Object* root = PlaceStaticKit(Kit(), "CarPark", true);
    PlaceSpawnPoints(*CarParkGraph(), root);
    PlaceFans(root);
    PlaceLighting(BasementPreset(), false);
    return root;
}

}  // namespace world
