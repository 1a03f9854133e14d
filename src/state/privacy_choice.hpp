#pragma once
// The player's privacy choice on the title screen. Analytics, attribution, advertising and the
// game-services sign-in wait for it: they test `Made()` and, while it is false, hold what they
// would send and deliver it (in order) when `OnChoiceRecorded` is raised. The choice is the
// preference "VrelGDPRPopupShown" (1 once accepted), so it survives restarts.
#include "engine/core/event.hpp"
#include "state/vrel_game_constants.hpp"

struct PrivacyChoice {
    // Raised once on the main thread when the player accepts; never raised on a later launch,
    // where `Made()` is already true when the services start.
    static inline km::Event<> OnChoiceRecorded;

    static bool Made() { return VrelGameConstants::VrelGDPRPopupShown; }
    // Stores the acceptance (flushed) and tells the waiting services.
    static void Record() {
        bool before = Made();
        VrelGameConstants::VrelGDPRPopupShown = true;
        if (!before) OnChoiceRecorded.Raise();
    }
};
