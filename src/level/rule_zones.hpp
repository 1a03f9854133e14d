#pragma once
// Traffic-rule zones along a level's route: one-way streets, speed limits, double lines, no
// U-turn, wrong side, restricted areas and red signals, and two markers that keep state only.
// Each zone judges the player's car (the collider tagged "Car") and follows the offence
// protocol on the level controller.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km { class Object; }

class OneWay : public km::Component {
public:
    bool isTrigger = false;      // the entry zone at the permitted end (a child of the street zone)
    bool isTriggered = false;    // street zone: the car is inside the entry zone
    bool triggerEntered = false; // one-second lock-out
    void OnTriggerEnter(km::Collider& other) override;
    void OnTriggerExit(km::Collider& other) override;
    void Damage();
    void UpdateUI();
    void EnableTrigger() { triggerEntered = false; }
};

class SpeedLimits : public km::Component {
public:
    int speedLimit = 50;
    bool damageReceived = false;
    km::Ref<km::Object> car;   // the watched car (its root)
    void Start() override;
    void OnTriggerStay(km::Collider& other) override;
    void OnTriggerExit(km::Collider& other) override;
    void Damage();
    void UpdateUI();
    // The speed the sign compares: rounded to a whole number (halves to even), then x 124 / 100.
    static int Scaled(float speed);
};

class MinSpeedLimit : public km::Component {
public:
    bool isMinSpeedLimit = false, isMaxSpeedLimit = false;
    int speedLimit = 50;
    bool damageReceived = false;
    km::Ref<km::Object> car;
    std::string reason = "Don't break the speed limit! max";
    void Start() override;
    void OnTriggerStay(km::Collider& other) override;
    void OnTriggerExit(km::Collider& other) override;
};

class DoubleLine : public km::Component {
public:
    bool damageDone = false;
    void OnTriggerEnter(km::Collider& other) override;
    void ClearDamage() { damageDone = false; }
};

class UTurn : public km::Component {
public:
    bool isCorrectSide = false, isWrongSide = false;
    bool instantDeath = false;
    std::string msg1, msg2;
    void Start() override;
    void OnTriggerEnter(km::Collider& other) override;
};

class WrongSide : public km::Component {
public:
    std::string msg;
    bool isMsgShowed = false;
    void OnTriggerEnter(km::Collider& other) override;
};

class RestrictedArea : public km::Component {
public:
    bool signalDodge = false;   // red-signal zone
    std::string msg;
    std::vector<km::Ref<km::Object>> relatedObj;
    bool msgDisplayed = false;
    void OnTriggerEnter(km::Collider& other) override;
    void OnCollisionEnter(const km::Collision& collision) override;
};

class TurnRestriction : public km::Component {
public:
    bool isDetector = false, isActive = false, isExitArea = false;
    void OnTriggerEnter(km::Collider& other) override;
    void OnTriggerExit(km::Collider& other) override;
};

class TrafficDetector : public km::Component {
public:
    bool isEnabler = false, isDisabler = false, isDetector = false, shouldDetect = false;
    km::Ref<TrafficDetector> mainDetector;
    void OnTriggerExit(km::Collider& other) override;
    void OnDisable() override;
};
