#pragma once
// What the interface asks of the advertising facade: rewarded videos for the revive and the
// test drive, the banner switch and the interstitial check. Safe without the facade: no video
// is available, and a requested video reports that it cannot play.
#include <string>

namespace hud {

struct AdsBridge {
    static bool RewardedVideoAvailable();
    // Starts the rewarded video of that placement; false when none can play (the facade then
    // shows its no-video or no-internet notice).
    static bool ShowRewardedVideo(const std::string& placement);
    static void ClearRewardedVideoSubscribers();
    static void ToggleBanner(bool on, const std::string& source);
    static void InterstitialCheck();
    // Tells the facade's analytics that a coin revive was used.
    static void MarkReviveUsed();
    // Test and fixture switch for runs without the facade: what RewardedVideoAvailable answers.
    static inline bool standaloneVideoAvailable = false;
};

}  // namespace hud
