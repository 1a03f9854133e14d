/*
 * Touches become a wheel angle, pedal flags, indicator lights and a stored layout choice. A press
 * on the wheel records the finger's angle, each drag adds the change since the last event, and
 * once released the wheel turns back to zero in Update at wheelReleasedSpeed. The steering lock
 * sits on the same object as the wheel and works through that one speed, setting it to zero to
 * hold the wheel and restoring it to let the wheel return. The lock and the indicators look up the
 * car at each use and carry on without one.
 */
#include "vehicle/driving_controls.hpp"

#include <cmath>

#include "engine/anim/animator.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"
#include "vehicle/cars.hpp"
#include "vehicle/vehicle_control.hpp"
#include "vehicle/vehicle_links.hpp"

// --- Steering wheel -------------------------------------------------------------------------------

void Steering::UpdateRect() {
    // Without a rectangle the centre keeps its earlier value.
    if (!rectT) return;
    glm::vec3 c[4];
    rectT->GetWorldCorners(c);   // bottom-left, top-left, top-right, bottom-right
    // The midpoint of two opposite corners stays the centre at any rotation, so the wheel may be
    // measured while turned.
    centerPoint = (glm::vec2(c[0]) + glm::vec2(c[2])) * 0.5f;
}

void Steering::OnEnable() {
    if (UI_Element) rectT = UI_Element->GetComponent<km::RectTransform>();
    UpdateRect();
}

void Steering::Start() { OnEnable(); }

// Angle in degrees between straight up and the finger, from 0 to 180, with no sign: a finger level
// with the centre gives 90 on either side. DragEvent works out the direction from the side the
// finger is on.
float Steering::TouchAngle(glm::vec2 p) const {
    const glm::vec2 d = p - centerPoint;
    // At the exact centre the division below would be 0/0; the clamp keeps rounding from pushing
    // the cosine outside the range of acos.
    if (glm::dot(d, d) == 0.f) return 0.f;
    return glm::degrees(std::acos(std::clamp(d.y / glm::length(d), -1.f, 1.f)));
}

// Only the starting angle is stored, so the wheel does not jump to the finger; the first drag adds
// just the movement since the press.
void Steering::PressEvent(glm::vec2 p) {
    wheelBeingHeld = true;
    wheelPrevAngle = TouchAngle(p);
}

void Steering::DragEvent(glm::vec2 p) {
    const float a = TouchAngle(p);
    // Inside the dead zone round the centre the finger's path does not turn the wheel.
    if (glm::length(p - centerPoint) > 20.f) {
        const float d = a - wheelPrevAngle;
        // Right of the centre a growing angle is clockwise, left of it anticlockwise. Moving from
        // 80 to 90 degrees therefore adds 10 on the right and takes 10 off on the left.
        wheelAngle += p.x > centerPoint.x ? d : -d;
        // Turn beyond the stop is dropped, not stored: with a limit of 200, 195 plus 10 gives 200,
        // and turning back by 10 gives 190 at once.
        wheelAngle = std::clamp(wheelAngle, -maximumSteeringAngle, maximumSteeringAngle);
    }
    // Updated inside the dead zone too, so the movement made there is not added in one jump when
    // the finger leaves it.
    wheelPrevAngle = a;
}

void Steering::ReleaseEvent(glm::vec2 p) {
    DragEvent(p);
    wheelBeingHeld = false;
}

void Steering::Update() {
    if (!wheelBeingHeld && std::fabs(wheelAngle) > 1e-4f) {
        // At 200 degrees per second and a 0.02 s frame the step is 4 degrees; a wheel at 3 goes to
        // 0 instead of swinging past to -1. A speed of zero gives no step, which is how the
        // steering lock holds the wheel.
        const float s = wheelReleasedSpeed * km::Time::deltaTime();
        if (s > std::fabs(wheelAngle)) wheelAngle = 0.f;
        else wheelAngle += wheelAngle > 0.f ? -s : s;
    }
    // Negated because a positive z rotation turns anticlockwise, while wheelAngle is positive
    // clockwise.
    if (UI_Element) UI_Element->transform().SetLocalEulerAngles({0.f, 0.f, -wheelAngle});
}

// --- Steering lock ---------------------------------------------------------------------------------

Steering* SteerLockMechanism::Wheel() const { return GetComponent<Steering>(); }

namespace {
// Speed in any direction, so reversing counts as moving. Without a car or a rigid body it is 0,
// which the lock treats as standing still.
float CarSpeedMs() {
    VehicleControl* car = VehicleLinks::MyCar();
    return car && car->MyRigidbody() ? glm::length(car->MyRigidbody()->velocity()) : 0.f;
}
}  // namespace

void SteerLockMechanism::Start() {
    // Taken at the start, before a release at standstill can overwrite the speed with zero.
    if (Steering* w = Wheel()) currentWheelReleaseSpeed = w->wheelReleasedSpeed;
}

void SteerLockMechanism::ResetSpeed() {
    if (Steering* w = Wheel()) w->wheelReleasedSpeed = currentWheelReleaseSpeed;
}

void SteerLockMechanism::OnPointerDown(km::PointerEventData&) {
    ResetSpeed();
    isTouchingWheelButton = true;
}

void SteerLockMechanism::OnPointerUp(km::PointerEventData&) {
    if (CarSpeedMs() < 0.4f)
        if (Steering* w = Wheel()) w->wheelReleasedSpeed = 0.f;
    isTouchingWheelButton = false;
}

// Ends the hold once the car moves. A wheel left at 90 degrees stays there at standstill; above
// 0.4 m/s the speed is restored and, at 200 degrees per second, it is centred in about 0.45 s.
void SteerLockMechanism::Update() {
    if (isTouchingWheelButton || !VehicleLinks::LevelRunning()) return;
    if (CarSpeedMs() > 0.4f) ResetSpeed();
}

void SteerLockMechanism::stopWheelUIRotation() { StartRoutine(EaseToStop()); }

km::Routine SteerLockMechanism::EaseToStop() {
    Steering* w = Wheel();
    if (!w) co_return;
    // Read once, since the loop overwrites the field; scaling the current value each frame would
    // shrink it far faster. After 0.25 s the speed is half of this, and the clamp makes the last
    // step exactly zero.
    const float from = w->wheelReleasedSpeed;
    for (float t = 0.f; t < 0.5f;) {
        co_await km::NextFrame{};
        t += km::Time::deltaTime();
        if (Steering* ww = Wheel()) ww->wheelReleasedSpeed = from * (1.f - std::clamp(t / 0.5f, 0.f, 1.f));
    }
}

// --- Pedal buttons ------------------------------------------------------------------------------------

void DrivingButtons::StopHint() {
    // The animator goes off first, so that a running animation cannot write over the colour set
    // next.
    if (myAnimator) myAnimator->SetEnabled(false);
    if (myImage) myImage->color = km::Color::White();
}

// A missing "First Time" reads as 0 and so counts as a first drive.
bool DrivingButtons::FirstDrive() const { return firstDrive || km::Prefs::GetInt("First Time", 0) != 1; }

void DrivingButtons::Start() {
    if (!isAcce && !isBrake) return;
    if (!FirstDrive()) {
        StopHint();
    } else if (isBrake) {
        gameObject()->SetActive(false);   // the very first drive starts with the accelerator only
    }
}

void DrivingButtons::isDown() {
    isPressed = true;
    if (FirstDrive()) StopHint();
}

// --- Indicator buttons ----------------------------------------------------------------------------------

void Blinkers::Awake() {
    if (!myChild && gameObject()->transform().childCount() > 0)
        myChild = gameObject()->transform().GetChild(0)->gameObject();
}

// A toggle that takes the highlight's active state as on or off; with no highlight, each tap
// switches off.
void Blinkers::StartBlinker() {
    VehicleLinks::ScreenButtonTap(myType == BlinkerType::Left ? "indicator_left" : "indicator_right");
    VehicleControl* car = VehicleLinks::MyCar();
    Cars* model = car ? car->GetComponent<Cars>() : nullptr;
    const bool left = myType == BlinkerType::Left;
    if (myChild && !myChild->activeSelf()) {
        myChild->SetActive(true);
        // Must come before the model's StartBlinker below, because StopBlinker also stops the
        // model's indicator and would end the one just started.
        if (otherBlinker) otherBlinker->StopBlinker();
        // The other button's StopBlinker call leaves this timer running. Left on at 0 s, right at
        // 3 s and left again at 5 s would otherwise go out at 8 s instead of 13 s.
        CancelInvoke("StopBlinker");
        Invoke("StopBlinker", 8.f);   // an indicator switches itself off
        if (car) left ? car->StartLeftBlinker(true) : car->StartRightBlinker(true);
        if (model) model->StartBlinker();
    } else {
        if (myChild) myChild->SetActive(false);
        CancelInvoke("StopBlinker");
        // StopBlinker follows by timer and also stops the indicator on the car model, which this
        // branch does not do itself.
        Invoke("StopBlinker", 0.f);
        if (car) left ? car->StartLeftBlinker(false) : car->StartRightBlinker(false);
    }
}

void Blinkers::StopBlinker() {
    if (gameObject()->transform().childCount() > 0) gameObject()->transform().GetChild(0)->gameObject()->SetActive(false);
    VehicleControl* car = VehicleLinks::MyCar();
    if (car)
        if (Cars* model = car->GetComponent<Cars>()) model->StopBlinker();
    if (car) myType == BlinkerType::Left ? car->StartLeftBlinker(false) : car->StartRightBlinker(false);
}

// --- Layout choice ----------------------------------------------------------------------------------------

void ControlSelect::Start() {
    // A stored 1 selects LHC; a missing value reads as 2, for RHC. The button of the current
    // layout is disabled, so only the other can be tapped.
    const bool lhc = km::Prefs::GetInt("drive", 2) == 1;
    if (LHC) LHC->SetInteractable(!lhc);
    if (RHC) RHC->SetInteractable(lhc);
    if (VehicleLinks::level) VehicleLinks::level->EnableLevelAudio();
}

void ControlSelect::Select(bool lhc) {
    if (LHC) LHC->SetInteractable(!lhc);
    if (RHC) RHC->SetInteractable(lhc);
    // Stored before the interface is told, so that the new choice can already be read from the
    // preferences.
    km::Prefs::SetInt("drive", lhc ? 1 : 2);
    km::Prefs::Save();
    if (VehicleLinks::LevelRunning() && VehicleLinks::hud) VehicleLinks::hud->UpdateDrive();
}

void ControlSelect::OnContinue() {
    km::Time::timeScale = 1.f;
    gameObject()->SetActive(false);
}

// rectT and wheelPrevAngle are not registered: OnEnable finds the first and each press sets the
// second.
KM_COMPONENT(Steering) {
    t.Field("UI_Element", &Steering::UI_Element)
        .Field("maximumSteeringAngle", &Steering::maximumSteeringAngle)
        .Field("wheelReleasedSpeed", &Steering::wheelReleasedSpeed)
        .Field("wheelAngle", &Steering::wheelAngle)
        .Field("wheelBeingHeld", &Steering::wheelBeingHeld)
        .Field("centerPoint", &Steering::centerPoint);
    t.Method("UpdateRect", &Steering::UpdateRect).Method("ReleaseTheWheel", &Steering::ReleaseTheWheel);
}
KM_COMPONENT(SteerLockMechanism) {
    t.Field("currentWheelReleaseSpeed", &SteerLockMechanism::currentWheelReleaseSpeed)
        .Field("isTouchingWheelButton", &SteerLockMechanism::isTouchingWheelButton);
    t.Method("ResetSpeed", &SteerLockMechanism::ResetSpeed).Method("stopWheelUIRotation", &SteerLockMechanism::stopWheelUIRotation);
}
KM_COMPONENT(DrivingButtons) {
    t.Field("isAcce", &DrivingButtons::isAcce)
        .Field("isBrake", &DrivingButtons::isBrake)
        .Field("isPressed", &DrivingButtons::isPressed)
        .Field("myAnimator", &DrivingButtons::myAnimator)
        .Field("myImage", &DrivingButtons::myImage);
    t.Method("isDown", &DrivingButtons::isDown).Method("isUp", &DrivingButtons::isUp);
}
KM_COMPONENT(Blinkers) {
    t.Enum("myType", &Blinkers::myType, {{"Left", Blinkers::BlinkerType::Left}, {"Right", Blinkers::BlinkerType::Right}})
        .Field("otherBlinker", &Blinkers::otherBlinker)
        .Field("myChild", &Blinkers::myChild);
    t.Method("StartBlinker", &Blinkers::StartBlinker).Method("StopBlinker", &Blinkers::StopBlinker);
}
KM_COMPONENT(ControlSelect) {
    t.Field("LHC", &ControlSelect::LHC).Field("RHC", &ControlSelect::RHC);
    t.Method("SelectLHC", &ControlSelect::SelectLHC).Method("SelectRHC", &ControlSelect::SelectRHC).Method("OnContinue", &ControlSelect::OnContinue);
}
