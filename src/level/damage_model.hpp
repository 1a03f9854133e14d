#pragma once
// The player car's damage model: a crash against anything that is not street goes through the
// warning-first protocol, with two cool-downs so one impact counts once; a pedestrian costs a
// life (every life when that pedestrian says so). Zones tagged "slow" slow the car.
#include <functional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/port.hpp"
#include "engine/core/ref.hpp"

namespace km { class Object; }

// What a hit asks of the world's pedestrians: whether the one hit takes every life at once.
struct PedestrianRules {
    virtual ~PedestrianRules() = default;
    virtual bool InstantGameOver(km::Object* pedestrian) const = 0;
};

class CustomPlayerController : public km::Component {
public:
    bool canTakeDamage = true;
    bool readyToCollide = true;
    int damageCount = 0;
    std::string texts[2];
    std::string msg1, notifKey1, msg2, notifKey2;

    // Bound by the world's pedestrians (their own `instantGameOver`). Unbound: one life.
    static inline km::Port<PedestrianRules> pedestrians;

    static constexpr float kFirstCoolDown = 0.7f;    ///< s
    static constexpr float kSecondCoolDown = 1.0f;   ///< s

    void Start() override;
    void Update() override;
    void OnTriggerEnter(km::Collider& other) override;
    void OnTriggerExit(km::Collider& other) override;
    void OnCollisionEnter(const km::Collision& collision) override;
    void CanTakeDamage() { canTakeDamage = true; }
    void Collide() { readyToCollide = true; }

private:
    void Notification();
    void PedestrianHit(km::Object* pedestrian, km::Object* hide);
    void StopOnSpot();
};
