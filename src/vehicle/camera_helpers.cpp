/*
 * Adjusts the chase camera to its surroundings: it lowers the camera under obstacles, holds it at
 * walls, stops its animation, and sets fog and clip planes. Trigger callbacks drive the first two
 * by writing fields and stop flags of CarCameras, which moves the camera itself. Framing changes
 * run as glide routines over several frames, so an old glide has to be stopped before a new one
 * starts on the same field.
 */
#include "vehicle/camera_helpers.hpp"

#include <cmath>

#include "engine/anim/animator.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/screen_fog.hpp"
#include "state/game_constants.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/car_cameras.hpp"
#include "vehicle/vehicle_control.hpp"
#include "vehicle/vehicle_links.hpp"

namespace vehicle {

// Moves the field by a tenth of the gap per wait. From 6.5 to 2.5 the step is 0.4, so with waits
// of 0.025 s it takes about a quarter of a second. Steps apply to the field's current value, and
// the last one may land slightly past the target.
km::Routine GlideField(km::Ref<CarCameras> cam, float CarCameras::*field, float from, float to, float wait) {
    const float s = std::fabs(from - to) / 10.f;
    // With equal ends the step is zero, and the loop could never bring a differing field to its
    // target.
    if (s == 0.f) co_return;
    const bool up = from < to;
    // The camera is checked again after every wait, so the glide ends if it is destroyed.
    while (cam && (up ? cam.get()->*field < to : cam.get()->*field > to)) {
        cam.get()->*field += up ? s : -s;
        co_await km::WaitSeconds{wait};
    }
}

}  // namespace vehicle

namespace {
// Prefers the chase component on the main camera and falls back to the registered instance.
CarCameras* MainChaseCamera() {
    km::Camera* main = km::Camera::main();
    if (main)
        if (auto* c = main->GetComponent<CarCameras>()) return c;
    return CarCameras::instance.get();
}
}  // namespace

// --- Duck under obstacles -----------------------------------------------------------------------

void CameraDuck::LerpHeight(float from, float to) {
    height_ = StartRoutine(vehicle::GlideField(cam, &CarCameras::height, from, to, 0.025f));
}
void CameraDuck::LerpDistance(float from, float to) {
    StartRoutine(vehicle::GlideField(cam, &CarCameras::distance, from, to, 0.025f));
}
void CameraDuck::LerpPitch(float from, float to) {
    pitch_ = StartRoutine(vehicle::GlideField(cam, &CarCameras::pitchAngle, from, to, 0.025f));
}

void CameraDuck::Start() {
    cam = MainChaseCamera();
    // These assignments replace whatever was loaded into the registered fields.
    duckDistance = 6.f;
    duckHeight = 2.5f;
    duckPitch = -1.f;
    normDistance = 13.33f;
    normHeight = 6.5f;
    normPitch = -4.93f;
    StartRoutine(OnStart());
}

void CameraDuck::OnEnable() {
    // Before Start has found the camera there is nothing to ease, and Start launches the routine
    // itself. A later enable eases back to normal framing.
    if (cam) StartRoutine(OnStart());
}

km::Routine CameraDuck::OnStart() {
    co_await km::WaitSeconds{0.05f};
    if (!cam) co_return;
    LerpDistance(cam->distance, normDistance);
    LerpHeight(cam->height, normHeight);
    LerpPitch(cam->pitchAngle, normPitch);
}

// Running glides are stopped first, or two would pull the same field towards different targets.
// The caller must have checked the camera.
void CameraDuck::RestartFraming(float height, float pitch) {
    StopRoutine(height_);
    StopRoutine(pitch_);
    LerpHeight(cam->height, height);
    LerpPitch(cam->pitchAngle, pitch);
}

void CameraDuck::OnTriggerEnter(km::Collider& other) {
    if (!other.CompareTag("Obstacle")) return;
    // Counted even when no duck starts, so that the exits balance.
    ++obstructors;
    if (canChangeCam && cam) StartRoutine(Duck());
}

km::Routine CameraDuck::Duck() {
    canChangeCam = false;
    // Distance jumps at once while height and pitch glide. For the next 1.5 s further obstacles
    // are counted but do not restart the move.
    cam->distance = duckDistance;
    RestartFraming(duckHeight, duckPitch);
    co_await km::WaitSeconds{1.5f};
    canChangeCam = true;
}

void CameraDuck::OnTriggerExit(km::Collider& other) {
    if (!other.CompareTag("Obstacle")) return;
    // With two obstacles overlapping, the first exit goes from 2 to 1 and keeps the camera low;
    // the second reaches 0 and restores it.
    if (obstructors > 0 && --obstructors > 0) return;   // still under another one
    if (!cam) return;
    cam->distance = normDistance;
    RestartFraming(normHeight, normPitch);
}

// --- Wall guard ----------------------------------------------------------------------------------

void Chaser::Start() {
    cam = km::FindObjectOfType<CarCameras>();
    token_ = startChaserEvent.Add(this, [this] { StartChase(); });
}

// Ends the subscription, so the event cannot call a destroyed component.
void Chaser::OnDestroy() { startChaserEvent.Remove(token_); }

// Only ever sets the hold; OnTriggerExit releases it.
void Chaser::HoldIfMovingForward() {
    VehicleControl* car = VehicleLinks::MyCar();
    if (car && car->MyRigidbody() && car->MyRigidbody()->velocity().z > 0.f) CarCameras::stopCamUpdateWallDetect = true;
}

void Chaser::OnTriggerEnter(km::Collider& other) {
    if (!startTrigger || !other.CompareTag("wall")) return;
    if (cam) cam->stopCameraUpdate = true;
    HoldIfMovingForward();
}

void Chaser::OnTriggerStay(km::Collider& other) {
    // Repeated during contact, to catch a car that was still or reversing on entry and moves
    // forward later.
    if (startTrigger && other.CompareTag("wall")) HoldIfMovingForward();
}

void Chaser::OnTriggerExit(km::Collider& other) {
    // Does not ask for startTrigger, so a hold is released even if the trigger was switched off
    // during contact.
    if (!other.CompareTag("wall")) return;
    if (cam) cam->stopCameraUpdate = false;
    CarCameras::stopCamUpdateWallDetect = false;
}

// --- Animation stop ------------------------------------------------------------------------------

void CamAutoStop::Stop() {
    // Drops a delayed Stop still waiting, so the empty state is not played a second time.
    CancelInvoke("Stop");
    if (auto* a = GetComponent<km::Animator>()) a->Play("Empty");
}

km::Routine CamAutoStop::stopenim() {
    co_await km::WaitSeconds{5.f};
    if (auto* a = GetComponent<km::Animator>()) a->Play("Empty");
}

// --- Fog and clip planes -------------------------------------------------------------------------

bool CarCameraClimateController::HackStart() {
    if (VrelGameConstants::GameMode.get() == "FreeDrive" && VrelGameConstants::freeDriveMode == "Night")
        km::RenderSettings::fog = false;
    const LevelFacts level = VehicleLinks::Level();
    if (level.isRainOn) GameConstants::camCounter.set(1);
    fog = GetComponent<km::ScreenFog>();
    if (fog) {
        fog->SetEnabled(false);
        fog->SetEnabled(level.isFogOn);
        // A device with 2048 MB gets type 4, one with 4096 MB gets type 3.
        fog->effectType = VehicleLinks::DeviceMemoryMB() < 3069 ? 4 : 3;
    }
    // The near plane goes to the main camera and the far plane to the camera on this object, which
    // need not be the same one.
    if (km::Camera* main = km::Camera::main()) main->nearClipPlane = 0.1f;
    if (auto* c = GetComponent<km::Camera>()) c->farClipPlane = 250.f;
    return true;
}

void CarCameraClimateController::LateUpdate() { CarCameras::FogProcedure(*this, fog, headlightsOn, 0.007f, false); }

KM_COMPONENT(CameraDuck) {
    t.Field("canChangeCam", &CameraDuck::canChangeCam)
        .Field("obstructors", &CameraDuck::obstructors)
        .Field("duckDistance", &CameraDuck::duckDistance)
        .Field("normDistance", &CameraDuck::normDistance);
}
KM_COMPONENT(Chaser) {
    t.Field("startTrigger", &Chaser::startTrigger);
    t.Method("StartChase", &Chaser::StartChase).Method("StartTrigger", &Chaser::StartTrigger);
}
KM_COMPONENT(CamAutoStop) { t.Method("Stop", &CamAutoStop::Stop).Method("StartIenumeratoe", &CamAutoStop::StartIenumeratoe); }
KM_COMPONENT(CarCameraClimateController) { t.Field("headlightsOn", &CarCameraClimateController::headlightsOn); }
