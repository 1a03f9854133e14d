#pragma once
// People and cattle in the streets: traffic pedestrians walking the pavements and crossings on
// a navigation mesh, crossing pedestrians started by the player car, path pedestrians and a
// physics pedestrian on waypoints, and cattle that move when the car comes by.
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "level/life/life_common.hpp"
#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/roster.hpp"

namespace km {
class Animator;
class Object;
class Rigidbody;
class Transform;
}  // namespace km
class WaypointsContainer;
namespace life {
class WalkMesh;
}

// Turns a walking speed and a turn into the animator's "Speed", "AngularSpeed" and
// "Direction", damped so the legs ease in and out.
class Locomotion {
public:
    explicit Locomotion(km::Animator* animator) : animator_(animator) {}
    void Do(float speed, float direction, float dt);
    float speed() const { return speed_; }

private:
    km::Animator* animator_;
    float speed_ = 0.f, angular_ = 0.f, direction_ = 0.f;
};

class PedestrianController : public km::Component, public km::Roster<PedestrianController> {
public:
    km::Ref<km::Animator> animator;
    km::Ref<km::Rigidbody> body;
    float speed = 0.f;            // 0..1
    float direction = 0.f;        // -1..1
    bool instantGameOver = false;
    bool frozen = false;          // held by the player car's contact
    km::Ref<km::Component> parentMove;

    void Start() override;
    void Update() override;
    void OnTriggerStay(km::Collider& other) override;
    void OnTriggerExit(km::Collider& other) override;
    void OnCollisionEnter(const km::Collision& collision) override;
    void OnCollisionExit(const km::Collision& collision) override;
    // The steering AI's per-step drive (throttle and brake 0..1, steering -1..1).
    void OnAIUpdate(float steering, float brake, float throttle, bool isUpSideDown);
    void UpdateSpeed(float& carSpeed) const;

private:
    void Freeze();
    void Release();
    std::unique_ptr<Locomotion> locomotion_;
};

// The steering AI of a traffic pedestrian: walks to random places on the walking mesh and
// hands its throttle and steering to the pedestrian's controller.
class Walker : public km::Component {
public:
    float walkSpeed = 1.4f;       ///< m/s at full throttle
    static inline std::vector<km::Ref<Walker>> all;   // every walker, for the traffic to see
    static inline uint64_t allChanges = 0;            // grows whenever `all` gains or loses one

    void OnEnable() override;
    void OnDisable() override;
    void FixedUpdate() override;
    // Sends the walker to `to` along the mesh; false when no path leads there.
    bool Go(const glm::vec3& to);
    bool arrived() const { return corner_ >= corners_.size(); }

    life::WalkMesh* mesh = nullptr;
    class PedestrianCrowd* crowd = nullptr;

private:
    // Walks a step straight away from the player car at `car`, onto the walking mesh.
    void StepBack(const glm::vec3& car, const glm::vec3& p);
    // The controller and body beside this walker, looked up again only when the scene tree changed.
    void FindParts();
    PedestrianController* controller_ = nullptr;
    km::Rigidbody* body_ = nullptr;
    uint64_t partsVersion_ = 0;
    std::vector<glm::vec3> corners_;
    size_t corner_ = 0;
    float rest_ = 0.f;
    float blocked_ = 0.f;   ///< s waited for the player car in the way
    float heading_ = 0.f;   ///< degrees, 0..360: the heading it last turned to
    glm::quat turnedTo_{0.f, 0.f, 0.f, 0.f};   // the turn it last made (none yet)
};

// Puts traffic pedestrians on the pavements around the player (none while it rains).
class PedestrianCrowd : public km::Component {
public:
    int count = 30;
    float radius = 90.f;          ///< m: where they are placed around the player
    float despawnDistance = 140.f;
    std::string roads;            // the graph's scene; empty: this object's scene
    int seed = 3;

    void Start() override;
    void Update() override;
    const std::vector<Walker*>& walkers() const { return walkers_; }
    // Places up to `n` walkers around `centre` at once (tests and benchmarks).
    int SpawnAround(const glm::vec3& centre, int n);
    bool RandomPoint(const glm::vec3& centre, float r, glm::vec3& out);
    life::WalkMesh* mesh() const { return mesh_; }

private:
    Walker* Make();
    glm::vec3 Focus() const;
    life::WalkMesh* mesh_ = nullptr;
    std::vector<Walker*> walkers_;
    life::LoadedGround ground_;
    life::NearSolids solids_;
};

// A person built of simple parts with a walking animator; tag "Pedestrian".
km::Object* BuildPedestrian(const std::string& name, km::Object* parent, unsigned look);

class PedestrianRoadSign : public km::Component {
public:
    km::Ref<km::Animator> animator;
    void Start() override;
    void OnTriggerEnter(km::Collider& other) override;
    void StartPedestrian();
    void StopPedestrin();
};

class PedestrianTrigger : public km::Component {
public:
    km::Ref<PedestrianRoadSign> myPedestrian;
    void OnTriggerEnter(km::Collider& other) override;
};

class MoveForward : public km::Component {
public:
    float speed = 1.f;            ///< m/s
    km::Ref<km::Animator> anim;
    static constexpr int32_t kStandingState = 533282942;
    void Update() override;
};

class SmartPedestrian : public km::Component {
public:
    km::Ref<WaypointsContainer> waypointsContainer;
    int currentWaypoint = 0;
    float timer = 0.f;            ///< s
    bool isTrain = false;
    void Start() override;
    void Update() override;
    void MoveTowards(const glm::vec3& destination);

private:
    void Show(bool on);
};

class SmartPedestrianController : public km::Component {
public:
    std::vector<std::string> pedestrianPrefabs;   // prefab paths; empty: people of our own
    km::Ref<km::Object> pedestrianParent;
    std::vector<km::Ref<km::Object>> pedestrians;
    void Start() override;
    void UpdatePedestrians();
};

class pedestrianNew : public km::Component {
public:
    std::vector<km::Ref<km::Object>> waypoints;
    km::Ref<km::Rigidbody> rb;
    int currentWaypoint = 0;
    void Start() override;
    void FixedUpdate() override;
    void OnTriggerEnter(km::Collider& other) override;
};

class Cattle : public km::Component {
public:
    km::Ref<km::Animator> myAnimator;
    void Start() override;
    void OnDisable() override;
    void MoveCattle();

private:
    int token_ = 0;
};

class CattleMove : public km::Component {
public:
    static inline km::Event<> cattleMoveEvent;
    void OnTriggerEnter(km::Collider& other) override;
};
