/*
 * Thin static forwarders to the advertising facade, each one call or one assignment, so the
 * including code needs only the bridge's header. Nothing is kept or checked here; a condition on
 * showing an ad is the caller's or the facade's.
 */
#include "hud/ads_bridge.hpp"

#include "store/vrel_ad_helper.hpp"

namespace hud {

bool AdsBridge::RewardedVideoAvailable() { return VrelAdHelper::IsRewardedVideoAvailable(); }
void AdsBridge::ShowRewardedVideo(const std::string& placement) { VrelAdHelper::ShowRewardedVideo(placement); }
void AdsBridge::ClearRewardedVideoSubscribers() { VrelAdHelper::ClearRewardedVideoSubscribers(); }
void AdsBridge::ToggleBanner(bool on, const std::string& source) { VrelAdHelper::ToggleBanner(on, source); }
bool AdsBridge::BannerShowing() { return VrelAdHelper::Provider().BannerShowing(); }
void AdsBridge::InterstitialCheck() { VrelAdHelper::Instance().CheckForAllowedInterstitial(); }
// Only ever raises the flag; nothing in the bridge lowers it again.
void AdsBridge::MarkReviveUsed() { VrelAdHelper::GA_ReviveUsed = true; }

}  // namespace hud
