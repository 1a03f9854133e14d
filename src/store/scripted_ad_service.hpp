#pragma once
// The advertising service of the headless tests: nothing is drawn; fills, failures, play times
// and the order of reward and close are set by the test (GoogleTest or the script verbs "ads").
#include "store/timed_ad_service.hpp"

class ScriptedAdService : public TimedAdService {
public:
    ScriptedAdService() {
        settings.initSeconds = 0;
        settings.loadSeconds = 0;
        settings.rewardedSeconds = 1.f;
        settings.interstitialSeconds = 1.f;
    }
    const char* name() const override { return "scripted"; }
};
