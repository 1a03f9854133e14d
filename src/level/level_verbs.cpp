// The headless driver's level verb: the player car driven along a straight scripted path to a
// scene object (a spot, a wall), so scripts can play a level without the driving controls.
//   drive PATH SPEED    head for the object at SPEED m/s and stop on it
//   drive stop          let go of the car
#include <string>

#include <glm/geometric.hpp>

#include "level/game_manager.hpp"
#include "engine/core/object.hpp"
#include "engine/core/script_verbs.hpp"
#include "engine/physics/rigidbody.hpp"

namespace {

class ScriptedDrive : public km::Component {
public:
    km::Ref<km::Object> goal;
    float speed = 0;   ///< m/s
    void FixedUpdate() override {
        auto* body = GetComponent<km::Rigidbody>();
        if (!body || !goal) return;
        glm::vec3 to = goal->transform().position() - body->position();
        to.y = 0;
        const float d = glm::length(to);
        glm::vec3 v = body->velocity();
        if (d < 0.1f) {
            body->SetVelocity({0, v.y, 0});
            body->SetAngularVelocity(glm::vec3(0));
            return;
        }
        // Slow down over the last metres so the car comes to rest on the goal.
        const float s = std::min(speed, d * 2.f);
        const glm::vec3 h = to / d * s;
        body->SetVelocity({h.x, v.y, h.z});
        body->SetAngularVelocity(glm::vec3(0));
    }
};

bool Register() {
    km::ScriptVerbs::Register("drive", "drive PATH SPEED | drive stop", [](const std::vector<std::string>& a) {
        GameManager* gm = GameManager::gameManager.get();
        if (!gm || !gm->temp) return km::VerbResult::Fail("drive: no player car in a running level");
        km::Object* car = gm->temp.get();
        auto* drive = car->GetComponent<ScriptedDrive>();
        if (!drive) drive = car->AddComponent<ScriptedDrive>();
        if (a.size() == 1 && a[0] == "stop") {
            drive->goal.reset();
            return km::VerbResult::Ok();
        }
        if (a.size() != 2) return km::VerbResult::Fail("usage: drive PATH SPEED | drive stop");
        km::Object* goal = km::FindObject(a[0]);
        if (!goal) return km::VerbResult::Fail("drive: no object " + a[0]);
        drive->goal = goal;
        try {
            drive->speed = std::stof(a[1]);
        } catch (...) {
            return km::VerbResult::Fail("drive: not a speed: " + a[1]);
        }
        return km::VerbResult::Ok();
    });
    return true;
}

[[maybe_unused]] const bool registered = Register();

}  // namespace
