#pragma once
// Stop and yield signs: a stop-check sign that hides its group once the car stopped properly, a
// penalising sign whose stop line punishes a car that did not stop, and the speed-breaker pair
// that warns first and then takes a life when the car passes too fast.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km { class Object; class Transform; }

// The approach zone and stop line both signs share: the car that stopped in the approach zone
// (at most 1, or 20 at a yield sign, in the game's speed unit) switches the stop line off;
// leaving the approach zone switches it on again.
class StopSignBase : public km::Component {
public:
    bool isStopper = false;
    bool isYieldStopSign = false;
    bool carStopped = false;
    km::Ref<km::Object> playerCar;
    km::Ref<km::Object> myChild;
    void OnTriggerStay(km::Collider& other) override;
    void OnTriggerExit(km::Collider& other) override;
    static bool Stopped(float speed, bool yield) { return yield ? speed <= 20.f : speed <= 1.f; }

protected:
    // The car stopped in the approach zone (after the stop line went off).
    virtual void OnStopped() {}
    // The car left the approach zone (after the stop line came back).
    virtual void OnLeft() {}
    // The stop line's own component of this kind.
    virtual StopSignBase* LineOf(km::Object* o) const = 0;
};

class StopSign : public StopSignBase {
public:
    bool collidedWithWrongSide = false;
    bool rewarded = false;
    void Start() override;
    void OnTriggerEnter(km::Collider& other) override;

protected:
    void OnStopped() override;
    void OnLeft() override { collidedWithWrongSide = false; }
    StopSignBase* LineOf(km::Object* o) const override;
};

class CorrectEntryForStop : public km::Component {
public:
    km::Ref<StopSign> myStop;
    void OnTriggerEnter(km::Collider& other) override;
};

class StopSign1 : public StopSignBase {
public:
    bool instantGameOver = false;
    bool disableAfterStop = false;
    void Start() override;
    void OnTriggerEnter(km::Collider& other) override;

protected:
    StopSignBase* LineOf(km::Object* o) const override;
};

class StopSignNew : public km::Component {
public:
    bool isBreaker = false, isReverse = false;
    bool isStopSign = false, isYieldSign = false;
    int maxSignCarSpeed = 20;
    km::Ref<km::Object> breaker, reverse;
    km::Ref<km::Object> playerCar;
    bool triggerEntered = false;
    void Start() override;
    void OnTriggerEnter(km::Collider& other) override;
    void OnTriggerExit(km::Collider& other) override;
    void UpdateUI();
    void EnableTrigger() { triggerEntered = false; }
    void ActivateReverse();
    void ActivateBreaker();
};
