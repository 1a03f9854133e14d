// The autopilot: drives the player car along the level's route with the controls a player has
// (the stick steers, the triggers press the pedals, the handbrake holds the car in a spot), so a
// headless run plays a level the way a person would.
//   autopilot on | off
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "level/game_manager.hpp"
#include "level/parking.hpp"
#include "platform/core/object.hpp"
#include "platform/core/script_verbs.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/rigidbody.hpp"

namespace {

constexpr float kCruise = 5.5f;      ///< m/s, under the learner pedal's top speed
constexpr float kPassed = 2.5f;      ///< m, a through point counts as reached
constexpr float kWheelbase = 2.5f;   ///< m
constexpr float kFullLock = 37.5f;   ///< degrees

struct Leg {
    glm::vec3 at{0.f};
    km::Ref<km::Object> spot;   // set when the car parks here
};

class Autopilot : public km::Component {
public:
    std::vector<Leg> legs;
    size_t next = 0;

    void Plan() {
        legs.clear();
        next = 0;
        GameManager* gm = GameManager::gameManager.get();
        if (km::Object* route = km::FindObject("Route"))
            for (km::Transform* c : route->transform().children()) legs.push_back({c->position(), {}});
        if (gm)
            for (auto& s : gm->allParkings) {
                if (!s) continue;
                const glm::vec3 p = s->transform().position();
                auto near = std::find_if(legs.begin(), legs.end(), [&](const Leg& l) { return glm::distance(l.at, p) < 0.5f; });
                if (near != legs.end()) near->spot = s->gameObject();
                else legs.push_back({p, s->gameObject()});
            }
    }

    static void Controls(float steer, bool accel, bool brake, bool hand) {
        km::Input::SetAxis("LeftStickX", std::clamp(steer, -1.f, 1.f));
        km::Input::SetAxis("RightTrigger", accel ? 1.f : 0.f);
        km::Input::SetAxis("LeftTrigger", brake ? 1.f : 0.f);
        km::Input::InjectKey(km::KeyCode::Space, hand);
    }

    void OnDisable() override { Release(); }
    static void Release() {
        for (const char* a : {"LeftStickX", "RightTrigger", "LeftTrigger"}) km::Input::ClearAxis(a);
        km::Input::InjectKey(km::KeyCode::Space, false);
    }

    void FixedUpdate() override {
        auto* body = GetComponent<km::Rigidbody>();
        if (!body) return;
        // A parked spot is done once the level has moved past it (it switches itself off).
        while (next < legs.size() && legs[next].spot && !legs[next].spot->activeInHierarchy() && reached_) {
            ++next;
            reached_ = false;
        }
        if (next >= legs.size()) {
            Controls(0, false, false, true);
            return;
        }
        const Leg& leg = legs[next];
        glm::vec3 fwd = transform().forward();
        fwd.y = 0;
        fwd = glm::normalize(fwd);
        glm::vec3 to = leg.at - body->position();
        to.y = 0;
        const float dist = glm::length(to);
        const float v = glm::dot(body->velocity(), fwd);
        if (!leg.spot && dist < kPassed) {
            ++next;
            return;
        }
        if (leg.spot && (dist < 0.25f || (dist < 2.f && glm::dot(to, fwd) < 0.f))) reached_ = true;
        if (reached_) {
            Controls(0, false, false, true);
            if (!leg.spot->activeInHierarchy()) ++next, reached_ = false;
            return;
        }
        // Into a spot the car follows the spot's own axis, so it arrives straight in it.
        glm::vec3 aim = to;
        if (leg.spot) {
            glm::vec3 axis = leg.spot->transform().forward();
            axis.y = 0;
            axis = glm::normalize(axis);
            const float ahead = glm::dot(to, axis);
            if (ahead > 0.5f) aim = to - axis * std::max(0.f, ahead - 3.f);
        }
        // Pure pursuit: the steering angle that puts the car on an arc through the aim point.
        const glm::vec3 right(fwd.z, 0, -fwd.x);
        const float alpha = std::atan2(glm::dot(aim, right), glm::dot(aim, fwd));
        const float look = std::max(glm::length(aim), 3.f);
        const float wheel = std::atan(2.f * kWheelbase * std::sin(alpha) / look) * 180.f / 3.14159265f;
        // Slow for the spot and for sharp turns.
        float target = kCruise;
        if (leg.spot) target = std::min(target, 0.8f * dist + 0.8f);
        target = std::min(target, std::max(2.f, kCruise * (1.f - std::fabs(alpha) / 1.6f)));
        const bool accel = v < target - 0.2f;
        const bool brake = v > target + 1.0f && v > 1.0f;
        Controls(wheel / kFullLock, accel, brake, false);
    }

private:
    bool reached_ = false;
};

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
        if (!pilot) pilot = car->AddComponent<Autopilot>();
        pilot->SetEnabled(true);
        pilot->Plan();
        return km::VerbResult::Ok();
    });
    return true;
}

[[maybe_unused]] const bool registered = Register();

}  // namespace
