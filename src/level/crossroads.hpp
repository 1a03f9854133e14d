#pragma once
// Indicators at crossroads: the centre knows the car inside it; each road mouth remembers that
// the car came in through it, and pays the indicator reward when the car leaves through a mouth
// with the indicator matching the turn it made.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "state/setting.hpp"

namespace km { class Object; }

class BlinkerReward : public km::Component {
public:
    km::Ref<km::Object> myCar;
    bool isActive = false;
    static inline const Setting<bool> blinkerTutorialComplete{.key = "blinkerTutorialComplete"};
    void OnTriggerEnter(km::Collider& other) override;
    void OnTriggerExit(km::Collider& other) override;
};

class TurnSubColliders : public km::Component {
public:
    km::Ref<BlinkerReward> rewardCol;
    km::Ref<TurnSubColliders> leftSide, rightSide, straightSide;
    bool enterFromThisSide = false;
    std::string reason2 = "Blinkers used correctly!";
    void Start() override;
    void OnTriggerEnter(km::Collider& other) override;
    // The turn out through this mouth was signalled correctly.
    bool CorrectTurn(bool leftOn, bool rightOn) const;
};
