/*
 * Changes which car model or car is in use and moves cars and a camera by hand for trials. The
 * model swap does its work once in Awake, moving a new body and wheels into the rig, then clears
 * up a second later and removes itself. The switcher parks its whole list and then hands one car
 * to VehicleLinks and the chase camera. The mover and the orbit camera work frame by frame on
 * transforms, without going through a rigidbody.
 */
#include "vehicle/developer_tools.hpp"

#include <string>

#include "engine/app/app.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/physics.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/physics/wheel_collider.hpp"
#include "engine/render/render_components.hpp"
#include "vehicle/car_cameras.hpp"
#include "vehicle/cars.hpp"
#include "vehicle/vehicle_control.hpp"
#include "vehicle/vehicle_links.hpp"

namespace vehicle {
bool DeveloperRun() { return km::App::options().developer; }
}  // namespace vehicle

namespace {
// A null parent or a missing child gives null, so look-ups can be chained without a test between
// them.
km::Object* ChildNamed(km::Object* o, const char* name) {
    if (!o) return nullptr;
    km::Transform* t = o->transform().Find(name);
    return t ? t->gameObject() : nullptr;
}
}  // namespace

// --- Model swap -----------------------------------------------------------------------------------

void PlayerCarIntegration::Awake() {
    if (!vehicle::DeveloperRun()) return;
    vehicle = GetComponent<VehicleControl>();
    car = GetComponent<Cars>();
    if (!vehicle || !car || !newCar) {
        km::Log::Warning("car swap: the rig needs a car, a car model and a new model");
        return;
    }
    car->SetEnabled(false);
    km::Object* rig = gameObject();
    oldBody = ChildNamed(rig, "Body");
    newBody = ChildNamed(newCar.get(), "Body");
    oldWheels = ChildNamed(rig, "Wheels");
    newWheels = ChildNamed(newCar.get(), "Wheels");
    // The rig's own "Wheels" may be missing, as it is tested before its removal; the three parts
    // named here are used below without a further test. No part has been moved or destroyed up to
    // this point.
    if (!oldBody || !newBody || !newWheels) {
        km::Log::Warning("car swap: a \"Body\" or \"Wheels\" is missing; nothing swapped");
        return;
    }
    // A reference into the car's own settings, so these assignments take effect on the car
    // directly. A wheel whose name is not found leaves its entry null.
    ConnectWheel& w = vehicle->carWheels.wheels;
    w.frontRight = ChildNamed(newWheels.get(), "FrontRight");
    w.frontLeft = ChildNamed(newWheels.get(), "FrontLeft");
    w.backRight = ChildNamed(newWheels.get(), "BackRight");
    w.backLeft = ChildNamed(newWheels.get(), "BackLeft");
    oldReverseLights = ChildNamed(oldBody.get(), "Reverse_Lights");
    if (oldReverseLights) km::DestroyImmediate(oldReverseLights.get());
    newReverseLights = ChildNamed(newBody.get(), "Reverse_Lights");
    if (newReverseLights) {
        // Entry 0 is overwritten, so an empty list first needs one slot; further entries stay as
        // they are.
        if (vehicle->reverseLights.empty()) vehicle->reverseLights.resize(1);
        vehicle->reverseLights[0] = newReverseLights;
    }
    // The old lists are kept before the new lamps replace them.
    oldLeftBlinkers = vehicle->leftBlinker;
    oldRightBlinkers = vehicle->rightBlinker;
    newBlinkers = ChildNamed(newBody.get(), "Blinkers");
    if (newBlinkers) {
        std::vector<km::Ref<km::Object>> left, right;
        for (km::Transform* c : newBlinkers->transform().children()) {
            const std::string& n = c->gameObject()->name;
            // The match is on lower-case text: "front_left" goes to the left list, while
            // "Front_Left" goes to neither.
            if (n.find("left") != std::string::npos) left.push_back(c->gameObject());
            if (n.find("right") != std::string::npos) right.push_back(c->gameObject());
        }
        vehicle->leftBlinker = left;
        vehicle->rightBlinker = right;
    }
    newTailLight = ChildNamed(newBody.get(), "Tail_Lights");
    if (newTailLight) {
        if (vehicle->brakeLightsObj.empty()) vehicle->brakeLightsObj.resize(1);
        vehicle->brakeLightsObj[0] = newTailLight;
    }
    headlights = ChildNamed(oldBody.get(), "Headlights");
    dipperHeadlights = ChildNamed(oldBody.get(), "dipper headlights");
    shadow = ChildNamed(oldBody.get(), "Shadow");
    // These parts hang under the old body and would be destroyed with it, so they move to the new
    // one first.
    for (km::Object* keep : {headlights.get(), dipperHeadlights.get(), shadow.get()})
        if (keep) keep->transform().SetParent(&newBody->transform(), true);
    doors = ChildNamed(newBody.get(), "Doors");
    if (doors) {
        leftDoor = ChildNamed(doors.get(), "Door_Left");
        rightDoor = ChildNamed(doors.get(), "Door_Right");
        if (leftDoor) car->leftDoor = leftDoor->GetComponent<km::MeshRenderer>();
        if (rightDoor) car->rightDoor = rightDoor->GetComponent<km::MeshRenderer>();
    }
    // The old parts are removed at once, before the new ones come in, so the rig does not hold two
    // objects called "Body" or "Wheels".
    if (oldWheels) km::DestroyImmediate(oldWheels.get());
    km::DestroyImmediate(oldBody.get());
    // The new parts must leave newCar before it is destroyed at the end, or they would go with it.
    newBody->transform().SetParent(&rig->transform(), true);
    newWheels->transform().SetParent(&rig->transform(), true);
    car->body = newBody->GetComponent<km::MeshRenderer>();
    // Cars builds its preference keys from this name, so the swapped car uses the unlocks and
    // colour stored under the rig's name.
    car->carName = rig->name;
    // Called by name, so the method has to stay registered under the same string, and this
    // component has to live until then.
    Invoke("DestroyWheels", 1.f);
    km::Destroy(newCar.get());
}

void PlayerCarIntegration::DestroyWheels() {
    // The colliders the imported model brought on its wheels, the first four under the rig.
    int n = 0;
    for (km::WheelCollider* w : gameObject()->GetComponentsInChildren<km::WheelCollider>(true)) {
        // The count is tested before it rises, so four wheel objects are destroyed and a fifth
        // ends the loop.
        if (n++ >= 4) break;
        km::Destroy(w->gameObject());
    }
    km::Destroy(this);
}

// --- Car switcher -----------------------------------------------------------------------------------

void SwitchCar::Start() {
    if (!vehicle::DeveloperRun()) return;
    // Without a chase camera on the main camera, cam stays empty and switching still works, only
    // without moving the view.
    if (km::Camera* main = km::Camera::main()) cam = main->GetComponent<CarCameras>();
    Switch();
}

void SwitchCar::Switch() {
    // An empty list must stop here, as the step below divides by its size.
    if (!vehicle::DeveloperRun() || cars.empty()) return;
    // Past the last car the switch starts again at the first.
    counter = (counter + 1) % static_cast<int>(cars.size());
    // Every car is parked first, the next one to be driven included, so that no earlier car keeps
    // its controls. Parked cars stay visible but are kinematic, so forces do not move them.
    for (auto& c : cars) {
        if (!c) continue;
        if (carsContainer) c->transform().SetParent(&carsContainer->transform(), true);
        c->SetActive(true);
        c->transform().SetLocalScale({1, 1, 1});
        if (auto* rb = c->GetComponent<km::Rigidbody>()) rb->isKinematic = true;
        if (auto* vc = c->GetComponent<VehicleControl>()) vc->SetEnabled(false);
        if (auto* m = c->GetComponent<Cars>()) {
            m->SetEnabled(false);
            m->currentCamPos = Cars::allCamPos::normal;
        }
    }
    km::Object* driven = cars[counter].get();
    // An empty slot leaves all cars parked; the counter has already moved on, so the next press
    // tries the following slot.
    if (!driven) return;
    auto* vc = driven->GetComponent<VehicleControl>();
    auto* rb = driven->GetComponent<km::Rigidbody>();
    if (rb) rb->isKinematic = false;
    // The link is set before the control is enabled, so the car is already the player's when it
    // starts to run. DriveInput answers only for the car named here.
    VehicleLinks::SetMyCar(vc, rb);
    if (cam) {
        cam->target = driven;
        cam->targetRigidbody = rb;
    }
    if (vc) vc->SetEnabled(true);
    if (auto* m = driven->GetComponent<Cars>()) m->SetEnabled(true);
    km::Log::Info("Counter  " + std::to_string(counter));
}

void SwitchCar::Update() {
    if (!vehicle::DeveloperRun()) return;
    if (km::Input::GetKeyDown(km::KeyCode::H)) Switch();
    // Puts the first car in the fifth slot as well, so the round reaches it twice. Shorter lists
    // are left alone.
    if (km::Input::GetKeyDown(km::KeyCode::J) && cars.size() >= 5) cars[4] = cars[0];
}

// --- Straight-ahead mover ---------------------------------------------------------------------------

void MovenmentTest::Update() {
    if (!vehicle::DeveloperRun()) return;
    // At a Speed of 10 and a frame of 0.02 s the object moves 0.2 m.
    transform().SetPosition(transform().position() + transform().forward() * Speed * km::Time::deltaTime());
}

// --- Orbit camera -------------------------------------------------------------------------------------

void Orbit::Start() {
    const glm::vec3 e = transform().eulerAngles();
    // x holds the turn about the vertical axis and y the tilt, so the first drag carries on from
    // the camera's present angles instead of jumping.
    x = e.y;
    y = e.x;
    if (km::Camera* main = km::Camera::main()) mainCamera = main->gameObject();
    lastMouse_ = km::Input::mousePosition();
}

void Orbit::LateUpdate() {
    if (!vehicle::DeveloperRun()) return;
    const glm::vec2 mouse = km::Input::mousePosition();
    const glm::vec2 axes = (mouse - lastMouse_) * 0.1f;   // the mouse's movement, as axis units
    // Stored before the early return below, so movement made while no car was found does not add
    // up into one jump.
    lastMouse_ = mouse;
    // The search is repeated each frame until an object tagged "Car" turns up.
    if (!player) {
        player = km::FindWithTag("Car");
        return;
    }
    km::Transform& car = player->transform();
    if (km::Input::GetMouseButton(0)) {
        // The turn grows with the distance: at 5 m and a speed of 120, ten units of mouse movement
        // give 12 degrees, against 2.4 degrees of tilt. A negative distance reverses the turn.
        x += axes.x * xSpeed * distance * 0.02f;
        y -= axes.y * ySpeed * 0.02f;
        const glm::quat q = km::EulerToQuat({y, x, 0.f});
        transform().SetRotation(q);
        // Stepping back along the camera's own forward axis keeps the car in the middle of the
        // view. With a distance of -1 the camera sits 1 m ahead of the car's origin instead,
        // looking away from it.
        transform().SetPosition(car.position() + q * glm::vec3(0, 0, -distance));
        if (km::Input::GetMouseButton(1)) {
            // The car turns with the camera: its angles from the camera's Euler angles.
            const glm::vec3 camE = transform().eulerAngles();
            const float pitch = mainCamera ? mainCamera->transform().eulerAngles().x : camE.x;
            car.SetEulerAngles({pitch, camE.y, camE.z});
        }
    }
    // The middle button toggles between the orbit and the close view: 5 becomes -1 with 5 kept in
    // curDist, and the next click brings 5 back. The camera takes up the new distance at the next
    // drag.
    if (km::Input::GetMouseButtonDown(2)) {
        if (click) {
            click = false;
            distance = curDist;
        } else {
            click = true;
            curDist = distance;
            distance = -1.f;
        }
    }
    const glm::vec3 to = transform().position() - car.position();
    km::RaycastHit hit;
    // A ray from the car towards the camera pulls the camera in to whatever it meets first. The
    // length test skips a camera that sits on the car, where normalising would divide by zero, and
    // the absolute value gives the close view's -1 a usable ray length.
    if (glm::dot(to, to) > 1e-8f && km::Physics::Raycast(car.position(), glm::normalize(to), hit, std::fabs(distance)))
        transform().SetPosition(hit.point);
}

// "DestroyWheels" is registered because the delayed call in Awake finds it by this string.
KM_COMPONENT(PlayerCarIntegration) { t.Field("newCar", &PlayerCarIntegration::newCar); t.Method("DestroyWheels", &PlayerCarIntegration::DestroyWheels); }
KM_COMPONENT(SwitchCar) {
    t.Field("cars", &SwitchCar::cars).Field("carsContainer", &SwitchCar::carsContainer).Field("counter", &SwitchCar::counter);
    t.Method("Switch", &SwitchCar::Switch);
}
KM_COMPONENT(MovenmentTest) { t.Field("Speed", &MovenmentTest::Speed); }
KM_COMPONENT(Orbit) {
    t.Field("player", &Orbit::player).Field("distance", &Orbit::distance).Field("x", &Orbit::x).Field("y", &Orbit::y).Field("click", &Orbit::click);
}
KM_COMPONENT(SceneViewCameraFollower) {}
KM_COMPONENT(CamEffect) { t.Field("cam", &CamEffect::cam); }
KM_COMPONENT(CameraFix) {}
