#pragma once
// The on-screen driving widgets of the in-level interface: the steering wheel (its angle is all
// it keeps; the level controller turns it into the car's steering target), its lock at a
// standstill, the pedal buttons' first-play hint, the indicator buttons and the panel that
// chooses the left- or right-hand layout. The mouse works them as a finger.
#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/ui/event_system.hpp"

namespace km { class Graphic; class RectTransform; class Animator; class Image; class Button; }

class Steering : public km::Component, public km::IPointerDownHandler, public km::IDragHandler, public km::IPointerUpHandler {
public:
    km::Ref<km::Graphic> UI_Element;
    km::Ref<km::RectTransform> rectT;
    glm::vec2 centerPoint{0.f};          ///< screen pixels
    float maximumSteeringAngle = 200.f;  ///< degrees each way
    float wheelReleasedSpeed = 200.f;    ///< degrees per second back to the centre
    float wheelAngle = 0.f;              ///< degrees, positive clockwise (right)
    float wheelPrevAngle = 0.f;          ///< degrees, touch angle at the last event
    bool wheelBeingHeld = false;

    float GetAngle() const { return wheelAngle / maximumSteeringAngle; }
    float GetClampedValue() const { return GetAngle(); }
    void UpdateRect();
    void PressEvent(glm::vec2 p);
    void DragEvent(glm::vec2 p);
    void ReleaseEvent(glm::vec2 p);
    void ReleaseTheWheel() { wheelBeingHeld = false; }

    void OnPointerDown(km::PointerEventData& e) override { PressEvent(e.position); }
    void OnDrag(km::PointerEventData& e) override { DragEvent(e.position); }
    void OnPointerUp(km::PointerEventData& e) override { ReleaseEvent(e.position); }

    void OnEnable() override;
    void Start() override;
    void Update() override;

private:
    float TouchAngle(glm::vec2 p) const;
};

// Keeps the wheel where the finger left it while the car stands, and lets it spring back once
// the car moves.
class SteerLockMechanism : public km::Component, public km::IPointerDownHandler, public km::IDragHandler, public km::IPointerUpHandler {
public:
    float currentWheelReleaseSpeed = 200.f;
    bool isTouchingWheelButton = false;

    void ResetSpeed();
    void stopWheelUIRotation();
    void OnPointerDown(km::PointerEventData&) override;
    void OnDrag(km::PointerEventData&) override { isTouchingWheelButton = true; }
    void OnPointerUp(km::PointerEventData&) override;
    void Start() override;
    void Update() override;

private:
    Steering* Wheel() const;
    km::Routine EaseToStop();
};

class DrivingButtons : public km::Component {
public:
    bool isAcce = false, isBrake = false;
    bool isPressed = false;
    km::Ref<km::Animator> myAnimator;
    km::Ref<km::Image> myImage;
    // Set by the interface when this level start is the player's very first: it stores "First
    // Time" as the level begins, before the pedals first start.
    bool firstDrive = false;

    void isDown();
    void isUp() { isPressed = false; }
    void Start() override;

private:
    void StopHint();
    bool FirstDrive() const;
};

class Blinkers : public km::Component {
public:
    enum class BlinkerType { Left = 0, Right = 1 };
    BlinkerType myType = BlinkerType::Left;
    km::Ref<Blinkers> otherBlinker;
    km::Ref<km::Object> myChild;   // the lit highlight, the button's first child

    void StartBlinker();
    void StopBlinker();
    void Awake() override;
};

class ControlSelect : public km::Component {
public:
    km::Ref<km::Button> LHC, RHC;
    void Start() override;
    void SelectLHC() { Select(true); }
    void SelectRHC() { Select(false); }
    void OnContinue();

private:
    void Select(bool lhc);
};
