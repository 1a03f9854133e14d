#include "hud/ads_bridge.hpp"

#include "platform/core/log.hpp"
#include "state/vrel_game_constants.hpp"

namespace hud {

bool AdsBridge::RewardedVideoAvailable() { return standaloneVideoAvailable; }

bool AdsBridge::ShowRewardedVideo(const std::string& placement) {
    km::Log::Info("interface: no rewarded video can play for " + placement);
    VrelGameConstants::ShowNoVideoPopup();
    return false;
}

void AdsBridge::ClearRewardedVideoSubscribers() {}
void AdsBridge::ToggleBanner(bool, const std::string&) {}
void AdsBridge::InterstitialCheck() {}
void AdsBridge::MarkReviveUsed() {}

}  // namespace hud
