#pragma once
// The free gift's clock: whether a gift is available and how long until the next one. It keeps
// no clock of its own: "now" is the game's network clock (one world-clock request per launch,
// with its time-out and device-clock fallback), and the device clock until that clock has its
// first reading. A stored gift time ahead of "now" (the clock set back) means not available.
#include <optional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "state/date_time.hpp"

class RewardSystem : public km::Component {
public:
    static inline km::Ref<RewardSystem> instance;
    // The kept clock, made on a surviving object when no scene brought one.
    static RewardSystem& Ensure();

    static constexpr const char* LAST_REWARD_TIME = "LastRewardTime";
    bool isInitialized = false;   // a time to judge by exists (the network clock or the device clock)
    float hours = 0;              // hours between now and the last gift, from the last check

    DateTime now() const;
    void CheckifRewardsAvailable();
    // The interval minus the time since the last gift, in seconds; the whole interval when no
    // gift was ever collected. Zero or negative once the interval has passed.
    double GetRemainingTime();
    bool isRewardAvailable() const;
    void setRewardAvailable(bool v) { rewardAvailable_ = v; }
    static bool isRewardAvailablebyVideo();
    static void setRewardAvailablebyVideo(bool v);
    void ResetTimer();
    void StopUpdateTimer();

    // The stored form of a gift time: "yyyy-MM-ddTHH:mm:ss.fffffff+hh:mm" (local time and its
    // offset from UTC); empty when the text is not in that form.
    static std::string ToRoundTrip(const DateTime& local);
    static std::optional<DateTime> FromRoundTrip(const std::string& text);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    bool rewardAvailable_ = false;
};
