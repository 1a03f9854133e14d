// The autopilot: drives the player car along the level's route with the controls a player has
// (the stick steers, the triggers press the pedals, the handbrake holds the car in a spot, the
// keys work the indicators, gears, headlights and wipers), so a headless run plays a level the way
// a person would: it indicates before a turn, stops at stop lines and slows at give-way lines,
// keeps under the limit of a speed zone, gives way to cars and people ahead, shifts a manual
// gearbox, reverses into a reverse-only spot, and parks. In a time trial it takes each car in turn.
//   autopilot on | off
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "level/game_manager.hpp"
#include "level/level_links.hpp"
#include "level/life/ai_cars.hpp"
#include "level/life/pedestrians.hpp"
#include "level/life/traffic.hpp"
#include "level/offence.hpp"
#include "level/parking.hpp"
#include "level/rule_zones.hpp"
#include "level/stop_signs.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/script_verbs.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "vehicle/driver_walk.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/physics/wheel_collider.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/car_rig.hpp"
#include "vehicle/vehicle_control.hpp"
#include "world/levels/level_description.hpp"
#include "world/roads/road_graph.hpp"

namespace {

constexpr float kCruise = 5.5f;      ///< m/s, under the learner pedal's top speed
constexpr float kPassed = 2.5f;      ///< m, a through point counts as reached
constexpr float kWheelbase = 2.5f;   ///< m
constexpr float kFullLock = 37.5f;   ///< degrees
constexpr float kSpeedUnit = 2.7f;   ///< the game's speed figure per m/s
constexpr float kLimitScale = 1.24f; ///< speed signs compare the figure x 1.24
constexpr float kStopShort = 3.2f;   ///< m from the car's centre to a stop line when it halts
constexpr float kSignalAhead = 22.f; ///< m before a turn the indicator goes on
constexpr float kPi = 3.14159265f;

glm::vec3 Flat(glm::vec3 v) {
    v.y = 0;
    const float l = glm::length(v);
    return l > 1e-5f ? v / l : glm::vec3(0, 0, 1);
}

float Heading(glm::vec3 d) { return std::atan2(d.x, d.z); }

glm::vec3 Flat0(glm::vec3 v) { return {v.x, 0.f, v.z}; }

float Wrap(float a) {
    while (a > kPi) a -= 2 * kPi;
    while (a < -kPi) a += 2 * kPi;
    return a;
}

struct Leg {
    glm::vec3 at{0.f};
    km::Ref<km::Object> spot;   // set when the car parks here
    bool reverse = false;       // backed into (a reverse-only spot)
};

struct StopLine {
    km::Ref<StopSign1> zone;
    glm::vec3 line{0.f}, along{0.f, 0.f, 1.f};
    bool yield = false;
    bool done = false;
};

// A junction's traffic lights seen from the arm the route comes in by.
struct SignalLine {
    km::Ref<SignalPhase> phase;
    glm::vec3 line{0.f}, along{0.f, 0.f, 1.f};
    bool passed = false;
};

struct SpeedZone {
    km::Ref<km::Object> zone;
    glm::vec3 half{0.f};
    int limit = 0;
};

// A key pressed for one physics step, as a finger taps it.
class Tap {
public:
    void Press(km::KeyCode k) {
        if (held_ == km::KeyCode::None) {
            km::Input::InjectKey(k, true);
            held_ = k;
        }
    }
    // The key is let go after a step down, and stays up for two steps before the next press, so
    // pressing the same key again is seen as a new press.
    void Step() {
        if (held_ != km::KeyCode::None && armed_) {
            km::Input::InjectKey(held_, false);
            held_ = km::KeyCode::None;
            armed_ = false;
            rest_ = 2;
        } else if (held_ != km::KeyCode::None) {
            armed_ = true;
        } else if (rest_ > 0) {
            --rest_;
        }
    }
    bool Busy() const { return held_ != km::KeyCode::None || rest_ > 0; }
    void Release() {
        if (held_ != km::KeyCode::None) km::Input::InjectKey(held_, false);
        held_ = km::KeyCode::None;
        armed_ = false;
        rest_ = 0;
    }

private:
    km::KeyCode held_ = km::KeyCode::None;
    bool armed_ = false;
    int rest_ = 0;
};

class Autopilot : public km::Component {
public:
    std::vector<Leg> legs;
    std::vector<StopLine> stops;
    std::vector<SpeedZone> limits;
    std::vector<SignalLine> signals;
    size_t next = 0;

    void Plan() {
        legs.clear();
        stops.clear();
        limits.clear();
        signals.clear();
        next = 0;
        reached_ = false;
        lightsDone_ = wipersDone_ = false;
        GameManager* gm = GameManager::gameManager.get();
        if (km::Object* route = km::FindObject("Route"))
            for (km::Transform* c : route->transform().children()) legs.push_back({c->position(), {}, false});
        if (gm)
            for (auto& s : gm->allParkings) {
                if (!s) continue;
                const glm::vec3 p = s->transform().position();
                // The route point that is the spot (the nearest within half a metre) becomes it.
                auto near = legs.end();
                for (auto it = legs.begin(); it != legs.end(); ++it)
                    if (!it->spot && glm::distance(it->at, p) < 0.5f && (near == legs.end() || glm::distance(it->at, p) < glm::distance(near->at, p))) near = it;
                if (near == legs.end()) near = legs.insert(legs.end(), {p, {}, false});
                near->at = p;
                near->spot = s->gameObject();
                near->reverse = s->reverseDirection;
            }
        if (km::Object* zones = km::FindObject("Zones"))
            for (km::Transform* c : zones->transform().children()) {
                km::Object* z = c->gameObject();
                if (auto* s = z->GetComponent<StopSign1>(); s && !s->isStopper && c->childCount() > 0) {
                    const glm::vec3 line = c->GetChild(0)->position();
                    stops.push_back({s, line, Flat(c->forward()), s->isYieldStopSign, false});
                }
                if (auto* p = z->GetComponent<SignalPhase>()) {
                    // The zone lies just past the line: the line is its back edge.
                    auto* box = z->GetComponent<km::BoxCollider>();
                    const glm::vec3 along = Flat(c->forward());
                    signals.push_back({p, c->position() - along * ((box ? box->size().z / 2.f : 0.6f) + 0.6f), along, false});
                }
                if (auto* l = z->GetComponent<SpeedLimits>()) {
                    auto* box = z->GetComponent<km::BoxCollider>();
                    limits.push_back({z, box ? box->size() / 2.f : glm::vec3(4, 2, 10), l->speedLimit});
                }
            }
    }

    // The car it drives is the level's player car of the moment: a time trial hands over from
    // car to car, and the new one starts where it stands.
    bool Bind() {
        GameManager* gm = GameManager::gameManager.get();
        km::Object* now = gm ? gm->temp.get() : nullptr;
        if (!now) return false;
        if (now == car_.get()) return true;
        const bool first = !car_;
        car_ = now;
        start_ = now->transform().position();
        Release();
        reached_ = backOut_ = reverseReady_ = false;
        if (first) {
            Plan();
            return true;
        }
        // The cars change once a spot is done: skip it and the route the new car does not drive,
        // on to the point after the one nearest to it.
        if (next < legs.size() && legs[next].spot) ++next;
        if (next >= legs.size()) return true;
        const glm::vec3 at = now->transform().position();
        size_t best = next;
        for (size_t i = next; i < legs.size(); ++i) {
            if (glm::distance(Flat0(legs[i].at), Flat0(at)) < glm::distance(Flat0(legs[best].at), Flat0(at))) best = i;
            if (legs[i].spot) break;
        }
        next = legs[best].spot ? best : best + 1;
        return true;
    }

    // A card that holds the game still (how to play) is closed as a player would close it.
    void Update() override {
        if (km::Time::timeScale == 0.f && car_ && ++heldFrames_ % 10 == 0) LevelLinks::Tell(&LevelInterface::PressFrontDialog);
    }

    void OnDisable() override { Release(); }
    void Release() {
        for (const char* a : {"LeftStickX", "RightTrigger", "LeftTrigger"}) km::Input::ClearAxis(a);
        km::Input::InjectKey(km::KeyCode::Space, false);
        tap_.Release();
    }

    void FixedUpdate() override {
        if (!Bind()) return;
        seen_.swap(seenNow_);
        seenNow_.clear();
        auto* body = offence::BodyOf(car_.get());
        auto* car = car_->GetComponent<VehicleControl>();
        if (!body) return;
        tap_.Step();
        // A player turns the intro's page first and drives once the driver has walked in and
        // sits at the wheel.
        if (!DriverWalkIn::DriverAtWheel()) {
            Controls(0, 0, false);
            auto* walk = car_->GetComponent<DriverWalkIn>();
            if (walk && !walk->Begun()) LevelLinks::Tell(&LevelInterface::PressFrontDialog);
            return;
        }
        Switches(car);
        // A parked spot is done once the level has moved past it (it switches itself off).
        if (next < legs.size() && legs[next].spot && reached_ && !legs[next].spot->activeInHierarchy()) {
            ++next;
            reached_ = false;
        }
        if (next >= legs.size()) {
            Controls(0, 0, true);
            return;
        }
        const Leg& leg = legs[next];
        const glm::vec3 fwd = Flat(car_->transform().forward());
        const glm::vec3 pos = body->position();
        glm::vec3 to = leg.at - pos;
        to.y = 0;
        const float dist = glm::length(to);
        const float v = glm::dot(body->velocity(), fwd);   // + forward, - backward
        const bool beforeReverse = !leg.spot && next + 1 < legs.size() && legs[next + 1].reverse;
        const glm::vec3 from = next > 0 ? legs[next - 1].at : start_;
        // A through point is passed when the car is near it or level with it.
        const bool levelWith = glm::dot(Flat0(pos - leg.at), Flat0(leg.at - from)) > 0.f;
        if (!leg.spot && (dist < (beforeReverse ? 1.f : kPassed) || (!beforeReverse && levelWith))) {
            ++next;
            return;
        }
        // A spot left behind (the car pushed past it, or overshooting): out along its axis and in again.
        if (leg.spot && !leg.reverse && !backOut_ && !reached_ && dist >= 2.f && dist < 14.f && glm::dot(to, fwd) < 0.f) backOut_ = true;
        if (leg.spot && !backOut_ && (dist < 0.25f || (dist < 2.f && glm::dot(to, leg.reverse ? -fwd : fwd) < 0.f))) {
            // Square in the spot, or out again along its axis for another go.
            const glm::vec3 axis = Flat(leg.spot->transform().forward());
            const float lateral = std::fabs(glm::dot(pos - leg.at, glm::vec3(axis.z, 0, -axis.x)));
            const float facing = glm::dot(fwd, leg.reverse ? -axis : axis);
            if (lateral < 0.22f && facing > 0.985f) reached_ = true, reachedAt_ = km::Time::time();
            else backOut_ = true;
        }
        // Pushed out of the spot again (a bump from behind): park again. Standing in it a while
        // without the spot taking the car (a corner not covered): out and in again.
        if (reached_ && leg.spot && dist > 0.8f) reached_ = false;
        if (reached_ && leg.spot && km::Time::time() - reachedAt_ > 4.0) {
            reached_ = false;
            backOut_ = true;
        }
        if (reached_) {
            Controls(0, 0, true);
            return;
        }
        if (backOut_) {
            BackOut(leg, pos, fwd, v, car);
            return;
        }
        if (leg.reverse) {
            Reverse(leg, pos, fwd, v, car);
            return;
        }
        if (!Forward(car, v)) return;
        // Along the route it aims a few metres ahead on the route's own line, so it keeps to its
        // lane through a bend rather than cutting across to the next point; into a spot it
        // follows the spot's own axis, so it arrives straight in it.
        glm::vec3 aim = beforeReverse ? to : AimAhead(pos, from, std::clamp(1.5f + 0.3f * v, 2.5f, 3.5f)) - pos;
        aim.y = 0;
        bool planned = false;
        if (leg.spot) {
            aim = to;
            const glm::vec3 axis = Flat(leg.spot->transform().forward());
            const float ahead = glm::dot(to, axis);
            if (ahead > 0.5f) aim = to - axis * std::max(0.f, ahead - 3.f);
            // Into a bay off the aisle: along a planned way, as into one backwards.
            const glm::vec3 rear = pos - fwd * (kWheelbase / 2.f);
            if (fwdFor_ != leg.spot.get() && dist < 12.f && std::fabs(glm::dot(fwd, axis)) < 0.4f) PlanInto(leg, rear, fwd, axis);
            if (fwdFor_ == leg.spot.get() && !fwdPath_.empty()) {
                aim = AimOnPlan(fwdPath_, rear, 2.4f, axis) - (pos - fwd * (kWheelbase / 2.f));
                aim.y = 0.f;
                planned = true;
            }
        }
        const float alpha = Wrap(Heading(aim) - Heading(fwd));
        const float wheel = Pursuit(alpha, glm::length(aim));
        Indicate(car, pos, fwd);
        // Slow for the spot and for sharp turns; halt at a stop line, crawl over a give-way line.
        float target = Cruise(pos);
        if (leg.spot) target = std::min(target, 0.8f * dist + 0.8f);
        if (planned) target = std::min(target, 1.2f);
        // Arrive slowly where the car will stop to back into a spot.
        if (!leg.spot && next + 1 < legs.size() && legs[next + 1].reverse) target = std::min(target, 0.6f * dist + 0.6f);
        target = std::min(target, std::max(2.f, target * (1.f - std::fabs(alpha) / 1.6f)));
        target = std::min(target, AtLines(pos, fwd, v));
        target = std::min(target, GiveWay(pos, fwd, Flat(AimAhead(pos, from, 8.f) - pos)));
        // A person the car came too near stands still until it has gone: after a while waiting
        // for one, the car backs off a little to let them walk on.
        if (retreat_ > 0.f || (target <= 0.f && std::fabs(v) < 0.3f && HeldPerson(pos, fwd))) {
            if (retreat_ <= 0.f) {
                if (heldSince_ < 0) heldSince_ = km::Time::time();
                if (km::Time::time() - heldSince_ > 4.0 && ClearBehind(pos, fwd)) retreat_ = 2.f, retreatFrom_ = pos, heldSince_ = -1;
            }
            if (retreat_ > 0.f) {
                if (glm::distance(Flat0(pos), Flat0(retreatFrom_)) >= retreat_ || !Backward(car, v)) {
                    if (glm::distance(Flat0(pos), Flat0(retreatFrom_)) >= retreat_) retreat_ = 0.f, reverseReady_ = false;
                    if (retreat_ <= 0.f) Controls(0, 0, true);
                    return;
                }
                if (v > 0.3f) {
                    Controls(0, -1.f, false);
                    return;
                }
                if (!reverseReady_ && !(car && (car->manualGearDrive || ManualBox(car)))) {
                    Controls(0.f, 0.f, false);
                    reverseReady_ = true;
                    return;
                }
                Back(car, 0.f, v, 0.8f);
                return;
            }
        } else {
            heldSince_ = -1;
        }
        const bool hold = target <= 0.f && std::fabs(v) < 0.3f;
        Drive(wheel / kFullLock, v, target, hold);
    }

private:
    km::Ref<km::Object> car_;
    glm::vec3 start_{0.f};   // where the car stood when it was given its route
    bool reached_ = false;
    bool lightsDone_ = false, wipersDone_ = false;
    double signalledAt_ = -100;
    double shiftedAt_ = -100;
    double haltedAt_ = -1;
    Tap tap_;
    int heldFrames_ = 0;

    static void Controls(float steer, float pedal, bool hand) {
        km::Input::SetAxis("LeftStickX", std::clamp(steer, -1.f, 1.f));
        km::Input::SetAxis("RightTrigger", pedal > 0 ? 1.f : 0.f);
        km::Input::SetAxis("LeftTrigger", pedal < 0 ? 1.f : 0.f);
        km::Input::InjectKey(km::KeyCode::Space, hand);
    }

    // Accelerate towards `target` (m/s forward), brake above it; the handbrake when held.
    void Drive(float steer, float v, float target, bool hold) {
        if (hold) {
            Controls(steer, 0, true);
            return;
        }
        const bool accel = v < target - 0.2f;
        // Brake only while moving forward: the automatic gearbox reverses a car braked at rest.
        const bool brake = v > 0.6f && (v > target + 1.0f || (target <= 0.f && v > 0.3f));
        Controls(steer, accel ? 1.f : (brake ? -1.f : 0.f), false);
    }

    // The point `look` metres on along the route's line from where the car is level with it,
    // going no further than the next spot.
    glm::vec3 AimAhead(glm::vec3 pos, glm::vec3 from, float look) const {
        glm::vec3 a = Flat0(from), b = Flat0(legs[next].at);
        const glm::vec3 ab = b - a;
        const float len2 = glm::dot(ab, ab);
        const float t = len2 > 1e-4f ? std::clamp(glm::dot(Flat0(pos) - a, ab) / len2, 0.f, 1.f) : 1.f;
        glm::vec3 cur = a + ab * t;
        for (size_t i = next; i < legs.size(); ++i) {
            const glm::vec3 to = Flat0(legs[i].at);
            const float d = glm::distance(cur, to);
            if (d >= look) return cur + (to - cur) * (look / d);
            look -= d;
            cur = to;
            if (legs[i].spot || (i + 1 < legs.size() && legs[i + 1].reverse)) break;
        }
        return cur;
    }

    static float Pursuit(float alpha, float distance) {
        // Pure pursuit: the steering angle that puts the car on an arc through the aim point.
        const float look = std::max(distance, 3.f);
        return std::atan(2.f * kWheelbase * std::sin(alpha) / look) * 180.f / kPi;
    }

    // Headlights on in the dark, wipers on in the rain: once, at the start, by their keys.
    void Switches(VehicleControl* car) {
        if (tap_.Busy() || !car) return;
        GameManager* gm = GameManager::gameManager.get();
        if (!lightsDone_) {
            lightsDone_ = true;
            if (Dark() && car->isUpperHeadlight == 0) tap_.Press(km::KeyCode::L);
            return;
        }
        if (!wipersDone_) {
            wipersDone_ = true;
            if (gm && gm->isRainOn) tap_.Press(km::KeyCode::R);
        }
    }

    static bool Dark() {
        if (VrelGameConstants::GameMode.get() == "Night") return true;
        for (km::Scene* s : km::SceneManager::LoadedScenes())
            if (s->name().find("_Night") != std::string::npos) return true;
        return false;
    }

    static bool ManualBox(const VehicleControl* car) { return car && !car->carSetting.automaticGear; }
    static bool InForwardGear(const VehicleControl* car) { return !car->NeutralGear && car->currentGear >= 1; }
    static bool InReverseGear(const VehicleControl* car) { return !car->NeutralGear && car->currentGear == 0; }

    // Ready to drive forwards. The manual drive selects forward with the gear-up key; a manual
    // gearbox is walked up from reverse through neutral into first with the car held still, and
    // then shifted up and down by the engine's speed. False while the car is held for a shift.
    bool Forward(VehicleControl* car, float v) {
        if (!car) return true;
        if (car->manualGearDrive && car->reverseGearActive && !tap_.Busy()) tap_.Press(km::KeyCode::LeftShift);
        if (!ManualBox(car)) return true;
        if (!InForwardGear(car)) {
            if (!tap_.Busy() && std::fabs(v) < 0.3f) tap_.Press(km::KeyCode::LeftShift);
            Controls(0, std::fabs(v) > 0.3f ? -1.f : 0.f, std::fabs(v) <= 0.3f);
            return false;
        }
        // Shifted by the road speed, as a driver hears it: the engine speed the car's speed
        // gives in a gear (a spinning wheel would shift it up with the car standing). Up above
        // the box's shift-up speed when the next gear still pulls, down below its shift-down speed.
        const int top = static_cast<int>(car->carSetting.gears.size()) - 1;
        const int g = car->currentGear;
        if (!tap_.Busy() && km::Time::time() - shiftedAt_ > 1.5) {
            if (g < top && EngineSpeed(car, v, g) > car->carSetting.shiftUpRPM &&
                EngineSpeed(car, v, g + 1) > 1.2f * car->carSetting.shiftDownRPM) {
                tap_.Press(km::KeyCode::LeftShift);
                shiftedAt_ = km::Time::time();
            } else if (g >= 2 && EngineSpeed(car, v, g) < car->carSetting.shiftDownRPM) {
                tap_.Press(km::KeyCode::LeftControl);
                shiftedAt_ = km::Time::time() - 1.0;   // down again soon when braking to a stand
            }
        }
        return true;
    }

    // Engine revolutions a minute at `v` m/s in gear `g`, from the driven wheels' size.
    static float EngineSpeed(const VehicleControl* car, float v, int g) {
        float radius = 0.3f;
        for (const auto& w : car->wheels)
            if (w.collider) radius = w.collider->radius;
        const auto& gears = car->carSetting.gears;
        const float ratio = g >= 0 && g < static_cast<int>(gears.size()) ? std::fabs(gears[static_cast<size_t>(g)]) : 1.f;
        return std::fabs(v) / (2.f * kPi * radius) * 60.f * ratio;
    }

    // Ready to drive backwards: the manual drive and a manual gearbox select reverse with the
    // gear-down key, the car held still; the automatic box needs none.
    bool Backward(VehicleControl* car, float v) {
        if (!car) return true;
        const bool wanted = ManualBox(car) ? !InReverseGear(car) : (car->manualGearDrive && !car->reverseGearActive);
        if (!wanted) return true;
        if (!tap_.Busy() && std::fabs(v) < 0.3f) tap_.Press(km::KeyCode::LeftControl);
        Controls(0, std::fabs(v) > 0.3f ? -1.f : 0.f, std::fabs(v) <= 0.3f);
        return false;
    }

    // Drives backwards at up to `target` m/s: the accelerator in a reverse gear, the brake of an
    // automatic box held at rest.
    void Back(VehicleControl* car, float steer, float v, float target) {
        const float speed = -v;
        if (car && car->manualGearDrive) {
            Controls(steer, speed < target - 0.2f ? 1.f : 0.f, false);
            return;
        }
        Controls(steer, speed < target ? -1.f : 0.f, false);
    }

    // The speed allowed with other road users ahead: a scripted or traffic car in the lane in
    // front or about to cross it, a person on the road in front. 0 halts the car. `way` is the
    // route's direction a few metres on (through a turn, the lane the car is turning into).
    float GiveWay(glm::vec3 pos, glm::vec3 fwd, glm::vec3 way) const {
        float allowed = 1e9f;
        auto consider = [&](glm::vec3 at, glm::vec3 velocity, float halfWidth) {
            // Where it is now and where it will be over the next two seconds.
            for (float t = 0.f; t <= 2.01f; t += 0.5f) {
                const glm::vec3 p = at + velocity * t - pos;
                const float ahead = glm::dot(p, fwd);
                const float across = std::fabs(p.x * fwd.z - p.z * fwd.x);
                if (ahead < 1.5f || ahead > 16.f || across > halfWidth) continue;
                const float room = ahead - 7.f;
                allowed = std::min(allowed, room < 0.5f ? 0.f : 0.6f * room);
            }
        };
        for (WaypointCar* c : WaypointCar::members()) {
            if (!WaypointCar::Counts(c)) continue;
            auto* b = c->GetComponent<km::Rigidbody>();
            const bool moving = c->enabled() && b && !b->isKinematic;
            // A standing car is waited for only ahead in this car's own lane, or the lane it turns
            // into (the end of a queue there): one standing across the way or facing it is waiting
            // for this car, and is not waited for in turn.
            if (!moving && !Along(c->transform().forward(), fwd, way)) continue;
            consider(c->transform().position(), moving ? b->velocity() : glm::vec3(0.f), 2.4f);
        }
        for (TrafficCar* c : TrafficCar::members()) {
            if (!TrafficCar::Counts(c)) continue;
            const glm::vec3 facing = c->transform().forward();
            if (c->speed < 0.3f && !Along(facing, fwd, way)) continue;
            consider(c->transform().position(), facing * c->speed, 2.4f);
        }
        // A person in the car's way is waited for; one beside it (on the kerb, or stopped by the
        // car's nearness) is passed at a crawl.
        size_t index = 0;
        for (km::Object* p : km::FindObjectsWithTag("Pedestrian")) {
            // Where the person walks to in the next seconds, from how they moved since last step.
            const glm::vec3 at = p->transform().position();
            glm::vec3 walk(0.f);
            if (const glm::vec3* before = seen_.Find(p, index); before && km::Time::fixedDeltaTime() > 0.f)
                walk = (at - *before) / km::Time::fixedDeltaTime();
            seenNow_.Put(p, at, index++);
            if (glm::length(walk) > 3.f) walk = glm::vec3(0.f);   // moved by a respawn, not walking
            const glm::vec3 d = at - pos;
            // Through a turn the car's nose sweeps over the corner's kerb: a person standing there,
            // off the lane the car turns into, is passed at a crawl rather than waited for (they
            // wait for the car in turn).
            const bool standing = glm::length(walk) < 0.2f;
            const bool offTheWay = glm::dot(way, way) > 0.f &&
                std::fabs(d.x * way.z - d.z * way.x) / glm::length(way) > 2.f;
            if (!(standing && offTheWay)) consider(at, walk, 2.f);
            const float ahead = glm::dot(d, fwd), across = std::fabs(d.x * fwd.z - d.z * fwd.x);
            if (ahead > 0.f && ahead < 10.f && across < 2.8f) allowed = std::min(allowed, 1.5f);
        }
        return allowed;
    }

    // A car facing the way this one drives now or the way its route goes on.
    static bool Along(glm::vec3 facing, glm::vec3 fwd, glm::vec3 way) {
        const glm::vec3 f = Flat(facing);
        return glm::dot(f, fwd) >= 0.7f || glm::dot(f, way) >= 0.7f;
    }

    // Room to back off 2 m: no car or person within a few metres behind, and no stop line or
    // traffic light passed just now (backing over it again would break it).
    bool ClearBehind(glm::vec3 pos, glm::vec3 fwd) const {
        auto near = [&](glm::vec3 at) {
            const glm::vec3 d = at - pos;
            const float behind = -glm::dot(d, fwd), across = std::fabs(d.x * fwd.z - d.z * fwd.x);
            return behind > 0.f && behind < 8.f && across < 2.5f;
        };
        for (TrafficCar* c : TrafficCar::members())
            if (TrafficCar::Counts(c) && near(c->transform().position())) return false;
        for (WaypointCar* c : WaypointCar::members())
            if (WaypointCar::Counts(c) && near(c->transform().position())) return false;
        for (km::Object* p : km::FindObjectsWithTag("Pedestrian"))
            if (near(p->transform().position())) return false;
        for (const SignalLine& s : signals)
            if (s.passed && glm::dot(pos - s.line, s.along) < 6.f) return false;
        for (const StopLine& s : stops)
            if (s.done && glm::dot(pos - s.line, s.along) < 6.f) return false;
        return true;
    }

    // A person held still by the car's nearness, a few metres ahead of it.
    bool HeldPerson(glm::vec3 pos, glm::vec3 fwd) const {
        for (PedestrianController* p : PedestrianController::members()) {
            if (!p->frozen || !PedestrianController::Counts(p)) continue;
            const glm::vec3 d = p->transform().position() - pos;
            if (glm::dot(d, fwd) > 0.f && glm::length(glm::vec2(d.x, d.z)) < 6.f) return true;
        }
        return false;
    }

    // The indicator of a turn the route makes a little ahead, switched on before it.
    void Indicate(VehicleControl* car, glm::vec3 pos, glm::vec3 fwd) {
        if (!car || tap_.Busy() || km::Time::time() - signalledAt_ < 9.0) return;
        // The route's heading where it is kSignalAhead metres on, against the car's own.
        float walked = 0.f;
        glm::vec3 from = pos;
        for (size_t i = next; i < legs.size(); ++i) {
            walked += glm::distance(from, legs[i].at);
            if (walked > kSignalAhead + 12.f || legs[i].spot) break;
            if (walked > 6.f && i + 1 < legs.size()) {
                const float turn = Wrap(Heading(Flat(legs[i + 1].at - legs[i].at)) - Heading(fwd));
                if (std::fabs(turn) > 1.0f && walked <= kSignalAhead) {
                    const bool left = turn < 0;
                    if (!(left ? car->isLeftBlinkerOn : car->isRightBlinkerOn)) tap_.Press(left ? km::KeyCode::Q : km::KeyCode::E);
                    signalledAt_ = km::Time::time();
                    return;
                }
            }
            from = legs[i].at;
        }
    }

    // The cruising speed here: under the limit of a speed zone the car is in or about to enter.
    float Cruise(glm::vec3 pos) const {
        float v = kCruise;
        for (const SpeedZone& z : limits) {
            if (!z.zone) continue;
            const glm::vec3 local = z.zone->transform().InverseTransformPoint(pos);
            if (std::fabs(local.x) <= z.half.x + 2.f && std::fabs(local.z) <= z.half.z + 6.f)
                v = std::min(v, 0.85f * static_cast<float>(z.limit) / (kLimitScale * kSpeedUnit));
        }
        return v;
    }

    // The speed allowed before the next stop or give-way line ahead: 0 at a stop line until the
    // car has stood there a moment, a crawl over a give-way line, 0 before lights that are not
    // green (unless amber comes too late to stop).
    float AtLines(glm::vec3 pos, glm::vec3 fwd, float v) {
        float allowed = 1e9f;
        for (SignalLine& s : signals) {
            if (s.passed || !s.phase || s.phase->junction < 0) continue;
            const float ahead = glm::dot(s.line - pos, s.along);
            const float across = glm::length(glm::cross(s.line - pos, s.along));
            if (glm::dot(fwd, s.along) < 0.7f || across > 3.f || ahead > 30.f) continue;
            if (ahead < 1.2f) {
                s.passed = true;   // the nose is over the line
                continue;
            }
            const life::Signal shown = life::SignalAt(s.phase->junction, s.phase->heading, km::Time::time());
            if (shown == life::Signal::Green) continue;
            const float room = std::max(0.f, ahead - kStopShort);
            // Amber with no room left to stop comfortably: on through.
            if (shown == life::Signal::Amber && room < v * v / (2.f * 2.5f) && v > 1.f) continue;
            allowed = std::min(allowed, room < 0.4f ? 0.f : std::min(kCruise, 0.7f * room + 0.3f));
        }
        for (StopLine& s : stops) {
            if (s.done || !s.zone) continue;
            const float ahead = glm::dot(s.line - pos, s.along);
            const float across = glm::length(glm::cross(s.line - pos, s.along));
            if (glm::dot(fwd, s.along) < 0.7f || across > 3.f || ahead > 25.f) continue;
            if (ahead < kStopShort - 1.5f) {
                s.done = true;   // over the line
                continue;
            }
            const float room = std::max(0.f, ahead - kStopShort);
            if (s.yield) {
                allowed = std::min(allowed, std::max(1.5f, 0.6f * room + 1.5f));
                continue;
            }
            if (s.zone->carStopped) {
                // Stood at the line: a moment more, then on.
                if (haltedAt_ < 0) haltedAt_ = km::Time::time();
                if (km::Time::time() - haltedAt_ > 1.0) {
                    s.done = true;
                    haltedAt_ = -1;
                    continue;
                }
                allowed = 0.f;
                continue;
            }
            allowed = std::min(allowed, room < 0.4f ? 0.f : std::min(kCruise, 0.7f * room + 0.3f));
            // A sign that never saw the car come in (it started inside the zone) is not waited for.
            if (room < 0.4f && std::fabs(v) < 0.2f) {
                if (haltedAt_ < 0) haltedAt_ = km::Time::time();
                if (km::Time::time() - haltedAt_ > 3.0) {
                    s.done = true;
                    haltedAt_ = -1;
                }
            }
        }
        return allowed;
    }

    // The way nose-in into a bay off the aisle, for the rear axle: on along the aisle, a quarter
    // circle onto the bay's axis, and straight in to where the rear axle stands with the car
    // centred. The circle is as wide as the room to the bay allows (at least the car's own
    // turning circle); with too little room left the plain approach goes on.
    void PlanInto(const Leg& leg, glm::vec3 rear, glm::vec3 fwd, glm::vec3 axis) {
        const glm::vec3 along = Flat(fwd - axis * glm::dot(fwd, axis));
        const glm::vec3 centreAt = Flat0(leg.at);
        const float x0 = glm::dot(Flat0(rear) - centreAt, along);         // < 0 before the axis
        const float bayHalf = 2.5f;
        const float y0 = glm::dot(Flat0(rear) - centreAt, axis) + bayHalf;   // < 0 out in the aisle
        // As tight as the car turns well: the tighter, the further out in the aisle it is square
        // with the bay (its nose swings wide into the bay beyond otherwise).
        const float r = std::min(-x0, std::max(3.6f, -y0 - 1.2f));
        if (r < 3.6f || -y0 < 2.f) return;
        fwdFor_ = leg.spot.get();
        fwdPath_.clear();
        const glm::vec3 start = Flat0(rear) + along * (-x0 - r);
        for (int k = 0; k <= 4; ++k) fwdPath_.push_back(Flat0(rear) + (start - Flat0(rear)) * (static_cast<float>(k) / 4.f));
        const glm::vec3 c = start + axis * r;
        for (int k = 1; k <= 12; ++k) {
            const float t = 1.5707963f * static_cast<float>(k) / 12.f;
            fwdPath_.push_back(c - axis * (r * std::cos(t)) + along * (r * std::sin(t)));
        }
        const glm::vec3 end = centreAt - axis * (kWheelbase / 2.f);
        const glm::vec3 joined = fwdPath_.back();
        if (glm::dot(end - joined, axis) > 0.2f)
            for (int k = 1; k <= 6; ++k) fwdPath_.push_back(joined + (end - joined) * (static_cast<float>(k) / 6.f));
    }

    // The point `look` metres on along a plan from where `from` is nearest it (past its end, on
    // along `beyond`).
    static glm::vec3 AimOnPlan(const std::vector<glm::vec3>& plan, glm::vec3 from, float look, glm::vec3 beyond) {
        size_t near = 0;
        for (size_t k = 1; k < plan.size(); ++k)
            if (glm::distance(plan[k], Flat0(from)) < glm::distance(plan[near], Flat0(from))) near = k;
        for (size_t k = near; k + 1 < plan.size(); ++k) {
            const float seg = glm::distance(plan[k], plan[k + 1]);
            if (seg >= look) return plan[k] + (plan[k + 1] - plan[k]) * (look / seg);
            look -= seg;
        }
        return plan.back() + beyond * look;
    }

    // Backing into a spot: the car's rear leads, aimed along the spot's axis so it ends square in it.
    void Reverse(const Leg& leg, glm::vec3 pos, glm::vec3 fwd, float v, VehicleControl* car) {
        if (!Backward(car, v)) return;
        // Stand still first: the automatic gearbox takes a brake pressed at rest as reverse.
        if (v > 0.3f) {
            Controls(0, -1.f, false);
            reverseReady_ = false;
            return;
        }
        const glm::vec3 axis = Flat(leg.spot->transform().forward());   // the way a car parked nose-in faces
        const glm::vec3 rear = pos - fwd * (kWheelbase / 2.f);
        glm::vec3 to = leg.at - pos;
        to.y = 0;
        const float dist = glm::length(to);
        // The way back in is planned once, standing where the car stopped past the bay: the rear
        // axle on a quarter circle from the aisle onto the bay's axis, then straight in along it
        // to where it stands when the car is centred. Its radius is the rear axle's distance
        // from the axis, so the arc meets the axis square.
        if (revFor_ != leg.spot.get()) {
            revFor_ = leg.spot.get();
            revPath_.clear();
            if (glm::dot(fwd, -axis) > 0.7f) {
                // Already facing out of the bay (after a try that ended crooked): straight back.
                revPath_.push_back(Flat0(leg.at) + axis * glm::dot(Flat0(rear - leg.at), axis));
            } else {
                const glm::vec3 along = Flat(fwd - axis * glm::dot(fwd, axis));   // the aisle, the way the car faces
                const float r = std::max(3.4f, glm::dot(Flat0(rear - leg.at), along));
                const glm::vec3 start = Flat0(rear), centre = start + axis * r;
                for (int k = 0; k <= 12; ++k) {
                    const float t = 1.5707963f * static_cast<float>(k) / 12.f;
                    revPath_.push_back(centre - axis * (r * std::cos(t)) - along * (r * std::sin(t)));
                }
            }
            const glm::vec3 end = Flat0(leg.at) + axis * (kWheelbase / 2.f + 0.4f);
            const glm::vec3 joined = revPath_.back();
            // Straight in from the arc's end, when it ends short of the rear axle's place.
            if (glm::dot(end - joined, axis) > 0.2f)
                for (int k = 1; k <= 6; ++k) revPath_.push_back(joined + (end - joined) * (static_cast<float>(k) / 6.f));
        }
        // Follow it: aim the rear axle at the point a little way on along the plan from where
        // it is nearest.
        size_t near = 0;
        for (size_t k = 1; k < revPath_.size(); ++k)
            if (glm::distance(revPath_[k], Flat0(rear)) < glm::distance(revPath_[near], Flat0(rear))) near = k;
        glm::vec3 aimAt = revPath_.back();
        float look = 1.4f;
        for (size_t k = near; k + 1 < revPath_.size(); ++k) {
            const float seg = glm::distance(revPath_[k], revPath_[k + 1]);
            if (seg >= look) {
                aimAt = revPath_[k] + (revPath_[k + 1] - revPath_[k]) * (look / seg);
                break;
            }
            look -= seg;
        }
        // Beyond the plan's end the aim goes on along the axis.
        if (near + 1 >= revPath_.size()) aimAt = revPath_.back() + axis * 1.4f;
        glm::vec3 aim = aimAt - Flat0(rear);
        aim.y = 0;
        const glm::vec3 back = -fwd;
        const float alpha = Wrap(Heading(aim) - Heading(back));
        // Going backwards, the steering turns the rear the other way.
        const float wheel = -Pursuit(alpha, glm::length(aim));
        // Slowly, so the wheel keeps up with the arc; the wheel is turned standing before the car
        // moves off.
        const float target = std::min(0.9f, 0.45f * dist + 0.3f);
        // Automatic: the brake is let go once before it is held at rest to reverse.
        if (!reverseReady_ && !(car && (car->manualGearDrive || ManualBox(car)))) {
            Controls(wheel / kFullLock, 0.f, false);
            reverseReady_ = true;
            steeredAt_ = km::Time::time();
            return;
        }
        if (km::Time::time() - steeredAt_ < 0.8 && std::fabs(v) < 0.2f) {
            Controls(wheel / kFullLock, 0.f, true);
            return;
        }
        Back(car, wheel / kFullLock, v, target);
    }

    // Out of a spot along its axis, the opposite way to going in, until clear of it; then the
    // approach starts again from there.
    void BackOut(const Leg& leg, glm::vec3 pos, glm::vec3 fwd, float v, VehicleControl* car) {
        const glm::vec3 axis = Flat(leg.spot->transform().forward());
        const float in = glm::dot(pos - leg.at, axis);   // how far in past the centre (negative: out)
        const glm::vec3 outside = leg.at - axis * 7.f;
        if (in < -5.f) {
            backOut_ = false;
            reverseReady_ = false;
            revFor_ = fwdFor_ = nullptr;
            Controls(0, 0, false);
            return;
        }
        if (!leg.reverse) {
            // Nose-in: back out, the rear aimed at a point on the axis outside.
            const glm::vec3 rear = pos - fwd * (kWheelbase / 2.f);
            glm::vec3 aim = outside - rear;
            aim.y = 0;
            const float wheel = -Pursuit(Wrap(Heading(aim) - Heading(-fwd)), glm::length(aim));
            if (!Backward(car, v)) return;
            if (v > 0.3f) {
                Controls(0, -1.f, false);
                return;
            }
            Back(car, wheel / kFullLock, v, 1.2f);
            return;
        }
        // Backed in: drive out forwards along the axis.
        if (!Forward(car, v)) return;
        glm::vec3 aim = outside - pos;
        aim.y = 0;
        const float wheel = Pursuit(Wrap(Heading(aim) - Heading(fwd)), glm::length(aim));
        Drive(wheel / kFullLock, v, 1.5f, false);
    }

    bool reverseReady_ = false;
    bool backOut_ = false;
    double heldSince_ = -1;
    double reachedAt_ = 0;                 // when the car stood square in the spot
    // Where each person stood, found by the person. The people come in the same order step after
    // step, so the entry at their place in that order is tried first.
    struct Places {
        std::vector<std::pair<const km::Object*, glm::vec3>> at;
        size_t IndexOf(const km::Object* o, size_t hint) const {
            if (hint < at.size() && at[hint].first == o) return hint;
            for (size_t i = 0; i < at.size(); ++i)
                if (at[i].first == o) return i;
            return at.size();
        }
        const glm::vec3* Find(const km::Object* o, size_t hint) const {
            const size_t i = IndexOf(o, hint);
            return i < at.size() ? &at[i].second : nullptr;
        }
        void Put(const km::Object* o, const glm::vec3& p, size_t hint) {
            if (const size_t i = IndexOf(o, hint); i < at.size()) at[i].second = p;
            else at.emplace_back(o, p);
        }
        void swap(Places& other) { at.swap(other.at); }
        void clear() { at.clear(); }
    };
    // Where each person stood at the last two steps, for how they walk.
    mutable Places seen_, seenNow_;
    double steeredAt_ = -100;              // when the wheel was turned for the way back in
    const km::Object* revFor_ = nullptr;   // the spot the way back in was planned for
    const km::Object* fwdFor_ = nullptr;   // the spot the way in nose first was planned for
    std::vector<glm::vec3> fwdPath_;       // the rear axle's way into it
    std::vector<glm::vec3> revPath_;       // the rear axle's way into it
    float retreat_ = 0.f;          ///< m still to back off
    glm::vec3 retreatFrom_{0.f};
};

// When the autopilot took the wheel (game time), for the level's time.
double startedAt = 0;

// The time trials' cars are spawned like the player's, on the road at the trial's pose.
struct SpawnedTrialCars final : world::TrialCarBuilder {
    km::Object* BuildCar(const std::string& name, glm::vec2 at, float heading, km::Transform* parent) override {
        return vehicle::SpawnCar(name, {at.x, 0.55f, at.y}, km::EulerToQuat({0.f, heading, 0.f}), parent);
    }
} trialCars;

bool Register() {
    // The level scenes are composed below the car rig's floor: it builds their time trials' cars.
    world::LevelSceneLinks::buildCar.Bind(trialCars);
    km::ScriptVerbs::Register("autopilot", "autopilot on|off", [](const std::vector<std::string>& a) {
        if (a.size() != 1 || (a[0] != "on" && a[0] != "off")) return km::VerbResult::Fail("usage: autopilot on|off");
        GameManager* gm = GameManager::gameManager.get();
        if (!gm) return km::VerbResult::Fail("autopilot: no running level");
        // It sits on an object of its own in the level, and takes the car once the level has one.
        km::Object* holder = km::FindObject("Autopilot");
        auto* pilot = holder ? holder->GetComponent<Autopilot>() : nullptr;
        if (a[0] == "off") {
            if (pilot) pilot->SetEnabled(false);
            return km::VerbResult::Ok();
        }
        if (!pilot) {
            holder = km::CreateObject("Autopilot", gm->gameObject());
            pilot = holder->AddComponent<Autopilot>();
            // One line per level for the level runs: how it ended, when, and why a loss.
            LevelLinks::levelEnded.Add(pilot, [](bool won) {
                const double t = km::Time::time() - startedAt;
                char when[32];
                std::snprintf(when, sizeof when, "%.1f", t);
                std::string line = "autopilot: " + VrelGameConstants::GameMode.get() + " level " +
                                   std::to_string(GameManager::gameManager.thisLevelNumber()) + (won ? " won" : " lost") + " after " + when + " s";
                if (!won) line += ": " + (LevelLinks::reasonToLose.empty() ? std::string("lives used up") : LevelLinks::reasonToLose);
                km::Log::Info(line);
            });
        }
        pilot->SetEnabled(true);
        if (gm->temp) pilot->Bind();
        startedAt = km::Time::time();
        return km::VerbResult::Ok();
    });
    return true;
}

[[maybe_unused]] const bool registered = Register();

}  // namespace
