#include "world/levels/level_description.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/scene_file.hpp"
#include "engine/render/render_assets.hpp"
#include "engine/render/render_components.hpp"
#include "engine/ui/localization.hpp"
#include "state/vrel_game_constants.hpp"
#include "world/cars/car_model.hpp"
#include "world/levels/guide_marks.hpp"
#include "world/levels/guide_text.hpp"
#include "world/scenes/scene_lighting.hpp"
#include "world/roads/road_graph.hpp"
#include "world/roads/town.hpp"

namespace world {

namespace {

using nlohmann::json;

constexpr float kMaxCoordinate = 5000.f;   ///< m, far beyond any town
constexpr float kOnRoad = 6.f;             ///< m from a lane's centre line (the road and its verge)
constexpr float kInBay = 4.f;              ///< m from a bay's centre
constexpr float kOnPavement = 10.f;        ///< m from a lane's centre line (the far pavement)
constexpr int kMinSpeedLimit = 5, kMaxSpeedLimit = 130;   ///< km/h
constexpr int kMaxTimeLimit = 3600;                      ///< s
constexpr int kMaxLevels = 1000;
constexpr float kGuideHeight = 2.f;        ///< m, the route checkpoints and the guide arrow ride this high
// The most of each thing one level may hold: well past every level the game has, and low enough
// that a broken or hostile file cannot make a level that takes minutes or gigabytes to build.
constexpr size_t kMaxSpots = 16;
constexpr size_t kMaxZones = 64;
constexpr size_t kMaxAICars = 32;
constexpr size_t kMaxPedestrians = 64;
constexpr size_t kMaxHerds = 8;
constexpr size_t kMaxBarricades = 16;
constexpr size_t kMaxPoints = 256;   // in a route or a path

// A problem in a document, carried up to one log line.
struct Bad {
    std::string what;
};

void AtMost(const json& list, size_t most, const char* what) {
    if (list.is_array() && list.size() > most)
        throw Bad{std::to_string(list.size()) + " " + what + ", more than the " + std::to_string(most) + " a level may hold"};
}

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

std::vector<glm::vec2> Points(const json& j, const char* what) {
    if (!j.is_array()) throw Bad{std::string(what) + " is not a list of points"};
    AtMost(j, kMaxPoints, "points");
    std::vector<glm::vec2> out;
    for (const json& p : j) out.push_back(Point(p, what));
    return out;
}

// The entries of an optional list of objects.
std::vector<json> List(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) return {};
    if (!it->is_array()) throw Bad{std::string(key) + " is not a list"};
    for (const json& e : *it)
        if (!e.is_object()) throw Bad{std::string("an entry of ") + key + " is not an object"};
    return {it->begin(), it->end()};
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
    if (k == "checkpoint") return SpotKind::Checkpoint;
    throw Bad{"unknown spot kind \"" + k + "\""};
}

constexpr std::pair<const char*, ZoneKind> kZoneNames[] = {
    {"speedLimit", ZoneKind::SpeedLimit}, {"stop", ZoneKind::Stop},           {"yield", ZoneKind::Yield},
    {"oneWay", ZoneKind::OneWay},         {"wrongSide", ZoneKind::WrongSide}, {"noUTurn", ZoneKind::NoUTurn},
    {"restricted", ZoneKind::Restricted}, {"crossroads", ZoneKind::Crossroads}, {"signal", ZoneKind::Signal},
    {"minSpeed", ZoneKind::MinSpeed},     {"doubleLine", ZoneKind::DoubleLine}, {"noEntry", ZoneKind::NoEntry},
};

ZoneKind ZoneKindOf(const std::string& k) {
    for (const auto& [name, kind] : kZoneNames)
        if (k == name) return kind;
    throw Bad{"unknown zone kind \"" + k + "\""};
}

int Whole(const json& j, const char* key, int lo, int hi, const char* what) {
    auto v = j.find(key);
    if (v == j.end()) return 0;
    if (!v->is_number_integer() || v->get<int>() < lo || v->get<int>() > hi)
        throw Bad{std::string(what) + " outside " + std::to_string(lo) + " to " + std::to_string(hi)};
    return v->get<int>();
}

bool Flag(const json& j, const char* key) {
    auto v = j.find(key);
    if (v == j.end()) return false;
    if (!v->is_boolean()) throw Bad{std::string(key) + " is not true or false"};
    return v->get<bool>();
}

LevelZone ParseZone(const json& e) {
    if (!e.is_object()) throw Bad{"a zone is not an object"};
    LevelZone zone;
    zone.kind = ZoneKindOf(Text(e, "kind"));
    zone.position = Point(e.value("position", json()), "zone position");
    if (e.contains("size")) zone.size = Point(e["size"], "zone size");
    if (zone.size.x <= 0 || zone.size.y <= 0) throw Bad{"zone size is not positive"};
    zone.heading = e.contains("heading") ? Number(e["heading"], "zone heading") : 0.f;
    if (zone.kind == ZoneKind::SpeedLimit || zone.kind == ZoneKind::MinSpeed) {
        auto v = e.find("value");
        if (v == e.end() || !v->is_number_integer() || v->get<int>() < kMinSpeedLimit || v->get<int>() > kMaxSpeedLimit)
            throw Bad{"speed limit missing or outside " + std::to_string(kMinSpeedLimit) + " to " +
                      std::to_string(kMaxSpeedLimit) + " km/h"};
        zone.value = v->get<int>();
    }
    return zone;
}

LevelGenerator ParseGenerator(const json& j) {
    if (!j.is_object()) throw Bad{"generate is not an object"};
    LevelGenerator g;
    g.on = true;
    g.first = std::max(1, Whole(j, "from", 1, kMaxLevels, "first generated level"));
    if (auto r = j.find("rules"); r != j.end()) {
        if (!r->is_array()) throw Bad{"generated rules are not a list"};
        for (const json& k : *r) {
            if (!k.is_string()) throw Bad{"a generated rule is not a text"};
            g.rules.push_back(ZoneKindOf(k.get<std::string>()));
        }
    }
    g.bays = Flag(j, "bays");
    g.reverse = Flag(j, "reverse");
    g.timer = Flag(j, "timer");
    g.rain = Flag(j, "rain");
    g.timeTrial = Flag(j, "timeTrial");
    g.aiCars = Flag(j, "aiCars");
    g.pedestrians = Flag(j, "pedestrians");
    g.traffic = Flag(j, "traffic");
    g.cattle = Flag(j, "cattle");
    g.crossers = Flag(j, "crossers");
    g.splineCars = Flag(j, "splineCars");
    g.strollers = Flag(j, "strollers");
    g.joggers = Flag(j, "joggers");
    if (j.contains("junctions")) g.maxJunctions = Whole(j, "junctions", 0, 12, "junctions");
    if (auto b = j.find("barricades"); b != j.end()) {
        if (!b->is_array()) throw Bad{"barricades is not a list of level numbers"};
        for (const json& n : *b) {
            if (!n.is_number_integer() || n.get<int>() < 1 || n.get<int>() > kMaxLevels) throw Bad{"a barricade level is not a level number"};
            g.barricades.push_back(n.get<int>());
        }
    }
    return g;
}

LevelDescription ParseLevel(const json& j) {
    if (!j.is_object()) throw Bad{"a level is not an object"};
    LevelDescription d;
    auto n = j.find("level");
    if (n == j.end() || !n->is_number_integer() || n->get<int>() < 1) throw Bad{"level number missing or below 1"};
    d.level = n->get<int>();
    d.base = Text(j, "base");
    d.text = Text(j, "text");
    d.timeLimit = Whole(j, "timeLimit", 0, kMaxTimeLimit, "time limit");
    d.rain = Flag(j, "rain");
    if (auto lesson = j.find("lesson"); lesson != j.end()) {
        // Laid out by the generator on the base's roads with the rules the lesson names.
        d.lesson = ParseGenerator(*lesson);
        d.lesson->lesson = true;
        if (!lesson->contains("junctions")) d.lesson->maxJunctions = 1;
        return d;
    }
    if (d.base.empty()) throw Bad{"no base scene"};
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
    AtMost(*spots, kMaxSpots, "spots");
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
        AtMost(*r, kMaxPoints, "route points");
        for (const json& p : *r) d.route.push_back(Point(p, "route point"));
    }
    if (auto z = j.find("zones"); z != j.end()) {
        if (!z->is_array()) throw Bad{"zones is not a list"};
        AtMost(*z, kMaxZones, "zones");
        for (const json& e : *z) d.zones.push_back(ParseZone(e));
    }
    const std::vector<json> trial = List(j, "timeTrial");
    if (!trial.empty() && trial.size() != d.spots.size()) throw Bad{"a time trial needs one car per spot"};
    for (const json& e : trial) {
        TrialCar car;
        if (!d.timeTrial.empty()) {
            car.position = Point(e.value("position", json()), "time-trial car position");
            car.heading = e.contains("heading") ? Number(e["heading"], "time-trial car heading") : 0.f;
        }
        car.time = Whole(e, "time", 1, kMaxTimeLimit, "time-trial car time");
        if (car.time == 0) throw Bad{"a time-trial car has no time"};
        d.timeTrial.push_back(car);
    }
    if (auto a = j.find("aiCars"); a != j.end()) AtMost(*a, kMaxAICars, "scripted cars");
    if (auto p = j.find("pedestrians"); p != j.end()) AtMost(*p, kMaxPedestrians, "pedestrians");
    if (auto c = j.find("cattle"); c != j.end()) AtMost(*c, kMaxHerds, "herds");
    if (auto b = j.find("barricades"); b != j.end()) AtMost(*b, kMaxBarricades, "barricades");
    if (auto c = j.find("crossers"); c != j.end()) AtMost(*c, kMaxPedestrians, "crossing people");
    for (const json& e : List(j, "crossers"))
        d.crossers.push_back({Point(e.value("from", json()), "crosser's kerb"), Point(e.value("to", json()), "crosser's far kerb"),
                              Point(e.value("trigger", json()), "crosser's trigger")});
    for (const json& e : List(j, "aiCars")) {
        LevelAICar car;
        car.route = Points(e.value("route", json()), "AI car route");
        if (car.route.size() < 2) throw Bad{"an AI car's route has fewer than two points"};
        car.trigger = Point(e.value("trigger", json()), "AI car trigger");
        if (e.contains("speed")) car.speed = Number(e["speed"], "AI car speed");
        if (car.speed < 1.f || car.speed > 20.f) throw Bad{"AI car speed outside 1 to 20 m/s"};
        d.aiCars.push_back(car);
    }
    for (const json& e : List(j, "pedestrians")) {
        LevelPedestrian p;
        p.path = Points(e.value("path", json()), "pedestrian path");
        if (p.path.size() < 2) throw Bad{"a pedestrian's path has fewer than two points"};
        d.pedestrians.push_back(p);
    }
    for (const json& e : List(j, "cattle")) {
        LevelHerd h;
        h.field = Point(e.value("field", json()), "herd field");
        h.trigger = Point(e.value("trigger", json()), "herd trigger");
        if (e.contains("heading")) h.heading = Number(e["heading"], "herd heading");
        d.cattle.push_back(h);
    }
    if (auto c = j.find("splineCars"); c != j.end()) AtMost(*c, kMaxAICars, "gliding cars");
    if (auto p = j.find("strollers"); p != j.end()) AtMost(*p, kMaxPedestrians, "strolling people");
    if (auto p = j.find("joggers"); p != j.end()) AtMost(*p, kMaxPedestrians, "runners");
    for (const json& e : List(j, "splineCars")) {
        LevelSplineCar car;
        car.path = Points(e.value("path", json()), "gliding car path");
        if (car.path.size() < 3) throw Bad{"a gliding car's path has fewer than three points"};
        if (e.contains("time")) car.time = Number(e["time"], "gliding car lap time");
        if (car.time < 5.f || car.time > 600.f) throw Bad{"a gliding car's lap time is outside 5 to 600 s"};
        d.splineCars.push_back(car);
    }
    for (const json& e : List(j, "strollers")) {
        LevelStroller p;
        p.path = Points(e.value("path", json()), "strolling person's path");
        if (p.path.size() < 2) throw Bad{"a strolling person's path has fewer than two points"};
        p.stop = Point(e.value("stop", json()), "bus stop");
        d.strollers.push_back(p);
    }
    for (const json& e : List(j, "joggers")) {
        LevelJogger p;
        p.path = Points(e.value("path", json()), "runner's lap");
        if (p.path.size() < 3) throw Bad{"a runner's lap has fewer than three points"};
        d.joggers.push_back(p);
    }
    for (const json& e : List(j, "barricades")) {
        LevelBarricade b;
        b.position = Point(e.value("position", json()), "barricade position");
        if (e.contains("heading")) b.heading = Number(e["heading"], "barricade heading");
        b.set = Whole(e, "set", 1, 2, "barricade set");
        if (b.set == 0) throw Bad{"a barricade names no set (1 or 2)"};
        d.barricades.push_back(b);
    }
    return d;
}

bool OnRoad(const RoadGraph& g, glm::vec2 p, float within = kOnRoad) {
    const glm::vec3 q(p.x, 0.f, p.y);
    float d = 1e9f;
    if (g.NearestLane(q, &d) >= 0 && d <= within) return true;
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

std::string GuideKey(const ChapterDescription& c, const LevelDescription& d) { return "Guide." + c.chapter + "." + std::to_string(d.level); }

// The level's music plays from the controller's own object: the controller gives it one of the
// audio manager's tracks and starts it, the gameplay audio hushes it under adverts.
json MusicSource() {
    return {{"type", "AudioSource"}, {"loop", true}, {"playOnAwake", false}, {"outputAudioMixerGroup", "GameplayMusic"}};
}

json Corner(int i) {
    const float x = (i % 2) ? 0.6f : -0.6f, z = (i < 2) ? -1.6f : 1.6f;
    return {{"name", "Corner" + std::to_string(i)},
            {"position", Vec3(x, 0.6f, z)},
            {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec3(0.3f, 1.f, 0.3f)}},
                                        {{"type", "ParkCheck"}}})}};
}

// The level's camera, which the car's chase camera drives, with what hangs below it. In the
// weather chapter it carries the screen fog and the compass mask, which the chase camera switches
// on in the fog levels (the fog keeps the level's own values, and the compass arrow stays clear
// of it). Under the car park's low roofs the camera ducks: there the chase camera leaves its
// framing to the ducking, which frames far and high in the open and close and low under an
// "Obstacle" volume, and the wall guard holds it at walls.
json CameraObject(const LevelDescription& d, glm::vec3 spawn, json children, bool weather) {
    json components = json::array({{{"type", "Camera"}, {"fieldOfView", 60.f}},
                                    {{"type", "AudioListener"}},
                                    {{"type", "CameraBrain"}, {"blendTime", 1.f}},
                                    {{"type", "CarCameras"}, {"isFarCam", d.base == "Basement2"}}});
    if (weather) {
        // Off until the chase camera finds a fog level.
        components.push_back({{"type", "ScreenFog"}, {"enabled", false}});
        components.push_back({{"type", "PostEffectMask2"}, {"enabled", false}});
    }
    if (d.base == "Basement2") {
        components.push_back({{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}});
        components.push_back({{"type", "SphereCollider"}, {"isTrigger", true}, {"radius", 0.3f}});
        components.push_back({{"type", "CameraDuck"}});
        components.push_back({{"type", "Chaser"}});
    }
    return {{"name", "Main Camera"},
            {"tag", "MainCamera"},
            {"position", Vec3(spawn.x, spawn.y + 3.f, spawn.z)},
            {"components", components},
            {"children", std::move(children)}};
}

json SpotObject(const LevelSpot& s, int i) {
    json parker = {{"type", "MainParker"}, {"myParkingNumber", i}};
    // A reverse-only spot reports once all four corners are in with the car turned round; as it
    // becomes the next spot the arrows over the car point the way to it.
    if (s.kind == SpotKind::Reverse)
        parker.update({{"reverseDirection", true}, {"_checkpoint", true}, {"noVelo", true}, {"showReversePointer", true}});
    if (s.kind == SpotKind::End) parker["isEndSpot"] = true;
    // The licence test's checkpoint is done as soon as the car is in it.
    if (s.kind == SpotKind::Checkpoint) parker["_checkpoint"] = true;
    json children = json::array();
    for (int c = 0; c < 4; ++c) children.push_back(Corner(c));
    // The painted outline, drawn when the scene is built.
    children.push_back({{"name", "p_parking_spot_3d"}});
    // Spots are parked in order: only the first waits from the start.
    return {{"name", "Spot" + std::to_string(i)},
            {"position", Vec3(s.position.x, 0.f, s.position.y)},
            {"rotation", Vec3(0.f, s.heading, 0.f)},
            {"active", i == 0},
            {"components", json::array({parker})},
            {"children", children}};
}

const Junction* NearestJunction(const RoadGraph& g, glm::vec2 p) {
    const Junction* best = nullptr;
    float bestD = 1e9f;
    for (const Junction& j : g.junctions) {
        const float d = std::hypot(j.centre.x - p.x, j.centre.z - p.y);
        if (d < bestD) bestD = d, best = &j;
    }
    return best && bestD <= best->radius ? best : nullptr;
}

// The compass sides (0 north, 1 east, 2 south, 3 west) a junction has arms on.
std::vector<int> ArmsOf(const RoadGraph& g, const Junction& j) {
    std::vector<int> arms;
    for (int id : j.lanes) {
        const Lane& l = g.lanes[id];
        for (const glm::vec3& p : {l.points.front(), l.points.back()}) {
            const glm::vec3 d = p - j.centre;
            if (std::hypot(d.x, d.z) < 0.5f) continue;
            const int side = static_cast<int>(std::lround(HeadingOf(d) / 90.f)) & 3;
            if (std::find(arms.begin(), arms.end(), side) == arms.end()) arms.push_back(side);
        }
    }
    std::sort(arms.begin(), arms.end());
    return arms;
}

json Trigger(glm::vec2 p, float heading, glm::vec3 size) {
    return {{"position", Vec3(p.x, size.y / 2.f, p.y)},
            {"rotation", Vec3(0.f, heading, 0.f)},
            {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec3(size.x, size.y, size.z)}}})}};
}

json& Add(json& o, json component) {
    o["components"].push_back(std::move(component));
    return o;
}

glm::vec2 Along(glm::vec2 p, float heading, float metres) {
    const float r = glm::radians(heading);
    return p + glm::vec2(std::sin(r), std::cos(r)) * metres;
}

// The trigger objects of one rule zone. Stop and yield: an approach zone from 11 m before the
// line to 1 m past it, the line as its child (crossed without stopping, it costs a life).
// One-way: the street with an entry zone at its permitted end, met first. Crossroads: the centre
// that knows the car inside and a mouth on each arm, each knowing the mouths to its left and right.
// The road-sign chapter's stop signs judge more than the stop itself: a stop-check sign over
// the approach (its group goes once the car has stopped properly, unless it came in from the
// junction side through its wrong-way marker) and a speed breaker at the line, switched off by
// its reverse zone for a car coming the other way.
json StopSignKit(const std::string& zone) {
    auto box = [](const char* name, float z, float depth, json component) {
        return json{{"name", name},
                    {"position", Vec3(0.f, 0.f, z)},
                    {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec3(4.f, 3.f, depth)}},
                                                std::move(component)})}};
    };
    json check = box("Check", 0.f, 12.f, {{"type", "StopSign"}});
    json wrongWay = box("WrongWay", 7.f, 1.f, {{"type", "CorrectEntryForStop"}, {"myStop", zone + "/Check"}});
    json breaker = box("Breaker", 5.6f, 0.6f,
                       {{"type", "StopSignNew"}, {"isBreaker", true}, {"isStopSign", true}, {"reverse", zone + "/Reverse"}});
    json reverse = box("Reverse", 6.6f, 0.6f,
                       {{"type", "StopSignNew"}, {"isReverse", true}, {"isStopSign", true}, {"breaker", zone + "/Breaker"}});
    return json::array({check, wrongWay, breaker, reverse});
}

json ZoneObject(const LevelZone& z, int i, const RoadGraph* g, bool signKit) {
    const std::string n = std::to_string(i);
    const glm::vec3 size(z.size.x, 3.f, z.size.y);
    switch (z.kind) {
    case ZoneKind::SpeedLimit: {
        json o = Trigger(z.position, z.heading, size);
        o["name"] = "SpeedLimit" + n;
        return Add(o, {{"type", "SpeedLimits"}, {"speedLimit", z.value}});
    }
    case ZoneKind::Stop:
    case ZoneKind::Yield: {
        const bool yield = z.kind == ZoneKind::Yield;
        json o = Trigger(Along(z.position, z.heading, -5.f), z.heading, {4.f, 3.f, 12.f});
        o["name"] = (yield ? "Yield" : "Stop") + n;
        Add(o, {{"type", "StopSign1"}, {"isYieldStopSign", yield}});
        json line = {{"name", "StopLine"},
                     {"position", Vec3(0.f, 0.f, 5.f)},
                     {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec3(4.f, 3.f, 0.6f)}},
                                                 {{"type", "StopSign1"}, {"isStopper", true}, {"isYieldStopSign", yield}}})}};
        o["children"] = json::array({line});
        if (signKit && !yield)
            for (json& c : StopSignKit("Zones/" + o["name"].get<std::string>())) o["children"].push_back(std::move(c));
        return o;
    }
    case ZoneKind::OneWay: {
        json o = Trigger(Along(z.position, z.heading, 2.f), z.heading, {size.x, size.y, std::max(1.f, size.z - 4.f)});
        o["name"] = "OneWay" + n;
        Add(o, {{"type", "OneWay"}});
        json entry = {{"name", "Entry"},
                      {"position", Vec3(0.f, 0.f, -size.z / 2.f + 1.f)},
                      {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec3(size.x, size.y, 4.f)}},
                                                  {{"type", "OneWay"}, {"isTrigger", true}}})}};
        o["children"] = json::array({entry});
        return o;
    }
    case ZoneKind::WrongSide: {
        json o = Trigger(z.position, z.heading, size);
        o["name"] = "WrongSide" + n;
        return Add(o, {{"type", "WrongSide"}, {"msg", "Keep to the right side of the road!"}});
    }
    case ZoneKind::NoUTurn: {
        json o = Trigger(z.position, z.heading, size);
        o["name"] = "NoUTurn" + n;
        return Add(o, {{"type", "UTurn"}});
    }
    case ZoneKind::Restricted: {
        json o = Trigger(z.position, z.heading, size);
        o["name"] = "Restricted" + n;
        return Add(o, {{"type", "RestrictedArea"}, {"msg", "That area is restricted."}});
    }
    case ZoneKind::Signal: {
        // Just past the stop line: it counts only while the light shows red to this arm.
        json o = Trigger(Along(z.position, z.heading, 0.6f + z.size.y / 2.f), z.heading, {z.size.x, 3.f, z.size.y});
        o["name"] = "Signal" + n;
        Add(o, {{"type", "RestrictedArea"}, {"signalDodge", true}});
        return Add(o, {{"type", "SignalPhase"}});
    }
    case ZoneKind::MinSpeed: {
        json o = Trigger(z.position, z.heading, size);
        o["name"] = "MinSpeed" + n;
        return Add(o, {{"type", "MinSpeedLimit"}, {"isMinSpeedLimit", true}, {"speedLimit", z.value}});
    }
    case ZoneKind::DoubleLine: {
        json o = Trigger(z.position, z.heading, size);
        o["name"] = "DoubleLine" + n;
        return Add(o, {{"type", "DoubleLine"}});
    }
    case ZoneKind::NoEntry: {
        // The far end of a one-way street: met from the junction without its entry, the wrong
        // way in. The turn into it is marked restricted.
        json o = Trigger(z.position, z.heading, size);
        o["name"] = "NoEntry" + n;
        Add(o, {{"type", "OneWay"}});
        Add(o, {{"type", "TurnRestriction"}, {"isDetector", true}});
        // The entry reaches out upstream, so a car driving the right way is in it first.
        json entry = {{"name", "Entry"},
                      {"position", Vec3(0.f, 0.f, -size.z / 2.f - 0.5f)},
                      {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec3(size.x, size.y, 3.f)}},
                                                  {{"type", "OneWay"}, {"isTrigger", true}}})}};
        o["children"] = json::array({entry});
        return o;
    }
    case ZoneKind::Crossroads: {
        const Junction* j = g ? NearestJunction(*g, z.position) : nullptr;
        const float r = j ? j->radius : 10.f;
        json o = Trigger(z.position, 0.f, {2.f * r - 5.f, 3.f, 2.f * r - 5.f});
        o["name"] = "Crossroads" + n;
        Add(o, {{"type", "BlinkerReward"}});
        // Mouths by compass side; seen from a mouth towards the centre, the side 90 degrees
        // clockwise is on its right.
        const char* sides[] = {"North", "East", "South", "West"};
        const std::vector<int> arms = j ? ArmsOf(*g, *j) : std::vector<int>{0, 1, 2, 3};
        auto has = [&](int a) { return std::find(arms.begin(), arms.end(), a) != arms.end(); };
        json mouths = json::array();
        for (int a : arms) {
            const float h = 90.f * a;
            const glm::vec2 at = Along({0.f, 0.f}, h, r - 1.f);
            json m = {{"name", sides[a]},
                      {"position", Vec3(at.x, 0.f, at.y)},
                      {"rotation", Vec3(0.f, h, 0.f)},
                      {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec3(8.f, 3.f, 2.f)}}})}};
            json t = {{"type", "TurnSubColliders"}};
            // Facing the centre from arm a looks along a + 2; right of that is a + 3, left a + 1.
            const int right = (a + 3) % 4, left = (a + 1) % 4, straight = (a + 2) % 4;
            const std::string base = "Zones/Crossroads" + n + "/";
            if (has(right)) t["rightSide"] = base + sides[right];
            if (has(left)) t["leftSide"] = base + sides[left];
            if (has(straight)) t["straightSide"] = base + sides[straight];
            m["components"].push_back(t);
            mouths.push_back(m);
        }
        o["children"] = mouths;
        return o;
    }
    }
    return {};
}

float HeadingFrom(glm::vec2 a, glm::vec2 b) { return HeadingOf(glm::vec3(b.x - a.x, 0.f, b.y - a.y)); }

// A scripted car: a body the player can hit (tagged "ai"), a detector at its nose that halts it
// behind a car, and its start trigger where the player car sets it off; its route's waypoints
// follow it. The drawn model is added when the scene is built.
json AICarObject(const LevelAICar& c, int i) {
    const std::string n = "AICar" + std::to_string(i);
    const float heading = HeadingFrom(c.route[0], c.route[1]);
    // The start trigger is a child: where it lies seen from the waiting car.
    const glm::vec2 rel = c.trigger - c.route[0];
    const float r = glm::radians(heading);
    const glm::vec2 local(rel.x * std::cos(r) - rel.y * std::sin(r), rel.x * std::sin(r) + rel.y * std::cos(r));
    auto trigger = [](const char* name, glm::vec3 at, glm::vec3 size, bool front) {
        return json{{"name", name},
                    {"position", Vec3(at.x, at.y, at.z)},
                    {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec3(size.x, size.y, size.z)}},
                                                {{"type", "AIBehaviour"}, {"isFrontDetector", front}}})}};
    };
    json colliders = {{"name", "Colliders"},
                      {"children", json::array({{{"name", "body"},
                                                 {"tag", "ai"},
                                                 {"components", json::array({{{"type", "BoxCollider"},
                                                                              {"size", Vec3(1.8f, 1.3f, 4.2f)},
                                                                              {"center", Vec3(0.f, 0.85f, 0.f)}}})}}})}};
    return {{"name", n},
            {"position", Vec3(c.route[0].x, 0.f, c.route[0].y)},
            {"rotation", Vec3(0.f, heading, 0.f)},
            {"components", json::array({{{"type", "Rigidbody"}, {"mass", 1200.f}, {"useGravity", false}},
                                        {{"type", "WaypointCar"}, {"waypointsContainer", "AICars/" + n + "Route"}, {"topSpeed", c.speed}}})},
            {"children", json::array({colliders, trigger("FrontDetector", {0.f, 0.85f, 4.f}, {2.f, 1.4f, 3.2f}, true),
                                      trigger("StartTrigger", {local.x, 1.5f, local.y}, {9.f, 3.f, 9.f}, false)})}};
}

// The waypoints an AI car drives, beside it (not under it, or they would move with it).
json AICarRoute(const LevelAICar& c, int i) {
    json waypoints = json::array();
    for (size_t k = 1; k < c.route.size(); ++k)
        waypoints.push_back({{"name", "W" + std::to_string(k)}, {"position", Vec3(c.route[k].x, 0.f, c.route[k].y)}});
    return {{"name", "AICar" + std::to_string(i) + "Route"}, {"components", json::array({{{"type", "WaypointsContainer"}}})}, {"children", waypoints}};
}

// A herd: three cows round the field's centre, each a `Cattle` with its own animator, and the
// trigger on the road that sets them all walking (`CattleMove`).
json HerdObject(const LevelHerd& h, int i) {
    const std::string herd = "Cattle/Herd" + std::to_string(i);
    json cows = json::array();
    const glm::vec2 offsets[] = {{-2.5f, 0.f}, {1.5f, 1.8f}, {2.f, -2.2f}};
    const float turns[] = {0.f, 25.f, -30.f};
    for (int c = 0; c < 3; ++c) {
        const std::string name = "Cow" + std::to_string(c);
        const glm::vec2 at = h.field + glm::vec2(offsets[c].x, offsets[c].y);
        cows.push_back({{"name", name},
                        {"position", Vec3(at.x, 0.f, at.y)},
                        {"rotation", Vec3(0.f, h.heading + turns[c], 0.f)},
                        {"components", json::array({{{"type", "Animator"}, {"controller", "anim/life/Cattle.controller.json"}},
                                                    {{"type", "Cattle"}, {"myAnimator", herd + "/" + name}}})},
                        {"children", json::array({{{"name", "Figure"}, {"prefab", "prefabs/life/Cow.json"}}})}});
    }
    cows.push_back({{"name", "Trigger"},
                    {"position", Vec3(h.trigger.x, 1.5f, h.trigger.y)},
                    {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec3(8.f, 3.f, 8.f)}},
                                                {{"type", "CattleMove"}}})}});
    return {{"name", "Herd" + std::to_string(i)}, {"children", cows}};
}

// A plain drawn block (a post, a bar, a plank).
json Block(const std::string& name, glm::vec3 at, glm::vec3 size, const char* colour) {
    return {{"name", name},
            {"position", Vec3(at.x, at.y, at.z)},
            {"scale", Vec3(size.x, size.y, size.z)},
            {"components", json::array({{{"type", "MeshFilter"}, {"mesh", "Cube"}},
                                        {{"type", "MeshRenderer"}, {"materials", json::array({{{"color", colour}, {"smoothness", 0.3f}}})}}})}};
}

// The town a level's base is built from; null for the car park, which has no town grid.
const Town* TownOf(const std::string& base) {
    if (base == "Basement2") return nullptr;
    return LoadTown(base.substr(0, base.find('_')));
}

// The town cell a point lies in; null off the grid.
const Cell* CellAt(const Town& t, glm::vec2 p, glm::vec3* centre) {
    for (int r = 0; r < t.rows; ++r)
        for (int c = 0; c < t.cols; ++c) {
            const glm::vec3 ctr = t.CellCentre(c, r);
            if (std::fabs(p.x - ctr.x) <= t.tile / 2.f && std::fabs(p.y - ctr.z) <= t.tile / 2.f) {
                if (centre) *centre = ctr;
                return t.At(c, r);
            }
        }
    return nullptr;
}

// A boom: a post at the kerb and a striped arm over one lane, pointing along local -x. Its
// animator raises the arm on the gate's own animation names (entry and exit gates alike).
json Boom(const std::string& name, glm::vec3 at, float yaw, json components) {
    json stripes = json::array();
    for (int k = 0; k < 4; ++k) stripes.push_back(Block("Stripe" + std::to_string(k), {-0.5f - float(k), 0.f, 0.f}, {1.f, 0.12f, 0.1f}, k % 2 ? "#F2F0EA" : "#C8281E"));
    components.push_back({{"type", "Animator"}, {"controller", "anim/life/BoomGate.controller.json"}});
    return {{"name", name},
            {"position", Vec3(at.x, at.y, at.z)},
            {"rotation", Vec3(0.f, yaw, 0.f)},
            {"components", components},
            {"children", json::array({Block("Post", {0.f, 0.55f, 0.f}, {0.3f, 1.1f, 0.3f}, "#E1B12C"),
                                      {{"name", "Arm"}, {"position", Vec3(-0.2f, 1.0f, 0.f)}, {"children", stripes}}})}};
}

// The boom gates at the mouth of the parking lot the level parks in: the car driving up to the
// mouth raises the entry boom (the gates of the lot listen for it), and the exit boom rises for
// a car leaving and falls behind it. The arms carry no collider: a boom never stops a car.
std::optional<json> LotGates(const LevelDescription& d) {
    const Town* t = TownOf(d.base);
    if (!t) return std::nullopt;
    glm::vec3 ctr;
    const Cell* cell = CellAt(*t, d.spots.back().position, &ctr);
    if (!cell || cell->kind != CellKind::ParkingLot) return std::nullopt;
    int entrance = -1;
    for (int s = 0; s < 4; ++s)
        if (cell->Connected(s)) entrance = s;
    if (entrance < 0) return std::nullopt;
    const glm::vec3 in = -SideDir(entrance), mouth = ctr + SideDir(entrance) * (t->tile / 2.f - 1.f);
    const float heading = HeadingOf(in);
    const json exitTrigger = {{"type", "GatePassScript"}, {"exitpass", "LotGates/ExitBoom"}, {"autoOpen", true}};
    return json{{"name", "LotGates"},
                {"position", Vec3(mouth.x, 0.f, mouth.z)},
                {"rotation", Vec3(0.f, heading, 0.f)},
                {"children", json::array({
                     // Inbound lane on the right, outbound on the left; both arms reach to the middle.
                     Boom("EntryBoom", {4.2f, 0.f, 0.f}, 0.f, json::array({{{"type", "GateOpenClose"}, {"isEntry", true}}})),
                     Boom("ExitBoom", {-4.2f, 0.f, 0.f}, 180.f, json::array()),
                     {{"name", "Approach"},
                      {"children", json::array({{{"name", "Volume"},
                                                 {"position", Vec3(2.f, 1.5f, -3.f)},
                                                 {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec3(4.f, 3.f, 6.f)}},
                                                                             {{"type", "GatePassScript"}, {"isEntryStopper", true}}})}}})}},
                     {{"name", "Leaving"},
                      {"position", Vec3(-2.f, 1.5f, 2.f)},
                      {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec3(4.f, 3.f, 8.f)}}, exitTrigger})}}})}};
}

// A garden gate the route drives past: the two leaves in the gap of a house's front fence,
// swinging open into the garden as the car comes by.
std::optional<json> GardenGate(const LevelDescription& d) {
    const Town* t = TownOf(d.base);
    if (!t || d.route.size() < 2) return std::nullopt;
    for (int r = 0; r < t->rows; ++r)
        for (int c = 0; c < t->cols; ++c) {
            if (t->At(c, r)->kind != CellKind::Houses) continue;
            const glm::vec3 ctr = t->CellCentre(c, r);
            const float h = t->tile / 2.f;
            const glm::vec2 gap(ctr.x, ctr.z - h + 0.8f);
            // The route goes along the street in front (south) of the fence.
            size_t near = 0;
            for (size_t k = 1; k < d.route.size(); ++k)
                if (glm::distance(d.route[k], gap) < glm::distance(d.route[near], gap)) near = k;
            const glm::vec2 by = d.route[near];
            if (glm::distance(by, gap) > h + 4.f || by.y > gap.y - 2.f || near < 4) continue;
            const glm::vec2 trigger = d.route[near - 4];
            auto leaf = [&](const char* name, float x, bool right) {
                json planks = json::array();
                planks.push_back(Block("Plank", {right ? -0.75f : 0.75f, 0.55f, 0.f}, {1.45f, 0.9f, 0.05f}, "#7A5532"));
                return json{{"name", name},
                            {"position", Vec3(x, 0.15f, 0.f)},
                            {"components", json::array({{{"type", "Animator"}, {"controller", "anim/life/GardenGate.controller.json"}},
                                                        {{"type", "Gateentry"}, {"isRight", right}}})},
                            {"children", json::array({{{"name", "Hinge"}, {"children", planks}}})}};
            };
            return json{{"name", "GardenGate"},
                        {"position", Vec3(gap.x, 0.f, gap.y)},
                        {"children", json::array({leaf("LeftLeaf", -1.5f, false), leaf("RightLeaf", 1.5f, true),
                                                  {{"name", "Opener"},
                                                   {"position", Vec3(trigger.x - gap.x, 1.5f, trigger.y - gap.y)},
                                                   {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec3(8.f, 3.f, 8.f)}},
                                                                               {{"type", "ToggleGates"}, {"gates", json::array({"GardenGate/LeftLeaf", "GardenGate/RightLeaf"})}}})}}})}};
        }
    return std::nullopt;
}

// A person waiting at a zebra: standing until the car drives into their trigger, then walking
// straight over until the stop marker on the far kerb halts them. The figure is the crowd's
// (the same parts and animator); its body is tagged as a pedestrian so drivers give way to it.
// A person's figure under "Model": the crowd's parts and walking animator (or `controller`).
json PersonModel(int i, const char* controller = "anim/life/Pedestrian.controller.json") {
    auto part = [](const char* name, const char* mesh, glm::vec3 at, glm::vec3 scale, const char* colour) {
        return json{{"name", name},
                    {"position", Vec3(at.x, at.y, at.z)},
                    {"scale", Vec3(scale.x, scale.y, scale.z)},
                    {"components", json::array({{{"type", "MeshFilter"}, {"mesh", mesh}},
                                                {{"type", "MeshRenderer"}, {"materials", json::array({{{"color", colour}, {"smoothness", 0.2f}}})}}})}};
    };
    const char* shirt = i % 2 ? "#3359B3" : "#C0332E";
    json hips = {{"name", "Hips"},
                 {"position", Vec3(0.f, 0.95f, 0.f)},
                 {"children", json::array({part("Torso", "Capsule", {0.f, 0.32f, 0.f}, {0.36f, 0.3f, 0.22f}, shirt),
                                           part("Head", "Sphere", {0.f, 0.78f, 0.f}, {0.22f, 0.25f, 0.23f}, "#D1997A")})}};
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? -0.1f : 0.1f;
        hips["children"].push_back({{"name", side == 0 ? "LegL" : "LegR"},
                                    {"position", Vec3(x, 0.f, 0.f)},
                                    {"children", json::array({part("Mesh", "Capsule", {0.f, -0.47f, 0.f}, {0.13f, 0.24f, 0.13f}, "#262E4D")})}});
        hips["children"].push_back({{"name", side == 0 ? "ArmL" : "ArmR"},
                                    {"position", Vec3(x * 2.3f, 0.55f, 0.f)},
                                    {"children", json::array({part("Mesh", "Capsule", {0.f, -0.27f, 0.f}, {0.09f, 0.15f, 0.09f}, shirt)})}});
    }
    return {{"name", "Model"}, {"components", json::array({{{"type", "Animator"}, {"controller", controller}}})}, {"children", json::array({hips})}};
}

// The solid body drivers give way to, tagged as a pedestrian (the car's damage model takes a life).
json PersonBody() {
    return {{"name", "Body"},
            {"tag", "Pedestrian"},
            {"components", json::array({{{"type", "CapsuleCollider"}, {"radius", 0.3f}, {"height", 1.8f}, {"center", Vec3(0.f, 0.9f, 0.f)}}})}};
}

json CrosserObjects(const LevelCrosser& c, int i) {
    const std::string n = "Crosser" + std::to_string(i), root = "Crossers/" + n;
    const float heading = HeadingOf(glm::vec3(c.to.x - c.from.x, 0.f, c.to.y - c.from.y));
    json person = {{"name", n},
                   {"position", Vec3(c.from.x, 0.f, c.from.y)},
                   {"rotation", Vec3(0.f, heading, 0.f)},
                   {"components", json::array({{{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}},
                                               {{"type", "CapsuleCollider"}, {"isTrigger", true}, {"radius", 0.3f}, {"height", 1.8f}, {"center", Vec3(0.f, 0.9f, 0.f)}},
                                               {{"type", "PedestrianRoadSign"}, {"animator", root + "/Model"}},
                                               {{"type", "MoveForward"}, {"enabled", false}, {"speed", 1.3f}, {"anim", root + "/Model"}}})},
                   {"children", json::array({PersonModel(i), PersonBody()})}};
    json stop = {{"name", n + "Stop"},
                 {"tag", "Stop"},
                 {"position", Vec3(c.to.x, 1.f, c.to.y)},
                 {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec3(1.f, 2.f, 1.f)}}})}};
    json trigger = {{"name", n + "Trigger"},
                    {"position", Vec3(c.trigger.x, 1.5f, c.trigger.y)},
                    {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec3(8.f, 3.f, 8.f)}},
                                                {{"type", "PedestrianTrigger"}, {"myPedestrian", root}}})}};
    return json::array({person, stop, trigger});
}

// A car gliding round its block: its lap's points beside it (not under it, or they would move
// with it), a kinematic body with a solid shell, the spline mover and its speed controller. The
// drawn model is added when the scene is built; the controller steers its front wheels.
json SplineCarObjects(const LevelSplineCar& c, int i) {
    const std::string n = "SplineCar" + std::to_string(i);
    json points = json::array();
    for (size_t k = 0; k < c.path.size(); ++k) points.push_back({{"name", "P" + std::to_string(k)}, {"position", Vec3(c.path[k].x, 0.f, c.path[k].y)}});
    json car = {{"name", n},
                {"position", Vec3(c.path[0].x, 0.f, c.path[0].y)},
                {"rotation", Vec3(0.f, HeadingFrom(c.path[0], c.path[1]), 0.f)},
                {"components", json::array({{{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}, {"mass", 1200.f}},
                                            {{"type", "splineMove"}, {"pathContainer", "SplineCars/" + n + "Path"}, {"speed", c.time}, {"loop", true}},
                                            {{"type", "AIController"}, {"time", c.time}}})},
                {"children", json::array({{{"name", "Colliders"},
                                           {"children", json::array({{{"name", "body"},
                                                                      {"tag", "ai"},
                                                                      {"components", json::array({{{"type", "BoxCollider"},
                                                                                                   {"size", Vec3(1.8f, 1.3f, 4.2f)},
                                                                                                   {"center", Vec3(0.f, 0.85f, 0.f)}}})}}})}}})}};
    return json::array({car, {{"name", n + "Path"}, {"components", json::array({{{"type", "WaypointsContainer"}}})}, {"children", points}}});
}

// A person strolling to and fro along a pavement on the walking surface; at the far end the
// waypoint's events send them over to the bus stop, where they wait under its lamp.
json StrollerObjects(const LevelStroller& p, int i) {
    const std::string n = "Stroller" + std::to_string(i), stop = "Strollers/BusStop" + std::to_string(i);
    json points = json::array();
    for (size_t k = 0; k < p.path.size(); ++k) points.push_back({{"name", "W" + std::to_string(k)}, {"position", Vec3(p.path[k].x, 0.f, p.path[k].y)}});
    const int far = static_cast<int>(p.path.size()) - 1;
    json person = {{"name", n},
                   {"position", Vec3(p.path[0].x, 0.f, p.path[0].y)},
                   {"rotation", Vec3(0.f, HeadingFrom(p.path[0], p.path[1]), 0.f)},
                   {"components", json::array({{{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}},
                                               {{"type", "NavMeshAgent"}, {"speed", 1.3f}, {"stoppingDistance", 0.3f}},
                                               {{"type", "navMove"},
                                                {"pathContainer", "Strollers/" + n + "Path"},
                                                {"speed", 1.3f},
                                                {"events", json::array({{{"point", far}, {"method", "SetDestination"}, {"target", stop + "/Wait"}},
                                                                        {{"point", far}, {"method", "ActivateForTime"}, {"target", stop + "/Lamp"}}})}},
                                               {{"type", "MessageReceiver"}}})},
                   {"children", json::array({PersonModel(i + 1), PersonBody()})}};
    // The stop: a post with its sign and a bench at the back of the pavement, facing the road.
    const glm::vec2 a = p.path[0], ab = p.path[far] - a;
    const glm::vec2 onPath = a + ab * std::clamp(glm::dot(p.stop - a, ab) / std::max(glm::dot(ab, ab), 1e-4f), 0.f, 1.f);
    const float faces = glm::distance(onPath, p.stop) > 0.1f ? HeadingFrom(p.stop, onPath) : HeadingFrom(a, p.path[far]) + 90.f;
    json busStop = {{"name", "BusStop" + std::to_string(i)},
                    {"position", Vec3(p.stop.x, 0.f, p.stop.y)},
                    {"rotation", Vec3(0.f, faces, 0.f)},
                    {"children", json::array({Block("Post", {1.2f, 1.3f, 0.f}, {0.1f, 2.6f, 0.1f}, "#5A6470"),
                                              Block("Sign", {1.2f, 2.45f, 0.f}, {0.5f, 0.5f, 0.06f}, "#1E6FC8"),
                                              Block("Bench", {-0.3f, 0.45f, -0.2f}, {1.6f, 0.1f, 0.45f}, "#7A5532"),
                                              Block("BenchBack", {-0.3f, 0.75f, -0.42f}, {1.6f, 0.4f, 0.06f}, "#7A5532"),
                                              Block("BenchLegL", {-0.95f, 0.2f, -0.2f}, {0.08f, 0.4f, 0.4f}, "#3C4148"),
                                              Block("BenchLegR", {0.35f, 0.2f, -0.2f}, {0.08f, 0.4f, 0.4f}, "#3C4148"),
                                              {{"name", "Wait"}, {"position", Vec3(-0.3f, 0.f, 0.35f)}},
                                              {{"name", "Lamp"},
                                               {"active", false},
                                               {"position", Vec3(1.2f, 2.45f, 0.05f)},
                                               {"scale", Vec3(0.3f, 0.3f, 0.3f)},
                                               {"components", json::array({{{"type", "MeshFilter"}, {"mesh", "Sphere"}},
                                                                           {{"type", "MeshRenderer"}, {"materials", json::array({{{"color", "#FFE9A0"}, {"emission", "#FFE9A0"}}})}}})}}})}};
    return json::array({person, {{"name", n + "Path"}, {"components", json::array({{{"type", "WaypointsContainer"}}})}, {"children", points}}, busStop});
}

// A runner doing laps of a park: a light body held upright above the grass (no gravity, so no
// friction with it) pushed by the physics pedestrian towards its next point; the trigger at
// each point is named for the point it sends them on to (past the last, back to the first).
json JoggerObjects(const LevelJogger& p, int i) {
    const std::string n = "Jogger" + std::to_string(i);
    json ways = json::array(), points = json::array();
    const size_t count = p.path.size();
    for (size_t k = 0; k < count; ++k) {
        points.push_back("Joggers/" + n + "Lap/P" + std::to_string(k));
        ways.push_back({{"name", std::to_string((k + 1) % count == 0 ? count : k + 1)},
                        {"tag", "way"},
                        {"position", Vec3(p.path[k].x, 1.f, p.path[k].y)},
                        {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec3(2.f, 2.f, 2.f)}}})}});
    }
    json lap = json::array();
    for (size_t k = 0; k < count; ++k) lap.push_back({{"name", "P" + std::to_string(k)}, {"position", Vec3(p.path[k].x, 0.f, p.path[k].y)}});
    // Frozen in height and in turn (FreezePositionY | FreezeRotation): it turns itself.
    json person = {{"name", n},
                   {"position", Vec3(p.path[0].x, 0.16f, p.path[0].y)},
                   {"rotation", Vec3(0.f, HeadingFrom(p.path[0], p.path[1]), 0.f)},
                   {"components", json::array({{{"type", "Rigidbody"}, {"mass", 20.f}, {"drag", 2.f}, {"useGravity", false}, {"constraints", 116}},
                                               {{"type", "CapsuleCollider"}, {"radius", 0.3f}, {"height", 1.7f}, {"center", Vec3(0.f, 0.9f, 0.f)}},
                                               {{"type", "pedestrianNew"}, {"waypoints", points}}})},
                   {"children", json::array({PersonModel(i + 2, "anim/life/Jogger.controller.json")})}};
    person["tag"] = "Pedestrian";
    return json::array({person, {{"name", n + "Lap"}, {"children", lap}}, {{"name", n + "Ways"}, {"children", ways}}});
}

// A barricade: a striped arm on a post at the right-hand kerb, solid, swinging across the road
// and back along the kerb. The first set stands open and closes when the licence test's
// checkpoint is passed, the second stands closed and opens; each arm's animator knows its move.
json BarricadeObject(const LevelBarricade& b, int i) {
    json stripes = json::array();
    constexpr int kStripes = 9;   // 1 m each, from the pivot across the road to the far kerb
    for (int k = 0; k < kStripes; ++k)
        stripes.push_back({{"name", "Stripe" + std::to_string(k)},
                           {"position", Vec3(-0.5f - float(k), 0.f, 0.f)},
                           {"scale", Vec3(1.f, 0.2f, 0.12f)},
                           {"components", json::array({{{"type", "MeshFilter"}, {"mesh", "Cube"}},
                                                       {{"type", "MeshRenderer"},
                                                        {"materials", json::array({{{"color", k % 2 ? "#F2F0EA" : "#C8281E"}, {"smoothness", 0.3f}}})}}})}});
    json arm = {{"name", "Arm"},
                {"position", Vec3(4.6f, 1.f, 0.f)},
                {"rotation", Vec3(0.f, b.set == 1 ? 90.f : 0.f, 0.f)},
                {"components", json::array({{{"type", "BoxCollider"}, {"size", Vec3(9.f, 0.45f, 0.3f)}, {"center", Vec3(-4.5f, 0.f, 0.f)}}})},
                {"children", stripes}};
    json post = {{"name", "Post"},
                 {"position", Vec3(4.6f, 0.6f, 0.f)},
                 {"scale", Vec3(0.22f, 1.2f, 0.22f)},
                 {"components", json::array({{{"type", "MeshFilter"}, {"mesh", "Cube"}},
                                             {{"type", "MeshRenderer"}, {"materials", json::array({{{"color", "#3A3D42"}, {"smoothness", 0.4f}}})}}})}};
    return {{"name", "Barricade" + std::to_string(i)},
            {"position", Vec3(b.position.x, 0.f, b.position.y)},
            {"rotation", Vec3(0.f, b.heading, 0.f)},
            {"components", json::array({{{"type", "Animator"},
                                         {"controller", b.set == 1 ? "anim/life/BarricadeOpen.controller.json" : "anim/life/BarricadeClosed.controller.json"}}})},
            {"children", json::array({post, arm})}};
}

// A crossing pedestrian: the controller on "Pedestrians" builds a person on each of its children
// and sets it walking that child's path from its first point, there and back without end.
json PedestrianObject(const LevelPedestrian& p, int i) {
    const std::string n = "Pedestrians/Person" + std::to_string(i) + "/Path/W";
    json points = json::array(), order = json::array();
    for (size_t k = 0; k < p.path.size(); ++k) {
        points.push_back({{"name", "W" + std::to_string(k)}, {"position", Vec3(p.path[k].x, 0.f, p.path[k].y)}});
        order.push_back(n + std::to_string(k));
    }
    // There and back: the way out, then the same points home again.
    for (size_t k = p.path.size() - 1; k-- > 1;) order.push_back(n + std::to_string(k));
    return {{"name", "Person" + std::to_string(i)},
            {"children", json::array({{{"name", "Path"}, {"components", json::array({{{"type", "WaypointsContainer"}, {"waypoints", order}}})}, {"children", points}}})}};
}

// Models of the level's other road users, and of the later cars of a time trial (the first is
// the small car every trial starts with).
constexpr const char* kAICarModels[] = {"Range_Rover", "Beetle", "Jeep_Compass", "Chevrolet_s10"};
// The parked cars are the scripted cars' models, so a street of both draws them together.
constexpr const auto& kParkedCarModels = kAICarModels;
constexpr const char* kTrialCarModels[] = {"Mini_Cooper", "Beetle", "Nissan_Murano", "Jeep_Compass"};

// The time trial's drivable cars under the car holder, handed to the trial in driving order.
bool PlaceTrialCars(const LevelDescription& d, km::Object* holder, km::Object* trial, const std::string& file) {
    km::Component* tt = trial ? km::FindComponentByTypeName(trial, "TimeTrail") : nullptr;
    if (!holder || !tt) return false;
    if (!LevelSceneLinks::buildCar) {
        km::Log::Error(Where(file, d.level) + "no car can be built for its time trial");
        return false;
    }
    json paths = json::array();
    std::vector<km::Object*> cars;
    for (size_t i = 0; i < d.timeTrial.size(); ++i) {
        const TrialCar& t = d.timeTrial[i];
        glm::vec2 at = t.position;
        float heading = t.heading;
        if (i == 0) {
            const km::Transform* slot = holder->transform().Find("Slot0");
            at = slot ? glm::vec2(slot->position().x, slot->position().z) : at;
            heading = slot ? slot->eulerAngles().y : heading;
        }
        km::Object* car = LevelSceneLinks::buildCar->BuildCar(kTrialCarModels[i % std::size(kTrialCarModels)], at, heading, &holder->transform());
        if (!car) return false;
        // The first keeps the name a spawned car has; the others are numbered.
        if (i > 0) car->name = "Car" + std::to_string(i);
        cars.push_back(car);
        paths.push_back(car->path());
    }
    const km::TypeInfo* info = km::Registry::Find("TimeTrail");
    const km::FieldInfo* field = info ? info->FindField("cars") : nullptr;
    if (!field) return false;
    km::LoadContext ctx(file);
    field->read(*tt, paths, ctx);
    ctx.ResolveRefs([&](std::string_view p) -> km::Object* {
        for (km::Object* car : cars)
            if (car->path() == p) return car;
        return nullptr;
    });
    return ctx.errors == 0;
}

// A scripted car comes on in one of its model's paints, picked at random: copies of the body's
// paint in each colour of the model's palette.
void AddRandomPaint(km::Object* model, std::string_view car, const std::string& file) {
    const auto spec = CarModelFor(car);
    km::Transform* body = model->transform().Find("Body");
    auto* renderer = body ? body->gameObject()->GetComponent<km::MeshRenderer>() : nullptr;
    const km::TypeInfo* info = km::Registry::Find("AiColorSwitch");
    if (!spec || !renderer || !info || spec->paintSlot < 0 || static_cast<size_t>(spec->paintSlot) >= renderer->sharedMaterials.size() ||
        !renderer->sharedMaterials[spec->paintSlot])
        return;
    json paint, paints = json::array();
    km::RenderAssets::MaterialToJson(*renderer->sharedMaterials[spec->paintSlot], paint);
    for (const km::Color& c : spec->palette) {
        paint["color"] = json::array({c.r, c.g, c.b, c.a});
        paints.push_back(paint);
    }
    km::Component* paintSwitch = model->AddComponent("AiColorSwitch");
    km::LoadContext ctx(file);
    const std::string bodyPath = body->gameObject()->path();
    bool ok = paintSwitch;
    for (const auto& [name, value] : {std::pair<const char*, json>{"myMaterials", paints}, {"myMaterialNumInOrder", spec->paintSlot}, {"body", bodyPath}})
        if (const km::FieldInfo* f = info->FindField(name); ok && f) ok = f->read(*paintSwitch, value, ctx);
    ctx.ResolveRefs([&](std::string_view p) -> km::Object* { return p == bodyPath ? body->gameObject() : nullptr; });
    if (!ok || ctx.errors) km::Log::Error("levels: " + file + ": a scripted car's paints could not be set");
}

// The level's boundary manager takes the base scene's edge (loaded before the level scene).
void HoldBoundary(km::Object* holder, const std::string& file) {
    km::Component* manager = km::FindComponentByTypeName(holder, "WorldColliderManager");
    km::Object* edge = nullptr;
    for (const char* path : {"Town/Boundary", "City/Boundary", "City2/Boundary"})
        if (!edge) edge = km::FindObject(path);
    const km::TypeInfo* info = km::Registry::Find("WorldColliderManager");
    const km::FieldInfo* field = info ? info->FindField("worldColliderObject") : nullptr;
    if (!manager || !edge || !field) return;
    km::LoadContext ctx(file);
    field->read(*manager, json(edge->path()), ctx);
    ctx.ResolveRefs([edge](std::string_view p) -> km::Object* { return p == edge->path() ? edge : nullptr; });
}

}  // namespace

const LevelDescription* ChapterDescription::Find(int level) const {
    if (count > 0 && (level < 1 || level > count)) return nullptr;
    const LevelDescription* described = nullptr;
    for (const LevelDescription& d : levels)
        if (d.level == level) described = &d;
    if (described && !described->lesson) return described;
    if (!described && (!generator.on || level < generator.first)) return nullptr;
    GenerateAll();
    for (const auto& d : generated_)
        if (d->level == level) return d.get();
    if (count > 0) return nullptr;
    // A chapter outside the tables (a test's document) has no count: its levels are made singly.
    std::set<std::string> taken;
    for (const auto& d : generated_) taken.insert(LayoutKey(*d));
    auto d = std::make_unique<LevelDescription>();
    std::string error;
    const std::string base = described && !described->base.empty() ? described->base : BaseSceneFor(chapter, level);
    if (!GenerateLevel(chapter, count, described ? *described->lesson : generator, level, base, *d, error, &taken)) {
        km::Log::Error(Where(file, level) + error);
        return nullptr;
    }
    if (described) {
        d->text = described->text;
        if (described->timeLimit) d->timeLimit = described->timeLimit;
        d->rain = d->rain || described->rain;
    }
    generated_.push_back(std::move(d));
    return generated_.back().get();
}

void ChapterDescription::GenerateAll() const {
    if (generatedAll_ || count <= 0) return;
    generatedAll_ = true;
    std::set<std::string> taken;
    for (const LevelDescription& d : levels)
        if (!d.lesson) taken.insert(LayoutKey(d));
    for (int n = 1; n <= count; ++n) {
        const LevelDescription* lesson = nullptr;
        bool described = false;
        for (const LevelDescription& d : levels)
            if (d.level == n) d.lesson ? (void)(lesson = &d) : (void)(described = true);
        if (described || (!lesson && (!generator.on || n < generator.first))) continue;
        auto d = std::make_unique<LevelDescription>();
        std::string error;
        const std::string base = lesson && !lesson->base.empty() ? lesson->base : BaseSceneFor(chapter, n);
        if (!GenerateLevel(chapter, count, lesson ? *lesson->lesson : generator, n, base, *d, error, &taken)) {
            km::Log::Error(Where(file, n) + error);
            continue;
        }
        if (lesson) {
            d->text = lesson->text;
            if (lesson->timeLimit) d->timeLimit = lesson->timeLimit;
            d->rain = d->rain || lesson->rain;
        }
        taken.insert(LayoutKey(*d));
        generated_.push_back(std::move(d));
    }
}

std::string LayoutKey(const LevelDescription& d) {
    // Rounded to what a player tells apart: a start some metres on, a spot a bay over.
    auto q = [](float v, float step) { return std::to_string(static_cast<int>(std::lround(v / step))); };
    std::string key = d.base + "|";
    if (d.spawnAt) key += q(d.spawnAt->x, 3.f) + "," + q(d.spawnAt->y, 3.f) + "," + q(d.spawnHeading, 45.f);
    else key += d.spawnName;
    // A checkpoint on the way is not a place to park: the layout is where the car starts and parks.
    for (const LevelSpot& s : d.spots)
        if (s.kind != SpotKind::Checkpoint) key += "|" + q(s.position.x, 1.f) + "," + q(s.position.y, 1.f) + "," + std::to_string(int(s.kind));
    return key;
}

float RouteLength(const LevelDescription& d) {
    float length = 0.f;
    glm::vec2 at = d.spawnAt ? *d.spawnAt : (d.route.empty() ? glm::vec2(0.f) : d.route.front());
    for (const glm::vec2& p : d.route) {
        length += glm::distance(at, p);
        at = p;
    }
    return length;
}

float Difficulty(int level, int count) { return count > 1 ? std::clamp(float(level - 1) / float(count - 1), 0.f, 1.f) : 0.f; }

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
        for (const LevelChapter& k : LevelChapters())
            if (c.chapter == k.chapter) c.scene = k.scenePrefix, c.count = k.levels;
        if (auto gen = doc.find("generate"); gen != doc.end()) c.generator = ParseGenerator(*gen);
        auto levels = doc.find("levels");
        if (levels == doc.end() || !levels->is_array()) throw Bad{"no list of levels"};
        if (levels->size() > static_cast<size_t>(kMaxLevels))
            throw Bad{std::to_string(levels->size()) + " levels, more than the " + std::to_string(kMaxLevels) + " a file may hold"};
        std::set<int> seen;
        for (const json& j : *levels) {
            ++entry;
            const auto n = j.is_object() ? j.find("level") : j.end();
            current = n != j.end() && n->is_number_integer() ? n->get<int>() : 0;
            LevelDescription d = ParseLevel(j);
            if (!seen.insert(d.level).second) throw Bad{"described twice"};
            if (c.count > 0 && d.level > c.count) throw Bad{"beyond the chapter's " + std::to_string(c.count) + " levels"};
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
    if (chapter.count > 0) {
        const std::string table = BaseSceneFor(chapter.chapter, d.level);
        if (!table.empty() && table != d.base) {
            error = where + "base scene \"" + d.base + "\" is not the level tables' \"" + table + "\"";
            return false;
        }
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
    for (size_t i = 1; i < d.timeTrial.size(); ++i)
        if (!OnRoad(*g, d.timeTrial[i].position)) {
            error = where + "time-trial car " + std::to_string(i) + " is off the roads of " + d.base;
            return false;
        }
    for (size_t i = 0; i < d.aiCars.size(); ++i)
        for (glm::vec2 p : d.aiCars[i].route)
            if (!OnRoad(*g, p)) {
                error = where + "AI car " + std::to_string(i) + " drives off the roads of " + d.base;
                return false;
            }
    for (size_t i = 0; i < d.crossers.size(); ++i)
        for (glm::vec2 p : {d.crossers[i].from, d.crossers[i].to, d.crossers[i].trigger})
            if (!OnRoad(*g, p, kOnPavement)) {
                error = where + "crossing person " + std::to_string(i) + " stands away from the roads of " + d.base;
                return false;
            }
    for (size_t i = 0; i < d.barricades.size(); ++i)
        if (!OnRoad(*g, d.barricades[i].position)) {
            error = where + "barricade " + std::to_string(i) + " is off the roads of " + d.base;
            return false;
        }
    for (size_t i = 0; i < d.splineCars.size(); ++i)
        for (glm::vec2 p : d.splineCars[i].path)
            if (!OnRoad(*g, p)) {
                error = where + "gliding car " + std::to_string(i) + " drives off the roads of " + d.base;
                return false;
            }
    for (size_t i = 0; i < d.strollers.size(); ++i)
        for (glm::vec2 p : d.strollers[i].path)
            if (!OnRoad(*g, p, kOnPavement)) {
                error = where + "strolling person " + std::to_string(i) + " walks away from the roads of " + d.base;
                return false;
            }
    // People walk on the pavements and over the crossings beside the lanes.
    for (size_t i = 0; i < d.pedestrians.size(); ++i)
        for (glm::vec2 p : d.pedestrians[i].path)
            if (!OnRoad(*g, p, kOnPavement)) {
                error = where + "pedestrian " + std::to_string(i) + " walks away from the roads of " + d.base;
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
                    {"multiParkingLevel", false},   // the car is spawned, not placed in the scene
                    // The driver walks in before the controls show; a win ends with the
                    // driver walking out, then the interim screen.
                    {"walkInAtStart", true},
                    {"walkOutAtWin", true}};
    // A generated level's line is written from its steps in the player's language (registered
    // under this key when the scene is built).
    if (!d.text.empty()) manager["startupText"] = d.text;
    else if (!d.guide.empty()) manager["startupText"] = GuideKey(chapter, d);
    if (chapter.chapter == "Weather" && IsDenseFogLevel(d.level)) manager["isFogOn"] = true;
    // Where a later spot is parked in reverse, the level points the way to it from over the car.
    const bool reversePointer = d.spots.size() > 1 &&
        std::any_of(d.spots.begin() + 1, d.spots.end(), [](const LevelSpot& s) { return s.kind == SpotKind::Reverse; });
    if (reversePointer) manager["tempObject"] = "ReversePointer";
    if (d.timeLimit > 0) {
        manager["hasTimer"] = true;
        manager["maxTimeInSeconds"] = d.timeLimit;
    }
    if (d.rain) {
        manager["isRainOn"] = true;
        manager["isRaining"] = true;
    }
    if (!d.timeTrial.empty()) {
        // The trial's cars stand in the scene (placed when it is built), so none is spawned.
        manager.update({{"isTimetrial", true}, {"hasTimer", false}, {"multiParkingLevel", true},
                        {"maxTimeInSeconds", d.timeTrial.front().time}, {"tt", "TimeTrial"}});
        json timers = json::array();
        for (const TrialCar& c : d.timeTrial) timers.push_back(c.time);
        objects.push_back({{"name", "TimeTrial"}, {"components", json::array({{{"type", "TimeTrail"}, {"timers", timers}, {"tag", "CameraTag"}}})}});
        // The camera's target glides from car to car.
        objects.push_back({{"name", "CameraTag"},
                           {"position", Vec3(spawn.x, 0.f, spawn.z)},
                           {"rotation", Vec3(0.f, heading, 0.f)},
                           {"components", json::array({{{"type", "Tag"}}})}});
    }
    objects.push_back({{"name", "Game Manager"}, {"components", json::array({manager, MusicSource(), {{"type", "GameplayAudio"}}})}});
    // The car spawns at the holder's first child, a little above the road so it settles on it.
    objects.push_back({{"name", "AllCarsContainer"},
                       {"components", json::array({{{"type", "AllCarsContainer"}}})},
                       {"children", json::array({{{"name", "Slot0"},
                                                  {"position", Vec3(spawn.x, spawn.y + 0.05f, spawn.z)},
                                                  {"rotation", Vec3(0.f, heading, 0.f)}}})}});
    objects.push_back({{"name", "TrafficCarsContainer"}});
    // The level brings the camera: the car's chase camera rig drives it once the car is there.
    // Under the camera, in the top of the view: the guide arrow turning towards the route's
    // next checkpoint, and in the chapters that show it the compass turning towards the spot
    // (each to one side when both show).
    const bool compassShown = chapter.chapter == "RoadSigns" || chapter.chapter == "Weather";
    json underCamera = json::array();
    underCamera.push_back({{"name", "RouteGuide"},
                               {"position", Vec3(compassShown ? -0.42f : 0.f, 0.f, 0.f)},
                               {"children", json::array({{{"name", "CheckpointArrow"},
                                                          {"position", Vec3(0.f, 0.62f, 1.7f)},
                                                          {"rotation", Vec3(0.f, heading, 0.f)}}})}});
    underCamera.push_back({{"name", "Compass"},
                           {"position", Vec3(compassShown ? 0.42f : 0.f, 0.f, 0.f)},
                           {"children", json::array({{{"name", "CompassArrow"},
                                                      {"components", json::array({{{"type", "Compass"}}})},
                                                      {"children", json::array({{{"name", "Compass_Arrow"}}})}}})}});
    objects.push_back(CameraObject(d, spawn, underCamera, chapter.chapter == "Weather"));
    // The camera and the car holder are switched on as the level starts. The last weather
    // level names no camera to it: it would hide that level's camera, and this level has no other.
    json selective = {{"type", "SelectiveEnablePlayerSystem"}, {"playerSystem", "AllCarsContainer"}};
    if (!(chapter.chapter == "Weather" && d.level == 50)) selective["mainCamera"] = "Main Camera";
    objects.push_back({{"name", "PlayerSystem"}, {"components", json::array({selective})}});
    const LevelSpot& first = d.spots.front();
    // The marker over the spot to park in, turning so it reads from every side.
    objects.push_back({{"name", "Arrow"},
                       {"position", Vec3(first.position.x, 5.f, first.position.y)},
                       {"components", json::array({{{"type", "AxisRotator"}, {"Axis", Vec3(0.f, 90.f, 0.f)}}})}});
    // The pointing arrows ride over the car (at their own height) and show for a few seconds
    // when the next spot is a reverse one.
    if (reversePointer)
        objects.push_back({{"name", "ReversePointer"},
                           {"position", Vec3(spawn.x, spawn.y + 2.4f, spawn.z)},
                           {"components", json::array({{{"type", "CamFollw"}},
                                                       {{"type", "DisplayPointer"}, {"pointingArrows", "ReversePointer/Arrows"}}})},
                           {"children", json::array({{{"name", "Arrows"}}})}});
    json route = json::array();
    for (size_t i = 0; i < d.route.size(); ++i)
        route.push_back({{"name", "Point" + std::to_string(i)}, {"position", Vec3(d.route[i].x, 0.f, d.route[i].y)}});
    objects.push_back({{"name", "Route"}, {"children", route}});
    json zones = json::array();
    for (size_t i = 0; i < d.zones.size(); ++i) zones.push_back(ZoneObject(d.zones[i], static_cast<int>(i), g, chapter.chapter == "RoadSigns"));
    objects.push_back({{"name", "Zones"}, {"children", zones}});
    // At each traffic light of the route, the detector chain the junction's scene keeps: an
    // enabler on the approach arms the detector at the line, a disabler past it disarms it.
    json detectors = json::array();
    for (size_t i = 0; i < d.zones.size(); ++i) {
        const LevelZone& z = d.zones[i];
        if (z.kind != ZoneKind::Signal) continue;
        const std::string n = std::to_string(i), main = "TrafficDetectors/Detector" + n;
        auto marker = [&](const std::string& name, float along, json flags) {
            json o = Trigger(Along(z.position, z.heading, along), z.heading, {z.size.x, 3.f, 2.f});
            o["name"] = name;
            flags["type"] = "TrafficDetector";
            return Add(o, flags);
        };
        detectors.push_back(marker("Detector" + n, 0.f, {{"isDetector", true}}));
        detectors.push_back(marker("Enabler" + n, -15.f, {{"isEnabler", true}, {"mainDetector", main}}));
        detectors.push_back(marker("Disabler" + n, 14.f, {{"isDisabler", true}, {"mainDetector", main}}));
    }
    if (!detectors.empty()) objects.push_back({{"name", "TrafficDetectors"}, {"children", detectors}});
    if (!d.aiCars.empty()) {
        json cars = json::array();
        for (size_t i = 0; i < d.aiCars.size(); ++i) {
            cars.push_back(AICarObject(d.aiCars[i], static_cast<int>(i)));
            cars.push_back(AICarRoute(d.aiCars[i], static_cast<int>(i)));
        }
        objects.push_back({{"name", "AICars"}, {"children", cars}});
    }
    if (!d.pedestrians.empty()) {
        json people = json::array();
        for (size_t i = 0; i < d.pedestrians.size(); ++i) people.push_back(PedestrianObject(d.pedestrians[i], static_cast<int>(i)));
        objects.push_back({{"name", "Pedestrians"},
                           {"components", json::array({{{"type", "SmartPedestrianController"}, {"pedestrianParent", "Pedestrians"}}})},
                           {"children", people}});
    }
    if (!d.parkedCars.empty()) {
        // Each bay holds a stand-in car that GenerateRandomCars swaps for a copy of one of the
        // container's models; the first container of a run stays for the rest of it.
        json cars = json::array();
        for (size_t i = 0; i < d.parkedCars.size(); ++i) {
            const std::string car = "Car" + std::to_string(i);
            cars.push_back({{"name", car},
                            {"position", Vec3(d.parkedCars[i].position.x, 0.f, d.parkedCars[i].position.y)},
                            {"rotation", Vec3(0.f, d.parkedCars[i].heading, 0.f)},
                            {"components", json::array({{{"type", "BoxCollider"}, {"size", Vec3(1.8f, 1.4f, 4.2f)}, {"center", Vec3(0.f, 0.75f, 0.f)}},
                                                        {{"type", "GenerateRandomCars"}, {"myCar", "ParkedCars/" + car + "/Model"}}})},
                            {"children", json::array({{{"name", "Model"}}})}});
        }
        objects.push_back({{"name", "ParkedCars"}, {"children", cars}});
        json models = json::array(), refs = json::array();
        for (const char* model : kParkedCarModels) {
            models.push_back({{"name", model}, {"active", false}});
            refs.push_back(std::string("ParkedCarsContainer/") + model);
        }
        objects.push_back({{"name", "ParkedCarsContainer"},
                           {"components", json::array({{{"type", "ParkedCarsContainer"}, {"allCars", refs}}})},
                           {"children", models}});
    }
    // The route's checkpoints, numbered from the start: the guide arrow under the camera points
    // at the next one not yet passed, and each one's chevrons go out as it is passed. A level
    // written out in full has the start and its spots.
    std::vector<RoutePoint> way = d.checkpoints;
    if (way.empty()) {
        way.push_back({glm::vec2(spawn.x, spawn.z), heading});
        for (const LevelSpot& s : d.spots) way.push_back({s.position, s.heading});
    }
    {
        json points = json::array();
        for (size_t i = 0; i < way.size(); ++i) {
            const RoutePoint& c = way[i];
            points.push_back({{"name", std::to_string(i + 1)},
                              {"position", Vec3(c.position.x, kGuideHeight, c.position.y)},
                              {"rotation", Vec3(0.f, c.heading, 0.f)},
                              {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec3(4.f, 3.f, 3.f)}},
                                                          {{"type", "CheckpointCollision"}},
                                                          {{"type", "DisableOnTOuch"}}})}});
        }
        objects.push_back({{"name", "Checkpoints"}, {"components", json::array({{{"type", "Checkpointer"}}})}, {"children", points}});
    }
    if (!d.barricades.empty()) {
        json sets[2] = {json::array(), json::array()}, items = json::array();
        for (size_t i = 0; i < d.barricades.size(); ++i) {
            items.push_back(BarricadeObject(d.barricades[i], static_cast<int>(i)));
            sets[d.barricades[i].set - 1].push_back("Barricades/Barricade" + std::to_string(i));
        }
        objects.push_back({{"name", "Barricades"},
                           {"components", json::array({{{"type", "Barricades"}, {"barricadeSet1", sets[0]}, {"barricadeSet2", sets[1]}}})},
                           {"children", items}});
    }
    if (!d.crossers.empty()) {
        json people = json::array();
        for (size_t i = 0; i < d.crossers.size(); ++i)
            for (json& o : CrosserObjects(d.crossers[i], static_cast<int>(i))) people.push_back(std::move(o));
        objects.push_back({{"name", "Crossers"}, {"children", people}});
    }
    auto group = [&](const char* name, size_t count, auto make) {
        if (count == 0) return;
        json items = json::array();
        for (size_t i = 0; i < count; ++i)
            for (json& o : make(static_cast<int>(i))) items.push_back(std::move(o));
        objects.push_back({{"name", name}, {"children", items}});
    };
    group("SplineCars", d.splineCars.size(), [&](int i) { return SplineCarObjects(d.splineCars[i], i); });
    group("Strollers", d.strollers.size(), [&](int i) { return StrollerObjects(d.strollers[i], i); });
    group("Joggers", d.joggers.size(), [&](int i) { return JoggerObjects(d.joggers[i], i); });
    if (auto gates = LotGates(d)) objects.push_back(*gates);
    if (auto gate = GardenGate(d)) objects.push_back(*gate);
    if (!d.cattle.empty()) {
        json herds = json::array();
        for (size_t i = 0; i < d.cattle.size(); ++i) herds.push_back(HerdObject(d.cattle[i], static_cast<int>(i)));
        objects.push_back({{"name", "Cattle"}, {"children", herds}});
    }
    // The map the interface may show.
    objects.push_back({{"name", "Map"}});
    // The town's edge: a wall to the chase camera, except in the levels that drive along it.
    // It holds the base scene's boundary, found when the scene is built.
    if (d.base != "Basement2") objects.push_back({{"name", "WorldCollider"}, {"components", json::array({{{"type", "WorldColliderManager"}}})}});
    // The town's own traffic and people, later in the chapters that have them; the level
    // controller moves the holder into a scene of its own when the level starts.
    if (d.traffic) {
        json life = json::array({{{"type", "TrafficSpawner"}, {"roads", d.base}, {"maxCars", 8}, {"seed", 11 + d.level}}});
        if (!d.rain) life.push_back({{"type", "PedestrianCrowd"}, {"roads", d.base}, {"count", 10}, {"seed", 5 + d.level}});
        for (json& o : objects)
            if (o["name"] == "TrafficCarsContainer") o["components"] = life;
    }
    // The chapter's light and weather: the night's own ambient light, the weather level's wet
    // light, its rain and its fog (dense on the fog levels of the weather table).
    if (chapter.chapter == "Night")
        objects.push_back({{"name", "NightLight"}, {"components", json::array({{{"type", "AmbientLightTransition"}}})}});
    if (chapter.chapter == "Weather")
        objects.push_back({{"name", "Weather"},
                           {"components", json::array({{{"type", "WeatherScene"}, {"night", d.base.find("_Night") != std::string::npos},
                                                        {"rain", d.rain}, {"level", d.level}},
                                                       {{"type", "FogSettingsManager"}}})}});
    // The older in-level end panel, hidden; the level writes its lose texts into it as it ends.
    objects.push_back({{"name", "LevelEnd"}, {"prefab", "prefabs/levelend/LevelEnd.prefab.json"}});
    // At night the instructor asks for the headlights before the route's first turn (a hint
    // given once, and only while they are off).
    if (chapter.chapter == "Night" && d.route.size() >= 2)
        objects.push_back({{"name", "TurnHint"},
                           {"position", Vec3(d.route[1].x, 1.f, d.route[1].y)},
                           {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", Vec3(8.f, 3.f, 8.f)}},
                                                       {{"type", "NightTurnNotification"}}})}});
    return {{"objects", objects}};
}

const std::vector<LevelChapter>& LevelChapters() {
    static const std::vector<LevelChapter> chapters = {
        {"License", "License_", 80},          {"CarControl", "CarControl_", 80}, {"ParkingGarage", "ParkingGarage_", 80},
        {"RoadSigns", "Roadsign_", 20},       {"Night", "Night_", 30},           {"Weather", "Weather_", 50},
    };
    return chapters;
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

std::string LevelIntroKey(const std::string& mode, int level) {
    const std::string n = std::to_string(level);
    if (mode == "License") return "LicenseTQuest.Description.L" + n;
    if (mode == "ParkingGarage") return "ParkingGarage.Description.L" + n;
    if (mode == "CarControl") return "CarControl.Description.L" + n;
    if (mode == "RoadSigns") return "RoadSigns.Description.L" + n;
    if (mode == "Night" || mode == "Weather") return "FriendsNWeather.Description.L" + n;
    if (mode == "FreeDrive") return "OpenWorld.Intro.Text";
    return {};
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
    json doc = ComposeLevelScene(*c, *d);
    // The licence test's barricades switch only when its checkpoint is passed in the License
    // chapter; played from its own chapter the scene leaves them out, or the closed one would
    // bar the road for good.
    const std::string mode = VrelGameConstants::GameMode.get();
    if (mode != "License")
        for (auto it = doc["objects"].begin(); it != doc["objects"].end(); ++it)
            if ((*it)["name"] == "Barricades") {
                doc["objects"].erase(it);
                break;
            }
    const std::vector<km::Object*> roots = km::SceneFile::Build(doc, &scene, nullptr, c->file, &errors);
    auto root = [&](std::string_view name) -> km::Object* {
        for (km::Object* o : roots)
            if (o->name == name) return o;
        return nullptr;
    };
    // The scripted cars' drawn models, a different one for each car.
    if (km::Object* cars = root("AICars"))
        for (size_t i = 0; i < d->aiCars.size(); ++i)
            if (km::Transform* car = cars->transform().Find("AICar" + std::to_string(i)))
            {
                const char* model = kAICarModels[(static_cast<size_t>(d->level) + i) % std::size(kAICarModels)];
                km::Object* drawn = km::CreateObject("Model", car->gameObject());
                if (BuildCarModel(model, drawn)) AddRandomPaint(drawn, model, c->file);
            }
    if (km::Object* cars = root("SplineCars"))
        for (size_t i = 0; i < d->splineCars.size(); ++i)
            if (km::Transform* car = cars->transform().Find("SplineCar" + std::to_string(i))) {
                const char* model = kAICarModels[(static_cast<size_t>(d->level) + i + 2) % std::size(kAICarModels)];
                km::Object* drawn = km::CreateObject("Model", car->gameObject());
                if (BuildCarModel(model, drawn)) AddRandomPaint(drawn, model, c->file);
            }
    if (!d->timeTrial.empty() && !PlaceTrialCars(*d, root("AllCarsContainer"), root("TimeTrial"), c->file)) ++errors;
    // Cars in the bays beside the spot: a stand-in in each bay (what stays if no container is
    // about), and the models the bays copy from. Nobody sits in a parked car.
    auto parkedCar = [](const std::string& model, km::Object* root) {
        if (!BuildCarModel(model, root)) return;
        if (km::Transform* driver = root->transform().Find("Driver")) driver->gameObject()->SetActive(false);
    };
    if (km::Object* parked = root("ParkedCars"))
        for (size_t i = 0; i < d->parkedCars.size(); ++i)
            if (km::Transform* car = parked->transform().Find("Car" + std::to_string(i) + "/Model"))
                parkedCar(kParkedCarModels[(static_cast<size_t>(d->level) + i + 1) % std::size(kParkedCarModels)], car->gameObject());
    if (km::Object* container = root("ParkedCarsContainer"))
        for (km::Transform* model : container->transform().children()) parkedCar(model->gameObject()->name, model->gameObject());
    if (km::Object* edge = root("WorldCollider")) HoldBoundary(edge, c->file);
    // The marks that show the way.
    if (km::Object* arrow = root("Arrow")) BuildSpotMarker(arrow);
    for (size_t i = 0; i < d->spots.size(); ++i)
        if (km::Object* spot = root("Spot" + std::to_string(i)))
            if (km::Transform* mark = spot->transform().Find("p_parking_spot_3d")) {
                const RoadGraph* g = RoadGraphFor(d->base);
                float width = 2.6f, length = 5.f;
                if (g)
                    for (const ParkingBay& b : g->bays)
                        if (std::hypot(b.centre.x - d->spots[i].position.x, b.centre.z - d->spots[i].position.y) < 0.5f)
                            width = b.width - 0.1f, length = b.length - 0.1f;
                BuildSpotOutline(mark->gameObject(), width, length);
            }
    if (km::Object* points = root("Checkpoints"))
        for (km::Transform* t : points->transform().children()) BuildCheckpointMark(t->gameObject(), kGuideHeight);
    if (km::Object* pointer = root("ReversePointer"))
        if (km::Transform* a = pointer->transform().Find("Arrows")) BuildPointer(a->gameObject(), 1.1f, false);
    if (km::Object* camera = root("Main Camera")) {
        if (km::Transform* a = camera->transform().Find("RouteGuide/CheckpointArrow")) BuildPointer(a->gameObject(), 0.4f, false);
        if (km::Transform* a = camera->transform().Find("Compass/CompassArrow/Compass_Arrow")) BuildPointer(a->gameObject(), 0.22f, true);
    }
    // The level's line, also on its intro page in place of the chapter's stock line (the
    // License chapter plays these scenes under its own numbers).
    std::function<std::string(std::string_view)> line;
    if (d->text.empty() && !d->guide.empty()) {
        line = [steps = d->guide](std::string_view language) { return GuideText(steps, language); };
        km::Localization::SetComposedText(GuideKey(*c, *d), line);
    } else if (!d->text.empty()) {
        line = [key = d->text](std::string_view language) {
            std::string text;
            return km::Localization::TryGet(language, key, text) || km::Localization::TryGet(km::Localization::kDefaultLanguage, key, text) ? text : key;
        };
    }
    // (The very first level's page greets the player by the instructor's name: it keeps its own.)
    const int number = mode == "License" ? VrelGameConstants::currentLevelNum : d->level;
    if (line && (mode == c->chapter || mode == "License") && !(mode == "License" && number == 1))
        km::Localization::SetComposedText(LevelIntroKey(mode, number), line, true);
    return errors == 0;
}

}  // namespace world
