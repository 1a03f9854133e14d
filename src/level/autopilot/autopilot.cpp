// The autopilot: drives the player car along the level's route with the controls a player has
// (the stick steers, the triggers press the pedals, the handbrake holds the car in a spot, the
// keys work the indicators, gears, headlights and wipers), so a headless run plays a level the way
// a person would: it indicates before a turn, stops at stop lines and slows at give-way lines,
// keeps under the limit of a speed zone, reverses into a reverse-only spot, and parks.
//   autopilot on | off
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "level/game_manager.hpp"
#include "level/level_links.hpp"
#include "level/parking.hpp"
#include "level/rule_zones.hpp"
#include "level/stop_signs.hpp"
#include "platform/core/log.hpp"
#include "platform/core/object.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/script_verbs.hpp"
#include "platform/core/time.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/rigidbody.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/vehicle_control.hpp"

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
    void Step() {
        if (held_ != km::KeyCode::None && armed_) {
            km::Input::InjectKey(held_, false);
            held_ = km::KeyCode::None;
            armed_ = false;
        } else if (held_ != km::KeyCode::None) {
            armed_ = true;
        }
    }
    bool Busy() const { return held_ != km::KeyCode::None; }
    void Release() {
        if (held_ != km::KeyCode::None) km::Input::InjectKey(held_, false);
        held_ = km::KeyCode::None;
        armed_ = false;
    }

private:
    km::KeyCode held_ = km::KeyCode::None;
    bool armed_ = false;
};

class Autopilot : public km::Component {
public:
    std::vector<Leg> legs;
    std::vector<StopLine> stops;
    std::vector<SpeedZone> limits;
    size_t next = 0;

    void Plan() {
        legs.clear();
        stops.clear();
        limits.clear();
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
                auto near = std::find_if(legs.begin(), legs.end(), [&](const Leg& l) { return glm::distance(l.at, p) < 0.5f; });
                if (near == legs.end()) near = legs.insert(legs.end(), {p, {}, false});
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
                if (auto* l = z->GetComponent<SpeedLimits>()) {
                    auto* box = z->GetComponent<km::BoxCollider>();
                    limits.push_back({z, box ? box->size / 2.f : glm::vec3(4, 2, 10), l->speedLimit});
                }
            }
    }

    void OnDisable() override { Release(); }
    void Release() {
        for (const char* a : {"LeftStickX", "RightTrigger", "LeftTrigger"}) km::Input::ClearAxis(a);
        km::Input::InjectKey(km::KeyCode::Space, false);
        tap_.Release();
    }

    void FixedUpdate() override {
        auto* body = GetComponent<km::Rigidbody>();
        auto* car = GetComponent<VehicleControl>();
        if (!body) return;
        tap_.Step();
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
        const glm::vec3 fwd = Flat(transform().forward());
        const glm::vec3 pos = body->position();
        glm::vec3 to = leg.at - pos;
        to.y = 0;
        const float dist = glm::length(to);
        const float v = glm::dot(body->velocity(), fwd);   // + forward, - backward
        const bool beforeReverse = !leg.spot && next + 1 < legs.size() && legs[next + 1].reverse;
        if (!leg.spot && dist < (beforeReverse ? 1.f : kPassed)) {
            ++next;
            return;
        }
        if (leg.spot && !backOut_ && (dist < 0.25f || (dist < 2.f && glm::dot(to, leg.reverse ? -fwd : fwd) < 0.f))) {
            // Square in the spot, or out again along its axis for another go.
            const glm::vec3 axis = Flat(leg.spot->transform().forward());
            const float lateral = std::fabs(glm::dot(pos - leg.at, glm::vec3(axis.z, 0, -axis.x)));
            const float facing = glm::dot(fwd, leg.reverse ? -axis : axis);
            if (lateral < 0.4f && facing > 0.985f) reached_ = true;
            else backOut_ = true;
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
        Forward(car);
        // Into a spot the car follows the spot's own axis, so it arrives straight in it.
        glm::vec3 aim = to;
        if (leg.spot) {
            const glm::vec3 axis = Flat(leg.spot->transform().forward());
            const float ahead = glm::dot(to, axis);
            if (ahead > 0.5f) aim = to - axis * std::max(0.f, ahead - 3.f);
        }
        const float alpha = Wrap(Heading(aim) - Heading(fwd));
        const float wheel = Pursuit(alpha, glm::length(aim));
        Indicate(car, pos, fwd);
        // Slow for the spot and for sharp turns; halt at a stop line, crawl over a give-way line.
        float target = Cruise(pos);
        if (leg.spot) target = std::min(target, 0.8f * dist + 0.8f);
        // Arrive slowly where the car will stop to back into a spot.
        if (!leg.spot && next + 1 < legs.size() && legs[next + 1].reverse) target = std::min(target, 0.6f * dist + 0.6f);
        target = std::min(target, std::max(2.f, target * (1.f - std::fabs(alpha) / 1.6f)));
        target = std::min(target, AtLines(pos, fwd, v));
        const bool hold = target <= 0.f && std::fabs(v) < 0.3f;
        Drive(wheel / kFullLock, v, target, hold);
    }

private:
    bool reached_ = false;
    bool lightsDone_ = false, wipersDone_ = false;
    double signalledAt_ = -100;
    double haltedAt_ = -1;
    Tap tap_;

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

    // The manual drive selects forward and reverse with the gear keys; the automatic box needs none.
    void Forward(VehicleControl* car) {
        if (car && car->manualGearDrive && car->reverseGearActive && !tap_.Busy()) tap_.Press(km::KeyCode::LeftShift);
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
    // car has stood there a moment, a crawl over a give-way line.
    float AtLines(glm::vec3 pos, glm::vec3 fwd, float v) {
        float allowed = 1e9f;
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

    // Backing into a spot: the car's rear leads, aimed along the spot's axis so it ends square in it.
    void Reverse(const Leg& leg, glm::vec3 pos, glm::vec3 fwd, float v, VehicleControl* car) {
        if (car && car->manualGearDrive && !car->reverseGearActive && !tap_.Busy()) {
            if (std::fabs(v) < 0.3f) tap_.Press(km::KeyCode::LeftControl);
            Controls(0, 0, true);
            return;
        }
        // Stand still first: the automatic gearbox takes a brake pressed at rest as reverse.
        if (v > 0.3f) {
            Controls(0, -1.f, false);
            reverseReady_ = false;
            return;
        }
        const glm::vec3 axis = Flat(leg.spot->transform().forward());   // the way a car parked nose-in faces
        // The rear axle leads: it is aimed at a point on the spot's axis a little further in
        // than itself, so the car is drawn onto the axis and ends square in the spot.
        const glm::vec3 rear = pos - fwd * (kWheelbase / 2.f);
        glm::vec3 to = leg.at - pos;
        to.y = 0;
        const float dist = glm::length(to);
        const float in = glm::dot(rear - leg.at, axis);   // < 0 while short of the spot's centre
        glm::vec3 aim = leg.at + axis * std::min(in + 2.5f, 1.5f) - rear;
        aim.y = 0;
        const glm::vec3 back = -fwd;
        const float alpha = Wrap(Heading(aim) - Heading(back));
        // Going backwards, the steering turns the rear the other way.
        const float wheel = -Pursuit(alpha, glm::length(aim));
        const float target = std::min(1.6f, 0.5f * dist + 0.5f);
        const float speed = -v;
        if (car && car->manualGearDrive) {
            // The manual drive's accelerator drives backwards in reverse.
            Controls(wheel / kFullLock, speed < target - 0.2f ? 1.f : 0.f, false);
            return;
        }
        // Automatic: the brake held at rest reverses; let go to coast when fast enough.
        if (!reverseReady_) {
            Controls(wheel / kFullLock, 0.f, false);
            reverseReady_ = true;
            return;
        }
        Controls(wheel / kFullLock, speed < target ? -1.f : 0.f, false);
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
            Controls(0, 0, false);
            return;
        }
        if (!leg.reverse) {
            // Nose-in: back out, the rear aimed at a point on the axis outside.
            const glm::vec3 rear = pos - fwd * (kWheelbase / 2.f);
            glm::vec3 aim = outside - rear;
            aim.y = 0;
            const float wheel = -Pursuit(Wrap(Heading(aim) - Heading(-fwd)), glm::length(aim));
            if (car && car->manualGearDrive) {
                if (!car->reverseGearActive) {
                    if (!tap_.Busy() && std::fabs(v) < 0.3f) tap_.Press(km::KeyCode::LeftControl);
                    Controls(0, 0, true);
                    return;
                }
                Controls(wheel / kFullLock, -v < 1.2f ? 1.f : 0.f, false);
                return;
            }
            if (v > 0.3f) {
                Controls(0, -1.f, false);
                return;
            }
            Controls(wheel / kFullLock, -v < 1.2f ? -1.f : 0.f, false);
            return;
        }
        // Backed in: drive out forwards along the axis.
        Forward(car);
        glm::vec3 aim = outside - pos;
        aim.y = 0;
        const float wheel = Pursuit(Wrap(Heading(aim) - Heading(fwd)), glm::length(aim));
        Drive(wheel / kFullLock, v, 1.5f, false);
    }

    bool reverseReady_ = false;
    bool backOut_ = false;
};

// When the autopilot took the wheel (game time), for the level's time.
double startedAt = 0;

bool Register() {
    km::ScriptVerbs::Register("autopilot", "autopilot on|off", [](const std::vector<std::string>& a) {
        if (a.size() != 1 || (a[0] != "on" && a[0] != "off")) return km::VerbResult::Fail("usage: autopilot on|off");
        GameManager* gm = GameManager::gameManager.get();
        if (!gm || !gm->temp) return km::VerbResult::Fail("autopilot: no player car in a running level");
        km::Object* car = gm->temp.get();
        auto* pilot = car->GetComponent<Autopilot>();
        if (a[0] == "off") {
            if (pilot) pilot->SetEnabled(false);
            return km::VerbResult::Ok();
        }
        if (!pilot) {
            pilot = car->AddComponent<Autopilot>();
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
        pilot->Plan();
        startedAt = km::Time::time();
        return km::VerbResult::Ok();
    });
    return true;
}

[[maybe_unused]] const bool registered = Register();

}  // namespace
