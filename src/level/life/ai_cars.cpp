/*
 * Moves the cars and walkers that fill a level and varies the look of parked and passing cars.
 * Paths come from WaypointsContainer: WaypointCar drives them by physics, splineMove slides along
 * them by time, and navMove feeds them point by point to a NavMeshAgent. AIBehaviour stops and
 * starts a WaypointCar from trigger contacts, and AIController adjusts a splineMove's timing and
 * turns the wheels. MessageReceiver carries out the events that navMove sends on arrival. The last
 * components choose paints and car models at random.
 */
#include "level/life/ai_cars.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "level/life/life_common.hpp"
#include "level/life/navmesh.hpp"
#include "level/life/pedestrians.hpp"
#include "level/life/traffic.hpp"
#include "engine/anim/animation.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/singleton.hpp"
#include "engine/core/time.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_types.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_assets.hpp"
#include "engine/render/render_components.hpp"
#include "state/vrel_game_constants.hpp"
#include "world/cars/car_model.hpp"
#include "world/roads/road_graph.hpp"
#include "engine/core/random.hpp"

// A waypoint event in a scene: {"point": 2, "method": "SetDestination", "target": "path"},
// {"point": 0, "method": "PrintText", "text": "..."}, {"point": 1, "method": "RotateSprite", "value": 90}.
template <> struct km::FieldCodec<WaypointEvent> {
    // An entry needs a method name to be accepted; the other keys fall back to point 0, empty text
    // and value 0.
    static bool Read(const km::Json& j, WaypointEvent& out, km::LoadContext& ctx) {
        if (!j.is_object() || !j.contains("method") || !j["method"].is_string()) return false;
        out.point = j.value("point", 0);
        out.method = j["method"].get<std::string>();
        out.text = j.value("text", std::string());
        out.value = j.value("value", 0.f);
        if (j.contains("target") && j["target"].is_string()) {
            WaypointEvent* e = &out;   // the list is sized before its entries are read
            ctx.DeferRef(j["target"], [e](km::Object* o) { e->target = o; });
        }
        return true;
    }
    // Target, text and value are left out when they hold their defaults, which Read fills in
    // again.
    static void Write(const WaypointEvent& v, km::Json& out) {
        out = km::Json::object();
        out["point"] = v.point;
        out["method"] = v.method;
        if (v.target) out["target"] = km::PathOf(v.target.get());
        if (!v.text.empty()) out["text"] = v.text;
        if (v.value != 0.f) out["value"] = v.value;
    }
};

KM_COMPONENT(WaypointsContainer) { t.Field("waypoints", &WaypointsContainer::waypoints); }
KM_COMPONENT(WaypointCar) {
    t.Field("waypointsContainer", &WaypointCar::waypointsContainer);
    t.Field("topSpeed", &WaypointCar::topSpeed);
    t.Field("motorInput", &WaypointCar::motorInput);
    t.Field("reach", &WaypointCar::reach);
    t.Field("passedWaypoints", &WaypointCar::passedWaypoints);
}
KM_COMPONENT(AIBehaviour) {
    t.Field("isFrontDetector", &AIBehaviour::isFrontDetector);
    t.Field("myCar", &AIBehaviour::myCar);
    t.Field("rigid", &AIBehaviour::rigid);
    t.Method("StartAICar", &AIBehaviour::StartAICar);
}
KM_COMPONENT(splineMove) {
    t.Field("pathContainer", &splineMove::pathContainer);
    t.Field("speed", &splineMove::speed);
    t.Field("loop", &splineMove::loop);
    t.Field("paused", &splineMove::paused);
    t.Field("progress", &splineMove::progress);
    t.Method("Pause", &splineMove::Pause);
    // Pause schedules this method by the same string, so the two spellings have to agree.
    t.Method("Resume", &splineMove::Resume);
    t.Method("ChangeSpeed", &splineMove::ChangeSpeed);
}
KM_COMPONENT(AIController) {
    t.Field("initialAccelerationMultiplier", &AIController::initialAccelerationMultiplier);
    t.Field("acceleration", &AIController::acceleration);
    t.Field("brakePower", &AIController::brakePower);
    t.Field("differenceFactor", &AIController::differenceFactor);
    t.Field("time", &AIController::time);
    t.Field("timesPerSecond", &AIController::timesPerSecond);
    t.Field("wheels", &AIController::wheels);
    t.Field("highTime", &AIController::highTime);
    t.Field("correctionFactor", &AIController::correctionFactor);
    t.Field("correctedBearing", &AIController::correctedBearing);
    t.Field("wheelDir", &AIController::wheelDir);
    t.Field("setWheelDir", &AIController::setWheelDir);
    // Start schedules this method by its name, so renaming it means changing both strings.
    t.Method("AIControl", &AIController::AIControl);
}
KM_COMPONENT(AICarFollowSigns) {}
KM_COMPONENT(NavMeshAgent) {
    t.Field("speed", &NavMeshAgent::speed);
    t.Field("stoppingDistance", &NavMeshAgent::stoppingDistance);
}
KM_COMPONENT(navMove) {
    t.Field("pathContainer", &navMove::pathContainer);
    t.Field("speed", &navMove::speed);
    t.Field("paused", &navMove::paused);
    t.Field("currentPoint", &navMove::currentPoint);
    t.Field("events", &navMove::events);
    t.Method("Pause", &navMove::Pause);
    t.Method("Resume", &navMove::Resume);
    t.Method("ChangeSpeed", &navMove::ChangeSpeed);
}
KM_COMPONENT(MessageReceiver) {
    // A waypoint event's method string is sent as a message of that name, so these names are part
    // of the scene data.
    t.Method("PrintText", &MessageReceiver::PrintText);
    t.Method("RotateSprite", &MessageReceiver::RotateSprite);
    t.Method("SetDestination", &MessageReceiver::SetDestination);
    t.Method("ActivateForTime", &MessageReceiver::ActivateForTime);
}
KM_COMPONENT(AiColorSwitch) {
    t.Field("body", &AiColorSwitch::body);
    t.Field("myMaterials", &AiColorSwitch::myMaterials);
    t.Field("myDecalMaterials", &AiColorSwitch::myDecalMaterials);
    t.Field("myMaterialNumInOrder", &AiColorSwitch::myMaterialNumInOrder);
    t.Field("myDecalMaterialNum", &AiColorSwitch::myDecalMaterialNum);
    t.Field("leftDoor", &AiColorSwitch::leftDoor);
    t.Field("rightDoor", &AiColorSwitch::rightDoor);
    t.Field("leftDoorMaterilNum", &AiColorSwitch::leftDoorMaterilNum);
    t.Field("rightDoorMaterialNum", &AiColorSwitch::rightDoorMaterialNum);
    t.Field("lastPick", &AiColorSwitch::lastPick);
    t.Method("SwitchColor", &AiColorSwitch::SwitchColor);
}
KM_COMPONENT(ParkedCarsContainer) { t.Field("allCars", &ParkedCarsContainer::allCars); }
KM_COMPONENT(GenerateRandomCars) { t.Field("myCar", &GenerateRandomCars::myCar); }
KM_COMPONENT(RandomizeCars) {
    t.Field("ground", &RandomizeCars::ground);
    t.Field("created", &RandomizeCars::created);
}
KM_COMPONENT(tempCar) {}

namespace life {
// Draws an index from 0 to n - 1 from the engine's shared generator. For n of 1 or less it returns
// 0 without a draw, so the caller has to rule out an empty list itself.
int Pick(int n) {
    std::mt19937& rng = km::Random::Engine();
    if (n <= 1) return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(rng);
}
}  // namespace life

// ---- waypoints and the waypoint car ------------------------------------------------------------

std::vector<km::Transform*> WaypointsContainer::Points() const {
    // A filled list wins over the children. Its empty references are skipped, so the result can be
    // shorter than the list, and it stays empty if none resolve.
    std::vector<km::Transform*> out;
    if (!waypoints.empty()) {
        for (const auto& w : waypoints)
            if (w) out.push_back(&w->transform());
        return out;
    }
    // Without a list the children are the path, in hierarchy order.
    for (km::Transform* c : transform().children()) out.push_back(c);
    return out;
}

// Each physics step aims at the next unpassed waypoint. passedWaypoints is both the index of that
// target and the progress AIBehaviour reads, and the car gets no more orders once it equals the
// number of points.
void WaypointCar::FixedUpdate() {
    if (!waypointsContainer) return;
    const auto points = waypointsContainer->Points();
    if (passedWaypoints >= static_cast<int>(points.size())) return;
    auto* body = GetComponent<km::Rigidbody>();
    const glm::vec3 p = transform().position();
    glm::vec3 to = points[passedWaypoints]->position() - p;
    // Height is ignored, so a waypoint above or below the road can still be reached.
    to.y = 0;
    // The step that passes a waypoint sets no velocity; the next one steers at the new target.
    // With a positive reach this return also keeps a zero-length vector away from normalize.
    if (glm::length(to) < reach) {
        ++passedWaypoints;
        return;
    }
    const glm::vec3 dir = glm::normalize(to);
    // A top speed of 10 with a motor input of 0.5 drives at 5; inputs outside 0 to 1 are clamped.
    const float v = topSpeed * std::clamp(motorInput, 0.f, 1.f);
    const glm::quat face = km::EulerToQuat({0, world::HeadingOf(dir), 0});
    // A dynamic body keeps its vertical velocity, so falling and slopes still work. A car with no
    // body is moved directly, and a kinematic one is not moved at all, which is how the front
    // detector holds it.
    if (body && !body->isKinematic) {
        const glm::vec3 now = body->velocity();
        body->SetVelocity({dir.x * v, now.y, dir.z * v});
        body->MoveRotation(face);
    } else if (!body) {
        transform().SetPositionAndRotation(p + dir * v * km::Time::fixedDeltaTime(), face);
    }
}

// ---- the scripted AI car -----------------------------------------------------------------------

bool AIBehaviour::CountsAsCar(const km::Collider& c) {
    // A car's collider sits two levels below the object with the rigidbody, and is tagged "Car" or
    // named "body". A collider with a shallower parent chain does not count.
    km::Transform* parent = c.transform().parent();
    km::Transform* grand = parent ? parent->parent() : nullptr;
    if (!grand) return false;
    if (!c.gameObject()->CompareTag("Car") && c.gameObject()->name != "body") return false;
    return grand->gameObject()->GetComponent<km::Rigidbody>() != nullptr;
}

// Freezes the body and disables the mover together, so neither physics nor the path moves the car
// until a trigger releases it.
void AIBehaviour::Hold() {
    if (rigid) rigid->constraints = km::RigidbodyConstraints::FreezePosition;
    if (myCar) {
        myCar->motorInput = 0.f;
        myCar->SetEnabled(false);
    }
}

void AIBehaviour::Start() {
    if (km::Transform* p = transform().parent()) {
        // The detector is a child of the car, so references not set in the scene are taken from
        // its parent.
        if (!myCar) myCar = p->gameObject()->GetComponent<WaypointCar>();
        if (!rigid) rigid = p->gameObject()->GetComponent<km::Rigidbody>();
    }
    Hold();
    startAICarsAfterIntro = false;
    const int n = life::LevelNumber();
    // Only these License levels listen for the start event. The token is kept because the callback
    // captures this component.
    if (life::Mode() == "License" && (n == 8 || n == 37 || n == 38)) token_ = startAICarEvent.Add(this, [this] { StartAICar(); });
}

// Removing the listener keeps the event from calling into a destroyed component; a token of 0
// means none was added.
void AIBehaviour::OnDestroy() {
    if (token_) startAICarEvent.Remove(token_);
    token_ = 0;
}

void AIBehaviour::StartAICar() { startAICarsAfterIntro = true; }

void AIBehaviour::Update() {
    if (!myCar || !myCar->waypointsContainer) return;
    // At the end of the path the car is frozen where it stands and its mover switched off.
    if (myCar->passedWaypoints >= static_cast<int>(myCar->waypointsContainer->Points().size())) {
        if (rigid) rigid->constraints = km::RigidbodyConstraints::FreezePosition;
        myCar->SetEnabled(false);
    }
}

// The same contact has opposite effects by detector: a car meeting the front detector stops this
// one, while a car meeting any other detector sets it driving at full input.
void AIBehaviour::OnTriggerEnter(km::Collider& other) {
    if (CountsAsCar(other)) {
        km::Log::Info("Collider" + other.gameObject()->tag);
        // Remembered so that OnTriggerExit can tell whether another car is still ahead.
        if (isFrontDetector) inFront_.emplace_back(&other);
        if (rigid) rigid->constraints = km::RigidbodyConstraints::None;
        if (isFrontDetector) {
            if (myCar) myCar->SetEnabled(false);
            if (rigid) rigid->isKinematic = true;
        } else {
            if (myCar) {
                myCar->motorInput = 1.f;
                myCar->SetEnabled(true);
            }
            if (rigid) rigid->isKinematic = false;
        }
    }
    // This has to follow the block above, which clears the constraints. A collider named "body"
    // can pass both tests, and then the car ends up kinematic and frozen.
    if (isFrontDetector && (other.gameObject()->name == "body" || other.gameObject()->CompareTag("AI_Stop"))) {
        if (rigid) rigid->constraints = km::RigidbodyConstraints::FreezePosition;
        if (myCar) myCar->SetEnabled(false);
    }
}

void AIBehaviour::OnTriggerExit(km::Collider& other) {
    if (!isFrontDetector || !CountsAsCar(other)) return;
    // Colliders that were destroyed, deactivated or disabled are dropped along with the leaving
    // one, so a car that vanished in front cannot hold this one forever.
    std::erase_if(inFront_, [&](const km::Ref<km::Collider>& c) {
        return !c || c.get() == &other || !c->gameObject()->activeInHierarchy() || !c->enabled();
    });
    if (!inFront_.empty()) return;   // another car is still in front
    // With nothing left in front, both forms of holding are undone before the mover is switched on
    // again.
    if (rigid) {
        rigid->constraints = km::RigidbodyConstraints::None;
        rigid->isKinematic = false;
    }
    if (myCar) {
        myCar->motorInput = 1.f;
        myCar->SetEnabled(true);
    }
}

// ---- the spline mover and its controller -------------------------------------------------------

namespace {
// Point and direction at a share of a polyline's length.
glm::vec3 AlongPolyline(const std::vector<km::Transform*>& pts, float share, glm::vec3* dir) {
    // Measures the whole line first, then walks the segments until the wanted length is used up.
    // With segments of 3 and 1, a share of 0.9 means 3.6, which falls 0.6 into the second.
    float total = 0.f;
    for (size_t i = 1; i < pts.size(); ++i) total += glm::distance(pts[i - 1]->position(), pts[i]->position());
    float left = std::clamp(share, 0.f, 1.f) * total;
    for (size_t i = 1; i < pts.size(); ++i) {
        const glm::vec3 a = pts[i - 1]->position(), b = pts[i]->position();
        const float len = glm::distance(a, b);
        // The last segment takes whatever is left, so rounding cannot run past the end.
        if (left <= len || i + 1 == pts.size()) {
            // A segment of almost no length has no direction, so the caller's value stays and the
            // division is avoided.
            if (dir && len > 1e-4f) *dir = (b - a) / len;
            return a + (b - a) * (len > 1e-4f ? std::min(left / len, 1.f) : 0.f);
        }
        left -= len;
    }
    // Reached only with fewer than two points.
    return pts.empty() ? glm::vec3(0) : pts.front()->position();
}
}  // namespace

void splineMove::Update() {
    if (paused || !pathContainer || speed <= 0.f) return;
    const auto pts = pathContainer->Points();
    if (pts.size() < 2) return;
    // speed is the number of seconds for the whole path, so a larger value is slower: at 20, a
    // frame of 0.02 seconds adds 0.001.
    progress += km::Time::deltaTime() / speed;
    // A loop keeps the overshoot, so 1.03 becomes 0.03; otherwise the mover rests at the end.
    if (progress >= 1.f) progress = loop ? progress - std::floor(progress) : 1.f;
    glm::vec3 dir{0, 0, 1};
    const glm::vec3 p = AlongPolyline(pts, progress, &dir);
    transform().SetPositionAndRotation(p, km::EulerToQuat({0, world::HeadingOf(dir), 0}));
}

// A positive time resumes by itself; zero or less stays paused until Resume is called.
void splineMove::Pause(float seconds) {
    paused = true;
    if (seconds > 0.f) Invoke("Resume", seconds);
}

void splineMove::Resume() { paused = false; }

// The mover's seconds per path, so in this controller lowering the value accelerates the car and
// raising it brakes. Without a mover it reads 0 and the setter does nothing.
float AIController::moverValue() const {
    auto* m = GetComponent<splineMove>();
    return m ? m->speed : 0.f;
}

void AIController::setMoverValue(float v) {
    if (auto* m = GetComponent<splineMove>()) m->speed = v;
}

void AIController::Start() {
    // The start is ten times slower than the ramp's end: a time of 20 and a factor of 1.5 start at
    // 300 seconds and ramp to 30.
    highTime = time * differenceFactor * 10.f;
    setMoverValue(highTime);
    lastHeading = transform().localEulerAngles().y;
    lastPosition = transform().position();
    // None listed: the drawn model's own wheels, the front pair first.
    if (wheels.empty())
        for (const char* w : {"FrontLeft", "FrontRight", "BackLeft", "BackRight"})
            if (km::Transform* t = transform().Find(std::string("Model/Wheels/") + w)) wheels.push_back(t->gameObject());
    wheelAnims.clear();
    for (km::Animation* a : gameObject()->GetComponentsInChildren<km::Animation>(true)) wheelAnims.push_back(a);
    rampAcceleration_ = acceleration;   // the ramp uses the value before the step correction
    StartRoutine(changeHighTime());
    // The tuning values are meant for 30 steps a second. At 60 the correction is 2, so
    // acceleration and braking per step are halved and the wheel step is 0.75 degrees.
    correctionFactor = timesPerSecond / 30.f;
    correctedBearing = 1.5f / correctionFactor;
    acceleration /= correctionFactor;
    brakePower /= correctionFactor;
    InvokeRepeating("AIControl", 2.f, 1.f / timesPerSecond);
}

km::Routine AIController::changeHighTime() {
    const float step = rampAcceleration_ * initialAccelerationMultiplier;
    const float factor = step + 1.f;
    while (highTime > time * differenceFactor) {
        co_await km::WaitSeconds{0.05f};
        highTime /= factor;
        // The upper bound is at least time, because std::clamp requires its low bound not to
        // exceed the high one.
        setMoverValue(std::clamp(moverValue() - step, time, std::max(time, highTime)));
    }
    highTime = time * differenceFactor;
}

// Estimates the turn from how far the car moved and rotated since the last step, shows it on the
// wheels, then sets the mover's pace. The last heading and position are stored at the end for the
// next step.
void AIController::AIControl() {
    headingDif = transform().localEulerAngles().y - lastHeading;
    positionDif = glm::distance(lastPosition, transform().position());
    // A heading change of 0.8 degrees or more adds to the wheel angle, up to 30 either way. Below
    // that the angle decays, 9 to 6 to 4, and once it is at most 0.3 it snaps to zero if the car
    // runs nearly straight.
    if (std::abs(headingDif) >= 0.8f) wheelDir = std::clamp(wheelDir + headingDif / correctionFactor, -30.f, 30.f);
    else if (std::abs(wheelDir) > 0.3f) wheelDir /= 1.5f;
    else if (std::abs(headingDif) <= 0.2f) wheelDir = 0.f;
    lastWheelDir = setWheelDir;
    // The shown angle follows in fixed steps and ignores gaps under 2 degrees, which keeps the
    // wheels from jittering around the target.
    if (std::abs(wheelDir - setWheelDir) >= 2.f) setWheelDir += wheelDir > setWheelDir ? correctedBearing : -correctedBearing;
    for (size_t i = 0; i < wheels.size(); ++i) {
        // The first two entries are the front wheels and steer; the rest stay straight. The order
        // of the list therefore matters.
        if (wheels[i]) wheels[i]->transform().SetLocalEulerAngles({0.f, i < 2 ? setWheelDir : 0.f, 0.f});
        if (i < wheelAnims.size() && wheelAnims[i]) {
            if (!wheelAnims[i]->IsPlaying("WheelRotate")) wheelAnims[i]->Play("WheelRotate");
            // The correction evens out the step rate: 0.1 per step at 30 steps a second and 0.05
            // at 60 both give a speed of 4.
            wheelAnims[i]->speed = positionDif * correctionFactor * 40.f;
        }
    }
    const bool sharpTurn = std::abs(setWheelDir) > 10.f && std::abs(lastWheelDir) - std::abs(setWheelDir) >= 0.f;
    const float v = sharpTurn ? moverValue() + brakePower : moverValue() - acceleration;
    setMoverValue(std::clamp(v, time, std::max(time, highTime)));
    lastHeading = transform().localEulerAngles().y;
    lastPosition = transform().position();
}

void AICarFollowSigns::OnTriggerEnter(km::Collider& other) {
    if (!other.gameObject()->CompareTag("AI_Stop")) return;
    // The tagged collider sits three levels below the car it belongs to. If the chain ends
    // earlier, or its top has no rigidbody or TrafficCar, the contact is ignored.
    km::Transform* t = &other.transform();
    for (int i = 0; i < 3 && t; ++i) t = t->parent();
    if (!t) return;
    if (!t->gameObject()->GetComponent<km::Rigidbody>()) return;
    if (auto* car = t->gameObject()->GetComponent<TrafficCar>()) car->StopCarMovement();
}

// ---- navigation agent and mover ----------------------------------------------------------------

namespace {
life::WalkMesh* MeshHere() { return life::WalkMesh::For(life::LoadedRoadGraph()); }
}  // namespace

// Only records the request and drops the old path. The next Update computes the new one, so
// callers must wait for pathPending to clear before they judge the distance.
bool NavMeshAgent::SetDestination(const glm::vec3& target) {
    asked_ = target;
    pathPending = true;
    hasPath_ = false;
    corners_.clear();
    next_ = 0;
    return true;
}

// Adds the straight legs from the current position through the corners still ahead: legs of 3 and
// 4 give 7, and 0 remains after the last. An unknown distance is infinite, so it cannot pass for
// an arrival.
float NavMeshAgent::remainingDistance() const {
    if (pathPending || !hasPath_) return std::numeric_limits<float>::infinity();
    float d = 0.f;
    glm::vec3 at = transform().position();
    for (size_t i = next_; i < corners_.size(); ++i) {
        d += glm::distance(at, corners_[i]);
        at = corners_[i];
    }
    return d;
}

void NavMeshAgent::Start() { animator_ = GetComponentInChildren<km::Animator>(true); }

void NavMeshAgent::Update() {
    // The walk animation gets speed 0 while a path is pending or finished, so the figure stands
    // instead of walking on the spot.
    if (animator_) animator_->SetFloat("Speed", hasPath_ && next_ < corners_.size() ? speed : 0.f);
    if (pathPending) {
        // The path is worked out one frame after it is asked for.
        pathPending = false;
        life::WalkMesh* mesh = MeshHere();
        corners_ = mesh ? mesh->Path(transform().position(), asked_) : std::vector<glm::vec3>{};
        if (corners_.empty()) corners_ = {asked_};   // no mesh here: straight there
        hasPath_ = true;
        pathStatus = PathStatus::PathComplete;
        next_ = 0;
        return;
    }
    if (!hasPath_ || next_ >= corners_.size()) return;
    glm::vec3 p = transform().position();
    const glm::vec3 to = corners_[next_] - p;
    const float d = glm::length(to), stepLen = speed * km::Time::deltaTime();
    // A step that would reach the corner lands exactly on it, and the rest of the step is dropped.
    // This branch also takes a distance of zero, so the division below is not reached with it.
    if (d <= stepLen) {
        p = corners_[next_++];
    } else {
        p += to / d * stepLen;
        // An almost vertical leg has no usable heading, so the rotation stays.
        if (glm::length(glm::vec2(to.x, to.z)) > 1e-3f) transform().SetRotation(km::EulerToQuat({0, world::HeadingOf(to), 0}));
    }
    transform().SetPosition(p);
}

void navMove::Update() {
    if (paused || !pathContainer) return;
    auto* agent = GetComponent<NavMeshAgent>();
    const auto pts = pathContainer->Points();
    if (!agent || pts.empty()) return;
    // Written every frame while not paused, so a speed set on the agent alone does not last.
    agent->speed = speed;
    if (agent->pathPending) return;
    // Sent somewhere else while paused: on to the waypoint it was walking to.
    if (agent->pathStatus != NavMeshAgent::PathStatus::PathInvalid &&
        glm::distance(agent->destination(), pts[currentPoint % pts.size()]->position()) > 0.01f) {
        agent->SetDestination(pts[currentPoint % pts.size()]->position());
        return;
    }
    // An invalid path asks for the current point again without counting an arrival or sending
    // events. A real arrival moves on and wraps around: with 4 points, 3 is followed by 0.
    if (agent->pathStatus == NavMeshAgent::PathStatus::PathInvalid || agent->remainingDistance() <= agent->stoppingDistance) {
        const bool arrived = agent->pathStatus != NavMeshAgent::PathStatus::PathInvalid;
        const int reached = currentPoint;
        currentPoint = arrived ? (currentPoint + 1) % static_cast<int>(pts.size()) : currentPoint;
        agent->SetDestination(pts[currentPoint % pts.size()]->position());
        // The waypoint's events, once the next leg is asked for: an event may pause the walk
        // and send the agent somewhere else first.
        if (arrived)
            for (const WaypointEvent& e : std::vector<WaypointEvent>(events))
                if (e.point == reached) {
                    // One argument is sent per event: the target if there is one, else the text,
                    // else the number. The loop runs over a copy, so a handler may change the
                    // event list.
                    km::Arg arg = e.value;
                    if (e.target) arg = e.target.get();
                    else if (!e.text.empty()) arg = e.text;
                    gameObject()->SendMessage(e.method, arg);
                }
    }
}

void navMove::Pause(float seconds) {
    paused = true;
    if (seconds > 0.f) Invoke("Resume", seconds);
}

void navMove::Resume() { paused = false; }

void MessageReceiver::PrintText(std::string text) { VrelGameConstants::DebugLog(text); }

void MessageReceiver::RotateSprite(float newRot) {
    glm::vec3 e = transform().eulerAngles();
    e.y = newRot;
    transform().SetEulerAngles(e);
}

void MessageReceiver::SetDestination(km::Object* target) {
    if (target) StartRoutine(SetDestinationCo(target));
}

// A detour: the walker leaves its path at speed 4, goes to the target, waits there and then
// returns to its round. The target is held by value because the coroutine outlives the call that
// started it.
km::Routine MessageReceiver::SetDestinationCo(km::Ref<km::Object> target) {
    auto* mover = GetComponent<navMove>();
    auto* agent = GetComponent<NavMeshAgent>();
    if (!agent || !target) co_return;
    // Pausing comes before the new destination, since a running navMove would send the agent back
    // to its waypoint on its next update.
    if (mover) mover->Pause();
    if (mover) mover->speed = 4.f;
    agent->speed = 4.f;
    agent->SetDestination(target->transform().position());
    km::WaitWhile pending{[agent] { return agent->pathPending; }};
    co_await pending;
    // An infinite distance counts as still walking, and the small margin absorbs rounding at the
    // stopping distance.
    km::WaitWhile walking{[agent] {
        const float r = agent->remainingDistance();
        return std::isinf(r) || r > agent->stoppingDistance + std::numeric_limits<float>::epsilon() ||
               agent->pathStatus != NavMeshAgent::PathStatus::PathComplete;
    }};
    co_await walking;
    co_await km::WaitSeconds{4.f};
    if (mover) {
        // The walking speed is set before resuming. navMove then sees that the agent's destination
        // is not its waypoint and asks for that leg again.
        mover->speed = 1.5f;
        mover->Resume();
    }
}

void MessageReceiver::ActivateForTime(km::Object* target) {
    if (target) StartRoutine(ActivateForTimeCo(target));
}

km::Routine MessageReceiver::ActivateForTimeCo(km::Ref<km::Object> target) {
    if (target) target->SetActive(true);
    // The object may be destroyed during these six seconds, so the reference is tested again
    // before it is switched off.
    co_await km::WaitSeconds{6.f};
    if (target) target->SetActive(false);
}

// ---- paint and parked cars ---------------------------------------------------------------------

void AiColorSwitch::OnEnable() {
    if (myMaterials.empty()) return;
    // The generator is made once from the run's seed and the object's path, then kept. Enabling
    // the car again draws the next paint of its own sequence without touching the shared
    // generator.
    if (!chance_) {
        std::seed_seq seq{km::Random::seed(), static_cast<std::uint32_t>(std::hash<std::string>{}(gameObject()->path()))};
        chance_ = std::make_unique<std::mt19937>(seq);
    }
    // Every paint can be drawn, the last one too.
    SwitchColor(std::uniform_int_distribution<int>(0, static_cast<int>(myMaterials.size()) - 1)(*chance_));
}

// Puts paint num on the body and both doors. An index out of range changes nothing, and lastPick
// records only paints that passed that test.
void AiColorSwitch::SwitchColor(int num) {
    if (!body || num < 0 || num >= static_cast<int>(myMaterials.size())) return;
    lastPick = num;
    // The slots are edited in a copy and assigned back as a whole.
    auto slots = body->sharedMaterials;
    if (myMaterialNumInOrder >= 0 && myMaterialNumInOrder < static_cast<int>(slots.size())) slots[myMaterialNumInOrder] = myMaterials[num];
    // The decal shares the paint's index, so a decal list shorter than the paint list leaves the
    // decal as it is for the later paints.
    if (!myDecalMaterials.empty() && num < static_cast<int>(myDecalMaterials.size()) && myDecalMaterialNum >= 0 &&
        myDecalMaterialNum < static_cast<int>(slots.size()))
        slots[myDecalMaterialNum] = myDecalMaterials[num];
    body->sharedMaterials = slots;
    // A missing door, or a slot the door does not have, is skipped.
    auto door = [&](km::MeshRenderer* r, int slot) {
        if (!r || slot < 0 || slot >= static_cast<int>(r->sharedMaterials.size())) return;
        auto m = r->sharedMaterials;
        m[slot] = myMaterials[num];
        r->sharedMaterials = m;
    };
    door(leftDoor.get(), leftDoorMaterilNum);
    door(rightDoor.get(), rightDoorMaterialNum);
}

void ParkedCarsContainer::Awake() { km::ClaimSingleton(this, instance); }

void ParkedCarsContainer::OnDestroy() {
    // Only the holder clears the instance, so destroying another container leaves it in place.
    if (instance.get() == this) instance.reset();
}

// Swaps the bay's car for a copy of a random one from the container. Without a container or with
// an empty list, the bay keeps its own car.
void GenerateRandomCars::Start() {
    if (!myCar || !ParkedCarsContainer::instance || ParkedCarsContainer::instance->allCars.empty()) return;
    auto& cars = ParkedCarsContainer::instance->allCars;
    // Its own stream (the run's seed and the bay's path), so the bays' draws leave the traffic's
    // chances as they were.
    std::seed_seq seq{km::Random::seed(), static_cast<std::uint32_t>(std::hash<std::string>{}(gameObject()->path()))};
    std::mt19937 chance(seq);
    km::Object* pick = cars[std::uniform_int_distribution<size_t>(0, cars.size() - 1)(chance)].get();
    // Tested before the old car is destroyed, so an empty list entry does not leave the bay
    // vacant.
    if (!pick) return;
    km::Destroy(myCar.get());
    km::Object* copy = km::Instantiate(pick, &transform());
    // The copy is a child of the bay, so a zero local pose puts it exactly on the bay's position
    // and heading.
    copy->transform().SetLocalPosition(glm::vec3(0));
    copy->transform().SetLocalRotation(glm::quat(1, 0, 0, 0));
    copy->SetActive(true);
    myCar = copy;
}

const std::vector<std::string>& RandomizeCars::Models() {
    // Start draws by index, so reordering or extending this list changes which model a given seed
    // produces.
    static const std::vector<std::string> names{"Bmw_M6_GT3",          "Ferrari_Enzo",           "FordEcosport",         "HindustanAmbassador",
                                                "Honda_acord_phev",    "Hummer H3",              "Hyundai_Santro_Xing",  "Jeep_Compass",
                                                "Lamborghini",         "Mahindra_Scorpio_2009",  "Suzuki_Lingyang_2010", "Suzuki_Maruti_800_1986",
                                                "Suzuki_Maruti_Ertiga_2012", "SuzukiMaruti"};
    return names;
}

void RandomizeCars::Start() {
    // This draw uses the shared generator, unlike the parked cars, so it shifts the later draws of
    // others.
    const std::string& name = Models()[life::Pick(static_cast<int>(Models().size()))];
    created = name;
    km::Object* car = km::CreateObject(name, ground ? ground.get() : nullptr);
    // The car may be parented to the ground, but its world pose is taken from this object.
    car->transform().SetPositionAndRotation(transform().position(), transform().rotation());
    if (!world::BuildCarModel(name, car)) return;   // logged by the model builder
    if (auto spec = world::CarModelFor(name)) {
        auto* box = car->AddComponent<km::BoxCollider>();
        box->SetSize(spec->bodySize);
        // The box is raised so its underside is 0.1 above the car's origin: a body 1.4 high gets
        // its centre at 0.8 and spans 0.1 to 1.5.
        box->SetCenter({0.f, spec->bodySize.y * 0.5f + 0.1f, spec->bodyCentreZ});
    }
}

// The object removes itself five seconds after it starts.
void tempCar::Start() { km::Destroy(gameObject(), 5.f); }
