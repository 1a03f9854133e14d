/*
 * Pays coins for a signalled turn at a crossroads. BlinkerReward holds the car while it is in the
 * centre, and the TurnSubColliders at the road mouths read that state from their parent object. A
 * mouth touched while the centre is inactive is marked as an entry; one touched while it is active
 * compares the car's indicators with the marks of its neighbours.
 */
#include "level/crossroads.hpp"

#include "level/level_links.hpp"
#include "level/offence.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/physics/collider.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"

KM_COMPONENT(BlinkerReward) { t.Field("isActive", &BlinkerReward::isActive); }
KM_COMPONENT(TurnSubColliders) {
    t.Field("leftSide", &TurnSubColliders::leftSide);
    t.Field("rightSide", &TurnSubColliders::rightSide);
    t.Field("straightSide", &TurnSubColliders::straightSide);
    t.Field("enterFromThisSide", &TurnSubColliders::enterFromThisSide);
    t.Field("reason2", &TurnSubColliders::reason2);
}

void BlinkerReward::OnTriggerEnter(km::Collider& other) {
    // While a car is held, further colliders change nothing.
    if (!offence::IsCar(other) || myCar) return;
    if (!blinkerTutorialComplete.get()) {
        if (LevelLinks::Interface()) LevelLinks::Tell(&LevelInterface::ShowBlinkersNotification);
        blinkerTutorialComplete = true;
    }
    myCar = offence::CarRootOf(other);
    isActive = true;
}

void BlinkerReward::OnTriggerExit(km::Collider& other) {
    if (!offence::IsCar(other)) return;
    myCar.reset();
    isActive = false;
}

void TurnSubColliders::Start() {
    // The parent must carry the BlinkerReward; otherwise rewardCol stays empty and this mouth
    // ignores cars.
    if (auto* p = transform().parent()) rewardCol = p->gameObject()->GetComponent<BlinkerReward>();
}

// The sides cross over: the left indicator is right when the car came in by the mouth in
// rightSide, and the right one when it came in by leftSide.
bool TurnSubColliders::CorrectTurn(bool leftOn, bool rightOn) const {
    if (leftOn && rightSide && rightSide->enterFromThisSide) return true;
    return rightOn && leftSide && leftSide->enterFromThisSide;
}

void TurnSubColliders::OnTriggerEnter(km::Collider& other) {
    if (!offence::IsCar(other) || !rewardCol) return;
    if (!rewardCol->isActive) {
        enterFromThisSide = true;
        return;
    }
    km::Object* car = rewardCol->myCar.get();
    if (!car || !CorrectTurn(offence::LeftIndicator(car), offence::RightIndicator(car))) return;
    // Through the wallet: saved, and both balance events raised.
    const int reward = VrelGameConstants::BlinkersCoinsReward.get();
    ScoreManager::UpdateCoinBalance(reward);
    LevelLinks::Tell(&LevelInterface::ShowRewardPenaltyNotification, reward, reason2);
}
