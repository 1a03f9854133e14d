/*
 * Builds, moves and animates the world's people and cattle. PedestrianCrowd keeps a pool of
 * walkers around the player and draws their goals from a WalkMesh; Walker steps along the path
 * corners in FixedUpdate and passes steering and throttle to PedestrianController, which feeds the
 * animator through Locomotion. The controller's frozen flag, set while the car is near or
 * touching, stops the Walker too. Away from the mesh, SmartPedestrian only turns a person to the
 * next waypoint and MoveForward does the stepping, so they belong on the same object.
 */
#include "level/life/pedestrians.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "level/damage_model.hpp"
#include "level/life/footsteps.hpp"
#include "level/life/ai_cars.hpp"
#include "level/life/life_common.hpp"
#include "level/life/navmesh.hpp"
#include "level/life/traffic.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_types.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_components.hpp"
#include "world/roads/road_graph.hpp"

KM_COMPONENT(PedestrianController) {
    t.Field("animator", &PedestrianController::animator);
    t.Field("body", &PedestrianController::body);
    t.Field("speed", &PedestrianController::speed);
    t.Field("direction", &PedestrianController::direction);
    t.Field("instantGameOver", &PedestrianController::instantGameOver);
    t.Field("frozen", &PedestrianController::frozen);
    t.Field("parentMove", &PedestrianController::parentMove);
}
KM_COMPONENT(Walker) { t.Field("walkSpeed", &Walker::walkSpeed); }
KM_COMPONENT(PedestrianCrowd) {
    t.Field("count", &PedestrianCrowd::count);
    t.Field("radius", &PedestrianCrowd::radius);
    t.Field("despawnDistance", &PedestrianCrowd::despawnDistance);
    t.Field("roads", &PedestrianCrowd::roads);
    t.Field("seed", &PedestrianCrowd::seed);
}
KM_COMPONENT(PedestrianRoadSign) {
    t.Field("animator", &PedestrianRoadSign::animator);
    t.Method("StartPedestrian", &PedestrianRoadSign::StartPedestrian);
    t.Method("StopPedestrin", &PedestrianRoadSign::StopPedestrin);
}
KM_COMPONENT(PedestrianTrigger) { t.Field("myPedestrian", &PedestrianTrigger::myPedestrian); }
KM_COMPONENT(MoveForward) {
    t.Field("speed", &MoveForward::speed);
    t.Field("anim", &MoveForward::anim);
}
KM_COMPONENT(SmartPedestrian) {
    t.Field("waypointsContainer", &SmartPedestrian::waypointsContainer);
    t.Field("currentWaypoint", &SmartPedestrian::currentWaypoint);
    t.Field("timer", &SmartPedestrian::timer);
    t.Field("isTrain", &SmartPedestrian::isTrain);
}
KM_COMPONENT(SmartPedestrianController) {
    t.Field("pedestrianPrefabs", &SmartPedestrianController::pedestrianPrefabs);
    t.Field("pedestrianParent", &SmartPedestrianController::pedestrianParent);
    t.Field("pedestrians", &SmartPedestrianController::pedestrians);
    t.Method("UpdatePedestrians", &SmartPedestrianController::UpdatePedestrians);
}
KM_COMPONENT(pedestrianNew) {
    t.Field("waypoints", &pedestrianNew::waypoints);
    t.Field("rb", &pedestrianNew::rb);
    t.Field("currentWaypoint", &pedestrianNew::currentWaypoint);
}
KM_COMPONENT(Cattle) {
    t.Field("myAnimator", &Cattle::myAnimator);
    t.Method("MoveCattle", &Cattle::MoveCattle);
}
KM_COMPONENT(CattleMove) {}

namespace {
constexpr const char* kPedestrianController = "anim/life/Pedestrian.controller.json";
// Closes the dt/time share of the gap and never overshoots, as the share is clamped to 1. From 0
// to 1 with a time of 0.1 and steps of 0.02 s it gives 0.2, then 0.36.
float Damp(float current, float target, float time, float dt) { return current + (target - current) * std::clamp(dt / std::max(time, 1e-3f), 0.f, 1.f); }
// The mesh's random draw needs numbers below 1. This keeps to that as long as Pick(n) stays below
// n, which its use as an index further down needs as well.
float Uniform01() { return static_cast<float>(life::Pick(1 << 20)) / static_cast<float>(1 << 20); }
bool IsCarCollision(const km::Collision& c) { return c.collider && c.collider->gameObject()->CompareTag("Car"); }
}  // namespace

// ---- locomotion --------------------------------------------------------------------------------

void Locomotion::Do(float speed, float direction, float dt) {
    // Taken from the old direction_, so it must come before direction_ is updated. A wish of 45
    // degrees from 0 in 0.02 s is 2250 degrees a second, of which the damping lets 450 through in
    // the first step.
    const float angular = (direction - direction_) / std::max(dt, 1e-3f);
    speed_ = Damp(speed_, speed, 0.1f, dt);
    angular_ = Damp(angular_, angular, 0.1f, dt);
    direction_ = Damp(direction_, direction, 0.25f, dt);
    if (!animator_) return;
    static const int32_t kSpeed = km::HashName("Speed"), kAngularSpeed = km::HashName("AngularSpeed"), kDirection = km::HashName("Direction");
    animator_->SetFloat(kSpeed, speed_);
    animator_->SetFloat(kAngularSpeed, angular_);
    animator_->SetFloat(kDirection, direction_);
}

// ---- traffic pedestrian ------------------------------------------------------------------------

namespace {
// The world's pedestrians answer for the one hit: the controller on it or on a parent.
struct PedestrianAnswers final : PedestrianRules {
    bool InstantGameOver(km::Object* o) const override {
        // The collider that is hit sits on a child of the person, such as "Body" from
        // BuildPedestrian, while the controller is on the root; hence the climb. A null object or
        // one without a controller above it gives false.
        for (km::Transform* t = o ? &o->transform() : nullptr; t; t = t->parent())
            if (auto* p = t->gameObject()->GetComponent<PedestrianController>()) return p->instantGameOver;
        return false;
    }
};
}  // namespace

// Fills in only what was not set beforehand. The animator has to be looked up before Locomotion is
// made, because that is given the plain pointer. Where a parent has both movers, the later name in
// the list, splineMove, is the one kept.
void PedestrianController::Start() {
    if (!body) body = GetComponent<km::Rigidbody>();
    if (!animator) animator = GetComponentInChildren<km::Animator>(true);
    locomotion_ = std::make_unique<Locomotion>(animator.get());
    if (!parentMove)
        if (km::Transform* p = transform().parent())
            for (const char* mover : {"navMove", "splineMove"})
                if (km::Component* m = p->gameObject()->GetComponent(mover)) parentMove = m;
    // A hit pedestrian says whether it takes every life.
    static PedestrianAnswers answers;
    // The answers object is static, so the binding stays good after this pedestrian is gone, and
    // it is made only if nobody has bound rules yet.
    if (!CustomPlayerController::pedestrians) CustomPlayerController::pedestrians.Bind(answers);
}

void PedestrianController::OnAIUpdate(float steering, float brake, float throttle, bool) {
    // Brake is subtracted from throttle, so the full brake and no throttle a resting Walker sends
    // gives 0 and not a negative speed.
    speed = std::clamp(throttle - brake, 0.f, 1.f);
    direction = steering;
}

void PedestrianController::UpdateSpeed(float& carSpeed) const { carSpeed = body ? body->velocity().z : 0.f; }

void PedestrianController::Update() {
    if (!animator) return;
    // Release clears all constraints, and this puts the rotation lock back on the next frame. The
    // whole mask is compared, so a partly set lock is completed too, and position locks are left
    // as they are.
    if (body && (body->constraints & km::RigidbodyConstraints::FreezeRotation) != km::RigidbodyConstraints::FreezeRotation)
        body->constraints |= km::RigidbodyConstraints::FreezeRotation;
    // Steering of -1..1 becomes degrees again here, the reverse of the division by 45 in
    // Walker::FixedUpdate. A frozen person still passes through the damping and so eases to a
    // stop.
    locomotion_->Do(frozen ? 0.f : speed, direction * 45.f, km::Time::deltaTime());
}

// Can be called over and over while the car stays in the trigger, so it sets fixed values and adds
// nothing up. The locked body and great mass keep a non-kinematic person from being pushed, and
// parentMove is switched off so that it does not carry the person on.
void PedestrianController::Freeze() {
    frozen = true;
    if (body) {
        body->constraints = km::RigidbodyConstraints::FreezeAll;
        body->mass = 100000.f;
    }
    if (parentMove) parentMove->SetEnabled(false);
}

void PedestrianController::OnTriggerStay(km::Collider& other) {
    if (life::IsPlayerCar(other)) Freeze();
}

void PedestrianController::OnCollisionEnter(const km::Collision& collision) {
    // The car's damage model takes the life for this contact (one life, or all of them).
    if (IsCarCollision(collision)) Freeze();
}

void PedestrianController::OnCollisionExit(const km::Collision& collision) {
    // If the touch ends with the player's car still inside the trigger, the next OnTriggerStay
    // freezes the person again.
    if (IsCarCollision(collision)) Release();
}

// Held only while the car stays: once it has left the trigger the person walks on (else one
// that the car came near, without touching, would stand there for good, and a driver waiting
// for the person with it).
void PedestrianController::OnTriggerExit(km::Collider& other) {
    if (life::IsPlayerCar(other)) Release();
}

// Undoes Freeze with fixed values, not remembered ones: the mass becomes 1 whatever it was before.
void PedestrianController::Release() {
    frozen = false;
    if (body) {
        body->constraints = km::RigidbodyConstraints::None;
        body->mass = 1.f;
    }
    if (parentMove) parentMove->SetEnabled(true);
}

// ---- the walking AI ----------------------------------------------------------------------------

void Walker::OnEnable() {
    // The list holds references that can go empty when a walker is destroyed, so dead entries are
    // swept out here and in OnDisable. Both places also raise allChanges, and any new code that
    // alters the list should do the same.
    all.erase(std::remove_if(all.begin(), all.end(), [](const km::Ref<Walker>& w) { return !w; }), all.end());
    all.push_back(this);
    ++allChanges;
}

void Walker::OnDisable() {
    all.erase(std::remove_if(all.begin(), all.end(), [this](const km::Ref<Walker>& w) { return !w || w.get() == this; }), all.end());
    ++allChanges;
}

// The old path is replaced even when no new one is found, so after a false answer from the mesh
// the walker has no corners left.
bool Walker::Go(const glm::vec3& to) {
    if (!mesh) return false;
    corners_ = mesh->Path(transform().position(), to);
    corner_ = corners_.empty() ? 0 : 1;   // the first corner is where it stands
    return !corners_.empty();
}

void Walker::StepBack(const glm::vec3& car, const glm::vec3& p) {
    glm::vec3 from = p - car;
    from.y = 0.f;
    const float here = glm::length(from);
    // Almost on top of the car there is no direction to step back in, and the division below would
    // fail.
    if (!mesh || here < 1e-3f) return;
    for (float r : {1.8f, 1.2f, 0.7f}) {
        glm::vec3 to;
        // The mesh may pull the wanted point back towards the car, so a place counts only if it
        // gains more than 0.4 m. For a person 2 m from the car the first try aims at 3.8 m and
        // needs more than 2.4 m. Shorter steps follow, and if none fits the present path stays.
        if (mesh->Nearest(p + from * (r / here), to) && glm::distance(glm::vec2(to.x, to.z), glm::vec2(car.x, car.z)) > here + 0.4f) {
            corners_ = {p, to};
            corner_ = 1;
            rest_ = 0.f;
            return;
        }
    }
}

// Spares a component search in each physics step. The plain pointers are trusted only while the
// scene tree's version is unchanged, so this has to run before either of them is used.
void Walker::FindParts() {
    if (partsVersion_ == km::SceneTreeVersion()) return;
    controller_ = GetComponent<PedestrianController>();
    body_ = GetComponent<km::Rigidbody>();
    partsVersion_ = km::SceneTreeVersion();
}

// The states are tried in order: held by the car, arrived and resting, waiting before a walk, then
// one step along the path. The step is first checked against the player's car, and only a free one
// turns and moves the person.
void Walker::FixedUpdate() {
    FindParts();
    auto* ctl = controller_;
    const float dt = km::Time::fixedDeltaTime();
    if (ctl && ctl->frozen) {
        ctl->OnAIUpdate(0.f, 1.f, 0.f, false);
        rest_ = std::max(rest_, 2.f);   // it stands a while after the car has gone
        return;
    }
    if (arrived()) {
        if (ctl) ctl->OnAIUpdate(0.f, 1.f, 0.f, false);
        // When the rest is over a goal within 60 m is drawn and a new rest of 1 to 3 s is set.
        // That pause comes before the first step of the new walk or, if no path was found, before
        // the next try.
        if ((rest_ -= dt) > 0.f) return;
        glm::vec3 to;
        if (crowd && crowd->RandomPoint(transform().position(), 60.f, to)) Go(to);
        rest_ = 1.f + 2.f * Uniform01();
        return;
    }
    if (rest_ > 0.f && (rest_ -= dt) > 0.f) return;
    const glm::vec3 p = transform().position();
    glm::vec3 to = corners_[corner_] - p;
    // Distance is measured on the ground, but the move below scales the full vector, so height
    // changes in proportion. At 1.2 m/s and 0.02 s a step is 0.024 m, a hundredth of the way to a
    // corner 2.4 m off.
    const float flat = glm::length(glm::vec2(to.x, to.z));
    const float step = walkSpeed * dt;
    glm::vec3 next = p;
    if (flat <= step) {
        // Lands exactly on the corner; what is left of the step is not carried over to the next
        // one.
        next = corners_[corner_++];
    } else {
        next = p + to * (step / flat);
    }
    // No walking into the player car: a person waits a moment beside it, and after a while goes
    // somewhere else (walked into, they would be held still by it, and its driver would wait).
    if (km::Object* car = life::PlayerCar()) {
        // A step that ends near the car's body without taking the person further from it.
        const km::Transform& ct = car->transform();
        const glm::vec3 mine = ct.InverseTransformPoint(p);
        // Measured in the car's own axes against a box reaching 1 m to each side and 2.3 m to
        // front and back. Stepping from x 2.5 to 2.2 at z 0 ends 1.2 m from the box and nearer
        // than before, so it is refused; from 2.2 to 2.224 gains more than the 0.01 m margin and
        // is allowed, which lets a person beside the car walk off.
        auto intoCar = [&](const glm::vec3& to) {
            const glm::vec3 local = ct.InverseTransformPoint(to);
            const float dx = std::max(0.f, std::abs(local.x) - 1.f), dz = std::max(0.f, std::abs(local.z) - 2.3f);
            return std::hypot(dx, dz) < 1.3f && glm::length(glm::vec2(local.x, local.z)) < glm::length(glm::vec2(mine.x, mine.z)) + 0.01f;
        };
        // Works out the opening step of a newly found path by the same rule as above, so the path
        // can be judged before it is walked.
        auto firstStep = [&] {
            const glm::vec3 way = corners_[corner_] - p;
            const float len = glm::length(glm::vec2(way.x, way.z));
            return len > step ? p + way * (step / len) : corners_[corner_];
        };
        if (intoCar(next)) {
            if (ctl) ctl->OnAIUpdate(0.f, 1.f, 0.f, false);
            // The blocked time adds up over steps and is cleared by the first free one. Without a
            // crowd to ask for another goal the person just goes on waiting.
            if ((blocked_ += dt) > 1.5f && crowd) {
                // Off somewhere that leads away from the car.
                blocked_ = 0.f;
                bool away = false;
                // Each Go replaces the path, so after eight failures the last one tried is still
                // in place unless StepBack finds something better. A goal that counts as reached
                // at once is skipped, as firstStep needs a corner to walk to.
                for (int tries = 0; tries < 8 && !away; ++tries) {
                    glm::vec3 elsewhere;
                    if (!crowd->RandomPoint(p, 60.f, elsewhere) || !Go(elsewhere) || arrived()) continue;
                    away = !intoCar(firstStep());
                }
                // Nowhere to go but past the car (a kerb corner with the car turning across it):
                // a step straight back from it, so that a driver waiting for this person can go.
                if (!away) StepBack(ct.position(), p);
            }
            // Nothing moves in this step, even if a new path was just found; walking starts with
            // the next one.
            return;
        }
    }
    blocked_ = 0.f;
    // The heading it last turned to, while it still faces that way (the physics hands the turn
    // back rounded); turned by anything else, it reads its heading back.
    const glm::quat facing = transform().rotation();
    // A quaternion and its negative are the same turn, hence the absolute value of the dot
    // product.
    const float want = world::HeadingOf(to), have = std::abs(glm::dot(facing, turnedTo_)) > 0.9999999f ? heading_ : transform().eulerAngles().y;
    // Gives the shorter way round, from -180 to 180. From 350 to 10: -340 + 540 = 200, less 180 is
    // 20. The 540 keeps the number positive for fmod, which would otherwise keep a minus sign.
    float turn = std::fmod(want - have + 540.f, 360.f) - 180.f;
    if (ctl) ctl->OnAIUpdate(std::clamp(turn / 45.f, -1.f, 1.f), 0.f, 1.f, false);
    glm::quat q = facing;
    if (flat > 1e-3f) {
        // Turns at most 360 degrees a second, 7.2 in a 0.02 s step. Right on the corner there is
        // no direction to read, so the old facing is kept.
        const float heading = have + std::clamp(turn, -360.f * dt, 360.f * dt);
        q = life::Yaw(heading);
        // Kept from 0 up to 360, so that small turns do not add up to an ever larger number.
        heading_ = heading < 0.f ? heading + 360.f : heading >= 360.f ? heading - 360.f : heading;
        turnedTo_ = q;
    }
    // A kinematic body is moved through the physics, so that contacts and triggers see the motion;
    // otherwise the transform is set directly.
    if (auto* body = body_; body && body->isKinematic) {
        body->MovePosition(next);
        body->MoveRotation(q);
    } else {
        transform().SetPositionAndRotation(next, q);
    }
}

// ---- the crowd ---------------------------------------------------------------------------------

km::Object* BuildPedestrian(const std::string& name, km::Object* parent, unsigned look) {
    static const km::Color shirts[] = {{0.75f, 0.2f, 0.18f, 1}, {0.2f, 0.35f, 0.7f, 1}, {0.9f, 0.75f, 0.2f, 1}, {0.25f, 0.55f, 0.3f, 1},
                                       {0.85f, 0.85f, 0.82f, 1}, {0.45f, 0.25f, 0.55f, 1}, {0.95f, 0.5f, 0.15f, 1}};
    static const km::Color legs[] = {{0.15f, 0.18f, 0.3f, 1}, {0.2f, 0.2f, 0.2f, 1}, {0.45f, 0.38f, 0.3f, 1}, {0.55f, 0.55f, 0.6f, 1}};
    static const km::Color skins[] = {{0.96f, 0.8f, 0.66f, 1}, {0.82f, 0.6f, 0.45f, 1}, {0.55f, 0.38f, 0.27f, 1}, {0.36f, 0.25f, 0.18f, 1}};
    auto mat = [](km::Color c) {
        auto m = km::Material::Create("Standard");
        m->SetColor(c);
        m->SetFloat("_Glossiness", 0.2f);
        return m;
    };
    // The materials are made on the first call and shared by all people of the same colour, so
    // changing one person's material would recolour the others.
    static std::vector<std::shared_ptr<km::Material>> shirtMats, legMats, skinMats;
    if (shirtMats.empty()) {
        for (auto c : shirts) shirtMats.push_back(mat(c));
        for (auto c : legs) legMats.push_back(mat(c));
        for (auto c : skins) skinMats.push_back(mat(c));
    }
    auto part = [](km::Object* under, const char* n, const char* mesh, glm::vec3 pos, glm::vec3 scale, const std::shared_ptr<km::Material>& m) {
        km::Object* o = km::CreateObject(n, under);
        o->transform().SetLocalPosition(pos);
        o->transform().SetLocalScale(scale);
        o->AddComponent<km::MeshFilter>()->meshName = mesh;
        auto* r = o->AddComponent<km::MeshRenderer>();
        r->SetMaterial(m);
        return o;
    };
    // One number picks the whole look: dividing by 7 and by 28 steps past the seven shirts and
    // then the four trousers. A look of 37 gives shirt 2, trousers 1, skin 1 and a height factor
    // of 0.92 + 0.16 * 2 / 4 = 1.
    const auto& shirt = shirtMats[look % shirtMats.size()];
    const auto& trousers = legMats[(look / 7) % legMats.size()];
    const auto& skin = skinMats[(look / 28) % skinMats.size()];
    const float tall = 0.92f + 0.16f * static_cast<float>((look / 3) % 5) / 4.f;

    km::Object* root = km::CreateObject(name, parent);
    auto* body = root->AddComponent<km::Rigidbody>();
    // The person is moved by script, not by forces, and Walker::FixedUpdate chooses its way of
    // moving by this flag.
    body->isKinematic = true;
    body->useGravity = false;
    // The height factor goes on this child and not on the root, so the colliders below keep one
    // size for tall and short people.
    km::Object* model = km::CreateObject("Model", root);
    model->transform().SetLocalScale(glm::vec3(tall));
    km::Object* hips = km::CreateObject("Hips", model);
    hips->transform().SetLocalPosition({0, 0.95f, 0});
    part(hips, "Torso", "Capsule", {0, 0.32f, 0}, {0.36f, 0.3f, 0.22f}, shirt);
    part(hips, "Head", "Sphere", {0, 0.78f, 0}, {0.22f, 0.25f, 0.23f}, skin);
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? -0.1f : 0.1f;
        // An empty object at the joint carries the limb's mesh hung below it, so turning the
        // object swings the limb from the hip or shoulder and not about its middle.
        km::Object* leg = km::CreateObject(side == 0 ? "LegL" : "LegR", hips);
        leg->transform().SetLocalPosition({x, 0, 0});
        part(leg, "Mesh", "Capsule", {0, -0.47f, 0}, {0.13f, 0.24f, 0.13f}, trousers);
        km::Object* arm = km::CreateObject(side == 0 ? "ArmL" : "ArmR", hips);
        arm->transform().SetLocalPosition({x * 2.3f, 0.55f, 0});
        part(arm, "Mesh", "Capsule", {0, -0.27f, 0}, {0.09f, 0.15f, 0.09f}, shirt);
    }
    auto* animator = model->AddComponent<km::Animator>();
    animator->controller = kPedestrianController;
    // The solid body the car can hit (tagged as a pedestrian) and a wider ring that holds the
    // pedestrian still while the car stands against it.
    km::Object* solid = km::CreateObject("Body", root);
    solid->tag = "Pedestrian";
    auto* cap = solid->AddComponent<km::CapsuleCollider>();
    cap->SetRadius(0.3f);
    cap->SetHeight(1.8f);
    cap->SetCenter({0, 0.9f, 0});
    km::Object* near = km::CreateObject("Near", root);
    auto* ring = near->AddComponent<km::CapsuleCollider>();
    ring->SetIsTrigger(true);
    // With 0.7 m against the body's 0.3 m, the car is noticed up to 0.4 m before it touches.
    ring->SetRadius(0.7f);
    ring->SetHeight(1.8f);
    ring->SetCenter({0, 0.9f, 0});
    root->AddComponent<PedestrianController>();
    root->AddComponent<Footsteps>();
    return root;
}

namespace {
glm::vec3 FocusPoint() {
    if (km::Object* car = life::PlayerCar()) return car->transform().position();
    if (km::Camera* cam = km::Camera::main()) return cam->transform().position();
    // A far-off point stands for "nowhere to look from"; PedestrianCrowd::Update recognises it by
    // x above 1e8.
    return glm::vec3(1e9f);
}
}  // namespace

glm::vec3 PedestrianCrowd::Focus() const { return FocusPoint(); }

bool PedestrianCrowd::RandomPoint(const glm::vec3& centre, float r, glm::vec3& out) {
    // A few draws: a place on a town that is not loaded is no place to go.
    for (int attempt = 0; mesh_ && attempt < 4; ++attempt)
        if (mesh_->RandomPoint(centre, r, Uniform01, out) && ground_.Contains(out)) return true;
    return false;
}

void PedestrianCrowd::Start() {
    // Leaving mesh_ null is what keeps the crowd empty: Update, SpawnAround and RandomPoint all
    // give up without it.
    if (life::LevelRains()) return;   // nobody out in the rain
    const std::string name = !roads.empty() ? roads : gameObject()->scene() ? gameObject()->scene()->name() : std::string();
    mesh_ = life::WalkMesh::For(world::RoadGraphFor(name));
}

Walker* PedestrianCrowd::Make() {
    // A sleeping walker is used again before a new one is built, so the pool does not grow past
    // count. Null means that everyone allowed is already out.
    for (Walker* w : walkers_)
        if (!w->gameObject()->activeSelf()) return w;
    if (static_cast<int>(walkers_.size()) >= count) return nullptr;
    // Depends on the walker's number and the seed alone, so the same settings give the same people
    // again.
    const unsigned look = static_cast<unsigned>(walkers_.size()) * 37u + static_cast<unsigned>(seed) * 11u;
    km::Object* o = BuildPedestrian("Pedestrian" + std::to_string(walkers_.size() + 1), gameObject(), look);
    life::PutOnLifeLayer(o);
    auto* w = o->AddComponent<Walker>();
    w->mesh = mesh_;
    w->crowd = this;
    w->walkSpeed = 1.1f + 0.5f * Uniform01();
    walkers_.push_back(w);
    return w;
}

int PedestrianCrowd::SpawnAround(const glm::vec3& centre, int n) {
    if (!mesh_) return 0;
    int made = 0;
    for (int i = 0; i < n; ++i) {
        glm::vec3 at, to;
        // The place is drawn before a walker is taken, so a failed draw neither builds nor wakes
        // anybody.
        if (!RandomPoint(centre, radius, at)) break;
        Walker* w = Make();
        if (!w) break;
        w->gameObject()->SetActive(true);
        w->transform().SetPosition(at);
        if (RandomPoint(at, 60.f, to)) w->Go(to);
        ++made;
    }
    return made;
}

namespace {
// These must stay the names BuildPedestrian gives its two collider objects.
const std::vector<const char*> kSolid{"Body", "Near"};
}  // namespace

void PedestrianCrowd::Update() {
    if (!mesh_) return;
    const glm::vec3 focus = Focus();
    if (focus.x > 1e8f) return;
    life::LimitLifeDrawDistance();
    int active = 0;
    for (Walker* w : walkers_) {
        if (!w->gameObject()->activeSelf()) continue;
        // Out of range, or on a town that was streamed out.
        const glm::vec3 p = w->transform().position();
        const float d = life::GroundDistance(p, focus);
        if (d > despawnDistance || !ground_.Contains(p)) {
            w->gameObject()->SetActive(false);
            continue;
        }
        solids_.Update(w->gameObject(), kSolid, d);
        ++active;
    }
    // Adds at most one person a frame, which spreads the building out. People put to sleep in the
    // loop above are no longer counted, so their places are refilled one by one.
    if (active < count) SpawnAround(focus, 1);
}

// ---- crossing pedestrian -----------------------------------------------------------------------

void PedestrianRoadSign::Start() {
    if (!animator) animator = GetComponentInChildren<km::Animator>(true);
    if (animator) animator->SetBool("walking", false);
}

void PedestrianRoadSign::StartPedestrian() {
    if (animator) animator->SetBool("walking", true);
}

void PedestrianRoadSign::StopPedestrin() {
    if (animator) animator->SetBool("walking", false);
}

void PedestrianRoadSign::OnTriggerEnter(km::Collider& other) {
    km::Log::Info("pedestrian collided with " + other.gameObject()->tag + " " + other.gameObject()->name);
    // Only an object tagged "Stop" ends the walk; the movers switched off here are the ones
    // PedestrianTrigger switches on.
    if (!other.gameObject()->CompareTag("Stop")) return;
    StopPedestrin();
    if (auto* m = GetComponent<MoveForward>()) m->SetEnabled(false);
    if (auto* s = GetComponent<SmartPedestrian>()) s->SetEnabled(false);
}

void PedestrianTrigger::OnTriggerEnter(km::Collider& other) {
    if (!life::IsPlayerCar(other) || !myPedestrian) return;
    myPedestrian->StartPedestrian();
    if (auto* m = myPedestrian->GetComponent<MoveForward>()) m->SetEnabled(true);
    if (auto* s = myPedestrian->GetComponent<SmartPedestrian>()) s->SetEnabled(true);
}

void MoveForward::Update() {
    if (!anim) anim = GetComponentInChildren<km::Animator>(true);
    // The animation decides whether the person moves: while the standing state plays, the place is
    // held. With no animator, or one switched off, it moves on regardless.
    if (anim && anim->isActiveAndEnabled() && anim->GetCurrentAnimatorStateInfo(0).shortNameHash == kStandingState) return;
    transform().SetPosition(transform().position() + transform().forward() * speed * km::Time::deltaTime());
}

// ---- path pedestrians --------------------------------------------------------------------------

void SmartPedestrian::Start() {
    // Looks among the children of the common parent, where the route lies beside the person; if
    // several have waypoints, the last one is taken.
    if (!waypointsContainer)
        if (km::Transform* p = transform().parent())
            for (km::Transform* c : p->children())
                if (auto* w = c->gameObject()->GetComponent<WaypointsContainer>()) waypointsContainer = w;
    if (waypointsContainer) {
        const auto pts = waypointsContainer->Points();
        if (currentWaypoint < static_cast<int>(pts.size())) MoveTowards(pts[currentWaypoint]->position());
    }
}

// Only turns the person. Height is left out so that they stay upright, and a waypoint right
// underfoot leaves the facing alone.
void SmartPedestrian::MoveTowards(const glm::vec3& destination) {
    glm::vec3 to = destination - transform().position();
    to.y = 0;
    if (glm::length(to) > 1e-4f) transform().SetRotation(km::EulerToQuat({0, world::HeadingOf(to), 0}));
}

// Switches off the parts and children but not the object itself, whose Update must go on running
// to bring the person back.
void SmartPedestrian::Show(bool on) {
    if (auto* m = GetComponent<MoveForward>()) m->SetEnabled(on);
    if (auto* a = GetComponentInChildren<km::Animator>(true)) a->SetEnabled(on);
    for (km::Transform* c : transform().children()) c->gameObject()->SetActive(on);
}

void SmartPedestrian::Update() {
    km::Object* car = life::PlayerCar();
    if (!car) return;
    const float d = glm::distance(car->transform().position(), transform().position());
    // A running timer means the person is hidden. About once a second the distance is tested
    // again: within 100 m they reappear, otherwise the timer starts over. Waypoints are followed
    // only while it is not running.
    if (timer > 0.f) {
        timer -= km::Time::deltaTime();
        if (timer <= 0.f) {
            if (d < 100.f) Show(true);
            else timer = 1.f;
        }
    } else if (waypointsContainer) {
        const auto pts = waypointsContainer->Points();
        if (!pts.empty()) {
            currentWaypoint = std::min(currentWaypoint, static_cast<int>(pts.size()) - 1);
            if (glm::distance(pts[currentWaypoint]->position(), transform().position()) < 1.f) {
                // Coming within 1 m counts as arriving, and after the last waypoint the route
                // starts again from the first.
                currentWaypoint = (currentWaypoint + 1) % static_cast<int>(pts.size());
                MoveTowards(pts[currentWaypoint]->position());
            }
        }
    }
    // A person hides beyond 100 m and the timer begins; one marked isTrain never hides, whatever
    // the distance.
    if (timer <= 0.f && !isTrain && d > 100.f) {
        Show(false);
        timer = 1.f;
    }
}

void SmartPedestrianController::Start() {
    if (life::LevelRains()) return;
    if (!pedestrianParent) return;
    for (km::Transform* path : pedestrianParent->transform().children()) {
        km::Object* person = nullptr;
        // Every model can be drawn, the last one too.
        if (!pedestrianPrefabs.empty()) {
            const std::string& prefab = pedestrianPrefabs[life::Pick(static_cast<int>(pedestrianPrefabs.size()))];
            person = km::Resources::InstantiatePrefab(prefab, path);
        } else {
            person = BuildPedestrian("Pedestrian", path->gameObject(), static_cast<unsigned>(life::Pick(1000)));
            // Our own people walk their route as the prefab people do: turned towards each
            // waypoint in turn, stepping forward, the walking animation playing.
            person->AddComponent<SmartPedestrian>();
            person->AddComponent<MoveForward>()->speed = 1.2f;
            // There is no Walker here to send commands, so full throttle is set once and stays,
            // which keeps the walking animation going.
            if (auto* ctl = person->GetComponent<PedestrianController>()) ctl->OnAIUpdate(0.f, 0.f, 1.f, false);
        }
        if (!person) continue;
        for (km::Transform* c : path->children())
            if (auto* w = c->gameObject()->GetComponent<WaypointsContainer>()) {
                const auto pts = w->Points();
                if (!pts.empty()) person->transform().SetPosition(pts.front()->position());
            }
        // The path object is stored, not the person, so UpdatePedestrians switches on whole
        // routes.
        pedestrians.push_back(path->gameObject());
    }
    UpdatePedestrians();
}

void SmartPedestrianController::UpdatePedestrians() {
    km::Object* car = life::PlayerCar();
    if (!car) return;
    // Only ever switches routes on, within 1000 m of the car; hiding people nearer than that is
    // left to SmartPedestrian.
    for (auto& p : pedestrians)
        if (p && glm::distance(p->transform().position(), car->transform().position()) < 1000.f) p->SetActive(true);
}

// ---- physics pedestrian ------------------------------------------------------------------------

void pedestrianNew::Start() {
    if (!rb) rb = GetComponent<km::Rigidbody>();
}

void pedestrianNew::FixedUpdate() {
    // A bad index or an empty waypoint entry leaves the person without turn or push for this step.
    if (currentWaypoint < 0 || currentWaypoint >= static_cast<int>(waypoints.size()) || !waypoints[currentWaypoint]) return;
    const float dt = km::Time::fixedDeltaTime();
    glm::vec3 look = waypoints[currentWaypoint]->transform().position() - transform().position();
    look.y = 0;
    if (glm::length(look) > 1e-4f) {
        const glm::quat was = transform().rotation();
        const glm::quat want = km::EulerToQuat({0, world::HeadingOf(look), 0});
        // Turns by a share of what is left, 4 per cent in a 0.02 s step, so the turn slows as it
        // nears the wanted heading.
        transform().SetRotation(glm::slerp(was, want, std::clamp(2.f * dt, 0.f, 1.f)));
    }
    // The force is scaled by the step length: 100 for a step of 0.02 s.
    if (rb) rb->AddForce(transform().forward() * 5000.f * dt);
}

void pedestrianNew::OnTriggerEnter(km::Collider& other) {
    if (!other.gameObject()->CompareTag("way")) return;
    const std::string& n = other.gameObject()->name;
    int16_t v = 0;
    // The name of a "way" object is the index of the waypoint to take next. The whole name must be
    // a number that fits 16 bits, so "3 (1)" and "40000" are ignored, while a readable index
    // outside the list goes back to 0.
    auto [p, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
    if (ec != std::errc() || p != n.data() + n.size()) return;   // not a number: ignored
    currentWaypoint = v >= static_cast<int>(waypoints.size()) || v < 0 ? 0 : v;
}

// ---- cattle ------------------------------------------------------------------------------------

void Cattle::Start() {
    if (!myAnimator) myAnimator = GetComponentInChildren<km::Animator>(true);
    // The event is shared by all cattle and keeps a function holding this object's address, so the
    // token is needed to take it off again.
    token_ = CattleMove::cattleMoveEvent.Add(this, [this] { MoveCattle(); });
}

void Cattle::OnDisable() {
    // Without the removal a later Raise would call into an animal that may be gone. Setting the
    // token to 0 makes a second call harmless.
    if (token_) CattleMove::cattleMoveEvent.Remove(token_);
    token_ = 0;
}

void Cattle::MoveCattle() {
    if (myAnimator) myAnimator->SetTrigger("Move");
}

void CattleMove::OnTriggerEnter(km::Collider& other) {
    // One trigger sets off every animal listening at that moment, not just those nearby.
    if (life::IsPlayerCar(other)) cattleMoveEvent.Raise();
}
