/*
 * Judges whether the player's car stops, yields or slows down at a sign. In the two stop signs the
 * approach zone and the stop line are separate objects running the same class, told apart by
 * isStopper. Entering the zone records the car, each stay step tests its speed, and a proper stop
 * switches the line object off; leaving the zone arms it again. The breaker pair instead has two
 * zones, where the one entered switches its partner off and brings it back some seconds after the
 * car has left.
 */
#include "level/stop_signs.hpp"

#include "level/game_manager.hpp"
#include "level/level_links.hpp"
#include "level/offence.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/physics/collider.hpp"

KM_COMPONENT(StopSignBase) {
    t.Field("isStopper", &StopSignBase::isStopper);
    t.Field("isYieldStopSign", &StopSignBase::isYieldStopSign);
    t.Field("carStopped", &StopSignBase::carStopped);
    t.Field("myChild", &StopSignBase::myChild);
}

KM_COMPONENT(StopSign) {
    t.Base<StopSignBase>();
    t.Field("collidedWithWrongSide", &StopSign::collidedWithWrongSide);
    t.Field("rewarded", &StopSign::rewarded);
}
KM_COMPONENT(CorrectEntryForStop) { t.Field("myStop", &CorrectEntryForStop::myStop); }
KM_COMPONENT(StopSign1) {
    t.Base<StopSignBase>();
    t.Field("instantGameOver", &StopSign1::instantGameOver);
    t.Field("disableAfterStop", &StopSign1::disableAfterStop);
}
KM_COMPONENT(StopSignNew) {
    t.Field("isBreaker", &StopSignNew::isBreaker);
    t.Field("isReverse", &StopSignNew::isReverse);
    t.Field("isStopSign", &StopSignNew::isStopSign);
    t.Field("isYieldSign", &StopSignNew::isYieldSign);
    t.Field("maxSignCarSpeed", &StopSignNew::maxSignCarSpeed);
    t.Field("breaker", &StopSignNew::breaker);
    t.Field("reverse", &StopSignNew::reverse);
    t.Field("triggerEntered", &StopSignNew::triggerEntered);
    t.Method("EnableTrigger", &StopSignNew::EnableTrigger);
    t.Method("ActivateReverse", &StopSignNew::ActivateReverse);
    t.Method("ActivateBreaker", &StopSignNew::ActivateBreaker);
}

using offence::InChapter;
using offence::IsCar;

// ---- the shared approach zone ---------------------------------------------------------------

void StopSignBase::OnTriggerStay(km::Collider& other) {
    // playerCar is set by the derived sign's OnTriggerEnter, so a car whose entry was ignored
    // there is not judged here either.
    if (isStopper || InChapter("Weather") || !playerCar || !IsCar(other)) return;
    if (!Stopped(offence::CarSpeed(playerCar.get()), isYieldStopSign)) return;
    // This point is reached on each stay step while the car is slow enough, so OnStopped must bear
    // repeated calls. A speed of 15 gets here only with isYieldStopSign set.
    carStopped = true;
    if (myChild) myChild->SetActive(false);
    OnStopped();
}

void StopSignBase::OnTriggerExit(km::Collider& other) {
    if (isStopper || InChapter("Weather") || !IsCar(other)) return;
    playerCar.reset();
    carStopped = false;
    OnLeft();
    if (myChild) {
        myChild->SetActive(true);
        // The line object carries its own carStopped, which StopSign1 sets once it has punished
        // the car. Clearing it lets the next pass be judged afresh.
        if (auto* line = LineOf(myChild.get())) line->carStopped = false;
    }
}

// ---- stop-check sign ---------------------------------------------------------------------------

void StopSign::Start() {
    // Puts the line directly under this object's own parent, so hiding that parent in OnStopped
    // takes both away.
    if (myChild) myChild->transform().SetParent(transform().parent());
}

void StopSign::OnTriggerEnter(km::Collider& other) {
    if (InChapter("Weather") || offence::LegacyNoDamage()) return;
    if (!isStopper && IsCar(other)) playerCar = offence::CarRootOf(other);
}

void StopSign::OnStopped() {
    // rewarded stays set after the first proper stop, while collidedWithWrongSide blocks a stop
    // only until the car leaves the approach zone.
    if (rewarded || collidedWithWrongSide) return;
    rewarded = true;
    collidedWithWrongSide = true;
    if (auto* group = transform().parent()) group->gameObject()->SetActive(false);
}

StopSignBase* StopSign::LineOf(km::Object* o) const { return o->GetComponent<StopSign>(); }

void CorrectEntryForStop::OnTriggerEnter(km::Collider& other) {
    // Entering here makes myStop ignore a stop, so its group stays visible; the block lasts until
    // the car leaves that sign's approach zone.
    if (myStop && IsCar(other)) myStop->collidedWithWrongSide = true;
}

// ---- penalising sign ---------------------------------------------------------------------------

void StopSign1::Start() {
    // The first child, when there is one, replaces whatever the myChild field held. The line
    // itself is left out, so it never takes a child of its own as a line.
    if (!isStopper && transform().childCount() > 0) myChild = transform().GetChild(0)->gameObject();
}

void StopSign1::OnTriggerEnter(km::Collider& other) {
    if (InChapter("Weather") || offence::LegacyNoDamage() || !IsCar(other)) return;
    if (!isStopper) {
        playerCar = offence::CarRootOf(other);
        return;
    }
    // Only the stop line gets this far. Its carStopped means "already punished": it is set below
    // and cleared from the approach zone's exit, so crossing the line twice in one pass costs
    // once.
    auto* gm = offence::Level();
    if (carStopped || !gm) return;
    gm->ignoredRule = true;
    if (instantGameOver) {
        // The losing state is set before the interface is told and the lives are checked, so both
        // calls run with the final values.
        gm->currentDamage = 0;
        gm->currentGameState = AllGameStates::GAMELOSE;
    }
    LevelLinks::Tell(&LevelInterface::UpdateDamage);
    offence::LoseIfNoLives(*gm, true, "");
    carStopped = true;
    if (disableAfterStop) gameObject()->SetActive(false);
}

StopSignBase* StopSign1::LineOf(km::Object* o) const { return o->GetComponent<StopSign1>(); }

// ---- speed breaker pair ------------------------------------------------------------------------

void StopSignNew::Start() {
    // Stop and yield signs override the limit set in the field; only a plain breaker keeps its
    // own.
    if (isStopSign || isYieldSign) maxSignCarSpeed = 20;
}

void StopSignNew::OnTriggerEnter(km::Collider& other) {
    if (InChapter("Weather") || triggerEntered || !IsCar(other)) return;
    triggerEntered = true;
    // Further entries within half a second are dropped, such as those from a second collider of
    // the same car. The string must match the method name registered above.
    Invoke("EnableTrigger", 0.5f);
    if (isBreaker) {
        if (reverse) reverse->SetActive(false);
        playerCar = offence::CarRootOf(other);
        auto* gm = offence::Level();
        // Exactly the limit already counts as too fast: with 20, a speed of 20 is an offence and
        // 19.9 is not. Free drive and the no-damage mode skip this penalty, but UpdateUI below is
        // still called.
        if (!InChapter("FreeDrive") && !offence::NoDamage() && gm && playerCar &&
            offence::CarSpeed(playerCar.get()) >= static_cast<float>(maxSignCarSpeed))
            offence::WarningFirst(*gm);
        UpdateUI();
    } else if (isReverse) {
        if (breaker) breaker->SetActive(false);
    }
}

void StopSignNew::OnTriggerExit(km::Collider& other) {
    if (InChapter("Weather") || !IsCar(other)) return;
    // The delay keeps the partner zone off while the car drives on across it; without it, the same
    // pass could set off both zones.
    if (isBreaker) Invoke("ActivateReverse", 3.f);
    else if (isReverse) Invoke("ActivateBreaker", 3.f);
}

void StopSignNew::UpdateUI() {
    if (InChapter("Weather") || !playerCar) return;
    // The speed is tested again because OnTriggerEnter calls this for slow cars too.
    if (offence::CarSpeed(playerCar.get()) < static_cast<float>(maxSignCarSpeed)) return;
    auto* gm = offence::Level();
    if (!gm) return;
    offence::RuleNotification(*gm, "Road Sign");
}

void StopSignNew::ActivateReverse() {
    if (reverse) reverse->SetActive(true);
}
void StopSignNew::ActivateBreaker() {
    if (breaker) breaker->SetActive(true);
}
