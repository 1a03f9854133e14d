/*
 * Watches the player's car in trigger zones and turns broken traffic rules into warnings, lost
 * lives or a lost level. The handlers that penalise let only the car through, fetch the running
 * GameManager, change its state and pass the result to the interface or to the offence helpers.
 * Flags on several zones keep one visit from counting repeatedly. OneWay and SpeedLimits share the
 * static GameManager::doubleDamage, so the first offence in either is a warning and the next in
 * either costs a life.
 */
#include "level/rule_zones.hpp"

#include <cmath>
#include <cstdint>

#include "level/game_manager.hpp"
#include "level/level_links.hpp"
#include "level/offence.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/physics/collider.hpp"
#include "state/vrel_game_constants.hpp"

KM_COMPONENT(OneWay) {
    t.Field("isTrigger", &OneWay::isTrigger);
    t.Field("isTriggered", &OneWay::isTriggered);
    t.Field("triggerEntered", &OneWay::triggerEntered);
    t.Method("EnableTrigger", &OneWay::EnableTrigger);
}
KM_COMPONENT(SpeedLimits) {
    t.Field("speedLimit", &SpeedLimits::speedLimit);
    t.Field("damageReceived", &SpeedLimits::damageReceived);
}
KM_COMPONENT(MinSpeedLimit) {
    t.Field("isMinSpeedLimit", &MinSpeedLimit::isMinSpeedLimit);
    t.Field("isMaxSpeedLimit", &MinSpeedLimit::isMaxSpeedLimit);
    t.Field("speedLimit", &MinSpeedLimit::speedLimit);
    t.Field("damageReceived", &MinSpeedLimit::damageReceived);
    t.Field("reason", &MinSpeedLimit::reason);
}
KM_COMPONENT(DoubleLine) { t.Field("damageDone", &DoubleLine::damageDone); }
KM_COMPONENT(UTurn) {
    t.Field("isCorrectSide", &UTurn::isCorrectSide);
    t.Field("isWrongSide", &UTurn::isWrongSide);
    t.Field("instantDeath", &UTurn::instantDeath);
    t.Field("msg1", &UTurn::msg1);
    t.Field("msg2", &UTurn::msg2);
}
KM_COMPONENT(WrongSide) {
    t.Field("msg", &WrongSide::msg);
    t.Field("isMsgShowed", &WrongSide::isMsgShowed);
}
KM_COMPONENT(RestrictedArea) {
    t.Field("signalDodge", &RestrictedArea::signalDodge);
    t.Field("msg", &RestrictedArea::msg);
    t.Field("relatedObj", &RestrictedArea::relatedObj);
    t.Field("msgDisplayed", &RestrictedArea::msgDisplayed);
}
KM_COMPONENT(TurnRestriction) {
    t.Field("isDetector", &TurnRestriction::isDetector);
    t.Field("isActive", &TurnRestriction::isActive);
    t.Field("isExitArea", &TurnRestriction::isExitArea);
}
KM_COMPONENT(TrafficDetector) {
    t.Field("isEnabler", &TrafficDetector::isEnabler);
    t.Field("isDisabler", &TrafficDetector::isDisabler);
    t.Field("isDetector", &TrafficDetector::isDetector);
    t.Field("shouldDetect", &TrafficDetector::shouldDetect);
    t.Field("mainDetector", &TrafficDetector::mainDetector);
}

using offence::InChapter;
using offence::IsCar;
using offence::Level;

// ---- one-way street ----------------------------------------------------------------------------

void OneWay::OnTriggerEnter(km::Collider& other) {
    if (InChapter("Weather") || triggerEntered) return;
    triggerEntered = true;
    Invoke("EnableTrigger", 1.f);
    if (!IsCar(other)) return;
    if (isTrigger) {
        // A zone with isTrigger set only marks the street that is its parent: a car inside it may
        // enter the street without a penalty. Leaving either of them clears the mark.
        if (auto* p = transform().parent())
            if (auto* street = p->gameObject()->GetComponent<OneWay>()) street->isTriggered = true;
        return;
    }
    if (isTriggered || InChapter("FreeDrive") || offence::NoDamage()) return;
    // With 3 lives, the first wrong entry only sets the flag; the second takes a life, leaving 2,
    // and clears it, so the third is a warning again. A warning from SpeedLimits counts as the
    // first.
    if (!GameManager::doubleDamage) {
        GameManager::doubleDamage = true;
        UpdateUI();
        return;
    }
    if (auto* gm = Level()) {
        // Set only when a life is lost; SpeedLimits sets it at the warning as well.
        gm->ignoredRule = true;
        Damage();
        GameManager::doubleDamage = false;
    }
}

void OneWay::OnTriggerExit(km::Collider& other) {
    if (InChapter("Weather") || !IsCar(other)) return;
    if (isTrigger) {
        if (auto* p = transform().parent())
            if (auto* street = p->gameObject()->GetComponent<OneWay>()) street->isTriggered = false;
    } else {
        isTriggered = false;
    }
}

void OneWay::Damage() {
    if (auto* gm = Level()) gm->currentDamage -= 1;
    UpdateUI();
}

void OneWay::UpdateUI() {
    if (auto* gm = Level()) offence::RuleNotification(*gm);
}

// ---- speed limits ------------------------------------------------------------------------------

int SpeedLimits::Scaled(float speed) {
    // With the default rounding mode 40.5 becomes 40 and 41.5 becomes 42; the rounded value must
    // fit 16 bits, at most 32767.
    const auto whole = static_cast<int16_t>(std::nearbyint(speed));   // halves to even
    // Integer division cuts the fraction off: 41 gives 5084 / 100 = 50, which keeps to a limit of
    // 50, while 42 gives 52 and breaks it.
    return (whole * 124) / 100;
}

namespace {
km::Object* WatchedCar() {
    auto* gm = Level();
    return gm && gm->temp ? gm->temp.get() : nullptr;
}
}  // namespace

void SpeedLimits::Start() { car = WatchedCar(); }

void SpeedLimits::OnTriggerStay(km::Collider& other) {
    if (InChapter("Weather")) return;
    if (!car) {
        // The car was not there at Start; this step only fetches it, and checking begins with a
        // later one.
        car = WatchedCar();
        return;
    }
    if (!IsCar(other)) return;
    // OnTriggerStay repeats while the car is inside, so damageReceived limits a visit to one
    // offence; the exit re-arms it.
    if (Scaled(offence::CarSpeed(car.get())) <= speedLimit || damageReceived) return;
    auto* gm = Level();
    if (!gm) return;
    gm->ignoredRule = true;
    // Set before the no-damage test, so free driving also records the offence but loses nothing
    // and shows nothing.
    damageReceived = true;
    if (offence::NoDamage() || InChapter("FreeDrive")) return;
    if (GameManager::doubleDamage) {
        Damage();
        GameManager::doubleDamage = false;
    } else {
        GameManager::doubleDamage = true;
    }
    UpdateUI();
}

void SpeedLimits::OnTriggerExit(km::Collider& other) {
    if (!InChapter("Weather") && IsCar(other)) damageReceived = false;
}

// Leaves the display to its caller, while OneWay::Damage refreshes it itself.
void SpeedLimits::Damage() {
    if (auto* gm = Level()) gm->currentDamage -= 1;
}

void SpeedLimits::UpdateUI() {
    if (auto* gm = Level()) offence::RuleNotification(*gm);
}

void MinSpeedLimit::Start() { car = WatchedCar(); }

void MinSpeedLimit::OnTriggerStay(km::Collider& other) {
    if (InChapter("Weather") || !IsCar(other)) return;
    if (!car) {
        car = WatchedCar();
        return;
    }
    auto* gm = Level();
    if (!gm || damageReceived) return;
    // Doubled, not scaled as in SpeedLimits: with a limit of 40, a CarSpeed of 19.5 gives 39 and
    // breaks a minimum, while 20 gives exactly 40 and breaks neither kind.
    const float doubled = offence::CarSpeed(car.get()) * 2.f;
    // The minimum wins if both flags are set; with neither, the zone does nothing.
    if (isMinSpeedLimit) {
        if (!(doubled < static_cast<float>(speedLimit))) return;
    } else if (isMaxSpeedLimit) {
        if (!(doubled > static_cast<float>(speedLimit))) return;
        if (LevelLinks::Interface())
            LevelLinks::Tell(&LevelInterface::ShowRewardPenaltyNotification, -VrelGameConstants::RoadSignsCoinsPenalty.get(), reason);
    } else {
        return;
    }
    gm->ignoredRule = true;
    damageReceived = true;
    LevelLinks::Tell(&LevelInterface::UpdateDamage);
    offence::LoseIfNoLives(*gm, true, "");
}

void MinSpeedLimit::OnTriggerExit(km::Collider& other) {
    if (!InChapter("Weather") && IsCar(other)) damageReceived = false;
}

// ---- double line -------------------------------------------------------------------------------

void DoubleLine::OnTriggerEnter(km::Collider& other) {
    if (!IsCar(other) || damageDone) return;
    auto* gm = Level();
    if (gm) gm->ignoredRule = true;
    LevelLinks::Tell(&LevelInterface::UpdateDamage);
    // In free mode the line stays armed and can be crossed again; elsewhere it works once and then
    // switches itself off.
    if (gm && gm->isFreeMode) return;
    damageDone = true;
    gameObject()->SetActive(false);
}

// ---- no U-turn ---------------------------------------------------------------------------------

void UTurn::Start() {
    auto* gm = Level();
    if (!gm) return;
    // Replaces both texts whenever a level is running; otherwise the values already in the fields
    // stay.
    if (gm->CompanionSelect.justin) {
        msg1 = "Watch it! You\u2019ll lose a life if you don\u2019t follow the road sign.";
        msg2 = "Careful! You\u2019re down to last life.";
    } else {
        msg1 = offence::CoinFlip() ? "Careful! You\u2019ll ruin the car." : "Ouch! We could\u2019ve gotten hurt.";
        msg2 = "Watch it! You\u2019ll lose a life when you miss the road sign.";
    }
}

void UTurn::OnTriggerEnter(km::Collider& other) {
    if (InChapter("Weather") || InChapter("FreeDrive") || offence::LegacyNoDamage()) return;
    if (isCorrectSide || isWrongSide || !IsCar(other)) return;
    auto* gm = Level();
    if (!gm) return;
    gm->ignoredRule = true;
    if (gm->currentDamage == 3 || gm->maxDamage == 4) offence::Say(msg1, msg1, false, true);
    if (gm->currentDamage == 2) offence::Say(msg1, msg1, false, true);
    else if (gm->currentDamage == 1) offence::Say(msg2, msg2, false, false);
    // Comes after the texts, which need the lives held on entry, and before the loss check, which
    // has to see the 0.
    if (instantDeath) gm->currentDamage = 0;
    LevelLinks::Tell(&LevelInterface::UpdateDamage);
    offence::LoseIfNoLives(*gm, true, "Road Sign");
}

// ---- wrong side --------------------------------------------------------------------------------

void WrongSide::OnTriggerEnter(km::Collider& other) {
    if (!IsCar(other) || isMsgShowed) return;
    if (other.transform().rotation().y < 0) return;   // facing the right way
    // Set only after the direction test, so a pass the right way does not use up the single
    // message.
    isMsgShowed = true;
    if (LevelLinks::hud) LevelLinks::hud->ShowNotificationPanel(msg, false);
    LevelLinks::Tell(&LevelInterface::UpdateInstructorCharacter, false, true);
}

// ---- restricted area and red signal ------------------------------------------------------------

void RestrictedArea::OnTriggerEnter(km::Collider& other) {
    if (!IsCar(other)) return;
    // A signal zone takes a life on each entry and never reaches the msgDisplayed test, which
    // limits only the area's own message to one.
    if (signalDodge) {
        if (offence::LegacyNoDamage()) return;
        auto* gm = Level();
        if (!gm) return;
        // Lowered before the loss check, so an entry with 1 life left is checked after the count
        // has gone to 0.
        gm->currentDamage -= 1;
        const std::string text = "Breaking the signal will cost you a life!";
        offence::Say(text, text, false, false);
        LevelLinks::Tell(&LevelInterface::UpdateDamage);
        offence::LoseIfNoLives(*gm, true, "Road Sign");
        return;
    }
    if (msgDisplayed) return;
    msgDisplayed = true;
    for (auto& o : relatedObj)
        if (o) o->SetActive(false);
    if (LevelLinks::hud) LevelLinks::hud->ShowNotificationPanel(msg, false);
    LevelLinks::Tell(&LevelInterface::UpdateInstructorCharacter, false, true);
}

void RestrictedArea::OnCollisionEnter(const km::Collision& collision) {
    // Solid contact only shows a message: no life is taken here, and each new contact repeats it.
    if (!collision.gameObject || !collision.collider || !IsCar(*collision.collider)) return;
    const std::string text = "That Area Is Restricted.Sorry";
    offence::Say(text, text, false, true);
}

// ---- markers -----------------------------------------------------------------------------------

void TurnRestriction::OnTriggerEnter(km::Collider& other) {
    if (!InChapter("Weather") && IsCar(other)) isActive = true;
}
void TurnRestriction::OnTriggerExit(km::Collider& other) {
    if (!isExitArea || !IsCar(other)) return;
    // An exit area clears the flag on its parent, not on itself, so the parent holds the state.
    if (auto* p = transform().parent())
        if (auto* tr = p->gameObject()->GetComponent<TurnRestriction>()) tr->isActive = false;
}

void TrafficDetector::OnTriggerExit(km::Collider& other) {
    if (!IsCar(other)) return;
    // An enabler arms the main detector and a disabler disarms it as the car leaves; a detector
    // disarms itself after one car, so it has to be armed again before the next.
    if (isEnabler && mainDetector) mainDetector->shouldDetect = true;
    else if (isDisabler && mainDetector) mainDetector->shouldDetect = false;
    else if (isDetector && shouldDetect) shouldDetect = false;
}
void TrafficDetector::OnDisable() {
    if (mainDetector) shouldDetect = false;
}
