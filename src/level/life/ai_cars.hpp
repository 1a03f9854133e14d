#pragma once
// Scripted cars of a level: a car that waits for the player car at its start trigger, drives
// its waypoint route, halts behind what its front detector meets and drives on; cars gliding
// along a spline path with turning wheels; traffic cars pausing at signs; parked and randomly
// painted cars; and the movers these use (waypoint car, spline mover, navigation agent).
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "level/life/life_common.hpp"
#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/roster.hpp"

namespace km {
class Animation;
class Animator;
class Material;
class MeshRenderer;
class Object;
class Rigidbody;
class Transform;
}  // namespace km

// A route: its waypoints in order (the listed objects, else the children in order).
class WaypointsContainer : public km::Component {
public:
    std::vector<km::Ref<km::Object>> waypoints;
    std::vector<km::Transform*> Points() const;
};

// A car that drives a waypoint container while it is enabled: it heads for each waypoint in
// turn at `topSpeed` scaled by its motor input. It keeps a roster, as traffic cars do.
class WaypointCar : public km::Component, public km::Roster<WaypointCar> {
public:
    km::Ref<WaypointsContainer> waypointsContainer;
    float topSpeed = 8.f;            ///< m/s
    float motorInput = 1.f;          // 0..1
    float reach = 2.f;               ///< m: a waypoint counts as passed within this
    int passedWaypoints = 0;
    void FixedUpdate() override;
};

class AIBehaviour : public km::Component {
public:
    bool isFrontDetector = false;
    km::Ref<WaypointCar> myCar;
    km::Ref<km::Rigidbody> rigid;
    static inline bool startAICarsAfterIntro = false;
    static inline km::Event<> startAICarEvent;

    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnTriggerEnter(km::Collider& other) override;
    void OnTriggerExit(km::Collider& other) override;
    void StartAICar();
    // The collider is of a car: parent and grandparent, tagged "Car" or named "body", and a
    // rigid body on the grandparent.
    static bool CountsAsCar(const km::Collider& c);

private:
    void Hold();
    int token_ = 0;
    // The cars inside a front detector: it lets its car go only once the last has left, not
    // when the first of two in front of it drives off.
    std::vector<km::Ref<km::Collider>> inFront_;
};

// The path-following package's spline mover in travel-time mode: `speed` is the time for the
// whole path, so a larger value moves more slowly.
class splineMove : public km::Component {
public:
    km::Ref<WaypointsContainer> pathContainer;
    float speed = 10.f;              ///< s for the path
    bool loop = true;
    bool paused = false;
    float progress = 0.f;            // 0..1 along the path
    void Update() override;
    void Pause(float seconds = 0.f);
    void Resume();
    void ChangeSpeed(float value) { speed = value; }
};

class AIController : public km::Component {
public:
    float initialAccelerationMultiplier = 1.f;
    float acceleration = 0.4f;
    float brakePower = 0.4f;
    float differenceFactor = 3.f;
    float time = 1.f;
    float timesPerSecond = 30.f;
    std::vector<km::Ref<km::Object>> wheels;
    float highTime = 0.f;
    std::vector<km::Ref<km::Animation>> wheelAnims;
    float lastHeading = 0.f, headingDif = 0.f;
    glm::vec3 lastPosition{0.f};
    float positionDif = 0.f;
    float correctionFactor = 1.f, correctedBearing = 1.5f;
    float wheelDir = 0.f, setWheelDir = 0.f, lastWheelDir = 0.f;

    void Start() override;
    void AIControl();
    km::Routine changeHighTime();
    float moverValue() const;
    void setMoverValue(float v);

private:
    float rampAcceleration_ = 0.4f;
};

class AICarFollowSigns : public km::Component {
public:
    void OnTriggerEnter(km::Collider& other) override;
};

// The navigation agent: a path on the walking mesh to a destination and the walk along it.
class NavMeshAgent : public km::Component {
public:
    enum class PathStatus { PathComplete = 0, PathPartial = 1, PathInvalid = 2 };
    float speed = 1.5f;              ///< m/s
    float stoppingDistance = 0.3f;   ///< m
    bool pathPending = false;
    PathStatus pathStatus = PathStatus::PathInvalid;
    bool SetDestination(const glm::vec3& target);
    float remainingDistance() const;
    const glm::vec3& destination() const { return asked_; }
    void Start() override;
    void Update() override;

private:
    // The walker's animator below the agent, told the speed it walks at (its walk and its stand).
    km::Ref<km::Animator> animator_;
    std::vector<glm::vec3> corners_;
    size_t next_ = 0;
    bool hasPath_ = false;
    glm::vec3 asked_{0.f};
};

// A waypoint's event: on reaching waypoint `point` the mover sends `method` to its own object,
// with `target` when set, else `text` when not empty, else `value`.
struct WaypointEvent {
    int point = 0;
    std::string method;
    km::Ref<km::Object> target;
    std::string text;
    float value = 0.f;
};

// The path-following package's mover on a navigation mesh: walks its path container's
// waypoints in a loop through the object's agent at `speed`, raising each waypoint's events as
// it gets there.
class navMove : public km::Component {
public:
    km::Ref<WaypointsContainer> pathContainer;
    float speed = 1.5f;
    bool paused = false;
    int currentPoint = 0;
    std::vector<WaypointEvent> events;
    void Update() override;
    void Pause(float seconds = 0.f);
    void Resume();
    void ChangeSpeed(float value) { speed = value; }
};

class MessageReceiver : public km::Component {
public:
    void PrintText(std::string text);
    void RotateSprite(float newRot);
    void SetDestination(km::Object* target);
    void ActivateForTime(km::Object* target);
    km::Routine SetDestinationCo(km::Ref<km::Object> target);
    km::Routine ActivateForTimeCo(km::Ref<km::Object> target);
};

class AiColorSwitch : public km::Component {
public:
    km::Ref<km::MeshRenderer> body;
    std::vector<std::shared_ptr<km::Material>> myMaterials, myDecalMaterials;
    int myMaterialNumInOrder = 0, myDecalMaterialNum = 1;
    km::Ref<km::MeshRenderer> leftDoor, rightDoor;
    int leftDoorMaterilNum = 0, rightDoorMaterialNum = 0;
    int lastPick = -1;
    void OnEnable() override;
    void SwitchColor(int num);

private:
    // The paint's own chance, from the run's seed and the car's place in its scene: a painted
    // car never shifts the chance the traffic and the people draw from.
    std::unique_ptr<std::mt19937> chance_;
};

class ParkedCarsContainer : public km::Component {
public:
    static inline km::Ref<ParkedCarsContainer> instance;
    std::vector<km::Ref<km::Object>> allCars;
    void Awake() override;
    void OnDestroy() override;
};

class GenerateRandomCars : public km::Component {
public:
    km::Ref<km::Object> myCar;
    void Start() override;
};

class RandomizeCars : public km::Component {
public:
    km::Ref<km::Object> ground;
    std::string created;             // the model it made
    static const std::vector<std::string>& Models();
    void Start() override;
};

class tempCar : public km::Component {
public:
    void Start() override;
};

