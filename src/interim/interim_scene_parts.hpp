#pragma once
// Small parts of the interim scene: the XP panel's reveal (its bar animation and bonus once the
// panel is up), the turning 3D car behind the results, and the bottom buttons' marker.
#include "engine/core/component.hpp"
#include "engine/core/routine.hpp"

class InterimXPPanelReveal : public km::Component {
public:
    float delay = 0.6f;   ///< s of real time before the bar starts
    void Start() override;

private:
    km::Routine Reveal();
};

// The current car on a slow turntable, built from its model.
class InterimCarView : public km::Component {
public:
    float turnSpeed = 20.f;   ///< degrees per second
    void Start() override;
    void Update() override;
};

class InterimBottomButton : public km::Component {};
