#include "world/scenes/base_scenes.hpp"

#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/scene_file.hpp"
#include "engine/physics/collider.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_components.hpp"
#include "world/cars/car_mesh_builder.hpp"
#include "world/roads/town.hpp"
#include "world/roads/road_graph.hpp"
#include "world/roads/town_kit.hpp"
#include "world/scenes/ambience.hpp"
#include "world/scenes/car_park.hpp"
#include "world/scenes/scene_lighting.hpp"
#include "world/scenes/tunnel.hpp"

namespace world {

namespace {

std::vector<std::string>& Names() {
    static std::vector<std::string> names;
    return names;
}

void Register(const std::string& name, std::function<void(km::Scene&)> build, std::function<const RoadGraph*()> graph) {
    km::SceneManager::RegisterBuilder(name, std::move(build));
    RegisterRoadGraph(name, std::move(graph));
    Names().push_back(name);
}

const RoadGraph* GraphOf(const char* town) {
    const TownKit* kit = TownKitFor(town);
    return kit ? &kit->graph : nullptr;
}

// A traffic cone: an orange shell with a white band on a dark square foot (0.7 m tall).
std::shared_ptr<km::Mesh> ConeMesh() {
    static const std::shared_ptr<km::Mesh> mesh = [] {
        carmesh::MeshBuilder shell(3), out(3);
        shell.Lathe(0, {0, 0, 0}, {{0.03f, 0.15f}, {0.3f, 0.095f}}, 14);
        shell.Lathe(1, {0, 0, 0}, {{0.3f, 0.095f}, {0.42f, 0.072f}}, 14);
        shell.Lathe(0, {0, 0, 0}, {{0.42f, 0.072f}, {0.7f, 0.018f}, {0.7f, 0.f}}, 14);
        out.Append(shell, glm::rotate(glm::mat4(1), glm::half_pi<float>(), glm::vec3(0, 0, 1)));
        out.Box(2, {0, 0.015f, 0}, {0.19f, 0.015f, 0.19f});
        return out.Finish("LessonCone", nullptr);
    }();
    return mesh;
}

const std::vector<std::shared_ptr<km::Material>>& ConeMaterials() {
    static const std::vector<std::shared_ptr<km::Material>> mats = [] {
        std::vector<std::shared_ptr<km::Material>> m;
        for (km::Color c : {km::Color{0.95f, 0.38f, 0.05f, 1}, km::Color{0.92f, 0.92f, 0.9f, 1}, km::Color{0.12f, 0.12f, 0.13f, 1}}) {
            auto mat = km::Material::Create("Standard");
            mat->SetColor(c);
            mat->SetFloat("_Glossiness", 0.35f);
            m.push_back(mat);
        }
        return m;
    }();
    return mats;
}

// The lesson cones of the first city: a row on the pavement along the street where the first
// road-sign lesson sets off, in its view. Free drive hides them (FreedriveCones).
void PlaceLessonCones(km::Object* parent, const RoadGraph& g) {
    const glm::vec3 corner{-31.75f, 0.f, 77.f};
    const int l = g.NearestLane(corner);
    if (l < 0 || g.lanes[l].points.size() < 2) return;
    const std::vector<glm::vec3>& pts = g.lanes[l].points;
    size_t at = 0;
    for (size_t i = 1; i + 1 < pts.size(); ++i)
        if (glm::distance(pts[i], corner) < glm::distance(pts[at], corner)) at = i;
    const glm::vec3 ahead = glm::normalize(pts[at + 1] - pts[at]), right = RightOf(ahead);
    km::Object* cones = km::CreateObject("LessonCones", parent);
    cones->AddComponent("FreedriveCones");
    const float side = RoadProfile::halfRoad - RoadProfile::laneOffset + 0.6f;
    for (int i = 0; i < 5; ++i) {
        km::Object* cone = km::CreateObject("Cone" + std::to_string(i + 1), cones);
        cone->transform().SetPosition(pts[at] + right * side + ahead * (8.f + 2.f * i) + glm::vec3(0, RoadProfile::kerbHeight, 0));
        cone->AddComponent<km::MeshFilter>()->SetMesh(ConeMesh());
        cone->AddComponent<km::MeshRenderer>()->sharedMaterials = ConeMaterials();
    }
}

// A trigger on the lane up to each stop line: a traffic car's sign sensor meeting it holds the car
// there a moment. It lies where the sensor of a car standing at the line is, on the incoming
// half of the road alone, so a car crossing or turning out of the junction never meets it.
void PlaceStopSignTriggers(km::Object* root, const RoadGraph& g) {
    km::Object* holder = nullptr;
    int n = 0;
    for (const Junction& j : g.junctions) {
        if (j.control != JunctionControl::Stop) continue;
        for (const Junction::StopLine& line : j.stopLines) {
            if (!holder) holder = km::CreateObject("StopSignTriggers", root);
            km::Object* o = km::CreateObject("Stop" + std::to_string(++n), holder);
            const glm::vec3 travel = DirectionOf(line.heading);
            o->transform().SetPositionAndRotation(line.position - travel * 3.15f + glm::vec3(0, 1.f, 0), km::EulerToQuat({0, line.heading, 0}));
            auto* box = o->AddComponent<km::BoxCollider>();
            box->SetIsTrigger(true);
            box->SetSize({3.f, 2.f, 1.3f});
            o->AddComponent("AICarFollowSigns");
        }
    }
}

// A town under its lighting. `rootName` is what streaming code looks for ("City" for the day city).
void RegisterTown(const std::string& scene, const std::string& town, TimeOfDay time, const char* rootName, bool rain) {
    Register(
        scene,
        [=](km::Scene&) {
            const TownKit* kit = TownKitFor(town);
            if (!kit) {
                km::Log::Error("base scene " + scene + ": town " + town + " could not be built");
                return;
            }
            const LightingPreset preset = PresetFor(time, Weather::Clear);
            km::Object* root = PlaceTown(*kit, rootName, preset.lampsLit);
            // The signals of light-controlled junctions cycle (a component of the level's world life).
            if (root) root->AddComponent("TrafficLightCycle");
            if (root) PlaceStopSignTriggers(root, kit->graph);
            if (root && town == "City1") PlaceLessonCones(root, kit->graph);
            km::Object* lighting = PlaceLighting(preset, rain);
            // The place's own sound: traffic in the cities by day, a quieter town, the night.
            const bool city = town.starts_with("City");
            // Free drive's city is lit without the sun (the sun goes when free drive starts).
            if (km::Transform* sun = city && lighting ? lighting->transform().Find("Sun") : nullptr)
                sun->gameObject()->AddComponent("DisableDirectionalLight");
            PlaceBed(nullptr, "Ambience", time == TimeOfDay::Night ? "synth:night" : city ? "synth:city" : "synth:town",
                     city && time == TimeOfDay::Day ? 0.55f : 0.5f);
            OpenTunnelMouths();
        },
        [=] { return GraphOf(town.c_str()); });
}

// The traffic and free-drive graph of both cities and the tunnel between them.
const RoadGraph* CityGraph(bool withSecondCity) {
    static std::unique_ptr<RoadGraph> one, both;
    auto& g = withSecondCity ? both : one;
    if (!g) {
        g = std::make_unique<RoadGraph>();
        g->name = withSecondCity ? "City1+City2" : "City1";
        if (const RoadGraph* c1 = GraphOf("City1")) g->Append(*c1);
        if (withSecondCity) {
            if (const RoadGraph* t = TunnelGraph()) g->Append(*t);
            if (const RoadGraph* c2 = GraphOf("City2")) g->Append(*c2);
        }
    }
    return g.get();
}

// Markers along a graph's lanes: traffic spawns for the traffic scenes, star points for free drive.
km::Object* PlaceLaneMarkers(const RoadGraph& g, const char* rootName, const char* childName, float spacing, bool openRoadOnly) {
    km::Object* root = km::CreateObject(rootName);
    int n = 0;
    // Roughly one marker per `spacing` metres of lane: the middle of every few lanes of open road.
    float travelled = spacing;
    for (const Lane& lane : g.lanes) {
        if (openRoadOnly && lane.junction >= 0) continue;
        travelled += lane.Length();
        if (travelled < spacing) continue;
        travelled = 0;
        const glm::vec3 mid = lane.points[lane.points.size() / 2];
        const glm::vec3 dir = lane.DirectionAtEnd();
        km::Object* o = km::CreateObject(std::string(childName) + std::to_string(++n), root);
        o->transform().SetPositionAndRotation(mid + glm::vec3(0, 0.5f, 0), km::EulerToQuat({0, HeadingOf(dir), 0}));
    }
    return root;
}

// A traffic scene's root also carries the traffic and the people of the level's world life
// (components named by type, resolved from the registry).
void AddCityLife(km::Object* root) {
    root->AddComponent("TrafficSpawner");
    root->AddComponent("PedestrianCrowd");
    // The developer's keys for the traffic's spawn range.
    root->AddComponent("DynamicRange");
}

// Free drive's star points: the spawner that travels with the car finds them by their tag and a
// small trigger of their own. The scene also holds the city's collectible keys.
void PlaceStarPoints() {
    km::Object* root = PlaceLaneMarkers(*CityGraph(true), "StarSpawn", "StarPoint", 30.f, true);
    for (km::Transform* t : root->transform().children()) {
        t->gameObject()->tag = "Star";
        auto* trigger = t->gameObject()->AddComponent<km::SphereCollider>();
        trigger->SetRadius(0.5f);
        trigger->SetIsTrigger(true);
    }
    // Five keys, spread over the points (each point is a lane's middle, so a key sits on a road).
    constexpr int kKeys = 5;
    const auto& points = root->transform().children();
    const std::vector<km::Transform*> spots(points.begin(), points.end());
    for (int k = 0; k < kKeys && !spots.empty(); ++k) {
        km::Transform* at = spots[(spots.size() * (2 * k + 1)) / (2 * kKeys)];
        km::Object* key = km::InstantiatePrefab("prefabs/life/Key.json", &root->transform());
        km::Component* c = key ? key->GetComponent("Key") : nullptr;
        const km::FieldInfo* number = c && c->type() ? c->type()->FindField("myNumber") : nullptr;
        if (!number) {
            km::Log::Error("free drive: prefabs/life/Key.json could not be placed; no keys to collect");
            return;
        }
        km::LoadContext ctx("prefabs/life/Key.json");
        number->read(*c, nlohmann::json(k + 1), ctx);
        key->name = "Key" + std::to_string(k + 1);
        key->transform().SetPosition(at->position() + glm::vec3(0, 0.6f, 0));
    }
}

// The light dims as the car drives into the tunnel and comes back as it leaves at either mouth:
// the entry volume fills the tunnel from mouth to mouth; the exit volume lies within it, so the
// car leaves the tunnel through the entry volume alone, whichever way it drives.
void PlaceTunnelLight(km::Object* root, bool night) {
    const RoadGraph* g = TunnelGraph();
    if (!g || g->nodes.empty()) return;
    float x0 = 1e9f, x1 = -1e9f, z = 0.f;
    for (const auto& n : g->nodes) {
        x0 = std::min(x0, n.position.x);
        x1 = std::max(x1, n.position.x);
        z += n.position.z / static_cast<float>(g->nodes.size());   // the middle of its two lanes
    }
    const km::Color light = PresetFor(night ? TimeOfDay::Night : TimeOfDay::Day, Weather::Clear).ambient;
    const km::Color dark{light.r * 0.35f, light.g * 0.35f, light.b * 0.4f, light.a};
    auto colour = [](const km::Color& c) { return nlohmann::json::array({c.r, c.g, c.b, c.a}); };
    auto volume = [&](const char* name, float length, bool enter) {
        return nlohmann::json{{"name", name},
                              {"position", {(x0 + x1) / 2.f, 3.f, z}},
                              {"components", nlohmann::json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {length, 6.f, 10.f}}},
                                                                     {{"type", "AmbientLightControl"}, {"isEnter", enter},
                                                                      {"lightColor", colour(light)}, {"darkColor", colour(dark)}}})}};
    };
    const nlohmann::json doc = {{"objects", nlohmann::json::array({{{"name", "TunnelLight"},
                                                                    {"children", nlohmann::json::array({volume("Inside", x1 - x0 - 2.f, true),
                                                                                                        volume("Middle", 4.f, false)})}}})}};
    int errors = 0;
    km::SceneFile::Build(doc, root->scene(), &root->transform(), "tunnel light", &errors);
    if (errors) km::Log::Error("free drive: the tunnel's light volumes could not be placed");
}

// Free drive's tunnel holds the two city gates that swap the cities as the car passes, so only
// the city it drives in stays loaded. The gates name the cities of the time of day loaded
// with it, which comes first in the free-drive scene set.
void PlaceFreeDriveTunnel() {
    km::Object* root = PlaceTunnel("Tunnel");
    if (!root) return;
    const bool night = km::SceneManager::GetSceneByName("City1_Night") || km::SceneManager::GetSceneByName("City2_Night");
    if (!km::InstantiatePrefab(night ? "prefabs/life/TunnelGates_Night.json" : "prefabs/life/TunnelGates_Day.json", &root->transform()))
        km::Log::Error("free drive: the tunnel's city gates could not be placed");
    PlaceTunnelLight(root, night);
}

// Free drive's level (scene text): the level controller in free mode, the car's slot at the
// spawn point and the camera the car's cameras drive.
void PlaceFreeDriveLevel(km::Scene& scene, const SpawnPoint& sp) {
    std::string text;
    const auto path = km::Paths::Asset("prefabs/life/FreeDriveLevel.json");
    nlohmann::json doc = path.empty() || !km::ReadFile(path, text) ? nlohmann::json() : nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object() || !doc["objects"].is_array()) {
        km::Log::Error("free drive: prefabs/life/FreeDriveLevel.json is missing or malformed; no level controller");
        return;
    }
    const glm::vec3 p = sp.position;
    for (nlohmann::json& o : doc["objects"]) {
        if (o.value("name", "") == "AllCarsContainer" && o["children"].is_array() && !o["children"].empty()) {
            o["children"][0]["position"] = {p.x, p.y + 0.05f, p.z};
            o["children"][0]["rotation"] = {0.f, sp.heading, 0.f};
        }
        if (o.value("name", "") == "Main Camera") o["position"] = {p.x, p.y + 3.f, p.z};
    }
    km::SceneFile::Build(doc, &scene, nullptr, "prefabs/life/FreeDriveLevel.json");
}

bool RegisterAll() {
    for (int k = 1; k <= 5; ++k) {
        const std::string town = "License" + std::to_string(k);
        RegisterTown(town, town, TimeOfDay::Day, "Town", false);
        RegisterTown(town + "_Night", town, TimeOfDay::Night, "Town", false);
    }
    // The streaming code tests for an object named "City" to know the day city is there.
    RegisterTown("City1_Day", "City1", TimeOfDay::Day, "City", true);
    RegisterTown("City1_Night", "City1", TimeOfDay::Night, "City", true);
    RegisterTown("City2_Day", "City2", TimeOfDay::Day, "City2", true);
    RegisterTown("City2_Night", "City2", TimeOfDay::Night, "City2", true);
    RegisterTown("cityday", "City1", TimeOfDay::Day, "City", true);

    Register("Basement2", [](km::Scene&) {
        PlaceCarPark();
        PlaceBed(nullptr, "Ambience", "synth:carpark", 0.6f);
    }, [] { return CarParkGraph(); });

    // The tunnel from the first city's east side to the second city; both spellings are loaded,
    // free drive's with its city gates.
    Register("Tunnel", [](km::Scene&) { PlaceFreeDriveTunnel(); }, [] { return TunnelGraph(); });
    Register("tunnel", [](km::Scene&) { PlaceTunnel("Tunnel"); }, [] { return TunnelGraph(); });
    Register("VQ_TunnelPart", [](km::Scene&) { PlaceTunnel("VQ_Tunnel_Part"); }, [] { return TunnelGraph(); });

    // Traffic scenes: the lanes AI cars are spawned on, over the city they drive in.
    Register(
        "ITS_RoadSigns", [](km::Scene&) { AddCityLife(PlaceLaneMarkers(*CityGraph(false), "TrafficSystem", "TrafficSpawn", 60.f, true)); },
        [] { return CityGraph(false); });
    Register(
        "roadsigns", [](km::Scene&) { AddCityLife(PlaceLaneMarkers(*CityGraph(false), "RoadSigns", "TrafficSpawn", 60.f, true)); },
        [] { return CityGraph(false); });
    Register(
        "ITS_FreeDrive", [](km::Scene&) { AddCityLife(PlaceLaneMarkers(*CityGraph(true), "TrafficSystem", "TrafficSpawn", 60.f, true)); },
        [] { return CityGraph(true); });
    Register("StarSpawn", [](km::Scene&) { PlaceStarPoints(); }, [] { return CityGraph(true); });

    // Free drive starts at one of four places of the first city, the same by day and by night.
    for (const char* form : {"Day", "Night"})
        for (int s = 1; s <= kFreeDriveSpawns; ++s) {
            const std::string spawn = "Spawn" + std::to_string(s);
            Register(
                std::string("FreeDrive_") + form + "_S" + std::to_string(s),
                [spawn](km::Scene& scene) {
                    km::Object* root = km::CreateObject("FreeDriveSpawn");
                    km::Object* point = km::CreateObject("SpawnPoint", root);
                    const SpawnPoint* sp = CityGraph(true)->FindSpawn(spawn);
                    if (!sp) {
                        km::Log::Error("free drive: the city has no spawn point " + spawn);
                        return;
                    }
                    point->transform().SetPositionAndRotation(sp->position + glm::vec3(0, 0.05f, 0), km::EulerToQuat({0, sp->heading, 0}));
                    PlaceFreeDriveLevel(scene, *sp);
                },
                [] { return CityGraph(true); });
        }
    return true;
}

[[maybe_unused]] const bool registered = RegisterAll();

}  // namespace

const std::vector<std::string>& BaseSceneNames() { return Names(); }

}  // namespace world
