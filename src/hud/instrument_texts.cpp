/*
 * Words the speed and the reward amount through localization keys.
 */
#include "hud/instrument_texts.hpp"

#include "engine/ui/localization.hpp"

namespace instrumenttexts {

std::string Speed(int value) {
    // Integer division drops the fraction: 50 gives 6200 / 100 = 62, and 1 gives 1.
    return km::Localization::GetFormat("HUD.Speed.Mph", {value * 124 / 100});
}

std::string RewardAmount(int reward) {
    if (reward < 0) return km::Localization::GetFormat("HUD.Credits.Lost", {reward});
    return km::Localization::GetFormat(reward == 1 ? "HUD.Credit.Added" : "HUD.Credits.Added", {reward});
}

}  // namespace instrumenttexts
