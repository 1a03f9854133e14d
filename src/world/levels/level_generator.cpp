// Levels made from a base scene's road graph: a route from a lane of the base through a number of
// junctions, ending in a spot at the kerb or in a parking bay, with the rule of each junction the
// route meets placed where the road shows it (a stop line, a give-way line, traffic lights), the
// route's checkpoints for the guide arrow, and the instructor's line written from what the level
// asks. Each level is chosen from many candidate routes: the longer and more winding the later
// it comes in its chapter, and never the layout of another level of the chapter. A level's
// content depends only on its chapter and number, so every run plays the same level.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include <glm/geometric.hpp>

#include "content/level_data.hpp"
#include "content/level_data_manager.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "world/levels/level_description.hpp"
#include "world/roads/road_graph.hpp"
#include "world/roads/town.hpp"
#include "world/roads/town_kit.hpp"

namespace world {

namespace {

constexpr float kStep = 4.f;          ///< m between route points
constexpr float kSpotLane = 16.f;     ///< m, the shortest lane a kerb spot is placed on
constexpr float kStartLane = 12.f;    ///< m, the shortest lane a level starts on
constexpr float kClear = 5.f;         ///< m, rule zones off the route keep this far from it
constexpr int kCandidates = 40;       // routes tried for each level
// m a time trial's waiting car stands right of its lane's centre: its side 0.15 m from the kerb
// for the widest trial car (1.92 m), so traffic passes it within its own half of the road.
constexpr float kKerbPull = RoadProfile::halfRoad - 0.15f - 0.96f - RoadProfile::laneOffset;

// A small generator of our own, so a level is the same on every standard library.
struct Rng {
    uint64_t s;
    uint32_t Next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(s >> 33);
    }
    int Below(int n) { return n > 0 ? static_cast<int>(Next() % static_cast<uint32_t>(n)) : 0; }
    float Unit() { return static_cast<float>(Next() % 10000u) / 10000.f; }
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

float AngleBetween(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 360.f);
    return d > 180.f ? 360.f - d : d;
}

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
        if (AngleBetween(oh, h) < 160.f) continue;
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

// A junction of the route's, or in the car park (which has none) the short lane round an
// aisle's end: what the route counts as a junction crossed.
bool CountsAsJunction(const RoadGraph& g, const Lane& l) {
    return l.junction >= 0 || (g.junctions.empty() && l.Length() < 30.f);
}

// The route's lanes: from a start lane through `junctions` junctions to a lane long enough for
// the end. In the car park the start's own aisle may come round again as the last lane, so a
// route can circle the deck. Empty when this attempt ran into a dead end.
std::vector<int> Walk(const RoadGraph& g, Rng& rng, int junctions, bool turns, bool bays) {
    std::vector<int> starts;
    for (const Lane& l : g.lanes)
        if (l.junction < 0 && l.Length() >= kStartLane && !g.Next(l.id).empty()) starts.push_back(l.id);
    if (starts.empty()) return {};
    std::vector<int> lanes = {starts[rng.Below(static_cast<int>(starts.size()))]};
    std::set<int> used(lanes.begin(), lanes.end());
    const bool carPark = g.junctions.empty();
    int crossed = 0;
    for (int step = 0; step < 60; ++step) {
        const Lane& cur = g.lanes[lanes.back()];
        // A kerb spot needs a straight stretch of kerb, not a bend.
        if (!CountsAsJunction(g, cur) && crossed >= junctions && cur.Length() >= kSpotLane && (bays || std::fabs(Turn(cur)) < 5.f) &&
            (lanes.size() > 1 || junctions == 0))
            return lanes;
        std::vector<int> choices;
        for (int n : g.Next(cur.id)) {
            const Lane& l = g.lanes[n];
            const bool again = carPark && n == lanes.front() && crossed + (CountsAsJunction(g, cur) ? 0 : 1) >= junctions;
            if ((used.count(n) && !again) || g.Next(n).empty()) continue;
            // No U-turns: neither at a junction nor round a dead end's tight turning circle.
            if (std::fabs(Turn(l)) > 150.f) continue;
            choices.push_back(n);
        }
        if (choices.empty()) return {};
        // A level that teaches indicating turns at its junctions (a roundabout is driven round
        // in pieces: none of them is a turn of its own).
        if (turns && cur.junction < 0) {
            std::vector<int> turning;
            for (int n : choices)
                if (g.lanes[n].junction >= 0 && g.junctions[g.lanes[n].junction].kind != JunctionKind::Roundabout &&
                    std::fabs(Turn(g.lanes[n])) > 45.f)
                    turning.push_back(n);
            if (!turning.empty()) choices = turning;
        }
        // Ways that still lead somewhere new first: a route that comes back on itself ends.
        std::vector<int> open;
        for (int n : choices)
            for (int after : g.Next(n))
                if (!used.count(after)) {
                    open.push_back(n);
                    break;
                }
        if (!open.empty()) choices = open;
        const int n = choices[rng.Below(static_cast<int>(choices.size()))];
        if (CountsAsJunction(g, g.lanes[n]) && !CountsAsJunction(g, cur)) ++crossed;
        lanes.push_back(n);
        if (n == lanes.front()) return crossed >= junctions ? lanes : std::vector<int>{};
        used.insert(n);
    }
    return {};
}

// A bay beside a lane whose mouth the car can turn into from it, between `from` and `to` metres
// along: the mouth's distance along the lane, or none.
std::optional<std::pair<const ParkingBay*, float>> BayBeside(const RoadGraph& g, const Lane& l, float from, float to, Rng& rng) {
    std::vector<std::pair<const ParkingBay*, float>> found;
    for (const ParkingBay& b : g.bays) {
        const glm::vec2 nose = Flat(DirectionOf(b.heading));
        const glm::vec2 mouth = Flat(b.centre) - nose * (b.length / 2.f + 2.5f);
        // The place on the lane level with the bay's axis (the nearest to its mouth).
        float bestAt = -1.f, bestD = 1.5f;
        for (float at = std::max(10.f, from + 4.f); at < std::min(to, l.Length() - 8.f); at += 0.1f) {
            const auto [p, h] = PointAlong(l, at);
            const glm::vec2 dir = Flat(DirectionOf(h));
            if (glm::distance(p, mouth) < bestD && std::fabs(glm::dot(dir, nose)) < 0.2f) bestD = glm::distance(p, mouth), bestAt = at;
        }
        if (bestAt >= 0.f) found.push_back({&b, bestAt});
    }
    if (found.empty()) return std::nullopt;
    return found[rng.Below(static_cast<int>(found.size()))];
}

// Points every few metres from `from` up to `to`, none within a metre of `to` (the point there
// is the caller's).
void Resample(const Lane& l, float from, float to, std::vector<glm::vec2>& out) {
    for (float at = from; at < to - 1.f; at += kStep) out.push_back(PointAlong(l, at).first);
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

// Where a car waiting at route point k stands pulled in to the kerb, clear of the lane's
// traffic: on a straight stretch with no lane beside it on the kerb side (the left lane of a
// one-way street has none).
std::optional<glm::vec2> AtKerb(const RoadGraph& g, const std::vector<glm::vec2>& route, size_t k) {
    if (k == 0 || k + 1 >= route.size()) return std::nullopt;
    const glm::vec2 in = glm::normalize(route[k] - route[k - 1]), out = glm::normalize(route[k + 1] - route[k]);
    if (glm::dot(in, out) < 0.996f) return std::nullopt;   // a bend: the kerb curves away
    const glm::vec2 kerb(out.y, -out.x);                     // the driver's right
    float beside = 1e9f;
    const glm::vec2 over = route[k] + kerb * (2.f * RoadProfile::laneOffset);
    g.NearestLane({over.x, 0.f, over.y}, &beside);
    if (beside < 1.5f) return std::nullopt;
    return route[k] + kerb * kKerbPull;
}

// A time trial: one car per spot. The first stands at the spawn; each later one waits on the
// route some way past the spot before it, so the car parked there is clear of it, pulled in to
// the kerb where the road allows (traffic passes it there; on the lane it would drive into it).
// The clock's share of each car follows the length of its part of the route. False when the
// route has no room for a car.
bool PlaceTrialCars(const RoadGraph& g, LevelDescription& d, int timeLimit) {
    std::vector<size_t> spotAt, carAt = {0};
    std::vector<std::optional<glm::vec2>> kerbAt = {std::nullopt};
    for (const LevelSpot& s : d.spots) spotAt.push_back(NearestPoint(d.route, s.position));
    for (size_t i = 0; i + 1 < spotAt.size(); ++i) {
        auto usable = [&](size_t k) { return k + 1 < spotAt[i + 1] && RouteLength(d.route, k, spotAt[i + 1]) >= 10.f; };
        size_t k = spotAt[i] + 1;
        while (k + 1 < spotAt[i + 1] && (RouteLength(d.route, spotAt[i], k) < 12.f || !OnOpenRoad(g, d.route[k]))) ++k;
        if (!usable(k)) return false;
        std::optional<glm::vec2> kerb;
        for (size_t at = k; usable(at) && !kerb; ++at)
            if (OnOpenRoad(g, d.route[at]) && (kerb = AtKerb(g, d.route, at))) k = at;
        carAt.push_back(k);
        kerbAt.push_back(kerb);
    }
    const float total = std::max(1.f, RouteLength(d.route, 0, d.route.size() - 1));
    d.timeTrial.clear();
    for (size_t i = 0; i < carAt.size(); ++i) {
        TrialCar car;
        if (i == 0) {
            car.position = *d.spawnAt;
            car.heading = d.spawnHeading;
        } else {
            const glm::vec2 on = d.route[carAt[i]];
            car.heading = HeadingOf(glm::vec3(d.route[carAt[i] + 1].x - on.x, 0.f, d.route[carAt[i] + 1].y - on.y));
            car.position = kerbAt[i].value_or(on);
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

// A person waiting at the kerb of a zebra the route drives over, who crosses to the far kerb when
// the car is 25 m short of it (and stands there).
bool PlaceCrosser(const RoadGraph& g, LevelDescription& d) {
    for (const Crossing& c : g.crossings) {
        const glm::vec2 centre = Flat(c.centre);
        if (Clearance(d.route, centre) > 2.5f) continue;
        const size_t at = NearestPoint(d.route, centre);
        size_t k = at;
        while (k > 0 && RouteLength(d.route, k, at) < 25.f) --k;
        if (k == 0) continue;   // too near the start: the person would step out in front of the car
        const glm::vec2 across = Flat(DirectionOf(c.heading));
        d.crossers.push_back({centre - across * (c.length / 2.f + 0.8f), centre + across * (c.length / 2.f + 1.2f), d.route[k]});
        return true;
    }
    return false;
}

// Cows in a fenced field the route drives past: the first park of the town beside the road.
// They walk off away from the road as the car comes up, the trigger a few metres before the
// point nearest the field.
// The centres of the fenced parks of a level's town, row by row; its town in `town`.
std::vector<glm::vec2> ParksOf(const LevelDescription& d, const Town** town) {
    std::vector<glm::vec2> parks;
    const Town* t = LoadTown(d.base.substr(0, d.base.find('_')));
    if (town) *town = t;
    if (!t) return parks;
    for (int r = 0; r < t->rows; ++r)
        for (int c = 0; c < t->cols; ++c)
            if (t->At(c, r)->kind == CellKind::Park) parks.push_back(Flat(t->CellCentre(c, r)));
    return parks;
}

bool PlaceHerd(LevelDescription& d) {
    if (d.route.empty()) return false;
    const Town* t = nullptr;
    for (glm::vec2 field : ParksOf(d, &t)) {
        const size_t at = NearestPoint(d.route, field);
        // The route runs along the field's edge, down the middle of the next cell.
        if (glm::length(d.route[at] - field) > t->tile + RoadProfile::laneOffset + 1.f) continue;
        const glm::vec2 road = d.route[at];
        d.cattle.push_back({field, d.route[at >= 3 ? at - 3 : 0], HeadingOf(glm::vec3(field.x - road.x, 0.f, field.y - road.y))});
        return true;
    }
    return false;
}

// Clear of the route and of the level's own scripted cars by `margin` m.
bool ClearOfTheLevel(const LevelDescription& d, glm::vec2 p, float margin) {
    if (Clearance(d.route, p) < margin) return false;
    for (const LevelAICar& c : d.aiCars)
        if (Clearance(c.route, p) < 8.f) return false;
    return true;
}

// A car gliding round a block a street or more from the route: from an open-road lane, the
// rightmost way on at every lane end (round the block on its inside), until it is back where it
// started. Its lap time drives it at about 9 m/s at its quickest.
bool PlaceSplineCar(const RoadGraph& g, LevelDescription& d, int level) {
    const int n = static_cast<int>(g.lanes.size());
    for (int k = 0; k < n; ++k) {
        const int start = (k + level * 7) % n;
        if (g.lanes[start].junction >= 0 || g.lanes[start].Length() < 8.f) continue;
        std::vector<int> loop{start};
        bool closed = false;
        for (int steps = 0; steps < 16 && !closed; ++steps) {
            int best = -1;
            for (int next : g.Next(loop.back()))
                if (std::fabs(Turn(g.lanes[next])) < 120.f && (best < 0 || Turn(g.lanes[next]) > Turn(g.lanes[best]))) best = next;
            if (best < 0) break;
            if (best == start) closed = true;
            else if (std::find(loop.begin(), loop.end(), best) != loop.end()) break;
            else loop.push_back(best);
        }
        if (!closed || loop.size() < 4) continue;
        LevelSplineCar car;
        bool clear = true;
        for (int id : loop)
            for (const glm::vec3& q : g.lanes[id].points) {
                const glm::vec2 p = Flat(q);
                if (!ClearOfTheLevel(d, p, 14.f)) clear = false;
                if (car.path.empty() || glm::distance(car.path.back(), p) > 0.5f) car.path.push_back(p);
            }
        if (!clear) continue;
        if (glm::distance(car.path.back(), car.path.front()) > 0.5f) car.path.push_back(car.path.front());
        else car.path.back() = car.path.front();
        const float length = RouteLength(car.path, 0, car.path.size() - 1);
        if (length < 60.f || length > 500.f) continue;
        car.time = std::clamp(length / 9.f, 5.f, 600.f);
        d.splineCars.push_back(car);
        return true;
    }
    return false;
}

// A person strolling to and fro along the pavement on the right of a straight of the route,
// away from the start, the junctions, the spots and the zebras; the bus stop stands at the back
// of the pavement two thirds along.
bool PlaceStroller(const RoadGraph& g, LevelDescription& d) {
    constexpr float kPavement = RoadProfile::halfRoad + RoadProfile::pavement * 0.5f - RoadProfile::laneOffset;   // m right of the lane
    constexpr float kStretch = 12.f;
    for (size_t k = 1; k + 1 < d.route.size(); ++k) {
        if (RouteLength(d.route, 0, k) < 40.f) continue;
        size_t e = k;
        while (e + 1 < d.route.size() && RouteLength(d.route, k, e) < kStretch) ++e;
        if (RouteLength(d.route, k, e) < kStretch) break;
        const glm::vec2 a = d.route[k], b = d.route[e], along = glm::normalize(b - a);
        bool straight = true;
        for (size_t m = k; m <= e; ++m) {
            const glm::vec2 q = d.route[m] - a;
            straight = straight && std::fabs(q.x * along.y - q.y * along.x) < 0.3f;
        }
        if (!straight) continue;
        const glm::vec2 right(along.y, -along.x);
        const glm::vec2 from = a + right * kPavement, to = b + right * kPavement;
        bool clear = true;
        for (const Junction& j : g.junctions)
            for (glm::vec2 q : {from, to, (from + to) * 0.5f}) clear = clear && glm::distance(Flat(j.centre), q) > j.radius + 2.5f;
        for (const LevelSpot& s : d.spots) clear = clear && Clearance({from, to}, s.position) > 12.f;
        for (const Crossing& c : g.crossings) clear = clear && Clearance({from, to}, Flat(c.centre)) > 8.f;
        for (const LevelCrosser& c : d.crossers) clear = clear && Clearance({from, to}, c.from) > 12.f;
        for (const LevelPedestrian& p : d.pedestrians)
            for (glm::vec2 q : p.path) clear = clear && Clearance({from, to}, q) > 6.f;
        if (!clear) continue;
        const glm::vec2 stop = from + (to - from) * (2.f / 3.f) + right * 0.9f;
        d.strollers.push_back({{from, to}, stop});
        return true;
    }
    return false;
}

// A runner's laps of a park the route drives near (not the herd's): an eight-sided round inside
// its fence, clear of the trees in its middle.
bool PlaceJogger(LevelDescription& d) {
    if (d.route.empty()) return false;
    const Town* t = nullptr;
    for (glm::vec2 field : ParksOf(d, &t)) {
        if (Clearance(d.route, field) > t->tile * 1.5f) continue;
        bool herd = false;
        for (const LevelHerd& h : d.cattle) herd = herd || glm::distance(h.field, field) < 1.f;
        if (herd) continue;
        const float o = t->tile / 2.f - 2.5f, i = o * 0.6f;
        LevelJogger j;
        for (glm::vec2 q : {glm::vec2(-i, -o), glm::vec2(i, -o), glm::vec2(o, -i), glm::vec2(o, i), glm::vec2(i, o), glm::vec2(-i, o), glm::vec2(-o, i), glm::vec2(-o, -i)})
            j.path.push_back(field + q);
        d.joggers.push_back(j);
        return true;
    }
    return false;
}

// The licence test's checkpoint: a box on a straight of open road before the first spot, with a
// barricade 6 m behind it that stands open and closes once the car is through, and one 14 m on
// that stands closed and opens then. The stretch is two-way (the arms span the road from
// its right-hand kerb) and clear of crossings.
bool PlaceLicenceCheck(const RoadGraph& g, LevelDescription& d) {
    if (d.route.size() < 3 || d.spots.empty()) return false;
    constexpr float kBehind = 6.f, kAhead = 14.f;   ///< m from the checkpoint to each barricade
    const size_t firstSpot = NearestPoint(d.route, d.spots.front().position);
    auto headingAt = [&](size_t k) {
        const glm::vec2 a = d.route[k], b = d.route[std::min(k + 1, d.route.size() - 1)];
        return HeadingOf(glm::vec3(b.x - a.x, 0.f, b.y - a.y));
    };
    auto twoWayOpenRoad = [&](glm::vec2 p) {
        float dist = 1e9f;
        const int lane = g.NearestLane({p.x, 0.f, p.y}, &dist);
        return lane >= 0 && g.lanes[lane].junction < 0 && !g.lanes[lane].oneWay && dist < 1.f;
    };
    for (size_t k = 1; k + 1 < firstSpot; ++k) {
        if (RouteLength(d.route, 0, k) < kBehind + 6.f) continue;
        if (RouteLength(d.route, k, firstSpot) < kAhead + 8.f) break;
        size_t back = k, ahead = k;
        while (back > 0 && RouteLength(d.route, back, k) < kBehind) --back;
        while (ahead + 1 < firstSpot && RouteLength(d.route, k, ahead) < kAhead) ++ahead;
        bool clear = true;
        for (size_t i = back; i <= ahead && clear; ++i)
            clear = twoWayOpenRoad(d.route[i]) && AngleBetween(headingAt(i), headingAt(k)) < 3.f;
        for (const Crossing& c : g.crossings)
            clear = clear && glm::distance(Flat(c.centre), d.route[back]) > 10.f && glm::distance(Flat(c.centre), d.route[ahead]) > 10.f;
        if (!clear) continue;
        const float heading = headingAt(k);
        auto roadMiddle = [&](size_t i) { return d.route[i] - Flat(RightOf(DirectionOf(heading))) * RoadProfile::laneOffset; };
        d.spots.insert(d.spots.begin(), LevelSpot{d.route[k], heading, SpotKind::Checkpoint});
        d.barricades.push_back({roadMiddle(back), heading, 1});
        d.barricades.push_back({roadMiddle(ahead), heading, 2});
        return true;
    }
    return false;
}

// Cars standing in the bays beside the spot's, where those bays exist: the driver parks between
// them. Backing in, on one side or (later) both; nose-in, only in the bay before it on the way
// in (a car turning in nose first swings its front out over the bay beyond).
void PlaceParkedCars(const RoadGraph& g, LevelDescription& d, bool bothSides, glm::vec2 approach, Rng& rng) {
    const LevelSpot& s = d.spots.back();
    const glm::vec2 side = Flat(RightOf(DirectionOf(s.heading)));
    std::vector<float> sides = {1.f, -1.f};
    if (s.kind != SpotKind::Reverse) sides = {glm::dot(side, approach) > 0.f ? -1.f : 1.f};
    else if (!bothSides) sides = {rng.Below(2) ? 1.f : -1.f};
    for (float k : sides)
        for (const ParkingBay& b : g.bays) {
            const glm::vec2 want = s.position + side * (k * b.width);
            if (glm::distance(Flat(b.centre), want) < 0.3f && AngleBetween(b.heading, s.heading) < 1.f) {
                // Parked the other way round now and then, as people do.
                d.parkedCars.push_back({Flat(b.centre), rng.Below(3) == 0 ? b.heading + 180.f : b.heading});
                break;
            }
        }
}

// The stop line of the arm a lane enters its junction from, if that arm is controlled.
const Junction::StopLine* LineOfArm(const Junction& j, const Lane& l) {
    const glm::vec2 mouth = Flat(l.points.front());
    const float heading = HeadingOf(l.points[1] - l.points[0]);
    for (const Junction::StopLine& s : j.stopLines)
        if (glm::distance(Flat(s.position), mouth) < 6.f && AngleBetween(s.heading, heading) < 30.f) return &s;
    return nullptr;
}

// Solid centre lines of the base's town, by cell.
bool DoubleLineAt(const RoadGraph& g, const Lane& l) {
    if (g.junctions.empty()) return false;   // the car park is no town
    const TownKit* kit = TownKitFor(g.name);
    if (!kit || !kit->town || l.cell < 0 || l.cell >= static_cast<int>(kit->town->cells.size())) return false;
    return kit->town->cells[static_cast<size_t>(l.cell)].doubleLine;
}

// Junctions the route goes through, with the turn made at each.
struct Passage {
    size_t lane;        // index in the route's lanes of the junction lane
    const Junction* junction;
    float turn;         ///< degrees, + right
};

std::vector<Passage> Passages(const RoadGraph& g, const std::vector<int>& lanes) {
    std::vector<Passage> out;
    for (size_t i = 1; i < lanes.size(); ++i) {
        const Lane& l = g.lanes[lanes[i]];
        if (l.junction < 0 || g.lanes[lanes[i - 1]].junction >= 0) continue;
        // A movement through a junction can be split in pieces: the turn is over all of them.
        float turn = Turn(l);
        for (size_t k = i + 1; k < lanes.size() && g.lanes[lanes[k]].junction == l.junction; ++k) turn += Turn(g.lanes[lanes[k]]);
        out.push_back({i, &g.junctions[l.junction], turn});
    }
    return out;
}

// What the instructor's line says, in driving order: the first turns (counting the junctions
// driven straight over), the rules met on the way, and the end.
std::vector<GuideStep> GuideOf(const RoadGraph& g, const std::vector<int>& lanes, const LevelDescription& d, const std::vector<Passage>& passes) {
    std::vector<GuideStep> steps;
    int since = 0, turnsTold = 0;
    std::set<GuideStep::Kind> rules;
    for (const Passage& p : passes) {
        ++since;
        const Lane& l = g.lanes[lanes[p.lane]];
        // The rule of this arm, once per kind.
        for (const LevelZone& z : d.zones) {
            GuideStep::Kind k;
            if (z.kind == ZoneKind::Stop) k = GuideStep::Stop;
            else if (z.kind == ZoneKind::Yield) k = GuideStep::GiveWay;
            else if (z.kind == ZoneKind::Signal) k = GuideStep::Lights;
            else continue;
            if (glm::distance(z.position, Flat(l.points.front())) < 8.f && rules.insert(k).second && steps.size() < 4) steps.push_back({k, 0});
        }
        if (turnsTold >= 2) continue;
        if (p.junction->kind == JunctionKind::Roundabout) {
            const int exit = p.turn > 45.f ? 1 : p.turn < -45.f ? 3 : 2;
            steps.push_back({GuideStep::Roundabout, exit});
            since = 0;
            ++turnsTold;
        } else if (std::fabs(p.turn) > 45.f) {
            steps.push_back({p.turn < 0 ? GuideStep::TurnLeft : GuideStep::TurnRight, since});
            since = 0;
            ++turnsTold;
        }
    }
    // The rules of the whole way come after the way itself: told when the line has room.
    for (const LevelZone& z : d.zones) {
        if (z.kind == ZoneKind::SpeedLimit && !rules.count(GuideStep::SpeedLimit)) {
            rules.insert(GuideStep::SpeedLimit);
            steps.push_back({GuideStep::SpeedLimit, z.value});
        }
        if (z.kind == ZoneKind::MinSpeed && !rules.count(GuideStep::MinSpeed)) {
            rules.insert(GuideStep::MinSpeed);
            steps.push_back({GuideStep::MinSpeed, z.value});
        }
    }
    // The car park has no junctions: the way is round the ends of its aisles.
    if (g.junctions.empty() && d.junctions > 0) steps.push_back({GuideStep::Aisle, d.junctions});
    else if (steps.empty() && passes.empty()) steps.push_back({GuideStep::Ahead, 0});
    if (std::any_of(d.zones.begin(), d.zones.end(), [](const LevelZone& z) { return z.kind == ZoneKind::Crossroads; }))
        steps.push_back({GuideStep::Indicate, 0});
    // More turns than the line tells: the arrow shows the rest.
    const int turns = static_cast<int>(std::count_if(passes.begin(), passes.end(), [](const Passage& p) {
        return std::fabs(p.turn) > 45.f || p.junction->kind == JunctionKind::Roundabout;
    }));
    const LevelSpot& last = d.spots.back();
    GuideStep end{GuideStep::Park, turns > turnsTold ? 1 : 0};
    if (d.spots.size() > 1) end.kind = GuideStep::ParkTwice;
    else if (!d.parkedCars.empty()) end.kind = GuideStep::ParkBetween;
    else if (last.kind == SpotKind::Reverse) end.kind = GuideStep::ParkReverse;
    else if (std::any_of(g.bays.begin(), g.bays.end(), [&](const ParkingBay& b) { return glm::distance(Flat(b.centre), last.position) < 0.5f; }))
        end.kind = GuideStep::ParkBay;
    steps.push_back(end);
    if (d.timeLimit > 0 || !d.timeTrial.empty()) steps.push_back({GuideStep::Clock, 0});
    return steps;
}

// The level of one walk, or none when the walk's end has no room for it.
std::optional<LevelDescription> Compose(const RoadGraph& g, const LevelGenerator& gen, const std::vector<int>& lanes, int level, float difficulty,
                                        const std::string& base, Rng& rng) {
    const Lane& last = g.lanes[lanes.back()];
    const bool loop = lanes.size() > 1 && lanes.back() == lanes.front();
    LevelDescription d;
    d.level = level;
    d.base = base;
    d.rain = gen.rain;
    const Lane& first = g.lanes[lanes.front()];
    // The start: anywhere on the first lane that leaves room before its end (to see the first
    // junction coming and signal for it).
    const float startAt = std::clamp(3.f + rng.Unit() * (first.Length() * 0.55f - 3.f), 3.f, std::max(3.f, first.Length() - 24.f));
    const auto [spawn, spawnHeading] = PointAlong(first, startAt);
    d.spawnAt = spawn;
    d.spawnHeading = spawnHeading;
    // The last lane is walked from its start, or from the spawn when the route is one lane; a
    // route round the car park back to its own aisle ends before the spawn.
    const float lastFrom = lanes.size() == 1 ? startAt + kStep : 0.f;
    const float lastTo = loop ? startAt - 6.f : 1e9f;
    if (lanes.size() > 1) Resample(first, startAt + kStep, first.Length(), d.route);
    for (size_t i = 1; i + 1 < lanes.size(); ++i) Resample(g.lanes[lanes[i]], 0.f, g.lanes[lanes[i]].Length(), d.route);

    // The end: a bay off the last lane (always in the car park), else a spot at the kerb of it.
    const bool bays = gen.bays || g.junctions.empty();
    std::optional<std::pair<const ParkingBay*, float>> bay;
    if (bays) bay = BayBeside(g, last, lastFrom + 6.f, lastTo, rng);
    if (bays && !bay) return std::nullopt;
    if (bay) {
        const ParkingBay& b = *bay->first;
        // Backing in needs the lane to go on 7 m past the bay's mouth.
        const bool room = bay->second + 7.f <= std::min(last.Length() - 1.f, lastTo + 4.f);
        const bool reverse = gen.reverse && room && (gen.lesson || (difficulty >= 0.2f && rng.Below(5) < 3));
        if (gen.lesson && gen.reverse && !room) return std::nullopt;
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
        // Later bays lie between parked cars.
        if (!gen.lesson && difficulty >= 0.3f && rng.Below(3) > 0)
            PlaceParkedCars(g, d, difficulty >= 0.6f, Flat(DirectionOf(PointAlong(last, bay->second).second)), rng);
    } else {
        const float at = std::max(lastFrom + 8.f, last.Length() * (0.45f + 0.3f * rng.Unit()));
        if (at > last.Length() - 3.f) return std::nullopt;
        Resample(last, lastFrom, at, d.route);
        const auto [p, h] = PointAlong(last, at);
        d.spots.push_back({p, h, SpotKind::Forward});
        d.route.push_back(p);
    }
    // Later levels park twice: first at the kerb of a long lane on the way.
    if (difficulty > 0.5f && lanes.size() > 2 && !loop) {
        for (size_t i = 1; i + 1 < lanes.size(); ++i) {
            const Lane& l = g.lanes[lanes[i]];
            if (l.junction >= 0 || l.Length() < kSpotLane || std::fabs(Turn(l)) >= 5.f) continue;
            const auto [p, h] = PointAlong(l, l.Length() * 0.5f);
            d.spots.insert(d.spots.begin(), {p, h, SpotKind::Forward});
            // The spot is on the way: the route runs through it in its place.
            size_t at = NearestPoint(d.route, p);
            const glm::vec2 along = Flat(DirectionOf(h));
            if (glm::dot(p - d.route[at], along) > 0.f) ++at;
            d.route.insert(d.route.begin() + static_cast<std::ptrdiff_t>(at), p);
            break;
        }
    }
    const std::vector<Passage> passes = Passages(g, lanes);
    d.junctions = static_cast<int>(passes.size());
    for (const Passage& p : passes) d.turns += std::fabs(p.turn) > 45.f ? 1 : 0;
    if (g.junctions.empty())
        for (int id : lanes) d.junctions += CountsAsJunction(g, g.lanes[id]) ? 1 : 0;
    return d;
}

// The rules of the chapter where the route meets them: each junction's own control at the arm
// the route comes in by (stop line, give-way line, traffic lights), a crossroads where it turns,
// the limits of its roads, the lane beside it, a street it passes.
void PlaceRules(const RoadGraph& g, const LevelGenerator& gen, const std::vector<int>& lanes, float difficulty, LevelDescription& d) {
    auto wants = [&](ZoneKind k) { return std::find(gen.rules.begin(), gen.rules.end(), k) != gen.rules.end(); };
    const bool junctionRules = wants(ZoneKind::Stop) || wants(ZoneKind::Yield) || wants(ZoneKind::Signal);
    bool limitPlaced = false, minPlaced = false, wrongPlaced = false, uturnPlaced = false, restrictedPlaced = false, noEntryPlaced = false;
    for (size_t i = 0; i < lanes.size(); ++i) {
        const Lane& l = g.lanes[lanes[i]];
        if (l.junction >= 0 && i > 0 && g.lanes[lanes[i - 1]].junction < 0) {
            const Junction& j = g.junctions[l.junction];
            const Junction::StopLine* line = LineOfArm(j, l);
            const float heading = HeadingOf(l.points[1] - l.points[0]);
            if (junctionRules && line) {
                const glm::vec2 at = Flat(line->position);
                if (j.control == JunctionControl::Stop) d.zones.push_back({ZoneKind::Stop, at, {4.f, 12.f}, heading, 0});
                else if (j.control == JunctionControl::GiveWay) d.zones.push_back({ZoneKind::Yield, at, {4.f, 12.f}, heading, 0});
                else if (j.control == JunctionControl::TrafficLights) d.zones.push_back({ZoneKind::Signal, at, {3.5f, 1.2f}, heading, 0});
            }
            if (wants(ZoneKind::Crossroads) && std::fabs(Turn(l)) > 45.f && j.kind != JunctionKind::Roundabout)
                d.zones.push_back({ZoneKind::Crossroads, Flat(j.centre), {2.f * j.radius, 2.f * j.radius}, 0.f, 0});
            // A street the route passes by at this junction is closed to it.
            if (wants(ZoneKind::Restricted) && !restrictedPlaced)
                for (int n : g.Next(lanes[i - 1])) {
                    if (n == lanes[i]) continue;
                    for (int after : g.Next(n)) {
                        const Lane& side = g.lanes[after];
                        if (side.junction >= 0 || side.Length() < 10.f) continue;
                        const auto [p, h] = PointAlong(side, 5.f);
                        if (Clearance(d.route, p) < kClear + 2.f) continue;
                        d.zones.push_back({ZoneKind::Restricted, p, {3.f, 6.f}, h, 0});
                        restrictedPlaced = true;
                        break;
                    }
                    if (restrictedPlaced) break;
                }
            // A one-way street out of this junction against its flow: its far end, where the
            // route must not turn in.
            if (wants(ZoneKind::NoEntry) && !noEntryPlaced)
                for (const Lane& o : g.lanes) {
                    if (!o.oneWay || o.junction >= 0 || o.Length() < 12.f) continue;
                    const glm::vec2 end = Flat(o.points.back());
                    if (glm::distance(end, Flat(j.centre)) > j.radius + 2.f) continue;
                    const auto [p, h] = PointAlong(o, o.Length() - 5.f);
                    if (Clearance(d.route, p) < kClear) continue;
                    d.zones.push_back({ZoneKind::NoEntry, p, {3.5f, 6.f}, h, 0});
                    noEntryPlaced = true;
                    break;
                }
            continue;
        }
        if (l.junction >= 0 || l.Length() < 20.f || i + 1 == lanes.size()) continue;
        const auto [mid, h] = PointAlong(l, l.Length() / 2.f);
        if (wants(ZoneKind::SpeedLimit) && !limitPlaced) {
            d.zones.push_back({ZoneKind::SpeedLimit, mid, {8.f, l.Length() - 6.f}, h, static_cast<int>(std::lround(l.speedLimit))});
            limitPlaced = true;
        } else if (wants(ZoneKind::MinSpeed) && !minPlaced && difficulty >= 0.4f && l.Length() >= 36.f && !l.oneWay) {
            // A road with a lowest speed: no dawdling on it (a quarter of the town's limit).
            d.zones.push_back({ZoneKind::MinSpeed, mid, {4.f, l.Length() - 16.f}, h, std::max(10, static_cast<int>(l.speedLimit / 4.f))});
            minPlaced = true;
        }
        // A one-way street's zone stops well short of its far end, where cars stand and edge up
        // to a line: a car wavering in and out of the zone's end would count as coming in again.
        if (wants(ZoneKind::OneWay) && l.oneWay && l.Length() >= 24.f) {
            const float from = 2.f, to = l.Length() - 12.f;
            d.zones.push_back({ZoneKind::OneWay, PointAlong(l, (from + to) / 2.f).first, {7.f, to - from}, h, 0});
        }
        if (wants(ZoneKind::DoubleLine) && DoubleLineAt(g, l) && std::fabs(Turn(l)) < 5.f) {
            // The solid line between the lanes: a car that crosses it touches the zone.
            const glm::vec2 left = -Flat(RightOf(DirectionOf(h)));
            d.zones.push_back({ZoneKind::DoubleLine, mid + left * 1.9f, {0.4f, l.Length() - 4.f}, h, 0});
        }
        const Lane* other = Opposite(g, l);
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
}

// The guide's way: the start, a little past every junction (or the car park's turn round an
// aisle's end), and each spot.
std::vector<RoutePoint> Checkpoints(const RoadGraph& g, const std::vector<int>& lanes, const LevelDescription& d) {
    std::vector<RoutePoint> out;
    out.push_back({*d.spawnAt, d.spawnHeading});
    for (size_t i = 1; i < lanes.size(); ++i) {
        const Lane& prev = g.lanes[lanes[i - 1]];
        const Lane& l = g.lanes[lanes[i]];
        if (CountsAsJunction(g, l) || !CountsAsJunction(g, prev) || i + 1 == lanes.size()) continue;
        const auto [p, h] = PointAlong(l, std::min(6.f, l.Length() * 0.4f));
        out.push_back({p, h});
    }
    // The last junction's exit, when the end lane follows one: the route's final turn.
    if (lanes.size() > 1 && CountsAsJunction(g, g.lanes[lanes[lanes.size() - 2]])) {
        const Lane& l = g.lanes[lanes.back()];
        const auto [p, h] = PointAlong(l, std::min(6.f, l.Length() * 0.4f));
        if (glm::distance(p, d.spots.back().position) > 8.f) out.push_back({p, h});
    }
    for (const LevelSpot& s : d.spots) {
        // In order along the route: a spot on the way goes in its place.
        size_t at = out.size();
        const size_t spotPoint = NearestPoint(d.route, s.position);
        for (size_t k = 1; k < out.size(); ++k)
            if (NearestPoint(d.route, out[k].position) > spotPoint) {
                at = k;
                break;
            }
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), {s.position, s.heading});
    }
    return out;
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
                   LevelDescription& out, std::string& error, const std::set<std::string>* taken) {
    const RoadGraph* g = RoadGraphFor(base);
    if (!g) {
        error = "base scene \"" + base + "\" has no roads";
        return false;
    }
    const float difficulty = Difficulty(level, count);
    // Junctions crossed: the lesson's own count, else rising to the chapter's most by its last level.
    const int want = gen.lesson ? gen.maxJunctions : 1 + static_cast<int>(std::lround(difficulty * std::max(0, gen.maxJunctions - 1)));
    const bool turns = std::find(gen.rules.begin(), gen.rules.end(), ZoneKind::Crossroads) != gen.rules.end();
    struct Candidate {
        LevelDescription d;
        std::vector<int> lanes;
        float length;
    };
    std::vector<Candidate> found;
    for (int attempt = 0; attempt < 4 * kCandidates && static_cast<int>(found.size()) < kCandidates; ++attempt) {
        Rng rng{Seed(chapter, level, attempt)};
        // A few routes a junction short or over, so a small base still offers a choice, and
        // fewer as attempts fail (a small town may not hold a long route); a lesson crosses
        // exactly its count.
        const int junctions = gen.lesson ? want : std::max(0, want - 1 + rng.Below(3) - attempt / 24);
        const std::vector<int> lanes = Walk(*g, rng, junctions, turns, gen.bays);
        if (lanes.empty()) continue;
        std::optional<LevelDescription> d = Compose(*g, gen, lanes, level, difficulty, base, rng);
        if (!d) continue;
        PlaceRules(*g, gen, lanes, difficulty, *d);
        // A lesson teaches every rule it names: a route that meets each.
        bool taught = true;
        for (ZoneKind k : gen.rules)
            taught = taught && std::any_of(d->zones.begin(), d->zones.end(), [&](const LevelZone& z) { return z.kind == k; });
        if (gen.lesson && !taught) continue;
        if (taken && taken->count(LayoutKey(*d))) continue;
        found.push_back({std::move(*d), lanes, 0.f});
        found.back().length = RouteLength(found.back().d);
    }
    if (found.empty()) {
        error = "no route on the roads of " + base;
        return false;
    }
    // The candidates nearest the junction count wanted, and of those the one whose length stands
    // where the level stands in its chapter: the first levels take the short ones, the last the
    // longest.
    int nearest = 1000;
    for (const Candidate& c : found) nearest = std::min(nearest, std::abs(c.d.junctions - want));
    std::vector<Candidate*> pool;
    for (Candidate& c : found)
        if (std::abs(c.d.junctions - want) == nearest) pool.push_back(&c);
    std::sort(pool.begin(), pool.end(), [](const Candidate* a, const Candidate* b) { return a->length < b->length; });
    const float rank = gen.lesson ? 0.3f : 0.1f + 0.9f * difficulty;
    Candidate& c = *pool[std::min(pool.size() - 1, static_cast<size_t>(std::lround(rank * static_cast<float>(pool.size() - 1))))];
    LevelDescription& d = c.d;

    const float length = RouteLength(d);
    if (gen.timer) d.timeLimit = static_cast<int>(std::ceil(length / (2.5f + 1.5f * difficulty) + 40.f - 15.f * difficulty));
    // A level that parks twice against the clock hands the clock from car to car.
    if (gen.timeTrial && d.spots.size() > 1 && d.timeLimit > 0 && PlaceTrialCars(*g, d, d.timeLimit)) d.timeLimit = 0;
    // Other road users, more of them later in the chapter: a car over a junction, a person on a zebra.
    const bool busy = gen.lesson || level % 2 == 0 || difficulty > 0.6f;
    if (gen.aiCars && busy) PlaceCrossingCar(*g, c.lanes, d);
    if (gen.pedestrians && !d.rain && (gen.lesson || level % 3 == 0 || difficulty > 0.7f)) PlaceCrossingPedestrian(*g, d);
    if (gen.cattle && !g->junctions.empty() && (level % 4 == 1 || difficulty > 0.8f)) PlaceHerd(d);
    if (gen.crossers && !d.rain && level % 3 == 1) PlaceCrosser(*g, d);
    // The town's own traffic from a third of the way into the chapter.
    d.traffic = gen.traffic && !gen.lesson && difficulty >= 0.3f;
    // Life round about: a car gliding round a block (never among the town's traffic, which it
    // would drive through), a person strolling to a bus stop, a runner in a park.
    if (gen.splineCars && !d.traffic && !g->junctions.empty() && level % 3 == 2) PlaceSplineCar(*g, d, level);
    if (gen.strollers && !d.rain && level % 4 == 3) PlaceStroller(*g, d);
    if (gen.joggers && !d.rain && !g->junctions.empty() && level % 4 == 0) PlaceJogger(d);
    d.guide = GuideOf(*g, c.lanes, d, Passages(*g, c.lanes));
    if (std::find(gen.barricades.begin(), gen.barricades.end(), level) != gen.barricades.end() && !PlaceLicenceCheck(*g, d))
        km::Log::Warning("levels: " + chapter + " level " + std::to_string(level) + ": no straight on its route for the licence test's checkpoint");
    d.checkpoints = Checkpoints(*g, c.lanes, d);
    // In the dark and in the rain the line starts with the switch the driver needs.
    if (d.rain) d.guide.insert(d.guide.begin(), {GuideStep::Wipers, 0});
    if (base.find("_Night") != std::string::npos) d.guide.insert(d.guide.begin(), {GuideStep::Headlights, 0});
    out = std::move(d);
    return true;
}

}  // namespace world
