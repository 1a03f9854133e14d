#pragma once
// The free drive's timed ad break: after a set time of driving it counts the last seconds down,
// brakes the car and blocks the controls, credits its coins, releases the car and asks for an
// interstitial; the countdown starts again when that interstitial closes, or at once when none
// was shown. The no-ads right switches the whole break off.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "state/setting.hpp"

namespace km {
class Object;
class UiText;
}  // namespace km

class FreeDriveGameplayIntervalManager : public km::Component {
public:
    static inline km::Ref<FreeDriveGameplayIntervalManager> instance;
    // The stored break settings (remote values overwrite them when the service has them).
    static inline const Setting<float> OpenWorldInterstitialTimer{.key = "OpenWorldInterstitialTimer", .def = 60.f};   // s
    static inline const Setting<int> OpenWorldInterstitialRewardAmount{.key = "OpenWorldIRewardAmount", .def = 200};
    static inline int InterstitialAdsCount = 0;   // breaks that found an interstitial ready, this run

    float countDownTimer = 0;   // s until the next break
    bool IsTimerActive = true;
    km::Ref<km::UiText> timerText;
    km::Ref<km::Object> CountDownTimerObject;
    km::Ref<km::Object> RewardPanel;
    km::Ref<km::UiText> RewardText;

    void StartTimer();
    void StartInterstitial();

    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    void Build();
    bool Counting() const;
    km::Routine BreakRoutine();
    bool offlineShown_ = false;
};
