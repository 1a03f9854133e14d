/*
 * Guides the player along a numbered checkpoint route and runs time trials over a sequence of
 * cars. On a route, a checkpoint passes the number in its object name to the Checkpointer above
 * it, which picks the next entry of its list as the goal, while a repeating call turns the arrow
 * toward it step by step. In a trial, carchanging makes one car drivable, parks the others, sets
 * the level's clock anew and sends the Tag gliding to the new car with the camera on it.
 */
#include "level/time_trial.hpp"

#include <cmath>
#include <charconv>
#include <string>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "level/game_manager.hpp"
#include "level/offence.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "vehicle/car_cameras.hpp"
#include "vehicle/vehicle_control.hpp"

KM_COMPONENT(Checkpointer) {
    t.Field("lookAtIndex", &Checkpointer::lookAtIndex);
    t.Field("cpPosition", &Checkpointer::cpPosition);
    t.Method("PointAt", &Checkpointer::PointAt);
    t.Method("SetLast", &Checkpointer::SetLast);
}
KM_COMPONENT(CheckpointCollision) {}
KM_COMPONENT(Tag) {}
KM_COMPONENT(TimeTrail) {
    t.Field("cars", &TimeTrail::cars);
    t.Field("timers", &TimeTrail::timers);
    t.Field("tag", &TimeTrail::tag);
    t.Method("carchanging", &TimeTrail::carchanging);
}

// ---- checkpoint route --------------------------------------------------------------------------

namespace {
// Depth first, parents before their children. An inactive object is left out together with
// everything below it, which shifts the indices of the entries after it.
void ListActive(km::Transform& t, std::vector<km::Ref<km::Object>>& out) {
    for (auto* ch : t.children()) {
        if (!ch->gameObject()->activeSelf()) continue;
        out.push_back(ch->gameObject());
        ListActive(*ch, out);
    }
}
}  // namespace

void Checkpointer::Start() {
    if (auto* a = km::FindObject("CheckpointArrow")) arrow = a;
    else km::Log::Warning("No Checkpoint Arrow found.");
    cp.clear();
    // The route object itself takes index 0, so with a flat list of active checkpoints named 1, 2,
    // 3 in order, the number in a name equals its index.
    cp.push_back(gameObject());
    ListActive(transform(), cp);
    InvokeRepeating("PointAt", 0.05f, 0.05f);
}

void Checkpointer::SetLast(int last) {
    if (!arrow) return;
    // With five entries, passing 3 aims the arrow at index 4, and passing 4 gives 5, which is past
    // the end and hides the arrow. Passing an earlier checkpoint again moves the goal back and
    // shows the arrow again.
    lookAtIndex = last + 1;
    if (lookAtIndex >= static_cast<int>(cp.size())) {
        arrow->SetActive(false);
        return;
    }
    // If the entry's object is gone, the arrow keeps pointing at the previous position.
    if (cp[static_cast<size_t>(lookAtIndex)]) cpPosition = cp[static_cast<size_t>(lookAtIndex)]->transform().position();
    arrow->SetActive(true);
}

void Checkpointer::PointAt() {
    if (!arrow || lookAtIndex >= static_cast<int>(cp.size())) return;
    km::Transform& at = arrow->transform();
    glm::vec3 dir = cpPosition - at.position();
    // At the goal itself there is no direction, and normalizing a zero vector would give NaN.
    if (glm::length(dir) < 1e-5f) return;
    dir = glm::normalize(dir);
    // A look rotation needs an up vector that is not parallel to the direction, so Z stands in
    // when the goal is almost straight above or below.
    glm::vec3 up = std::abs(dir.y) > 0.999f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    // Look rotation with +Z forward (the game's convention).
    glm::quat look = glm::quatLookAtLH(dir, up);
    // Each call covers a share of the remaining turn: a frame time of 0.02 s gives 0.1, so a
    // tenth. The cap at 1 stops a long frame from turning past the goal.
    at.SetRotation(glm::slerp(at.rotation(), look, std::min(1.f, km::Time::deltaTime() * 5.f)));
}

void CheckpointCollision::Start() { cpr = GetComponentInParent<Checkpointer>(); }

void CheckpointCollision::OnTriggerEnter(km::Collider& other) {
    if (!cpr || !offence::IsCar(other)) return;
    const std::string& name = gameObject()->name;
    int n = 0;
    auto [p, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
    // The whole name must be a number: "12" counts, while "12a", "cp12" and an empty name are
    // ignored.
    if (ec != std::errc() || p != name.data() + name.size()) return;   // not a numbered checkpoint
    cpr->SetLast(n);
}

// ---- time trial --------------------------------------------------------------------------------

km::Routine Tag::LerpToVehicle(km::Transform* to) {
    km::Ref<km::Object> target = to ? to->gameObject() : nullptr;
    if (!cam) cam = CarCameras::instance;
    // The camera follows this object during the glide and gets the car as its target only after
    // the loop.
    if (cam) cam->target = gameObject();
    float speed = 1.f;
    while (target && std::abs(glm::length(transform().position()) - glm::length(target->transform().position())) >= 0.25f) {
        const float dt = km::Time::deltaTime();
        transform().SetPosition(glm::mix(transform().position(), target->transform().position(), std::clamp(speed * dt, 0.f, 1.f)));
        transform().SetRotation(glm::normalize(glm::mix(transform().rotation(), target->transform().rotation(), speed * dt)));
        // The share covered per step grows, so the glide catches up: at a frame time of 0.02 s it
        // is 0.02 at first, then 0.024, then 0.028.
        speed += 0.2f;
        co_await km::WaitSeconds{0.01f};
    }
    if (cam) cam->target = target;
}

void TimeTrail::Start() { carchanging(0); }

// Hands the trial to car i. With i equal to the number of cars, all are parked, the last one
// disappears and no car takes over.
void TimeTrail::carchanging(int i) {
    GameManager* gm = GameManager::gameManager.get();
    for (int j = 0; j < static_cast<int>(cars.size()); ++j) {
        km::Object* car = cars[static_cast<size_t>(j)].get();
        if (!car) continue;
        auto* rb = offence::BodyOf(car);
        auto* drive = car->GetComponent<VehicleControl>();
        if (j != i) {
            if (rb) rb->isKinematic = true;
            if (drive) drive->SetEnabled(false);
            // Only the car just left disappears; cars still to come stay in place, parked. At i =
            // 0 there is no such car.
            if (j == i - 1) {
                carobj = car;
                StartRoutine(carDisapear());
            }
            continue;
        }
        car->SetActive(true);
        if (rb) rb->isKinematic = false;
        if (drive) drive->SetEnabled(true);
        if (gm) {
            gm->chagecarfortimetrial(car);
            gm->timer = 0;
            int added = 0;
            if (i < static_cast<int>(timers.size())) added = timers[static_cast<size_t>(i)];
            else km::Log::Warning("level: time trial car " + std::to_string(i) + " has no time of its own; none added");
            // The time left carries over: with 12 s remaining and a share of 30, the new limit is
            // 42 s, counted from the timer just set to 0.
            gm->maxTimeInSeconds = gm->timeRemaining + added;
        }
        if (tag) tag->StartRoutine(tag->LerpToVehicle(&car->transform()));
    }
}

km::Routine TimeTrail::carDisapear() {
    // Keeps its own reference, since another change of car within the two seconds would overwrite
    // carobj.
    km::Ref<km::Object> gone = carobj;
    co_await km::WaitSeconds{2.f};
    if (gone) gone->SetActive(false);
}
