#include "world/levels/level_description.hpp"

#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/scene_file.hpp"
#include "world/roads/road_graph.hpp"

namespace world {

namespace {

using nlohmann::json;

constexpr float kMaxCoordinate = 5000.f;   ///< m, far beyond any town
constexpr float kOnRoad = 6.f;             ///< m from a lane's centre line (the road and its verge)
constexpr float kInBay = 4.f;              ///< m from a bay's centre
constexpr int kMinSpeedLimit = 5, kMaxSpeedLimit = 130;   ///< km/h

// A problem in a document, carried up to one log line.
struct Bad {
    std::string what;
};

float Number(const json& j, const char* what) {
    if (!j.is_number()) throw Bad{std::string(what) + " is not a number"};
    const float v = j.get<float>();
    if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate) throw Bad{std::string(what) + " is out of range"};
    return v;
}

glm::vec2 Point(const json& j, const char* what) {
    if (!j.is_array() || j.size() != 2) throw Bad{std::string(what) + " is not [x, z]"};
    return {Number(j[0], what), Number(j[1], what)};
}

std::string Text(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) return {};
    if (!it->is_string()) throw Bad{std::string(key) + " is not a text"};
    return it->get<std::string>();
}

SpotKind KindOf(const std::string& k) {
    if (k.empty() || k == "forward") return SpotKind::Forward;
    if (k == "reverse") return SpotKind::Reverse;
    if (k == "end") return SpotKind::End;
    throw Bad{"unknown spot kind \"" + k + "\""};
}

LevelDescription ParseLevel(const json& j) {
    if (!j.is_object()) throw Bad{"a level is not an object"};
    LevelDescription d;
    auto n = j.find("level");
    if (n == j.end() || !n->is_number_integer() || n->get<int>() < 1) throw Bad{"level number missing or below 1"};
    d.level = n->get<int>();
    d.base = Text(j, "base");
    if (d.base.empty()) throw Bad{"no base scene"};
    d.text = Text(j, "text");
    auto s = j.find("spawn");
    if (s == j.end()) throw Bad{"no spawn"};
    if (s->is_string()) {
        d.spawnName = s->get<std::string>();
    } else if (s->is_object() && s->contains("position")) {
        d.spawnAt = Point((*s)["position"], "spawn position");
        d.spawnHeading = s->contains("heading") ? Number((*s)["heading"], "spawn heading") : 0.f;
    } else {
        throw Bad{"spawn is neither a spawn point name nor {\"position\", \"heading\"}"};
    }
    auto spots = j.find("spots");
    if (spots == j.end() || !spots->is_array() || spots->empty()) throw Bad{"no spots"};
    for (const json& e : *spots) {
        if (!e.is_object()) throw Bad{"a spot is not an object"};
        LevelSpot spot;
        spot.position = Point(e.value("position", json()), "spot position");
        spot.heading = e.contains("heading") ? Number(e["heading"], "spot heading") : 0.f;
        spot.kind = KindOf(Text(e, "kind"));
        d.spots.push_back(spot);
    }
    if (auto r = j.find("route"); r != j.end()) {
        if (!r->is_array()) throw Bad{"route is not a list of points"};
        for (const json& p : *r) d.route.push_back(Point(p, "route point"));
    }
    if (auto z = j.find("zones"); z != j.end()) {
        if (!z->is_array()) throw Bad{"zones is not a list"};
        for (const json& e : *z) {
            if (!e.is_object()) throw Bad{"a zone is not an object"};
            LevelZone zone;
            zone.kind = Text(e, "kind");
            if (zone.kind != "speedLimit") throw Bad{"unknown zone kind \"" + zone.kind + "\""};
            zone.position = Point(e.value("position", json()), "zone position");
            if (e.contains("size")) zone.size = Point(e["size"], "zone size");
            if (zone.size.x <= 0 || zone.size.y <= 0) throw Bad{"zone size is not positive"};
            zone.heading = e.contains("heading") ? Number(e["heading"], "zone heading") : 0.f;
            auto v = e.find("value");
            if (v == e.end() || !v->is_number_integer() || v->get<int>() < kMinSpeedLimit || v->get<int>() > kMaxSpeedLimit)
                throw Bad{"speed limit missing or outside " + std::to_string(kMinSpeedLimit) + " to " +
                          std::to_string(kMaxSpeedLimit) + " km/h"};
            zone.value = v->get<int>();
            d.zones.push_back(zone);
        }
    }
    return d;
}

bool OnRoad(const RoadGraph& g, glm::vec2 p) {
    const glm::vec3 q(p.x, 0.f, p.y);
    float d = 1e9f;
    if (g.NearestLane(q, &d) >= 0 && d <= kOnRoad) return true;
    for (const ParkingBay& b : g.bays)
        if (std::hypot(b.centre.x - p.x, b.centre.z - p.y) <= kInBay) return true;
    return false;
}

std::string Where(const std::string& file, int level) { return "levels: " + file + " level " + std::to_string(level) + ": "; }

// Which level a problem is in: its number, or its place in the list when it has none.
std::string Prefix(const std::string& file, int level, int entry) {
    if (level > 0) return Where(file, level);
    if (entry > 0) return "levels: " + file + " level entry " + std::to_string(entry) + ": ";
    return "levels: " + file + ": ";
}

json Vec3(float x, float y, float z) { return json::array({x, y, z}); }

json Corner(int i) {
    const float x = (i % 2) ? 0.6f : -0.6f, z = (i < 2) ? -1.6f : 1.6f;
    return {{"name", "Corner" + std::to_string(i)},
            {"position", Vec3(x, 0.6f, z)},
            {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec3(0.3f, 1.f, 0.3f)}},
                                        {{"type", "ParkCheck"}}})}};
}

json SpotObject(const LevelSpot& s, int i) {
    json parker = {{"type", "MainParker"}, {"myParkingNumber", i}};
    if (s.kind == SpotKind::Reverse) parker["reverseDirection"] = true;
    if (s.kind == SpotKind::End) parker["isEndSpot"] = true;
    json children = json::array();
    for (int c = 0; c < 4; ++c) children.push_back(Corner(c));
    children.push_back({{"name", "p_parking_spot_3d"},
                        {"scale", Vec3(2.4f, 0.02f, 5.f)},
                        {"components", json::array({{{"type", "MeshFilter"}, {"mesh", "Cube"}}, {{"type", "MeshRenderer"}}})}});
    // Spots are parked in order: only the first waits from the start.
    return {{"name", "Spot" + std::to_string(i)},
            {"position", Vec3(s.position.x, 0.f, s.position.y)},
            {"rotation", Vec3(0.f, s.heading, 0.f)},
            {"active", i == 0},
            {"components", json::array({parker})},
            {"children", children}};
}

}  // namespace

const LevelDescription* ChapterDescription::Find(int level) const {
    for (const LevelDescription& d : levels)
        if (d.level == level) return &d;
    return nullptr;
}

bool ParseChapter(std::string_view text, const std::string& file, ChapterDescription& out, std::string& error) {
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "levels: " + file + ": not a JSON object";
        return false;
    }
    ChapterDescription c;
    c.file = file;
    int current = 0, entry = 0;   // the level being read (its number, else its place in the list)
    try {
        c.chapter = Text(doc, "chapter");
        if (c.chapter.empty()) throw Bad{"no chapter name"};
        auto levels = doc.find("levels");
        if (levels == doc.end() || !levels->is_array()) throw Bad{"no list of levels"};
        std::set<int> seen;
        for (const json& j : *levels) {
            ++entry;
            const auto n = j.is_object() ? j.find("level") : j.end();
            current = n != j.end() && n->is_number_integer() ? n->get<int>() : 0;
            LevelDescription d = ParseLevel(j);
            if (!seen.insert(d.level).second) throw Bad{"described twice"};
            c.levels.push_back(std::move(d));
        }
    } catch (const Bad& b) {
        error = Prefix(file, current, entry) + b.what;
        return false;
    } catch (const json::exception& e) {
        error = Prefix(file, current, entry) + e.what();
        return false;
    }
    out = std::move(c);
    return true;
}

bool ValidateLevel(const ChapterDescription& chapter, const LevelDescription& d, std::string& error) {
    const std::string where = Where(chapter.file, d.level);
    const RoadGraph* g = RoadGraphFor(d.base);
    if (!g) {
        error = where + "base scene \"" + d.base + "\" has no roads";
        return false;
    }
    if (!d.spawnAt && !g->FindSpawn(d.spawnName)) {
        error = where + "base scene \"" + d.base + "\" has no spawn point \"" + d.spawnName + "\"";
        return false;
    }
    if (d.spawnAt && !OnRoad(*g, *d.spawnAt)) {
        error = where + "the spawn is off the roads of " + d.base;
        return false;
    }
    for (size_t i = 0; i < d.spots.size(); ++i)
        if (!OnRoad(*g, d.spots[i].position)) {
            error = where + "spot " + std::to_string(i) + " is off the roads of " + d.base;
            return false;
        }
    for (size_t i = 0; i < d.route.size(); ++i)
        if (!OnRoad(*g, d.route[i])) {
            error = where + "route point " + std::to_string(i) + " is off the roads of " + d.base;
            return false;
        }
    return true;
}

json ComposeLevelScene(const ChapterDescription& chapter, const LevelDescription& d) {
    const RoadGraph* g = RoadGraphFor(d.base);
    glm::vec3 spawn(0.f);
    float heading = d.spawnHeading;
    if (d.spawnAt) {
        spawn = {d.spawnAt->x, 0.f, d.spawnAt->y};
    } else if (const SpawnPoint* sp = g ? g->FindSpawn(d.spawnName) : nullptr) {
        spawn = sp->position;
        heading = sp->heading;
    }
    json parkings = json::array();
    json objects = json::array();
    for (size_t i = 0; i < d.spots.size(); ++i) {
        parkings.push_back("Spot" + std::to_string(i));
        objects.push_back(SpotObject(d.spots[i], static_cast<int>(i)));
    }
    json manager = {{"type", "GameManager"},
                    {"thisLevelNumber", d.level},
                    {"nextLevelNumber", d.level + 1},
                    {"allParkings", parkings},
                    {"carsContainer", "AllCarsContainer"},
                    {"arrow", "Arrow"},
                    {"multiParkingLevel", d.spots.size() > 1}};
    if (!d.text.empty()) manager["startupText"] = d.text;
    objects.push_back({{"name", "Game Manager"}, {"components", json::array({manager})}});
    // The car spawns at the holder's first child, a little above the road so it settles on it.
    objects.push_back({{"name", "AllCarsContainer"},
                       {"children", json::array({{{"name", "Slot0"},
                                                  {"position", Vec3(spawn.x, spawn.y + 0.05f, spawn.z)},
                                                  {"rotation", Vec3(0.f, heading, 0.f)}}})}});
    objects.push_back({{"name", "TrafficCarsContainer"}});
    // The level brings the camera: the car's chase camera rig drives it once the car is there.
    objects.push_back({{"name", "Main Camera"},
                       {"tag", "MainCamera"},
                       {"position", Vec3(spawn.x, spawn.y + 3.f, spawn.z)},
                       {"components", json::array({{{"type", "Camera"}, {"fieldOfView", 60.f}},
                                                   {{"type", "AudioListener"}},
                                                   {{"type", "CameraBrain"}, {"blendTime", 1.f}},
                                                   {{"type", "CarCameras"}}})}});
    const LevelSpot& first = d.spots.front();
    objects.push_back({{"name", "Arrow"}, {"position", Vec3(first.position.x, 5.f, first.position.y)}});
    json route = json::array();
    for (size_t i = 0; i < d.route.size(); ++i)
        route.push_back({{"name", "Point" + std::to_string(i)}, {"position", Vec3(d.route[i].x, 0.f, d.route[i].y)}});
    objects.push_back({{"name", "Route"}, {"children", route}});
    json zones = json::array();
    for (size_t i = 0; i < d.zones.size(); ++i) {
        const LevelZone& z = d.zones[i];
        zones.push_back({{"name", "SpeedLimit" + std::to_string(i)},
                         {"position", Vec3(z.position.x, 1.f, z.position.y)},
                         {"rotation", Vec3(0.f, z.heading, 0.f)},
                         {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec3(z.size.x, 3.f, z.size.y)}},
                                                     {{"type", "SpeedLimits"}, {"speedLimit", z.value}}})}});
    }
    objects.push_back({{"name", "Zones"}, {"children", zones}});
    (void)chapter;
    return {{"objects", objects}};
}

const ChapterDescription* ChapterFor(std::string_view chapter) {
    // Read once per run: a broken file stays refused (and logged once) rather than re-read per level.
    static std::map<std::string, std::unique_ptr<ChapterDescription>, std::less<>> cache;
    if (auto it = cache.find(chapter); it != cache.end()) return it->second.get();
    const std::string file = std::string(chapter) + ".json";
    std::unique_ptr<ChapterDescription> c;
    std::string text, error;
    const auto path = km::Paths::Asset("world/levels/" + file);
    if (path.empty() || !km::ReadFile(path, text)) {
        km::Log::Error("levels: " + file + ": no such description");
    } else {
        c = std::make_unique<ChapterDescription>();
        if (!ParseChapter(text, file, *c, error)) {
            km::Log::Error(error);
            c.reset();
        }
    }
    return cache.emplace(std::string(chapter), std::move(c)).first->second.get();
}

bool BuildLevelScene(std::string_view chapter, int level, km::Scene& scene) {
    const ChapterDescription* c = ChapterFor(chapter);
    if (!c) return false;
    const LevelDescription* d = c->Find(level);
    if (!d) {
        km::Log::Error(Where(c->file, level) + "not described");
        return false;
    }
    std::string error;
    if (!ValidateLevel(*c, *d, error)) {
        km::Log::Error(error);
        return false;
    }
    int errors = 0;
    km::SceneFile::Build(ComposeLevelScene(*c, *d), &scene, nullptr, c->file, &errors);
    return errors == 0;
}

}  // namespace world
