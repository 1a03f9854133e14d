// Levels made from a base scene's road graph: a route from an open-road lane through a number of
// junctions that rises with the level number, ending in a spot at the kerb or in a parking bay,
// with the chapter's rules placed where the route meets them. A level's content depends only on
// its chapter and number, so every run plays the same level.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include <glm/geometric.hpp>

#include "content/level_data.hpp"
#include "content/level_data_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "world/levels/level_description.hpp"
#include "world/roads/road_graph.hpp"

namespace world {

namespace {

constexpr float kStep = 4.f;          ///< m between route points
constexpr float kSpotLane = 16.f;     ///< m, the shortest lane a kerb spot is placed on
constexpr float kStartLane = 12.f;    ///< m, the shortest lane a level starts on
constexpr float kClear = 5.f;         ///< m, rule zones off the route keep this far from it

// A small generator of our own, so a level is the same on every standard library.
struct Rng {
    uint64_t s;
    uint32_t Next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(s >> 33);
    }
    int Below(int n) { return n > 0 ? static_cast<int>(Next() % static_cast<uint32_t>(n)) : 0; }
};

uint64_t Seed(const std::string& chapter, int level, int attempt) {
    uint64_t h = 1469598103934665603ULL;
    for (char c : chapter + "#" + std::to_string(level) + "#" + std::to_string(attempt)) h = (h ^ uint8_t(c)) * 1099511628211ULL;
    return h;
}

glm::vec2 Flat(const glm::vec3& p) { return {p.x, p.z}; }

// The point `at` metres along a lane, and the heading there.
std::pair<glm::vec2, float> PointAlong(const Lane& l, float at) {
    for (size_t i = 1; i < l.points.size(); ++i) {
        const glm::vec3 a = l.points[i - 1], b = l.points[i];
        const float seg = glm::distance(Flat(a), Flat(b));
        if (at <= seg || i + 1 == l.points.size()) {
            const float t = seg > 0 ? std::clamp(at / seg, 0.f, 1.f) : 0.f;
            return {Flat(a + (b - a) * t), HeadingOf(b - a)};
        }
        at -= seg;
    }
    return {Flat(l.points.front()), 0.f};
}

float Turn(const Lane& l) {
    const glm::vec3 in = l.points[1] - l.points[0];
    const glm::vec3 out = l.DirectionAtEnd();
    float d = HeadingOf(out) - HeadingOf(in);
    while (d > 180.f) d -= 360.f;
    while (d < -180.f) d += 360.f;
    return d;   // + turns right (clockwise seen from above), - left
}

const Junction* JunctionOf(const RoadGraph& g, const Lane& l) { return l.junction >= 0 ? &g.junctions[l.junction] : nullptr; }

// The opposite lane of an open-road lane: the same road the other way.
const Lane* Opposite(const RoadGraph& g, const Lane& l) {
    for (int id : g.nodes[l.to].outgoing) {
        const Lane& o = g.lanes[id];
        if (o.junction < 0 && o.to == l.from) return &o;
    }
    // Lanes of a two-way road have their own nodes on each side: the nearest lane running the
    // other way beside this one.
    const auto [mid, h] = PointAlong(l, l.Length() / 2.f);
    const Lane* best = nullptr;
    float bestD = 6.f;
    for (const Lane& o : g.lanes) {
        if (o.junction >= 0 || o.id == l.id) continue;
        const auto [p, oh] = PointAlong(o, o.Length() / 2.f);
        float dh = std::fabs(std::fmod(std::fabs(oh - h), 360.f) - 180.f);
        if (dh > 20.f) continue;
        const float d = glm::distance(p, mid);
        if (d < bestD) bestD = d, best = &o;
    }
    return best;
}

float Clearance(const std::vector<glm::vec2>& route, glm::vec2 p) {
    float d = 1e9f;
    for (size_t i = 0; i < route.size(); ++i) {
        d = std::min(d, glm::distance(route[i], p));
        if (i > 0) {
            const glm::vec2 a = route[i - 1], b = route[i];
            const float t = std::clamp(glm::dot(p - a, b - a) / std::max(1e-4f, glm::dot(b - a, b - a)), 0.f, 1.f);
            d = std::min(d, glm::distance(a + (b - a) * t, p));
        }
    }
    return d;
}

// The route's lanes: from a start lane through `junctions` junctions to an open-road lane long
// enough for a spot. Empty when this attempt ran into a dead end.
std::vector<int> Walk(const RoadGraph& g, Rng& rng, int junctions, bool turns, bool bays) {
    std::vector<int> starts;
    for (const Lane& l : g.lanes)
        if (l.junction < 0 && l.Length() >= kStartLane && !g.Next(l.id).empty()) starts.push_back(l.id);
    if (starts.empty()) return {};
    std::vector<int> lanes = {starts[rng.Below(static_cast<int>(starts.size()))]};
    std::set<int> used(lanes.begin(), lanes.end());
    int crossed = 0;
    for (int step = 0; step < 60; ++step) {
        const Lane& cur = g.lanes[lanes.back()];
        // A kerb spot needs a straight stretch of kerb, not a bend.
        if (cur.junction < 0 && crossed >= junctions && cur.Length() >= kSpotLane && (bays || std::fabs(Turn(cur)) < 5.f) &&
            (lanes.size() > 1 || junctions == 0))
            return lanes;
        std::vector<int> choices;
        for (int n : g.Next(cur.id)) {
            const Lane& l = g.lanes[n];
            if (used.count(n) || g.Next(n).empty()) continue;
            // No U-turns: neither at a junction nor round a dead end's tight turning circle.
            if (std::fabs(Turn(l)) > 150.f) continue;
            choices.push_back(n);
        }
        if (choices.empty()) return {};
        // A level that teaches indicating turns at its junctions.
        if (turns) {
            std::vector<int> turning;
            for (int n : choices)
                if (g.lanes[n].junction >= 0 && std::fabs(Turn(g.lanes[n])) > 45.f) turning.push_back(n);
            if (!turning.empty()) choices = turning;
        }
        const int n = choices[rng.Below(static_cast<int>(choices.size()))];
        if (g.lanes[n].junction >= 0 && (cur.junction < 0)) ++crossed;
        lanes.push_back(n);
        used.insert(n);
    }
    return {};
}

// A bay beside the route's last lane whose mouth the car can turn into from it: the mouth's
// distance along the lane, or none.
std::optional<std::pair<const ParkingBay*, float>> BayBeside(const RoadGraph& g, const Lane& l, float from, Rng& rng) {
    std::vector<std::pair<const ParkingBay*, float>> found;
    for (const ParkingBay& b : g.bays) {
        const glm::vec2 nose = Flat(DirectionOf(b.heading));
        const glm::vec2 mouth = Flat(b.centre) - nose * (b.length / 2.f + 2.5f);
        for (float at = std::max(10.f, from + 4.f); at < l.Length() - 8.f; at += 0.5f) {
            const auto [p, h] = PointAlong(l, at);
            const glm::vec2 dir = Flat(DirectionOf(h));
            if (glm::distance(p, mouth) < 1.5f && std::fabs(glm::dot(dir, nose)) < 0.2f) {
                found.push_back({&b, at});
                break;
            }
        }
    }
    if (found.empty()) return std::nullopt;
    return found[rng.Below(static_cast<int>(found.size()))];
}

void Resample(const Lane& l, float from, float to, std::vector<glm::vec2>& out) {
    for (float at = from; at < to; at += kStep) out.push_back(PointAlong(l, at).first);
}

float RouteLength(const std::vector<glm::vec2>& route, size_t from, size_t to) {
    float length = 0.f;
    for (size_t i = from + 1; i <= to && i < route.size(); ++i) length += glm::distance(route[i - 1], route[i]);
    return length;
}

size_t NearestPoint(const std::vector<glm::vec2>& route, glm::vec2 p) {
    size_t at = 0;
    for (size_t k = 1; k < route.size(); ++k)
        if (glm::distance(route[k], p) < glm::distance(route[at], p)) at = k;
    return at;
}

bool OnOpenRoad(const RoadGraph& g, glm::vec2 p) {
    float d = 1e9f;
    const int lane = g.NearestLane({p.x, 0.f, p.y}, &d);
    return lane >= 0 && g.lanes[lane].junction < 0 && d < 1.f;
}

// A time trial: one car per spot. The first stands at the spawn; each later one waits on the
// route some way past the spot before it, so the car parked there is clear of it. The clock's
// share of each car follows the length of its part of the route. False when the route has no
// room for a car.
bool PlaceTrialCars(const RoadGraph& g, LevelDescription& d, int timeLimit) {
    std::vector<size_t> spotAt, carAt = {0};
    for (const LevelSpot& s : d.spots) spotAt.push_back(NearestPoint(d.route, s.position));
    for (size_t i = 0; i + 1 < spotAt.size(); ++i) {
        size_t k = spotAt[i] + 1;
        while (k + 1 < spotAt[i + 1] && (RouteLength(d.route, spotAt[i], k) < 12.f || !OnOpenRoad(g, d.route[k]))) ++k;
        if (k + 1 >= spotAt[i + 1] || RouteLength(d.route, k, spotAt[i + 1]) < 10.f) return false;
        carAt.push_back(k);
    }
    const float total = std::max(1.f, RouteLength(d.route, 0, d.route.size() - 1));
    d.timeTrial.clear();
    for (size_t i = 0; i < carAt.size(); ++i) {
        TrialCar car;
        if (i == 0) {
            car.position = *d.spawnAt;
            car.heading = d.spawnHeading;
        } else {
            car.position = d.route[carAt[i]];
            car.heading = HeadingOf(glm::vec3(d.route[carAt[i] + 1].x - car.position.x, 0.f, d.route[carAt[i] + 1].y - car.position.y));
        }
        const size_t end = spotAt[i];
        const float share = RouteLength(d.route, carAt[i], end) / total;
        car.time = std::max(20, static_cast<int>(std::ceil(static_cast<float>(timeLimit) * share)) + 10);
        d.timeTrial.push_back(car);
    }
    return true;
}

// A car crossing the first junction the route drives into: it waits on another arm and drives
// straight over when the player car comes near, then on down a road the route does not take.
bool PlaceCrossingCar(const RoadGraph& g, const std::vector<int>& lanes, LevelDescription& d) {
    const std::set<int> taken(lanes.begin(), lanes.end());
    for (size_t i = 1; i < lanes.size(); ++i) {
        const Lane& mine = g.lanes[lanes[i]];
        const Lane& before = g.lanes[lanes[i - 1]];
        if (mine.junction < 0 || before.junction >= 0) continue;
        if (g.junctions[mine.junction].kind == JunctionKind::Roundabout) continue;
        for (int m : g.junctions[mine.junction].lanes) {
            const Lane& cross = g.lanes[m];
            if (cross.from == mine.from || std::fabs(Turn(cross)) > 20.f || taken.count(m)) continue;
            const Lane* approach = nullptr;
            for (int a : g.nodes[cross.from].incoming)
                if (g.lanes[a].junction < 0 && g.lanes[a].Length() >= 10.f && !taken.count(a)) approach = &g.lanes[a];
            const Lane* away = nullptr;
            for (int n : g.Next(m))
                if (g.lanes[n].junction < 0 && g.lanes[n].Length() >= 14.f && !taken.count(n)) away = &g.lanes[n];
            if (!approach || !away) continue;
            // The car it meets must not stop where the route passes.
            const glm::vec2 last = PointAlong(*away, std::min(away->Length() - 2.f, 20.f)).first;
            if (Clearance(d.route, last) < 4.f) continue;
            LevelAICar car;
            Resample(*approach, std::max(0.f, approach->Length() - 18.f), approach->Length(), car.route);
            Resample(cross, 0.f, cross.Length(), car.route);
            Resample(*away, 0.f, std::min(away->Length() - 2.f, 20.f), car.route);
            car.route.push_back(last);
            // Set off when the player car is about 22 m from the junction's mouth, along the route.
            const size_t mouth = NearestPoint(d.route, Flat(mine.points.front()));
            size_t t = mouth;
            while (t > 0 && RouteLength(d.route, t, mouth) < 22.f) --t;
            if (t == 0) continue;
            car.trigger = d.route[t];
            car.speed = 6.f;
            d.aiCars.push_back(car);
            return true;
        }
    }
    return false;
}

// A person at a zebra the route drives over: crosses it, walks on along the far pavement and
// back, and crosses again.
bool PlaceCrossingPedestrian(const RoadGraph& g, LevelDescription& d) {
    for (const Crossing& c : g.crossings) {
        const glm::vec2 centre = Flat(c.centre);
        if (Clearance(d.route, centre) > 2.5f) continue;
        const glm::vec2 across = Flat(DirectionOf(c.heading));
        const glm::vec2 along(across.y, -across.x);
        LevelPedestrian p;
        const glm::vec2 near = centre - across * (c.length / 2.f + 1.f), far = centre + across * (c.length / 2.f + 1.f);
        p.path = {near, far, far + along * 14.f};
        d.pedestrians.push_back(p);
        return true;
    }
    return false;
}

}  // namespace

std::string BaseSceneFor(const std::string& chapter, int level) {
    if (chapter == "License" || chapter == "CarControl" || chapter == "ParkingGarage") {
        // Their level scenes are rows of the level scene table.
        static const std::map<std::string, std::string> bases = [] {
            std::map<std::string, std::string> m;
            std::string text, error;
            VrelLevelData table;
            const auto path = km::Paths::Asset("data/VrelLevelData.json");
            if (path.empty() || !km::ReadFile(path, text) ||
                !VrelLevelData::FromJson(nlohmann::json::parse(text, nullptr, false), table, &error)) {
                km::Log::Error("levels: the level scene table cannot be read " + error);
                return m;
            }
            for (const ChapterLevelInfo& c : table.chapters)
                for (const LevelDataLevelInfo& l : c.levels) m[l.scene2.sceneName] = l.scene1.sceneName;
            return m;
        }();
        auto it = bases.find(chapter + "_" + std::to_string(level));
        return it == bases.end() ? std::string() : it->second;
    }
    static const std::optional<LevelData> weather = LevelData::Load();
    auto c = LevelDataManager::Compose(chapter, level, nullptr, weather ? &*weather : nullptr, nullptr);
    return c && !c->scenes.empty() ? c->scenes.front() : std::string();
}

bool GenerateLevel(const std::string& chapter, int count, const LevelGenerator& gen, int level, const std::string& base,
                   LevelDescription& d, std::string& error) {
    const RoadGraph* g = RoadGraphFor(base);
    if (!g) {
        error = "base scene \"" + base + "\" has no roads";
        return false;
    }
    const float difficulty = Difficulty(level, count);
    const int junctions =
        gen.lesson ? gen.maxJunctions : 1 + static_cast<int>(std::lround(difficulty * std::max(0, gen.maxJunctions - 1)));
    for (int attempt = 0; attempt < 40; ++attempt) {
        Rng rng{Seed(chapter, level, attempt)};
        // Fewer junctions after failed attempts: a small graph may not hold a long route.
        const bool turns = std::find(gen.rules.begin(), gen.rules.end(), ZoneKind::Crossroads) != gen.rules.end();
        const std::vector<int> lanes = Walk(*g, rng, std::max(0, junctions - attempt / 4), turns, gen.bays);
        if (lanes.empty()) continue;
        const Lane& last = g->lanes[lanes.back()];
        d = LevelDescription{};
        d.level = level;
        d.base = base;
        d.rain = gen.rain;
        const Lane& first = g->lanes[lanes.front()];
        const float startAt = std::min(4.f, first.Length() * 0.2f);
        const auto [spawn, spawnHeading] = PointAlong(first, startAt);
        d.spawnAt = spawn;
        d.spawnHeading = spawnHeading;
        // The last lane is walked from its start, or from the spawn when the route is one lane.
        const float lastFrom = lanes.size() == 1 ? startAt + kStep : 0.f;
        if (lanes.size() > 1) Resample(first, startAt + kStep, first.Length(), d.route);
        for (size_t i = 1; i + 1 < lanes.size(); ++i) Resample(g->lanes[lanes[i]], 0.f, g->lanes[lanes[i]].Length(), d.route);

        // The end: a bay off the last lane, else a spot at the kerb of it.
        std::optional<std::pair<const ParkingBay*, float>> bay;
        if (gen.bays) bay = BayBeside(*g, last, lastFrom + 6.f, rng);
        if (gen.bays && !bay) continue;
        if (bay) {
            const ParkingBay& b = *bay->first;
            // Backing in needs the lane to go on 7 m past the bay's mouth.
            const bool room = bay->second + 7.f <= last.Length() - 1.f;
            const bool reverse = gen.reverse && room && (gen.lesson || (difficulty >= 0.25f && rng.Below(2) == 0));
            if (gen.lesson && gen.reverse && !room) continue;
            if (reverse) {
                // Past the mouth, then back into the bay.
                Resample(last, lastFrom, bay->second + 7.f, d.route);
                d.route.push_back(PointAlong(last, bay->second + 7.f).first);
                d.spots.push_back({Flat(b.centre), b.heading, SpotKind::Reverse});
            } else {
                // Swing wide first: from the far side of the aisle the car turns in on the bay's axis.
                Resample(last, lastFrom, bay->second - 8.f, d.route);
                d.route.push_back(PointAlong(last, bay->second - 5.f).first - Flat(DirectionOf(b.heading)) * 2.5f);
                d.spots.push_back({Flat(b.centre), b.heading, SpotKind::Forward});
            }
            d.route.push_back(Flat(b.centre));
        } else {
            const float at = std::max(lastFrom + 8.f, last.Length() * 0.6f);
            Resample(last, lastFrom, at, d.route);
            const auto [p, h] = PointAlong(last, at);
            d.spots.push_back({p, h, SpotKind::Forward});
            d.route.push_back(p);
        }
        // Later levels park twice: first at the kerb of a long lane on the way.
        if (difficulty > 0.5f && lanes.size() > 2) {
            for (size_t i = 1; i + 1 < lanes.size(); ++i) {
                const Lane& l = g->lanes[lanes[i]];
                if (l.junction >= 0 || l.Length() < kSpotLane || std::fabs(Turn(l)) >= 5.f) continue;
                const auto [p, h] = PointAlong(l, l.Length() * 0.5f);
                d.spots.insert(d.spots.begin(), {p, h, SpotKind::Forward});
                // The spot is on the way: the route runs through it in its place.
                size_t at = 0;
                for (size_t k = 1; k < d.route.size(); ++k)
                    if (glm::distance(d.route[k], p) < glm::distance(d.route[at], p)) at = k;
                const glm::vec2 along = Flat(DirectionOf(h));
                if (glm::dot(p - d.route[at], along) > 0.f) ++at;
                d.route.insert(d.route.begin() + static_cast<std::ptrdiff_t>(at), p);
                break;
            }
        }

        const float length = RouteLength(d.route, 0, d.route.size() - 1);
        if (gen.timer) d.timeLimit = static_cast<int>(std::ceil(length / (2.5f + 1.5f * difficulty) + 40.f - 15.f * difficulty));
        // A level that parks twice against the clock hands the clock from car to car.
        if (gen.timeTrial && d.spots.size() > 1 && d.timeLimit > 0 && PlaceTrialCars(*g, d, d.timeLimit)) d.timeLimit = 0;
        // Other road users on every other level: a car over a junction, a person on a zebra.
        if (gen.aiCars && (level % 2 == 0 || gen.lesson)) PlaceCrossingCar(*g, lanes, d);
        if (gen.pedestrians && !d.rain && (level % 3 == 0 || gen.lesson)) PlaceCrossingPedestrian(*g, d);

        // The chapter's rules where the route meets them.
        auto wants = [&](ZoneKind k) { return std::find(gen.rules.begin(), gen.rules.end(), k) != gen.rules.end(); };
        bool limitPlaced = false, wrongPlaced = false, uturnPlaced = false, restrictedPlaced = false;
        for (size_t i = 0; i < lanes.size(); ++i) {
            const Lane& l = g->lanes[lanes[i]];
            if (const Junction* j = JunctionOf(*g, l); j && i > 0 && g->lanes[lanes[i - 1]].junction < 0) {
                const glm::vec2 mouth = Flat(l.points.front());
                const bool controlled = j->control == JunctionControl::Stop || j->control == JunctionControl::GiveWay;
                const bool stop = wants(ZoneKind::Stop) && (j->control == JunctionControl::Stop || !wants(ZoneKind::Yield));
                if (stop || (wants(ZoneKind::Yield) && controlled)) {
                    glm::vec2 line = mouth;
                    for (const Junction::StopLine& s : j->stopLines)
                        if (glm::distance(Flat(s.position), mouth) < 4.f) line = Flat(s.position);
                    d.zones.push_back({stop ? ZoneKind::Stop : ZoneKind::Yield, line, {4.f, 12.f}, HeadingOf(l.points[1] - l.points[0]), 0});
                }
                if (wants(ZoneKind::Crossroads) && std::fabs(Turn(l)) > 45.f && j->kind != JunctionKind::Roundabout)
                    d.zones.push_back({ZoneKind::Crossroads, Flat(j->centre), {2.f * j->radius, 2.f * j->radius}, 0.f, 0});
                // A street the route passes by at this junction is closed to it.
                if (wants(ZoneKind::Restricted) && !restrictedPlaced)
                    for (int n : g->Next(lanes[i - 1])) {
                        if (n == lanes[i]) continue;
                        for (int after : g->Next(n)) {
                            const Lane& side = g->lanes[after];
                            if (side.junction >= 0 || side.Length() < 10.f) continue;
                            const auto [p, h] = PointAlong(side, 5.f);
                            if (Clearance(d.route, p) < kClear + 2.f) continue;
                            d.zones.push_back({ZoneKind::Restricted, p, {3.f, 6.f}, h, 0});
                            restrictedPlaced = true;
                            break;
                        }
                        if (restrictedPlaced) break;
                    }
                continue;
            }
            if (l.junction >= 0 || l.Length() < 20.f || i + 1 == lanes.size()) continue;
            const auto [mid, h] = PointAlong(l, l.Length() / 2.f);
            if (wants(ZoneKind::SpeedLimit) && !limitPlaced) {
                d.zones.push_back({ZoneKind::SpeedLimit, mid, {8.f, l.Length() - 6.f}, h, static_cast<int>(std::lround(l.speedLimit))});
                limitPlaced = true;
            }
            if (wants(ZoneKind::OneWay) && l.oneWay)
                d.zones.push_back({ZoneKind::OneWay, mid, {7.f, l.Length() - 2.f}, h, 0});
            const Lane* other = Opposite(*g, l);
            if (!other) continue;
            const auto [omid, oh] = PointAlong(*other, other->Length() / 2.f);
            const glm::vec2 size(2.5f, other->Length() * 0.5f);
            if (Clearance(d.route, omid) < 2.5f) continue;
            if (wants(ZoneKind::WrongSide) && !wrongPlaced) {
                d.zones.push_back({ZoneKind::WrongSide, omid, size, oh, 0});
                wrongPlaced = true;
            } else if (wants(ZoneKind::NoUTurn) && !uturnPlaced) {
                d.zones.push_back({ZoneKind::NoUTurn, omid, size, oh, 0});
                uturnPlaced = true;
            }
        }
        // A lesson teaches every rule it names: another route when one is missing.
        bool taught = true;
        for (ZoneKind k : gen.rules)
            taught = taught && std::any_of(d.zones.begin(), d.zones.end(), [&](const LevelZone& z) {
                         return z.kind == k || (k == ZoneKind::Yield && z.kind == ZoneKind::Stop);
                     });
        if (gen.lesson && !taught && attempt + 1 < 40) continue;
        return true;
    }
    error = "no route on the roads of " + base;
    return false;
}

}  // namespace world
