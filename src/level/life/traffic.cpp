#include "level/life/traffic.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "level/life/life_common.hpp"
#include "level/life/pedestrians.hpp"
#include "engine/core/activations.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_types.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_components.hpp"
#include "world/cars/car_model.hpp"
#include "world/roads/road_graph.hpp"
#include "world/roads/town.hpp"

KM_COMPONENT(TrafficLightCycle) {}
KM_COMPONENT(SignalPhase) {
    t.Field("junction", &SignalPhase::junction);
    t.Field("heading", &SignalPhase::heading);
}
KM_COMPONENT(TrafficCar) {
    t.Field("StopCar", &TrafficCar::StopCar);
    t.Field("cruise", &TrafficCar::cruise);
    t.Field("speed", &TrafficCar::speed);
    t.Field("lane", &TrafficCar::lane);
    t.Field("waitingFor", &TrafficCar::waitingFor);
    t.Method("StopCarMovement", &TrafficCar::StopCarMovement);
    t.Method("MoveCar", &TrafficCar::MoveCar);
}
KM_COMPONENT(TrafficSpawner) {
    t.Field("maxCars", &TrafficSpawner::maxCars);
    t.Field("maxSpawnDistance", &TrafficSpawner::maxSpawnDistance);
    t.Field("minSpawnDistance", &TrafficSpawner::minSpawnDistance);
    t.Field("despawnDistance", &TrafficSpawner::despawnDistance);
    t.Field("roads", &TrafficSpawner::roads);
    t.Field("seed", &TrafficSpawner::seed);
    t.Field("models", &TrafficSpawner::models);
}

namespace life {

Signal SignalAt(int junction, float heading, double t) {
    const bool northSouth = std::abs(world::DirectionOf(heading).z) > 0.5f;
    double phase = std::fmod(t + junction * 7.0, static_cast<double>(kSignalCycle));
    if (!northSouth) phase = std::fmod(phase + kSignalCycle * 0.5, static_cast<double>(kSignalCycle));
    if (phase < 10.0) return Signal::Green;
    if (phase < 13.0) return Signal::Amber;
    return Signal::Red;
}

const world::RoadGraph* LoadedRoadGraph() {
    for (km::Scene* s : km::SceneManager::LoadedScenes())
        if (const world::RoadGraph* g = world::RoadGraphFor(s->name())) return g;
    return nullptr;
}

}  // namespace life

// ---- signals -----------------------------------------------------------------------------------

namespace {
std::shared_ptr<km::Material> Glow(km::Color c) {
    auto m = km::Material::Create("Unlit");
    m->SetColor(c);
    m->SetColor("_EmissionColor", c);
    return m;
}
}  // namespace

void TrafficLightCycle::Start() {
    const km::Scene* scene = gameObject()->scene();
    const world::RoadGraph* g = scene ? world::RoadGraphFor(scene->name()) : nullptr;
    if (!g) return;
    off_ = Glow({0.08f, 0.08f, 0.08f, 1.f});
    lit_[0] = Glow({1.f, 0.12f, 0.08f, 1.f});
    lit_[1] = Glow({1.f, 0.65f, 0.05f, 1.f});
    lit_[2] = Glow({0.15f, 1.f, 0.35f, 1.f});
    km::Object* root = km::CreateObject("SignalLenses", gameObject());
    for (const world::Junction& j : g->junctions) {
        if (j.control != world::JunctionControl::TrafficLights) continue;
        for (const auto& line : j.stopLines) {
            // Where the road kit puts the signal head: on the right of the approach, 3 m up.
            const glm::vec3 travel = world::DirectionOf(line.heading), face = -travel, right = world::RightOf(travel);
            glm::vec3 foot = line.position + right * (world::RoadProfile::halfRoad * 0.5f + 0.7f);
            foot.y = world::RoadProfile::kerbHeight;
            const glm::vec3 box = foot + glm::vec3(0, 3.0f, 0) + face * 0.12f;
            Head h{j.id, line.heading, {}, life::Signal::Green};
            for (int i = 0; i < 3; ++i) {
                km::Object* o = km::CreateObject("Lens", root);
                o->transform().SetPositionAndRotation(box + face * 0.135f + glm::vec3(0, 0.3f - 0.3f * i, 0),
                                                      km::EulerToQuat({0, line.heading, 0}));
                o->transform().SetLocalScale(glm::vec3(0.2f));
                o->AddComponent<km::MeshFilter>()->meshName = "Quad";
                h.lens[i] = o->AddComponent<km::MeshRenderer>();
                h.lens[i]->castShadows = false;
                h.lens[i]->receiveShadows = false;
                h.lens[i]->SetMaterial(off_);
            }
            h.shown = life::Signal::Amber;   // differs from any first phase but amber: set below
            heads_.push_back(h);
        }
    }
    for (Head& h : heads_) h.shown = static_cast<life::Signal>(-1);
    Update();
}

void TrafficLightCycle::Update() {
    const double t = km::Time::time();
    for (Head& h : heads_) {
        const life::Signal s = life::SignalAt(h.junction, h.heading, t);
        if (s == h.shown) continue;
        h.shown = s;
        const int on = s == life::Signal::Red ? 0 : s == life::Signal::Amber ? 1 : 2;
        for (int i = 0; i < 3; ++i) h.lens[i]->SetMaterial(i == on ? lit_[i] : off_);
    }
}

void SignalPhase::Start() {
    if (junction >= 0) return;
    const world::RoadGraph* g = life::LoadedRoadGraph();
    if (!g) return;
    const glm::vec3 p = transform().position();
    float best = 1e9f;
    for (const world::Junction& j : g->junctions) {
        if (j.control != world::JunctionControl::TrafficLights) continue;
        for (const auto& line : j.stopLines)
            if (float d = life::GroundDistance(p, line.position); d < best) {
                best = d;
                junction = j.id;
                heading = line.heading;
            }
    }
}

void SignalPhase::Update() {
    if (junction < 0) return;
    bool red = life::SignalAt(junction, heading, km::Time::time()) == life::Signal::Red;
    // The red judges cars that come up to the line on it: one already over the line when it
    // turns (it went on green and waits in the junction) is not caught by the zone switching on
    // around it.
    if (red && !armed_)
        if (km::Object* car = life::PlayerCar()) {
            const glm::vec3 local = transform().InverseTransformPoint(car->transform().position());
            glm::vec3 half(2.f, 2.f, 1.f);
            if (auto* box = GetComponent<km::BoxCollider>()) half = box->size() * 0.5f;
            if (std::abs(local.x) < half.x + 1.2f && std::abs(local.z) < half.z + 2.6f) red = false;
        }
    armed_ = red;
    for (km::Collider* c : gameObject()->GetComponents<km::Collider>())
        if (c->enabled() != red) c->SetEnabled(red);
}

// ---- traffic cars ------------------------------------------------------------------------------

namespace {
// Where the transform stands, read again only when it moved since it was last read.
inline const glm::vec3& Fresh(life::SeenPosition& seen, const km::Transform& t) {
    if (t.version() != seen.version) [[unlikely]] {
        seen.at = t.position();
        seen.version = t.version();
    }
    return seen.at;
}
}  // namespace

namespace {
// The walkers that are out, as the look-ahead reads them, bucketed by where they stand on the
// ground so that a look visits only the cells its box touches. The list is gathered again only
// when the scene tree changed (one made, destroyed, switched on or off) or one joined or left the
// walkers' list; their places are read and bucketed again only when the watch over them says one
// moved (one count for all of them: at most once a step while people walk).
class WalkerGrid {
public:
    static constexpr float kCell = 8.f;   ///< m: a cell's side
    static constexpr int kMost = 64;      ///< cells a side at most; a wider crowd has wider cells

    WalkerGrid& Fresh() {
        if (tree_ != km::SceneTreeVersion() || changes_ != Walker::allChanges) {
            watch_.Clear();
            count_ = 0;
            for (const auto& ref : Walker::all)
                if (Walker* w = ref.get(); w && w->gameObject()->activeInHierarchy()) watch_.Add(w->transform(), count_++);
            tree_ = km::SceneTreeVersion();
            changes_ = Walker::allChanges;
            placed_ = false;
        }
        if (!placed_ || moves_ != watch_.changes()) Place();
        return *this;
    }

    // fn(place) for each walker in a cell that the ground box [minX, maxX] x [minZ, maxZ] touches:
    // every walker inside the box is among them.
    template <class Fn>
    void ForEachNear(float minX, float maxX, float minZ, float maxZ, Fn&& fn) const {
        if (at_.empty() || maxX < x0_ || maxZ < z0_) return;
        const int cx0 = Cell(minX, x0_, nx_), cx1 = Cell(maxX, x0_, nx_);
        const int cz0 = Cell(minZ, z0_, nz_), cz1 = Cell(maxZ, z0_, nz_);
        for (int cz = cz0; cz <= cz1; ++cz)
            for (int cx = cx0; cx <= cx1; ++cx) {
                const int c = cz * nx_ + cx;
                for (uint32_t k = start_[c]; k < start_[c + 1]; ++k) fn(at_[order_[k]]);
            }
    }

private:
    // Monotone in v, so a place inside a range falls in a cell of the range's cells (a place that
    // is not a number goes to the first).
    int Cell(float v, float origin, int n) const {
        const float c = std::floor((v - origin) / size_);
        return c >= 1.f ? static_cast<int>(std::min(c, static_cast<float>(n - 1))) : 0;
    }

    void Place() {
        at_.resize(count_);
        float x1 = -1e30f, z1 = -1e30f;
        x0_ = z0_ = 1e30f;
        for (uint32_t i = 0; i < count_; ++i) {
            const km::Transform* t = watch_.member(i);
            at_[i] = t ? t->position() : glm::vec3(std::nanf(""));   // gone: counts nowhere
            x0_ = std::min(x0_, at_[i].x), x1 = std::max(x1, at_[i].x);
            z0_ = std::min(z0_, at_[i].z), z1 = std::max(z1, at_[i].z);
        }
        size_ = std::max({kCell, (x1 - x0_) / (kMost - 1), (z1 - z0_) / (kMost - 1)});
        nx_ = at_.empty() ? 1 : Cell(x1, x0_, kMost) + 1;
        nz_ = at_.empty() ? 1 : Cell(z1, z0_, kMost) + 1;
        start_.assign(static_cast<size_t>(nx_ * nz_) + 1, 0);
        cellOf_.resize(at_.size());
        for (size_t i = 0; i < at_.size(); ++i) {
            cellOf_[i] = Cell(at_[i].z, z0_, nz_) * nx_ + Cell(at_[i].x, x0_, nx_);
            ++start_[cellOf_[i] + 1];
        }
        for (size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        order_.resize(at_.size());
        std::vector<uint32_t>& fill = fill_;
        fill.assign(start_.begin(), start_.end() - 1);
        for (size_t i = 0; i < at_.size(); ++i) order_[fill[cellOf_[i]]++] = static_cast<uint32_t>(i);
        watch_.ClearMarks();
        moves_ = watch_.changes();
        placed_ = true;
    }

    km::TransformWatch watch_;   // the walkers, in slots 0 .. count_ - 1
    uint32_t count_ = 0;
    std::vector<glm::vec3> at_;
    std::vector<int> cellOf_;
    std::vector<uint32_t> start_, order_, fill_;
    uint64_t tree_ = 0, changes_ = 0, moves_ = 0;
    bool placed_ = false;
    float x0_ = 0.f, z0_ = 0.f, size_ = kCell;
    int nx_ = 1, nz_ = 1;
};

WalkerGrid& Walkers() {
    static WalkerGrid grid;
    return grid.Fresh();
}
}  // namespace

std::vector<TrafficSpawner::SeenCar>& TrafficSpawner::SeenCars() const {
    if (seenCarsTree_ != km::SceneTreeVersion() || seenCarsPool_ != cars_.size()) {
        seenCars_.clear();
        for (const TrafficCar* c : cars_)
            if (c->gameObject()->activeInHierarchy()) seenCars_.push_back({c, &c->transform(), {}});
        seenCarsTree_ = km::SceneTreeVersion();
        seenCarsPool_ = cars_.size();
    }
    return seenCars_;
}

namespace {
constexpr float kAccel = 2.5f;        ///< m/s² pulling away
constexpr float kBrake = 6.f;         ///< m/s² most it brakes
constexpr float kComfort = 3.5f;      ///< m/s² it plans its stops with
constexpr float kCarHalf = 2.4f;      ///< m, half a car's length
constexpr float kStopGap = 2.5f;      ///< m left to the car ahead when standing

// Highest speed from which a stop within `distance` m is comfortable.
float StoppingSpeed(float distance) { return std::sqrt(2.f * kComfort * std::max(0.f, distance)); }
}  // namespace

void TrafficCar::StopCarMovement() {
    Invoke("MoveCar", 2.f);
    StopCar = true;
    speed = 0.f;
    if (auto* body = GetComponent<km::Rigidbody>()) {
        body->drag = 20.f;
        body->angularDrag = 2.f;
        body->SetVelocity(glm::vec3(0));
        body->SetAngularVelocity(glm::vec3(0));
    }
}

void TrafficCar::MoveCar() {
    StopCar = false;
    // Held by a stop sign's trigger at the line: that was its stop.
    if (graph && lane >= 0 && nextLane_ >= 0 && graph->lanes[lane].junction < 0 && graph->lanes[nextLane_].junction >= 0 &&
        graph->junctions[graph->lanes[nextLane_].junction].control == world::JunctionControl::Stop &&
        LaneLength(lane) - along < 8.f)
        stopDone_ = true;
    if (auto* body = GetComponent<km::Rigidbody>()) {
        body->angularDrag = 0.05f;
        body->drag = 0.1f;
        body->SetVelocity(glm::vec3(0));
        body->SetAngularVelocity(glm::vec3(0));
    }
}

glm::vec3 TrafficCar::PointAt(int laneId, float distance, glm::vec3* dir) const {
    const auto& pts = graph->lanes[laneId].points;
    for (size_t i = 1; i < pts.size(); ++i) {
        const glm::vec3 seg = pts[i] - pts[i - 1];
        const float len = glm::length(seg);
        if (distance <= len || i + 1 == pts.size()) {
            if (dir && len > 1e-4f) *dir = seg / len;
            return pts[i - 1] + seg * (len > 1e-4f ? std::clamp(distance / len, 0.f, 1.f) : 0.f);
        }
        distance -= len;
    }
    if (dir) *dir = {0, 0, 1};
    return pts.empty() ? glm::vec3(0) : pts.back();
}

void TrafficCar::Place(const world::RoadGraph* g, int laneId, float distance) {
    graph = g;
    lane = laneId;
    along = distance;
    speed = 0.f;
    nextLane_ = -1;
    holding_ = holdLane_ = -1;
    stopDone_ = false;
    stopWait_ = 0.f;
    StopCar = false;
    waitingFor.clear();
    glm::vec3 dir{0, 0, 1};
    const glm::vec3 p = PointAt(lane, along, &dir);
    transform().SetPositionAndRotation(p, km::EulerToQuat({0, world::HeadingOf(dir), 0}));
}

const TrafficSpawner* TrafficCar::Facts() const {
    return spawner && spawner->graph() == graph && !spawner->laneFacts().length.empty() ? spawner : nullptr;
}

float TrafficCar::LaneLength(int id) const {
    const TrafficSpawner* s = Facts();
    return s ? s->laneFacts().length[id] : graph->lanes[id].Length();
}

float TrafficCar::GapAhead(float look, float halfWidth, std::string* what) const { return Gap(look, halfWidth, what, false); }
float TrafficCar::GapAheadByFullScan(float look, float halfWidth, std::string* what) const { return Gap(look, halfWidth, what, true); }

float TrafficCar::Gap(float look, float halfWidth, std::string* what, bool everyone) const {
    const glm::vec3 p = transform().position(), f = transform().forward();
    const glm::vec3 r{f.z, 0.f, -f.x};
    // The ground box that holds everything the tests below can count: from just behind the car to
    // the end of its look (or of the closest-car check), as wide as the wider check, with room
    // for rounding. Along the car's line a place differs from its flat distance by its height
    // times the forward axis's tilt: within 3 m of height for people, 10 m for cars (a car
    // further up or down is always tested). A car tilted further tests everyone.
    const float flat = f.x * f.x + f.z * f.z;
    everyone = everyone || std::abs(f.y) > 0.01f || flat < 0.98f || flat > 1.02f;
    constexpr float kMargin = 0.1f;   ///< m
    constexpr float kCarHigh = 10.f;  ///< m
    const float lo = -0.1f - kMargin, hi = std::max(look + 0.4f + 0.03f, 2.f * kCarHalf + 0.5f + 0.1f) + kMargin;
    const float wide = std::max(halfWidth + 0.6f, 1.f) + kMargin;
    float minX = 1e30f, maxX = -1e30f, minZ = 1e30f, maxZ = -1e30f;
    if (!everyone)
        for (float a : {lo, hi})
            for (float b : {-wide, wide}) {
                const float x = (a * f.x + b * f.z) / flat, z = (a * f.z - b * f.x) / flat;
                minX = std::min(minX, x), maxX = std::max(maxX, x), minZ = std::min(minZ, z), maxZ = std::max(maxZ, z);
            }
    minX += p.x, maxX += p.x, minZ += p.z, maxZ += p.z;
    auto outside = [&](const glm::vec3& q) { return !everyone && (q.x < minX || q.x > maxX || q.z < minZ || q.z > maxZ); };

    float best = 1e9f;
    auto consider = [&](const glm::vec3& q, float halfLength, float width, const char* kind) {
        const glm::vec3 d = q - p;
        const float ahead = glm::dot(d, f);
        if (ahead <= 0.f || ahead > look + halfLength) return;
        if (std::abs(glm::dot(d, r)) > width || std::abs(d.y) > 3.f) return;
        const float gap = ahead - kCarHalf - halfLength;
        if (gap < best) {
            best = gap;
            if (what) *what = kind;
        }
    };
    // Other traffic by the lanes: a car on this lane further on, or on the lanes this one leads
    // into (a straight look ahead would take a car waiting on a crossing arm for one in the way,
    // and both would wait for good). Closer than a car's length it counts whatever its lane. A
    // car's lane is read before its place; one outside the box can count only by its lane.
    if (spawner) {
        const float here = LaneLength(lane) - along;
        const float nextLength = nextLane_ >= 0 ? LaneLength(nextLane_) : 0.f;
        const std::vector<int>& after = graph->Next(nextLane_);   // none without a next lane
        auto car = [&](const TrafficCar* c, const glm::vec3& q) {
            float gap = 1e9f;
            if (c->lane == lane && c->along > along) gap = c->along - along - 2.f * kCarHalf;
            else if (nextLane_ >= 0 && c->lane == nextLane_) gap = here + c->along - 2.f * kCarHalf;
            else if (std::find(after.begin(), after.end(), c->lane) != after.end())
                gap = here + nextLength + c->along - 2.f * kCarHalf;
            const bool byLane = gap <= look && gap < best;
            if (!byLane && outside(q) && std::abs(q.y - p.y) <= kCarHigh) return;
            if (byLane) {
                best = gap;
                if (what) *what = "car";
            }
            const glm::vec3 d = q - p;
            const float ahead = glm::dot(d, f);
            if (ahead > 0.f && ahead < 2.f * kCarHalf + 0.5f && std::abs(glm::dot(d, r)) < 1.f && ahead - 2.f * kCarHalf < best) {
                best = ahead - 2.f * kCarHalf;
                if (what) *what = "car";
            }
        };
        // The full scan reads every car afresh, so that it shows up a search misled by what it keeps.
        if (everyone) {
            for (const TrafficCar* c : spawner->cars())
                if (c != this && c->lane >= 0 && c->gameObject()->activeInHierarchy()) car(c, c->transform().position());
        } else {
            for (TrafficSpawner::SeenCar& seen : spawner->SeenCars()) {
                const TrafficCar* c = seen.car;
                const int on = c->lane;
                if (c == this || on < 0) continue;
                const glm::vec3& q = Fresh(seen.seen, *seen.t);
                // Off this car's way and outside the box: it cannot count.
                if (on != lane && on != nextLane_ && (after.empty() || std::find(after.begin(), after.end(), on) == after.end()) &&
                    (q.x < minX || q.x > maxX || q.z < minZ || q.z > maxZ) && std::abs(q.y - p.y) <= kCarHigh)
                    continue;
                car(c, q);
            }
        }
    }
    // The player car is a learner that may stop for a spot or a line at any moment: it is given
    // a car's length more room than other traffic, and it is looked for along the lanes ahead as
    // well as straight ahead (round a bend it would be missed).
    if (km::Object* player = life::PlayerCar()) {
        const glm::vec3 at = player->transform().position();
        consider(at, kCarHalf + 4.5f, halfWidth + 0.4f, "player");
        float before = 0.f;
        int id = lane;
        const TrafficSpawner* facts = Facts();
        const float near = halfWidth + 0.4f;   ///< m from the lane's line
        for (int k = 0; k < 3 && id >= 0 && before < look; ++k) {
            // Well clear of the lane's box the player car is further than that from its line.
            bool clear = false;
            if (facts && !everyone) {
                const glm::vec4& b = facts->laneFacts().box[id];
                const float reach = near + kMargin;
                clear = at.x < b.x - reach || at.x > b.z + reach || at.z < b.y - reach || at.z > b.w + reach;
            }
            float side = 1e9f;
            const float on = clear ? 0.f : AlongLane(id, at, &side) - (k == 0 ? along : 0.f);
            if (side < near && on > 0.f) {
                const float gap = before + on - kCarHalf - (kCarHalf + 4.5f);
                if (gap < best) {
                    best = gap;
                    if (what) *what = "player";
                }
                break;
            }
            before += LaneLength(id) - (k == 0 ? along : 0.f);
            id = k == 0 ? nextLane_ : -1;
        }
    }
    // People: one outside the box, or more than 3 m above or below, is out of the test's reach.
    if (everyone) {
        for (const auto& ref : Walker::all)
            if (const Walker* w = ref.get(); w && w->gameObject()->activeInHierarchy())
                if (const glm::vec3 q = w->transform().position(); std::abs(q.y - p.y) <= 3.f) consider(q, 0.4f, halfWidth + 0.6f, "person");
    } else {
        Walkers().ForEachNear(minX, maxX, minZ, maxZ, [&](const glm::vec3& q) {
            if (q.x < minX || q.x > maxX || q.z < minZ || q.z > maxZ || std::abs(q.y - p.y) > 3.f) return;
            consider(q, 0.4f, halfWidth + 0.6f, "person");
        });
    }
    return best;
}

float TrafficCar::PassStanding(float look, std::string* what) {
    // The passing room: the two cars' half widths (0.96 m at most for a trial car, 0.91 m for
    // traffic) and a hand's breadth.
    constexpr float kPassRoom = 2.f;    ///< m between the centres, side by side
    constexpr float kMostOver = 1.1f;   ///< m over at most: the car keeps to its half of the road
    glm::vec3 f{0.f, 0.f, 1.f};
    const glm::vec3 line = PointAt(lane, along, &f);   // on the lane's centre
    const glm::vec3 r{f.z, 0.f, -f.x};
    float best = 1e9f;
    sideWant_ = 0.f;
    for (km::Object* car : life::StandingTrialCars()) {
        const glm::vec3 d = car->transform().position() - line;
        const float ahead = glm::dot(d, f), off = glm::dot(d, r);
        if (std::abs(d.y) > 3.f || ahead < -2.f * kCarHalf || ahead > look + 2.f * kCarHalf || std::abs(off) > kPassRoom) continue;
        const float over = kPassRoom - off;
        if (off > 0.f && over <= kMostOver) {
            // At the kerb: over to pass it, and wait short of it until over.
            if (ahead < 30.f) sideWant_ = std::max(sideWant_, over);
            if (side_ >= over - 0.05f || ahead <= 0.f) continue;
        }
        const float gap = ahead - 2.f * kCarHalf;
        if (ahead > 0.f && gap < best) {
            best = gap;
            if (what) *what = "car";
        }
    }
    return best;
}

float TrafficCar::TargetSpeed() {
    const world::Lane& l = graph->lanes[lane];
    float target = std::clamp(l.speedLimit / 3.6f * cruise, 4.f, 14.f);
    // Round a corner at a corner's pace, and into one: it comes out of it onto a lane that may
    // hold a car standing just past the junction.
    auto sharp = [&](int id) {
        const world::Lane& k = graph->lanes[id];
        if (k.junction < 0 || k.points.size() < 2) return false;
        const glm::vec3 a = k.points[1] - k.points[0], b = k.DirectionAtEnd();
        return glm::dot(glm::normalize(glm::vec3(a.x, 0.f, a.z)), glm::normalize(glm::vec3(b.x, 0.f, b.z))) < 0.7f;
    };
    const float remaining = LaneLength(lane) - along;
    if (sharp(lane) || (nextLane_ >= 0 && sharp(nextLane_) && remaining < 15.f)) target = std::min(target, 6.f);
    std::string why;
    auto limit = [&](float v, const char* reason) {
        if (v < target) {
            target = v;
            why = reason;
        }
    };
    if (nextLane_ < 0) {
        const auto& next = graph->Next(lane);
        // Only on into a loaded town: a way into one that is not is a dead end.
        if (spawner) nextLane_ = spawner->NextLane(lane);
        else if (!next.empty()) nextLane_ = next[Random() % next.size()];
    }
    // A junction ahead: its control and whether it is clear.
    if (l.junction < 0 && nextLane_ >= 0 && graph->lanes[nextLane_].junction >= 0 && remaining < 40.f) {
        const int j = graph->lanes[nextLane_].junction;
        const world::Junction& junction = graph->junctions[j];
        const float heading = world::HeadingOf(l.DirectionAtEnd());
        const float stopAt = remaining - 1.f;
        switch (junction.control) {
            case world::JunctionControl::TrafficLights: {
                const life::Signal s = life::SignalAt(j, heading, km::Time::time());
                // On amber a car too close to stop goes on.
                if (s == life::Signal::Red || (s == life::Signal::Amber && StoppingSpeed(stopAt) > speed - 0.5f))
                    limit(StoppingSpeed(stopAt), "signal");
                break;
            }
            case world::JunctionControl::Stop:
                if (!stopDone_) {
                    limit(StoppingSpeed(stopAt), "stop");
                    if (remaining < 3.f && speed < 0.3f && (stopWait_ += km::Time::fixedDeltaTime()) >= 1.5f) stopDone_ = true;
                }
                break;
            case world::JunctionControl::GiveWay:
                limit(std::max(4.f, StoppingSpeed(stopAt - 6.f)), "giveway");
                break;
            default:
                break;
        }
        // A junction's way is claimed by the first car to come up to it clear: one whose way
        // crosses or joins it (or the player car in the junction) makes this one wait at the
        // line. A car holding its claim goes on; one that stands short of the junction a while
        // lets its claim go, so it blocks no one while it waits.
        if (remaining < 12.f && holding_ != j) {
            if (JunctionTaken(j, nextLane_)) limit(StoppingSpeed(stopAt), "junction");
            else if (target > 0.5f && remaining < 8.f) holding_ = j, holdLane_ = nextLane_, holdWait_ = 0.f;
        }
        if (holding_ == j && speed < 0.3f && (holdWait_ += km::Time::fixedDeltaTime()) > 2.f) holding_ = -1;
    }
    // Through the junction: the claim goes with it.
    if (holding_ >= 0 && l.junction != holding_ && (nextLane_ < 0 || graph->lanes[nextLane_].junction != holding_)) holding_ = -1;
    std::string what;
    const float look = LookAhead();
    std::string passing;
    const float standing = PassStanding(look, &passing);
    float gap = GapAhead(look, kLookWidth, &what);
    if (gapCheck) {
        std::string scanned;
        const float full = GapAheadByFullScan(look, kLookWidth, &scanned);
        ++gapCheck->searches;
        gapCheck->found += gap < 1e8f;
        if ((full != gap || scanned != what) && gapCheck->difference.empty())
            gapCheck->difference = gameObject()->name + " at " + std::to_string(km::Time::time()) + " s: the search found " +
                                   std::to_string(gap) + " (" + what + "), the full scan " + std::to_string(full) + " (" + scanned + ")";
    }
    if (standing < gap) gap = standing, what = passing;
    if (gap < 1e8f) {
        const float v = gap < kStopGap ? 0.f : StoppingSpeed(gap - kStopGap);
        if (v < target) {
            target = v;
            why = what;
        }
    }
    waitingFor = target < 0.5f ? why : std::string();
    return target;
}

unsigned TrafficCar::Random() const { return spawner ? spawner->NextRandom() : 1u; }

float TrafficCar::AlongLane(int laneId, const glm::vec3& p, float* side) const {
    const auto& pts = graph->lanes[laneId].points;
    float walked = 0.f, best = 1e9f, at = 0.f;
    for (size_t i = 1; i < pts.size(); ++i) {
        const glm::vec3 a = pts[i - 1], b = pts[i];
        const glm::vec2 ab(b.x - a.x, b.z - a.z), ap(p.x - a.x, p.z - a.z);
        const float len = glm::length(ab);
        const float t = len > 1e-4f ? std::clamp(glm::dot(ap, ab) / (len * len), 0.f, 1.f) : 0.f;
        const float d = glm::length(ap - ab * t);
        if (d < best) best = d, at = walked + t * len;
        walked += len;
    }
    if (side) *side = best;
    return at;
}

namespace {
// Two ways through a junction cross or join: they end at the same place, or pass within a car's
// width of each other away from where they start.
bool Conflict(const world::RoadGraph& g, int a, int b) {
    if (a == b) return false;
    static std::map<std::pair<const world::RoadGraph*, std::pair<int, int>>, bool> known;
    const auto key = std::make_pair(&g, std::minmax(a, b));
    if (auto it = known.find(key); it != known.end()) return it->second;
    const world::Lane& la = g.lanes[a];
    const world::Lane& lb = g.lanes[b];
    bool hit = la.to == lb.to;
    if (!hit && la.from != lb.from)
        for (size_t i = 0; i < la.points.size() && !hit; ++i)
            for (size_t k = 0; k < lb.points.size() && !hit; ++k)
                hit = life::GroundDistance(la.points[i], lb.points[k]) < 2.6f;
    return known[key] = hit;
}

// The way through a junction a car is on or has claimed.
int WayThrough(const world::RoadGraph& g, int lane, int junction) { return lane >= 0 && g.lanes[lane].junction == junction ? lane : -1; }
}  // namespace

bool TrafficCar::JunctionTaken(int junction, int movement) const {
    if (spawner)
        for (const TrafficCar* c : spawner->cars()) {
            if (c == this || !c->gameObject()->activeInHierarchy() || c->lane < 0) continue;
            int way = WayThrough(*graph, c->lane, junction);
            if (way < 0 && c->holding_ == junction) way = c->holdLane_;
            if (way >= 0 && Conflict(*graph, way, movement)) return true;
        }
    // The player car has the way in the junction, and coming into it: moving and a few metres
    // from its edge, nose towards the middle.
    if (km::Object* player = life::PlayerCar()) {
        const world::Junction& j = graph->junctions[junction];
        const glm::vec3 p = player->transform().position();
        const float d = life::GroundDistance(p, j.centre);
        if (d < j.radius - 1.f) return true;
        if (d < j.radius + 7.f) {
            auto* body = player->GetComponent<km::Rigidbody>();
            const glm::vec3 v = body ? body->velocity() : glm::vec3(0.f);
            const glm::vec3 in = j.centre - p;
            if (glm::length(glm::vec2(v.x, v.z)) > 1.f && glm::dot(glm::vec2(v.x, v.z), glm::vec2(in.x, in.z)) > 0.f) return true;
        }
    }
    return false;
}

void TrafficCar::Drive(float dt) {
    if (StopCar || !graph || lane < 0) return;   // held: no drive, no wheels
    const float target = TargetSpeed();
    speed = speed < target ? std::min(target, speed + kAccel * dt) : std::max(target, speed - kBrake * dt);
    if (target <= 0.f && speed < kBrake * dt) speed = 0.f;
    along += speed * dt;
    // Over to pass a car at the kerb and back, at a walking pace sideways.
    side_ += std::clamp(sideWant_ - side_, -0.8f * dt, 0.8f * dt);
    float len = LaneLength(lane);
    while (along > len) {
        along -= len;
        if (nextLane_ < 0) {
            gameObject()->SetActive(false);   // a dead end: taken off the road
            return;
        }
        lane = nextLane_;
        nextLane_ = -1;
        stopDone_ = false;
        stopWait_ = 0.f;
        len = LaneLength(lane);
    }
    const float heading = Pose();
    // The wheels roll with the distance and the front ones follow the bend. A car standing where
    // it stood at the last turn of its wheels (nothing in the tree changed) leaves them as they are;
    // so does one that no camera can show (the turn is worked out from the car's place, not added
    // to the last one, so the wheels are right again the moment it is turned once more).
    wheelAngle_ = std::fmod(wheelAngle_ + speed * dt / 0.33f * 57.2958f, 360.f);
    // Out of every camera's sight nothing shows them: they are turned when the car comes into it.
    if (!inSight_) return;
    if (wheelsTree_ == km::SceneTreeVersion() && wheelsLane_ == lane && wheelsAlong_ == along && wheelsAngle_ == wheelAngle_) return;
    wheelsTree_ = km::SceneTreeVersion(), wheelsLane_ = lane, wheelsAlong_ = along, wheelsAngle_ = wheelAngle_;
    if (km::Transform* wheels = transform().Find("Wheels")) {
        glm::vec3 dirAhead{0, 0, 1};
        PointAt(lane, std::min(along + 3.f, len), &dirAhead);
        const float steer = std::clamp(world::HeadingOf(dirAhead) - heading, -30.f, 30.f);
        const glm::quat rear = life::Pitch(wheelAngle_);
        const glm::quat front = std::abs(steer) < 30.f ? km::EulerToQuat({wheelAngle_, steer, 0.f}) : rear;
        for (km::Transform* w : wheels->children())
            w->SetLocalRotation(w->gameObject()->name.rfind("Front", 0) == 0 ? front : rear);
    }
}

float TrafficCar::Pose() {
    glm::vec3 dir{0, 0, 1};
    const glm::vec3 on = PointAt(lane, along, &dir);
    const glm::vec3 p = on - glm::vec3(dir.z, 0.f, -dir.x) * side_;   // over toward the road's middle
    const float heading = world::HeadingOf(dir);
    const glm::quat q = life::Yaw(heading);
    // The body is looked up again only when the scene tree changed.
    if (bodyVersion_ != km::SceneTreeVersion()) {
        body_ = GetComponent<km::Rigidbody>();
        bodyVersion_ = km::SceneTreeVersion();
    }
    if (auto* body = body_; body && body->isKinematic) {
        body->MovePosition(p);
        body->MoveRotation(q);
    } else {
        transform().SetPositionAndRotation(p, q);
    }
    return heading;
}

void TrafficCar::FixedUpdate() { Drive(km::Time::fixedDeltaTime()); }

// ---- the spawner -------------------------------------------------------------------------------

namespace {
const std::vector<std::string>& TrafficModels() {
    static const std::vector<std::string> names = [] {
        const std::vector<std::string> wanted = {"Bmw_M6_GT3", "FordEcosport", "HindustanAmbassador", "Honda_acord_phev",
                                                 "Hyundai_Santro_Xing", "Jeep_Compass", "Mahindra_Scorpio_2009", "Suzuki_Lingyang_2010",
                                                 "Suzuki_Maruti_800_1986", "Suzuki_Maruti_Ertiga_2012", "SuzukiMaruti"};
        world::PrepareCarModels(wanted);   // side by side, not one after another on the first spawn
        std::vector<std::string> out;
        for (const std::string& n : wanted)
            if (world::CarModelFor(n)) out.push_back(n);
        if (out.empty()) out = world::CarModelNames();
        return out;
    }();
    return names;
}
}  // namespace

unsigned TrafficSpawner::NextRandom() {
    rng_ = rng_ * 1664525u + 1013904223u;
    return rng_ >> 8;
}

void TrafficSpawner::Start() {
    // Each spawner its own stream, that the run's seed of chance turns as well.
    rng_ = (static_cast<unsigned>(seed) + km::Random::seed() * 7919u) * 2654435761u + 1u;
    const std::string name = !roads.empty() ? roads : gameObject()->scene() ? gameObject()->scene()->name() : std::string();
    graph_ = world::RoadGraphFor(name);
    if (!graph_) return;
    for (const world::Lane& l : graph_->lanes)
        if (l.junction < 0 && l.Length() > 12.f && !graph_->Next(l.id).empty()) spawnLanes_.push_back(l.id);
    laneFacts_.length.clear();
    laneFacts_.box.clear();
    for (const world::Lane& l : graph_->lanes) {
        laneFacts_.length.push_back(l.Length());
        glm::vec4 box(1e30f, 1e30f, -1e30f, -1e30f);
        for (const glm::vec3& q : l.points) box = {std::min(box.x, q.x), std::min(box.y, q.z), std::max(box.z, q.x), std::max(box.w, q.z)};
        laneFacts_.box.push_back(box);
    }
}

void TrafficSpawner::RefreshLiveLanes() {
    const int generation = ground_.generation();
    if (generation == groundGeneration_) return;
    groundGeneration_ = generation;
    laneLive_.assign(graph_->lanes.size(), 0);
    for (const world::Lane& l : graph_->lanes)
        laneLive_[l.id] = !l.points.empty() && ground_.Contains(l.points.front()) && ground_.Contains(l.points.back());
    liveSpawnLanes_.clear();
    for (int id : spawnLanes_)
        if (laneLive_[id]) liveSpawnLanes_.push_back(id);
}

bool TrafficSpawner::LaneLive(int laneId) {
    if (!graph_ || laneId < 0 || laneId >= static_cast<int>(graph_->lanes.size())) return false;
    RefreshLiveLanes();
    return laneLive_[laneId] != 0;
}

int TrafficSpawner::NextLane(int laneId) {
    if (!graph_) return -1;
    RefreshLiveLanes();
    int live[8], n = 0;
    for (int id : graph_->Next(laneId))
        if (n < 8 && laneLive_[id]) live[n++] = id;
    return n ? live[NextRandom() % n] : -1;
}

glm::vec3 TrafficSpawner::Focus() const {
    if (km::Object* car = life::PlayerCar()) return car->transform().position();
    if (km::Camera* cam = km::Camera::main()) return cam->transform().position();
    return glm::vec3(1e9f);
}

int TrafficSpawner::activeCars() const {
    int n = 0;
    for (const TrafficCar* c : cars_)
        if (c->gameObject()->activeSelf()) ++n;
    return n;
}

bool TrafficSpawner::LaneFree(int laneId, float distance) const {
    const world::Lane& l = graph_->lanes[laneId];
    glm::vec3 p = l.points.front();
    float left = distance;
    for (size_t i = 1; i < l.points.size(); ++i) {
        const float len = glm::distance(l.points[i - 1], l.points[i]);
        if (left <= len) {
            p = l.points[i - 1] + (l.points[i] - l.points[i - 1]) * (len > 0 ? left / len : 0.f);
            break;
        }
        left -= len;
    }
    for (const TrafficCar* c : cars_)
        if (c->gameObject()->activeSelf() && glm::distance(c->transform().position(), p) < 14.f) return false;
    if (km::Object* player = life::PlayerCar(); player && glm::distance(player->transform().position(), p) < 14.f) return false;
    return true;
}

TrafficCar* TrafficSpawner::Take() {
    for (TrafficCar* c : cars_)
        if (!c->gameObject()->activeSelf()) return c;
    if (static_cast<int>(cars_.size()) >= maxCars) return nullptr;
    const std::vector<std::string>& pool = models.empty() ? TrafficModels() : models;
    if (pool.empty()) return nullptr;
    const std::string model = pool[NextRandom() % pool.size()];
    km::Object* root = km::CreateObject("TrafficCar" + std::to_string(cars_.size() + 1), gameObject());
    if (!world::BuildCarModel(model, root)) {
        km::Destroy(root);
        return nullptr;
    }
    root->tag = "ai";
    const world::CarModelSpec spec = *world::CarModelFor(model);
    auto* body = root->AddComponent<km::Rigidbody>();
    body->isKinematic = true;
    body->useGravity = false;
    body->mass = spec.mass;
    km::Object* colliders = km::CreateObject("Colliders", root);
    km::Object* shell = km::CreateObject("body", colliders);
    shell->tag = "ai";
    auto* box = shell->AddComponent<km::BoxCollider>();
    box->SetSize(spec.bodySize);
    box->SetCenter({0.f, spec.bodySize.y * 0.5f + 0.1f, spec.bodyCentreZ});
    // The sign sensor sits three levels below the root, at the nose.
    km::Object* sensors = km::CreateObject("Sensors", root);
    km::Object* front = km::CreateObject("Front", sensors);
    km::Object* sensor = km::CreateObject("Sensor", front);
    sensor->tag = "AI_Stop";
    sensor->transform().SetLocalPosition({0.f, 0.8f, spec.bodyCentreZ + spec.bodySize.z * 0.5f + 0.5f});
    auto* s = sensor->AddComponent<km::BoxCollider>();
    s->SetIsTrigger(true);
    s->SetSize({1.2f, 1.f, 1.f});
    life::PutOnLifeLayer(root);
    auto* car = root->AddComponent<TrafficCar>();
    car->spawner = this;
    car->cruise = 0.6f + 0.3f * static_cast<float>(NextRandom() % 100) / 100.f;
    cars_.push_back(car);
    return car;
}

TrafficCar* TrafficSpawner::PlaceCar(int lane, float along) {
    if (!graph_ || lane < 0 || lane >= static_cast<int>(graph_->lanes.size())) return nullptr;
    TrafficCar* c = Take();
    if (!c) return nullptr;
    c->gameObject()->SetActive(true);
    c->Place(graph_, lane, along);
    return c;
}

int TrafficSpawner::SpawnAround(const glm::vec3& centre, int count) {
    if (!graph_) return 0;
    RefreshLiveLanes();
    int made = 0;
    std::vector<int> lanes = liveSpawnLanes_;
    std::sort(lanes.begin(), lanes.end(), [&](int a, int b) {
        return life::GroundDistance(graph_->lanes[a].points.front(), centre) < life::GroundDistance(graph_->lanes[b].points.front(), centre);
    });
    for (int id : lanes) {
        if (made >= count) break;
        const float at = graph_->lanes[id].Length() * 0.5f;
        if (!LaneFree(id, at)) continue;
        if (!PlaceCar(id, at)) break;
        ++made;
    }
    return made;
}

namespace {
const std::vector<const char*> kSolid{"Colliders/body"};
}  // namespace

void TrafficSpawner::Update() {
    if (!graph_ || spawnLanes_.empty()) return;
    const glm::vec3 focus = Focus();
    if (focus.x > 1e8f) return;
    life::LimitLifeDrawDistance();
    RefreshLiveLanes();
    // Where each camera that draws traffic stands and how far it draws it (with a car's room, as
    // a car's parts lie about its root): a car beyond them all has nothing of it drawn. With no
    // camera at all, every car counts as seen.
    struct Sight {
        glm::vec3 at;
        float reach;   ///< m
    };
    std::vector<Sight> sights;
    for (const km::Camera* cam : km::Camera::allCameras()) {
        const km::CameraData d = cam->Data();
        if (!((d.cullingMask >> life::kLifeLayer) & 1)) continue;
        const float far = d.layerCullDistances[life::kLifeLayer] > 0.f ? d.layerCullDistances[life::kLifeLayer] : d.farClipPlane;
        sights.push_back({d.position, far + 5.f});
    }
    for (TrafficCar* c : cars_) {
        if (!c->gameObject()->activeSelf()) continue;
        const glm::vec3 p = c->transform().position();
        const float d = life::GroundDistance(p, focus);
        // Out of range, or on a town that was streamed out: taken off the road.
        if (c->lane < 0 || !laneLive_[c->lane] || d > despawnDistance) {
            c->gameObject()->SetActive(false);
            continue;
        }
        solids_.Update(c->gameObject(), kSolid, d);
        c->inSight_ = sights.empty() ||
                      std::any_of(sights.begin(), sights.end(), [&](const Sight& s) { return glm::distance(p, s.at) <= s.reach; });
    }
    if (liveSpawnLanes_.empty() || activeCars() >= maxCars) return;
    // One new car a frame at most, on a free lane in the ring around the player.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int id = liveSpawnLanes_[NextRandom() % liveSpawnLanes_.size()];
        const world::Lane& l = graph_->lanes[id];
        const float at = l.Length() * 0.5f;
        const float d = life::GroundDistance(l.points[l.points.size() / 2], focus);
        if (d < minSpawnDistance || d > maxSpawnDistance || !LaneFree(id, at)) continue;
        PlaceCar(id, at);
        break;
    }
}
