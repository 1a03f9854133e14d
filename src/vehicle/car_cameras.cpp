/*
 * Drives the chase camera behind the player's car and decides which view is shown: chase, side,
 * reverse, cockpit or bonnet. HackStart binds the camera to the scene's car, and after that
 * LateUpdate runs the fog step and then either holds the camera, glides it between two points or
 * calls Follow to place it. The view methods do not move the camera much themselves: they set the
 * shared counter, the back and side flags and yawAngle, and Follow turns these into a pose on
 * later frames. stopCamUpdateWallDetect is the shared brake, used both for walls and to keep
 * Follow off the camera during a car switch.
 */
#include "vehicle/car_cameras.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include <glm/gtc/quaternion.hpp>

#include "content/car_dynamic_data.hpp"
#include "content/level_data_manager.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/screen_fog.hpp"
#include "state/game_constants.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/camera_helpers.hpp"
#include "vehicle/car_catalogue.hpp"
#include "vehicle/cars.hpp"
#include "vehicle/vehicle_control.hpp"
#include "vehicle/vehicle_links.hpp"

namespace {

// Turns the short way round. From 350 to 10 the raw difference is -340, which becomes +20, so the
// result runs from 350 to 370 instead of sweeping back through 180. The result may lie outside 0
// to 360, which does no harm to the rotation built from it.
float LerpAngle(float a, float b, float t) {
    float d = std::fmod(b - a, 360.f);
    if (d > 180.f) d -= 360.f;
    if (d < -180.f) d += 360.f;
    return a + d * std::clamp(t, 0.f, 1.f);
}

// Heading in degrees from -180 to 180, with 0 along +z and 90 along +x. It is taken from the
// forward vector, so the downward tilt of the camera does not disturb it.
float Yaw(const km::Transform& t) {
    const glm::vec3 f = t.forward();
    return glm::degrees(std::atan2(f.x, f.z));
}

// The counter names the view: 0 chase, 1 cockpit (or the side view for a closed car without an
// interior), 2 bonnet. Follow also treats 3 as chase.
int CamCounter() { return GameConstants::camCounter.get(); }
void SetCamCounter(int v) { GameConstants::camCounter.set(v); }

}  // namespace

// The player's registered car comes first; before one is registered, a VehicleControl found in the
// scene stands in. Null means there is no car yet, and HackStart then reports failure.
km::Object* CarCameras::SceneCar() const {
    if (VehicleControl* c = VehicleLinks::MyCar()) return c->gameObject();
    if (auto* c = km::FindObjectOfType<VehicleControl>()) return c->gameObject();
    return nullptr;
}

// Same order as SceneCar, but it also falls back to the scene search when the player's car has no
// Cars component.
Cars* CarCameras::SceneCars() const {
    if (VehicleControl* c = VehicleLinks::MyCar())
        if (auto* cars = c->GetComponent<Cars>()) return cars;
    return km::FindObjectOfType<Cars>();
}

// --- Set-up ---------------------------------------------------------------------------------------

void CarCameras::Start() {
    // The car may not exist when the camera starts, so the set-up is tried again a second later.
    if (!HackStart()) Invoke("RetryHackStart", 1.f);
}

// Binds the camera to the car and resets its state. The car check comes before any other state is
// touched, so a failed call can simply be repeated.
bool CarCameras::HackStart() {
    km::Object* car = SceneCar();
    vehControl = car ? car->GetComponent<VehicleControl>() : nullptr;
    if (!vehControl) return false;
    SetCamCounter(0);
    const std::string current = VrelGameConstants::CurrentCar.get();
    // A car other than the last one used starts without the side view or the override; with the
    // same car those two flags are left as they were.
    if (LastCarKey.get() != current) {
        LastCarKey.set(current);
        SetIsBackCam(true);
        SetIsSideCam(false);
        overrideCam = false;
    }
    if (VrelGameConstants::GameMode.get() == "FreeDrive" && VrelGameConstants::freeDriveMode == "Night")
        km::RenderSettings::fog = false;
    const LevelFacts level = VehicleLinks::Level();
    // Rain levels open in view 1. This must precede InitialiseCarCamera, which reads the counter.
    if (level.isRainOn) SetCamCounter(1);
    fog = GetComponent<km::ScreenFog>();
    if (fog) {
        // Switching off first makes a fog level pass through a real off-to-on change, even if the
        // component was already on.
        fog->SetEnabled(false);
        fog->SetEnabled(level.isFogOn);
        fog->effectType = VehicleLinks::DeviceMemoryMB() < 3069 ? 4 : 3;
    }
    instance = this;
    // Holds the pose the camera returns to after a reverse view at a wall. It is created once and
    // reused when the set-up runs again.
    if (!tempNormalCamTransform) tempNormalCamTransform = km::CreateObject("tempNormalCamTransform");
    stopCamUpdateWallDetect = false;
    // The old subscription goes first, so running the set-up twice does not start two switch
    // routines for one event.
    carSwitchEvent.Remove(switchToken_);
    switchToken_ = carSwitchEvent.Add(this, [this] { DelayCarSwitch(); });
    // Begins almost in front of the car. Follow keeps this angle until CamReady sets it to 0, and
    // the damping then swings the camera round behind.
    yawAngle = 160.f;
    SetIsBackCam(true);
    distance = 6.f;
    if (km::Camera* main = km::Camera::main()) main->nearClipPlane = 0.1f;
    if (auto* cam = GetComponent<km::Camera>()) cam->farClipPlane = 250.f;
    canUseFrontCamera = false;
    if (!level.isTimetrial && !level.multiParkingLevel) {
        target = car;
        const glm::vec3 e = transform().localEulerAngles();
        x = e.y;
        y = e.x;
        // The camera is placed through its transform, so its body is kinematic and has no gravity;
        // otherwise physics would pull against Follow.
        if (!GetComponent<km::Rigidbody>()) {
            auto* rb = gameObject()->AddComponent<km::Rigidbody>();
            rb->useGravity = false;
            rb->isKinematic = true;
            rb->constraints = km::RigidbodyConstraints::FreezeRotation;
        }
    }
    if (target)
        if (auto* rb = target->GetComponent<km::Rigidbody>()) targetRigidbody = rb;
    InitialiseCarCamera();
    return true;
}

// Brings the car's view, the framing type and the target in line with the counter. Counter 1 on a
// car with an interior has no branch here; Follow sets that view on its next run.
void CarCameras::InitialiseCarCamera() {
    tempCar = SceneCars();
    const int counter = CamCounter();
    if (tempCar && !tempCar->interior && counter == 1) {
        overrideCam = false;
        SetIsBackCam(true);
        // Without an interior, an open car can still use the interior position, while a closed one
        // gets the chase position with the side flag.
        if (tempCar->isOpenHatchCar) {
            tempCar->currentCamPos = Cars::allCamPos::interior;
            SetIsSideCam(false);
        } else {
            tempCar->currentCamPos = Cars::allCamPos::normal;   // the side view stands in for the cockpit
            SetIsSideCam(true);
        }
    }
    if (const _DynamicCarProperties* rec = vehicle::CurrentCarRecord()) {
        // Types not listed leave curVehicleType at its earlier value, such as the one set through
        // its registered field. NEW_MINI_BUS is accepted here but has no row in ApplyFraming, so
        // its distance, height and pitch stay as they are.
        switch (rec->_CarType) {
        case VehicleTypes::CAR: curVehicleType = VehicleTypes::CAR; break;
        case VehicleTypes::SUV:
        case VehicleTypes::BUS:
        case VehicleTypes::NEW_SUV:
        case VehicleTypes::NEW_MINI_BUS:
        case VehicleTypes::TRUCK: curVehicleType = rec->_CarType; break;
        default: break;
        }
    }
    if (km::Object* car = SceneCar()) target = car;
    if (!tempCar) return;
    if (counter == 0) {
        tempCar->currentCamPos = Cars::allCamPos::normal;
        overrideCam = false;
    } else if (counter == 2) {
        tempCar->currentCamPos = Cars::allCamPos::bonet;
        overrideCam = true;
        SetIsBackCam(true);
    }
}

void CarCameras::OnEnable() {}

void CarCameras::OnDisable() {
    carSwitchEvent.Remove(switchToken_);
    switchToken_ = 0;
}

// --- Opening ----------------------------------------------------------------------------------------

void CarCameras::StartCam() {
    // Normally the camera is released after one second and the HUD shown a second after that, two
    // seconds in all. In rain both happen at once.
    if (VehicleLinks::Level().isRainOn) CamReady();
    else Invoke("CamReady", 1.f);
}

// Ends the opening: with isCamReady set, Follow stops forcing the 160 degree yaw and the low
// opening height.
void CarCameras::CamReady() {
    yawAngle = 0.f;
    isCamReady = true;
    if (VehicleLinks::Level().isRainOn) EnableHUD();
    else Invoke("EnableHUD", 1.f);
}

void CarCameras::EnableHUD() { VehicleLinks::hudElementsShow.Raise(); }

// --- Every frame ------------------------------------------------------------------------------------

void CarCameras::FogProcedure(km::Component& owner, km::Ref<km::ScreenFog>& fog, bool& headlightsOn,
                              float sceneDensity, bool maskInFog) {
    // The fog reference and the headlight flag belong to the caller, so what is found or toggled
    // here lasts to its next frame.
    const bool fogLevel = VehicleLinks::Level().isFogOn;
    if (fog) fog->SetEnabled(fogLevel);
    else fog = owner.GetComponent<km::ScreenFog>();
    if (km::Input::GetKeyDown(km::KeyCode::F)) headlightsOn = !headlightsOn;
    const int touches = km::Input::touchCount();
    // Five fingers must be tested before three, since five also satisfies the second test. Three
    // or four switch the lights on, five or more switch them off, and fewer change nothing.
    if (touches >= 5) headlightsOn = false;
    else if (touches >= 3) headlightsOn = true;
    // The fog steps set the scene's fog only where the level has not set its own: a level's own
    // fog (the weather table's dense or light fog) holds, and the screen fog draws with it.
    if (fog && !km::RenderSettings::levelFog) {
        // Headlights count at night only, where they thin the screen fog from 0.85 to 0.75
        // opacity. By day without level fog nothing is written, so the scene's fog setting stays
        // as it was.
        if (LevelDataManager::isNight) {
            if (fogLevel) {
                km::RenderSettings::fog = true;
                km::RenderSettings::fogDensity = sceneDensity;
                fog->distance = 0.014f;
                fog->distanceFalloff = 2.f;
                fog->height = 100.f;
                fog->opacity = headlightsOn ? 0.75f : 0.85f;
                fog->color = {0.188f, 0.208f, 0.235f, 1.f};
                fog->color2 = {0.f, 0.f, 0.f, 1.f};
            } else {
                km::RenderSettings::fog = false;
            }
        } else if (fogLevel) {
            km::RenderSettings::fog = true;
            km::RenderSettings::fogDensity = sceneDensity;
            fog->distanceFalloff = 20.f;
            fog->height = 100.f;
            fog->distance = 0.002f;
            fog->opacity = 0.85f;
            fog->color = {0.788f, 0.776f, 0.776f, 1.f};
            fog->color2 = {1.f, 1.f, 1.f, 1.f};
        }
    }
    // Repeated after the search above, so that a fog component found in this very frame also gets
    // the right state.
    if (fog) {
        if (fogLevel && !fog->enabled()) km::Log::Info("FOGGGGGGG");
        fog->SetEnabled(fogLevel);
    }
    // The post-processing and the compass mask go with the fog.
    for (const char* type : {"PostProcessLayer", "PostEffectMask2"})
        if (km::Component* c = owner.gameObject()->GetComponent(type)) c->SetEnabled(fogLevel && (maskInFog || std::string_view(type) != "PostEffectMask2"));
}

void CarCameras::LateUpdate() {
    FogProcedure(*this, fog, headlightsOn, 0.025f, true);
    // The chase pose is kept as the wall hold begins, so that leaving the reverse view at the
    // wall comes back to it.
    if (stopCamUpdateWallDetect && !wallHeld_ && tempNormalCamTransform)
        tempNormalCamTransform->transform().SetPositionAndRotation(transform().position(), transform().rotation());
    // Updated after the test above, so the pose is saved on the first held frame and not
    // overwritten on the following ones.
    wallHeld_ = stopCamUpdateWallDetect;
    // While held, the chase and cockpit counters leave the camera exactly where it is. The reverse
    // view sets allowMoveBackCam to get past this block and reach Follow.
    if (stopCamUpdateWallDetect && !allowMoveBackCam) {
        const int counter = CamCounter();
        if (counter == 0 || counter == 1) {
            disableLookAt = true;
            return;
        }
        if (!disableLookAt && target && tempNormalCamTransform) {
            transform().LookAt(target->transform().position());
            tempNormalCamTransform->transform().SetPositionAndRotation(transform().position(), transform().rotation());
        }
        return;
    }
    // Fraction of the way covered: with a speed of 5 over 10 units, one second gives 0.5. A zero
    // length counts as finished and avoids the division. Past 0.95 the glide ends, and Follow
    // takes over on the next frame.
    if (switchCar) {
        const float f = journeyLength > 0.f
                            ? static_cast<float>(km::Time::time() - switchCarStartTime) * switchSpeed / journeyLength
                            : 1.f;
        transform().SetPosition(glm::mix(switchStartPos, switchEndPos, std::clamp(f, 0.f, 1.f)));
        if (f > 0.95f) switchCar = false;
        return;
    }
    Follow();
}

// Places the camera for one frame: settle the view from the counter, damp heading and height from
// the camera's present pose, choose the framing, then move and aim. It needs a target and a Cars
// component.
void CarCameras::Follow() {
    const LevelFacts level = VehicleLinks::Level();
    if (vehControl && target && !level.multiParkingLevel) {
        // Read again from vehControl so that a changed car is followed without further set-up.
        target = vehControl->gameObject();
        const glm::vec3 e = transform().localEulerAngles();
        x = e.y;
        y = e.x;
        if (!targetRigidbody) targetRigidbody = target->GetComponent<km::Rigidbody>();
        if (tempCar) {
            // The counter has the last word here: a view position set elsewhere without changing
            // the counter is overwritten on the next run. Multi-parking levels skip this, so there
            // the view set elsewhere stands.
            switch (CamCounter()) {
            case 0:
            case 3:
                tempCar->currentCamPos = Cars::allCamPos::normal;
                overrideCam = false;
                break;
            case 1:
                tempCar->currentCamPos = Cars::allCamPos::interior;
                overrideCam = false;
                if (!isBackCam()) SetIsBackCam(true);
                break;
            case 2:
                tempCar->currentCamPos = Cars::allCamPos::bonet;
                overrideCam = true;
                if (!isBackCam()) SetIsBackCam(true);
                break;
            default: break;
            }
        }
    }
    if (!target || !tempCar) return;
    const bool side = isSideCam();
    // The cockpit and bonnet views are not positioned here. The side flag lets the chase code run
    // even when the car's view is not normal.
    if (tempCar->currentCamPos != Cars::allCamPos::normal && !side) return;

    km::Transform& car = target->transform();
    const glm::vec3 carPos = car.position();
    // The camera is later set back along this heading, so a yawAngle of 0 puts it behind the car
    // and 180 in front of it.
    wantedYawRotationAngle = Yaw(car) + yawAngle;
    currentYawRotationAngle = Yaw(transform());
    wantedHeight = carPos.y + height;
    currentHeight = transform().position().y;
    const float dt = km::Time::deltaTime();
    // Closes a share of the remaining gap: a damping of 3 and a 0.02 second frame cover 6 percent
    // of it. The share is clamped at 1, so a long frame cannot overshoot.
    currentYawRotationAngle = LerpAngle(currentYawRotationAngle, wantedYawRotationAngle, rotationDamping * dt);
    currentHeight = currentHeight + (wantedHeight - currentHeight) * std::clamp(heightDamping * dt, 0.f, 1.f);
    const glm::quat r = glm::angleAxis(glm::radians(currentYawRotationAngle), glm::vec3(0, 1, 0));
    glm::vec3 pos = carPos;

    if (!stopCameraUpdate) {
        if (!isFarCam && !stopCamUpdateWallDetect) ApplyFraming();
        // Must follow ApplyFraming, whose height and pitch it replaces during the opening; the
        // distance from the framing is kept.
        if (!isCamReady) {
            yawAngle = 160.f;
            height = isBigVehicle ? 2.5f : 1.5f;
            pitchAngle = isBigVehicle ? -2.3f : -1.3f;
        }
    }
    // From LateUpdate this is reached only in a reverse view that was allowed to move at a wall.
    // It eases towards a close framing of its own, which is why ApplyFraming is skipped during the
    // hold.
    if (stopCamUpdateWallDetect) {
        LerpDistance(distance, 7.f);
        pitchAngle = pitchAngle + (-1.5f - pitchAngle) * std::clamp(2.f * dt, 0.f, 1.f);
        LerpHeight(height, 2.5f);
    }
    // The offset uses the damped heading, and the height is written afterwards because the car's
    // own y would otherwise remain.
    pos -= r * glm::vec3(0, 0, 1) * distance;
    pos.y = currentHeight;
    transform().SetPosition(pos);
    // Height and pitch together set the aim point. For a car in chase view, 2.5 and -1.5 aim one
    // unit above the car's position while the camera settles 2.5 above it.
    transform().LookAt({carPos.x, carPos.y + height + pitchAngle, carPos.z});
}

// Picks distance, height, yaw and pitch by vehicle type, with separate rows for some types when
// the side view is on. A type without a matching row keeps its present values.
void CarCameras::ApplyFraming() {
    const bool license = VrelGameConstants::GameMode.get() == "License";
    const bool side = isSideCam() && isBackCam();
    // NAN means "leave this value alone" and has to be tested with isnan, since it never compares
    // equal. The chase rows pass it for yaw, so the 0 or 180 chosen by NormalCam survives; pitch
    // is written by every row.
    auto row = [&](float dist, bool glide, float h, float yaw, float pitch) {
        if (glide) LerpDistance(0.67f, dist);
        else if (!std::isnan(dist)) distance = dist;
        if (!std::isnan(h)) height = h;
        if (!std::isnan(yaw)) yawAngle = yaw;
        pitchAngle = pitch;
    };
    const float none = NAN;
    switch (curVehicleType) {
    case VehicleTypes::CAR:
        if (side) row(7, false, license ? none : 2.5f, 30, -1.5f);
        else row(7, true, 2.5f, none, -1.5f);
        break;
    case VehicleTypes::SUV:
        if (side) row(7.5f, false, none, 30, -1.5f);
        else row(7.5f, true, 2.5f, none, -1.5f);
        break;
    case VehicleTypes::BUS:
        if (side) row(11.5f, false, 2.6f, 30, -0.5f);
        else row(9.7f, false, 4.8f, none, -3.2f);
        break;
    // There is no side row for this type, so the side flag does not change its framing.
    case VehicleTypes::NEW_SUV: row(10, true, 3, none, -1.45f); break;
    case VehicleTypes::NEW_BUS:
        // The same numbers serve two types: NEW_BUS outside License mode and MINI_BUS inside it.
        if (license) break;
        if (side) row(9, false, 2.5f, 30, -0.5f);
        else row(7.35f, false, 3.2f, none, -1.5f);
        break;
    case VehicleTypes::MINI_BUS:
        if (!license) break;
        if (side) row(9, false, 2.5f, 30, -0.5f);
        else row(7.35f, false, 3.2f, none, -1.5f);
        break;
    case VehicleTypes::TRUCK:
        if (license) row(11.55f, true, 4.8f, none, -4.65f);
        else row(12, true, 4.7f, none, -4.f);
        break;
    default: break;
    }
}

// --- Glides -----------------------------------------------------------------------------------------

km::Routine CarCameras::GlideDistance(float from, float to) {
    // One step is a thousandth of the gap between from and to: 0.67 to 7 gives about 0.0063 every
    // 5 milliseconds. from sets the pace and direction only, and the movement starts at the
    // current distance. If that is already at or past the goal, it jumps to the goal at once;
    // equal ends do nothing.
    const float s = std::fabs(from - to) / 10.f;
    if (from < to) {
        while (distance < to) {
            distance += s / 100.f;
            co_await km::WaitSeconds{0.005f};
        }
        // Removes the small overshoot of the last step.
        distance = to;
    } else if (from > to) {
        while (distance > to) {
            distance -= s / 100.f;
            co_await km::WaitSeconds{0.005f};
        }
        distance = to;
    }
}

void CarCameras::LerpHeight(float from, float to) { StartRoutine(vehicle::GlideField(this, &CarCameras::height, from, to, 0.025f)); }
void CarCameras::LerpPitch(float from, float to) { StartRoutine(vehicle::GlideField(this, &CarCameras::pitchAngle, from, to, 0.025f)); }

// --- Views ------------------------------------------------------------------------------------------

void CarCameras::NormalCam() {
    // Toggles between chase and reverse. Both use counter 0, and the back flag tells them apart.
    Cars* cars = SceneCars();
    if (!cars) return;
    saveFrontCamPos = true;
    cars->currentCamPos = Cars::allCamPos::normal;
    // Saved before the counter is cleared on the next line, or the view in use before the toggle
    // would be lost.
    GameConstants::revTempCamCounter = CamCounter();
    SetCamCounter(0);
    overrideCam = false;
    // At a wall the toggle selects the reverse view, unless it is the reverse view the wall hold
    // let move: that one is left, back onto the chase pose.
    if (!isBackCam() && stopCamUpdateWallDetect && !allowMoveBackCam) SetIsBackCam(true);
    if (isBackCam()) {
        SetIsBackCam(false);
        // Without this LateUpdate would go on holding the camera and the reverse view would never
        // be reached.
        if (stopCamUpdateWallDetect) allowMoveBackCam = true;
        VehicleLinks::ScreenButtonTap("camera_reverse");
    } else {
        VehicleLinks::ScreenButtonTap("camera_third_person");
        // Puts the camera back on the pose saved when the hold began, because with
        // allowMoveBackCam cleared LateUpdate freezes it wherever it stands.
        if (stopCamUpdateWallDetect) {
            allowMoveBackCam = false;
            disableLookAt = false;
            if (tempNormalCamTransform)
                transform().SetPositionAndRotation(tempNormalCamTransform->transform().position(),
                                                   tempNormalCamTransform->transform().rotation());
        }
        SetIsBackCam(true);
        SetIsSideCam(false);
    }
    if (VehicleControl* my = VehicleLinks::MyCar())
        if (auto* c = my->GetComponent<Cars>()) c->ChangeCamera();
    km::Log::Info("cam state " + std::to_string(CamCounter()));
    // The flag was flipped above, so this tests the view just chosen, not the one being left.
    if (isBackCam()) {
        yawAngle = 0.f;
    } else {
        overrideCam = false;
        yawAngle = 180.f;
    }
    if (VehicleLinks::hud) VehicleLinks::hud->CheckAndUpdateManualDriveGear();
}

void CarCameras::IncrementCamCounter() {
    int c = CamCounter();
    if (!isBackCam()) c = 2;   // from the reverse view the step leads back to the chase view
    // Cycles 0, 1, 2 and back to 0. The reverse view was turned into 2 above, so it wraps to 0.
    c = c + 1 > 2 ? 0 : c + 1;
    // At a wall the chase view is passed over: a step that would wrap to 0 goes to 1 instead, also
    // when it starts from the reverse view.
    if (stopCamUpdateWallDetect && c == 0) c = 1;
    SetCamCounter(c);
    // Rain levels force the counter to 1 at the start, so their views are not recorded as the
    // previous one.
    if (!VehicleLinks::Level().isRainOn) GameConstants::prevCamCounter.set(c);
    BackCam();
}

// Does nothing while the back flag is set; otherwise it takes the same step as the view button,
// which from reverse leads to the chase view, or to view 1 at a wall.
void CarCameras::camFixOnAccelerate() {
    if (!isBackCam()) IncrementCamCounter();
}

// Applies the counter to the car's view and the camera flags. Clearing yawAngle first undoes the
// 180 degrees of a reverse view.
void CarCameras::BackCam() {
    SetIsBackCam(true);
    yawAngle = 0.f;
    Cars* cars = SceneCars();
    if (!cars) return;
    std::string button;
    switch (CamCounter()) {
    case 0:
        if (stopCamUpdateWallDetect) {
            disableLookAt = false;
            // The chase pose is saved as the hold begins, so leaving the reverse view returns here.
            if (tempNormalCamTransform)
                tempNormalCamTransform->transform().SetPositionAndRotation(transform().position(), transform().rotation());
        }
        cars->currentCamPos = Cars::allCamPos::normal;
        overrideCam = false;
        SetIsBackCam(true);
        SetIsSideCam(false);
        button = "camera_third_person";
        break;
    case 1:
        // A closed car without an interior has no cockpit to show, so it keeps the chase position
        // with the side flag, for which most framing rows use a 30 degree yaw.
        if (!cars->interior && !cars->isOpenHatchCar) {
            cars->currentCamPos = Cars::allCamPos::normal;
            overrideCam = false;
            SetIsBackCam(true);
            SetIsSideCam(true);
            button = "camera_third_person";
        } else {
            cars->currentCamPos = Cars::allCamPos::interior;
            overrideCam = true;
            SetIsBackCam(false);
            SetIsSideCam(false);
            button = "camera_interior";
        }
        break;
    case 2:
        overrideCam = false;
        SetIsSideCam(false);
        cars->currentCamPos = Cars::allCamPos::bonet;
        button = "camera_bonnet";
        break;
    // Other counter values are left to the car's own ChangeCamera, with no flags changed and no
    // button reported.
    default:
        cars->ChangeCamera();
        return;
    }
    VehicleLinks::ScreenButtonTap(button);
    // The Cars found by SceneCars may belong to another object when no player car is registered;
    // the change is passed on only to the player's own.
    if (VehicleControl* my = VehicleLinks::MyCar())
        if (auto* c = my->GetComponent<Cars>()) c->ChangeCamera();
}

// --- Car switch -------------------------------------------------------------------------------------

void CarCameras::DelayCarSwitch() { StartRoutine(CarSwitchRoutine()); }

// Hands the player from one car to the next. The order matters: hold the camera, stop the old car,
// free the new one, register it, and only then turn the camera towards it.
km::Routine CarCameras::CarSwitchRoutine() {
    co_await km::WaitRealSeconds{1.5f};
    // Keeps LateUpdate from calling Follow while the camera is being turned, provided no reverse
    // view has been let past the hold. TurnTo releases it at the end.
    stopCamUpdateWallDetect = true;
    CarSwitchFacts f;
    // With no next car the hold has to be released here, since no turn will follow to do it.
    if (!VehicleLinks::level || !VehicleLinks::level->NextCarSwitch(f) || !f.nextCar) {
        stopCamUpdateWallDetect = false;
        co_return;
    }
    auto detector = [](km::Object* car) {
        if (!car) return;
        if (km::Transform* w = car->transform().Find("Wall detector"))
            if (auto* b = w->gameObject()->GetComponent<km::BoxCollider>()) b->SetEnabled(true);
    };
    // The old car loses its control and becomes kinematic, so forces no longer move it after the
    // player has left.
    if (f.previousCar) {
        if (auto* vc = f.previousCar->GetComponent<VehicleControl>()) vc->SetEnabled(false);
        if (auto* rb = f.previousCar->GetComponent<km::Rigidbody>()) rb->isKinematic = true;
        detector(f.previousCar);
    }
    // The reverse of the steps above: the new car must be non-kinematic and unconstrained before
    // it can drive.
    auto* rb = f.nextCar->GetComponent<km::Rigidbody>();
    if (rb) {
        rb->isKinematic = false;
        rb->constraints = km::RigidbodyConstraints::None;
    }
    detector(f.nextCar);
    auto* vc = f.nextCar->GetComponent<VehicleControl>();
    if (vc) {
        vc->SetEnabled(true);
        vc->active = true;
    }
    // SceneCar and SceneCars ask for the registered car first, so from here on they find the new
    // one.
    VehicleLinks::SetMyCar(vc, rb);
    target = f.nextCar;
    vehControl = vc;
    TurnCamera(f.newCameraPose);
}

// Moves the camera to the goal in about two seconds. Each frame blends from the current pose with
// a growing share, so most of the way is covered early: frames of 0.1 seconds use 0.05, 0.10 and
// 0.15, which leaves 73 percent after three. The last share is 1 and lands exactly.
km::Routine CarCameras::TurnTo(km::Transform* t) {
    km::Ref<km::Object> goal = t ? t->gameObject() : nullptr;
    float p = 0.f;
    while (p < 1.f && goal) {
        p += km::Time::deltaTime() * 0.5f;
        const float f = std::clamp(p, 0.f, 1.f);
        km::Transform& g = goal->transform();
        transform().SetPosition(glm::mix(transform().position(), g.position(), f));
        transform().SetRotation(glm::slerp(transform().rotation(), g.rotation(), f));
        co_await km::NextFrame{};
    }
    // Reached with a null goal too, so the level is still told that the switch is over and the
    // hold is still released.
    co_await km::NextFrame{};
    if (VehicleLinks::level) VehicleLinks::level->CarSwitchDone();
    stopCamUpdateWallDetect = false;
}

// Prepares the glide in LateUpdate but does not start it; that needs switchCar to be set. The
// start time is taken here, so a delay before setting it would skip part of the way.
void CarCameras::SetCarSwitchJourneyLength(const glm::vec3& startPos, const glm::vec3& endPos) {
    switchCarStartTime = static_cast<float>(km::Time::time());
    journeyLength = glm::length(endPos - startPos);
    switchStartPos = startPos;
    switchEndPos = endPos;
}

// --- Demonstration and leftovers ------------------------------------------------------------------

void CarCameras::RotateCamAround() {
    if (!target) return;
    const glm::vec3 carPos = target->transform().position();
    transform().LookAt(carPos);
    const double t = VehicleLinks::TimeSinceLevelLoad();
    if (t > 2.0) {
        if (t > 5.0) {
            transform().LookAt(carPos);
        } else {
            const glm::vec3 d = glm::normalize(carPos - transform().position());
            const glm::quat want = glm::quatLookAtLH(d, glm::vec3(0, 1, 0));
            transform().SetRotation(glm::slerp(transform().rotation(), want, 0.5f * km::Time::deltaTime()));
        }
        // Drifts about 5 percent of the remaining way per second, so the camera slows as it nears
        // newpos.
        transform().SetPosition(glm::mix(transform().position(), newpos, std::clamp(0.05f * km::Time::deltaTime(), 0.f, 1.f)));
    }
    // Every five seconds the camera jumps to a new spot around the car and gets a new drift goal.
    // The offsets are whole numbers with both limits included, and the goal may lie one unit lower
    // than the start. The fixed seed repeats the same sequence on each run of a build.
    if (t > resetCam + 5.0) {
        static std::mt19937 rng(11);
        auto r = [](int lo, int hi) { return static_cast<float>(std::uniform_int_distribution<int>(lo, hi)(rng)); };
        oldpos = carPos + glm::vec3(r(-7, 6), r(2, 4), r(-7, 6));
        transform().SetPosition(oldpos);
        newpos = carPos + glm::vec3(r(-7, 6), r(1, 4), r(-7, 6));
        resetCam = static_cast<float>(t);
    }
}

// Corrects by a single turn only: 370 becomes 10, but -725 becomes -365 and is then cut to min.
// min must not exceed max.
float CarCameras::ClampAngle(float angle, float min, float max) {
    if (angle < -360.f) angle += 360.f;
    if (angle > 360.f) angle -= 360.f;
    return std::clamp(angle, min, max);
}

void CarCameras::InteriorCam() {
    if (!target) return;
    // Parented first, because the local position and angles below are measured from the car.
    transform().SetParent(&target->transform(), false);
    transform().SetLocalPosition({-0.299f, 0.5655f, -0.199f});
    transform().SetLocalEulerAngles({-1.081f, 0.f, 0.f});
    mycamera = Cameras::Interior;
}

// Applies to the first License level alone and does no waiting of its own. Without a HUD the text
// goes to the log.
void CarCameras::ShowSeatbeltNotificationWithDelay() {
    if (VrelGameConstants::GameMode.get() != "License" || VehicleLinks::Level().thisLevelNumber != 1) return;
    const std::string text = "PLEASE PUT ON YOUR SEAT BELT!";
    if (VehicleLinks::hud) VehicleLinks::hud->ShowSeatbeltNotification(text);
    else km::Log::Info("seat belt: " + text);
}

KM_COMPONENT(CarCameras) {
    t.Field("exteriorCamera", &CarCameras::exteriorCamera)
        .Field("target", &CarCameras::target)
        .Field("distance", &CarCameras::distance)
        .Field("height", &CarCameras::height)
        .Field("yawAngle", &CarCameras::yawAngle)
        .Field("pitchAngle", &CarCameras::pitchAngle)
        .Field("rotationDamping", &CarCameras::rotationDamping)
        .Field("heightDamping", &CarCameras::heightDamping)
        .Field("isBigVehicle", &CarCameras::isBigVehicle)
        .Field("isFarCam", &CarCameras::isFarCam)
        .Field("isCamReady", &CarCameras::isCamReady)
        .Field("isWaiting", &CarCameras::isWaiting)
        .Field("overrideCam", &CarCameras::overrideCam)
        .Field("disableLookAt", &CarCameras::disableLookAt)
        .Field("allowMoveBackCam", &CarCameras::allowMoveBackCam)
        .Field("stopCameraUpdate", &CarCameras::stopCameraUpdate)
        .Field("headlightsOn", &CarCameras::headlightsOn)
        .Field("switchSpeed", &CarCameras::switchSpeed)
        .Enum("curVehicleType", &CarCameras::curVehicleType,
              {{"CAR", VehicleTypes::CAR}, {"SUV", VehicleTypes::SUV}, {"BUS", VehicleTypes::BUS},
               {"MINI_BUS", VehicleTypes::MINI_BUS}, {"NEW_CAR", VehicleTypes::NEW_CAR},
               {"NEW_SUV", VehicleTypes::NEW_SUV}, {"NEW_BUS", VehicleTypes::NEW_BUS},
               {"NEW_MINI_BUS", VehicleTypes::NEW_MINI_BUS}, {"TRUCK", VehicleTypes::TRUCK}});
    // Invoke is given "RetryHackStart", "CamReady" and "EnableHUD" as plain text, so a renamed
    // method needs its string here and in those calls kept the same; the compiler will not notice
    // a mismatch.
    t.Method("StartCam", &CarCameras::StartCam)
        .Method("CamReady", &CarCameras::CamReady)
        .Method("EnableHUD", &CarCameras::EnableHUD)
        .Method("NormalCam", &CarCameras::NormalCam)
        .Method("IncrementCamCounter", &CarCameras::IncrementCamCounter)
        .Method("BackCam", &CarCameras::BackCam)
        .Method("camFixOnAccelerate", &CarCameras::camFixOnAccelerate)
        .Method("InitialiseCarCamera", &CarCameras::InitialiseCarCamera)
        .Method("DelayCarSwitch", &CarCameras::DelayCarSwitch)
        .Method("RetryHackStart", &CarCameras::RetryHackStart)
        .Method("ShowSeatbeltNotificationWithDelay", &CarCameras::ShowSeatbeltNotificationWithDelay);
}
