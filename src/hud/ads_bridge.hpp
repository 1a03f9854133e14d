#pragma once
// What the interface asks of the advertising facade: rewarded videos for the revive and the
// test drive, the banner switch and the interstitial check. Safe without the facade: no video
// is available, and a requested video reports that it cannot play.
#include <string>

namespace hud {

struct AdsBridge {
    static bool RewardedVideoAvailable();
    // Asks for the rewarded video of that placement; the facade routes its reward by the flags
    // set just before, and shows its no-video or no-internet notice when none can play.
    static void ShowRewardedVideo(const std::string& placement);
    static void ClearRewardedVideoSubscribers();
    static void ToggleBanner(bool on, const std::string& source);
    // The banner is on the screen now.
    static bool BannerShowing();
    static void InterstitialCheck();
    // Tells the facade's analytics that a coin revive was used.
    static void MarkReviveUsed();
};

}  // namespace hud
