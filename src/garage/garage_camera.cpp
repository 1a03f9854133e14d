/*
 * Turns the garage's turntable by touch or by a slow idle spin, and places the camera so that the
 * shown car fits the view. The framing runs in LateUpdate: it gathers the car's length, aspect and
 * bounds, lets Frame turn them into height, distance and tilt, then moves the camera along its
 * local z and its parent pivot up or down. The parent carries the pitch, so without one only the
 * distance is applied.
 */
#include "garage/garage_camera.hpp"

#include <algorithm>
#include <cmath>

#include "garage/base_garage.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "engine/render/render_components.hpp"
#include "vehicle/driver_walk.hpp"

KM_COMPONENT(MouseOrbitImproved) {
    t.Field("garageBaseObject", &MouseOrbitImproved::garageBaseObject);
    t.Field("xSpeed", &MouseOrbitImproved::xSpeed);
    t.Field("idleSpeed", &MouseOrbitImproved::idleSpeed);
}
KM_COMPONENT(AutoAdjustCamera) {
    t.Field("distanceMultiplier", &AutoAdjustCamera::distanceMultiplier);
    t.Field("rotationFactor", &AutoAdjustCamera::rotationFactor);
    t.Field("CarSpawnPoint", &AutoAdjustCamera::CarSpawnPoint);
    t.Field("minAspect", &AutoAdjustCamera::minAspect);
    t.Field("maxAspect", &AutoAdjustCamera::maxAspect);
    t.Field("margin", &AutoAdjustCamera::margin);
    t.Field("heightFactor", &AutoAdjustCamera::heightFactor);
}

// ---- the turntable -----------------------------------------------------------------------------

void MouseOrbitImproved::Update() {
    auto* table = garageBaseObject.get();
    if (!table) return;
    float turn = 0.f;   // degrees this frame
    if (km::Input::touchCount() > 0) {
        const km::Touch touch = km::Input::GetTouch(0);
        const glm::vec2 p = touch.position;
        // Drags over the lower strip and the side panels belong to the interface.
        const bool overCar = p.y > km::Screen::height() * 0.28f && p.x > km::Screen::width() * 0.22f &&
                             p.x < km::Screen::width() * 0.74f;
        // Decided only when the touch begins, so a drag that starts on the car goes on when the
        // finger strays over the panels. On a 1920 by 1080 screen the car's area is x from about
        // 422 to 1421 and y above 302.
        if (touch.phase == km::TouchPhase::Began) dragging_ = overCar;
        // A move of 40 px to the right at 0.25 degrees per pixel turns the table by -10 degrees.
        if (dragging_ && touch.phase == km::TouchPhase::Moved) turn -= (p.x - last_.x) * xSpeed;
        if (touch.phase == km::TouchPhase::Ended || touch.phase == km::TouchPhase::Canceled) dragging_ = false;
        // Stored on each touched frame, so the next difference covers one frame's movement and not
        // the whole drag.
        last_ = p;
        if (dragging_) idleHold_ = 3.f;
    }
    // A finger held still also lands here, but the hold was just set to 3 s, so the idle turn
    // waits. Unscaled time keeps the table turning while game time is stopped.
    if (turn == 0.f) {
        idleHold_ = std::max(0.f, idleHold_ - km::Time::unscaledDeltaTime());
        if (idleHold_ <= 0.f) turn = idleSpeed * km::Time::unscaledDeltaTime();
    }
    glm::vec3 e = table->transform().localEulerAngles();
    e.y += turn;
    table->transform().SetLocalEulerAngles(e);
}

// ---- framing -----------------------------------------------------------------------------------

AutoAdjustCamera::Framing AutoAdjustCamera::Frame(float L, float a, float m, float fovDegrees, float multiplier, float rotationFactor) {
    Framing f{};
    constexpr float pi = 3.14159265358979f;
    // L / a is the car's height: L = 4.5, a = 2.25 and m = 1.5 give 3. A zero aspect gives 0,
    // which carries through to distance and tilt.
    f.height = a > 0.f ? L * m / a : 0.f;
    const float tanHalf = std::tan(fovDegrees * 0.5f * pi / 180.f);
    // The distance at which that height fills the view: for height 3, 60 degrees and multiplier 1
    // it is 1.5 / 0.577, about 2.6.
    f.distance = tanHalf > 0.f ? f.height * 0.5f * multiplier / tanHalf : 0.f;
    // Treats height * rotationFactor as an arc on a circle of radius distance, in degrees. With
    // height 3, distance 2.6 and factor 0.1 that is about 6.6.
    f.tilt = f.distance > 0.f ? f.height * 360.f * rotationFactor / (f.distance * 2.f * pi) : 0.f;
    return f;
}

VehicleCharacterSettings* AutoAdjustCamera::OverrideVehicle() const {
    auto* spawn = CarSpawnPoint.get();
    return spawn ? spawn->GetComponentInChildren<VehicleCharacterSettings>() : nullptr;
}

void AutoAdjustCamera::Awake() {
    instance = this;
    cam = GetComponent<km::Camera>();
}

void AutoAdjustCamera::Start() {
    // The resting pitch is read once; LateUpdate adds the tilt to it, so the tilt does not pile up
    // frame by frame.
    if (auto* p = transform().parent()) InitialCamRot = p->localEulerAngles();
    CamAspect = km::Screen::height() > 0 ? float(km::Screen::width()) / float(km::Screen::height()) : 1.f;
    // A 16:9 screen (1.78) replaces the scene's multiplier with 1, a 4:3 one (1.33) keeps it.
    if (CamAspect > 1.4f) distanceMultiplier = 1.f;
}

void AutoAdjustCamera::LateUpdate() {
    if (!VehicleCharacterSettings::instance) return;
    CamAspect = km::Screen::height() > 0 ? float(km::Screen::width()) / float(km::Screen::height()) : 1.f;
    BaseGarage* garage = BaseGarage::_inst.get();
    VehicleCharacterSettings* over = OverrideVehicle();
    float L = 8.8f, a = 3.3f;
    km::Bounds B;
    B.center = glm::vec3(0.f, 2.2f, -0.3f);
    B.extents = glm::vec3(0.55f, 0.5f, 2.25f);
    if (garage) {
        L = garage->GetCurrentCarLength();
        a = std::clamp(garage->GetCurrentVehicleAspect(), minAspect, maxAspect);
        B = garage->GetCurrentCarBounds();
        // With a garage present these two are overwritten each frame, so values given through the
        // setters do not last.
        margin = garage->GarageCamMargin;
        heightFactor = garage->HeightOffset;
    }
    // Comes after the garage's numbers so that the override wins for size, while margin and height
    // offset stay the garage's. Extents are half sizes: z = 2.25 means a length of 4.5, and with y
    // = 0.5 the ratio 4.5 is clamped to maxAspect.
    if (over) {
        B = over->vehicleBound;
        L = B.extents.z * 2.f;
        a = std::clamp(B.extents.y > 0.f ? B.extents.z / B.extents.y : a, minAspect, maxAspect);
    }
    const float F = garage ? garage->newFOV : (cam ? cam->fieldOfView : 45.f);
    const Framing f = Frame(L, a, margin, F, distanceMultiplier, rotationFactor);
    height = f.height;
    distance = f.distance;
    km::Transform* pivot = transform().parent();
    // With a garage the camera closes this share of the gap per frame, about 1/60 at 60 frames a
    // second; without one it jumps straight there. The upper limit stops a long frame from
    // overshooting.
    const float k = garage ? std::clamp(km::Time::deltaTime(), 0.f, 1.f) : 1.f;
    const glm::vec3 camTarget(0.f, 0.f, -distance);
    transform().SetLocalPosition(transform().localPosition() + (camTarget - transform().localPosition()) * k);
    if (pivot) {
        glm::vec3 p = pivot->position();
        p.y += (B.extents.y - heightFactor - p.y) * k;
        pivot->SetPosition(p);
        if (f.tilt > 0.f) pivot->SetLocalEulerAngles({InitialCamRot.x + f.tilt, InitialCamRot.y, InitialCamRot.z});
    }
}
