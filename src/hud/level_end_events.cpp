/*
 * Reports a level left or lost as a pair of analytics events. Send first turns the level, wallet,
 * star and revive counters into text. It then sends the result event and a second event with the
 * control and sound settings, both carrying the same chapter, level and end reason. CurrentCarPair
 * and LevelText supply the car and level values, with fallbacks when there is no catalogue entry
 * or no running level.
 */
#include "hud/level_end_events.hpp"

#include "content/car_dynamic_data.hpp"
#include "hud/hud_analytics.hpp"
#include "hud/standalone_level.hpp"
#include "sound/audio_manager.hpp"
#include "state/enum_helper.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"

namespace hud {
using VGC = VrelGameConstants;

// Any word other than "type" or "name" falls through to the garage number, so "number" is never
// tested for. A missing catalogue, an index outside the list and an empty slot all give an empty
// string.
std::string CurrentCarPair(const std::string& which) {
    auto* cat = CarDynamicData::carDynamicData.get();
    if (!cat) return {};
    const int i = VGC::CurrentCarIndex.get();
    if (i < 0 || i >= static_cast<int>(cat->SortedDynamicCars.size()) || !cat->SortedDynamicCars[i]) return {};
    auto& car = *cat->SortedDynamicCars[i];
    if (which == "type") return std::string(EnumHelper::NameOf(car._CarType));
    if (which == "name") return car._CarName;
    return std::to_string(car._CarNumbInGarage);
}

std::string LevelEndEvents::LevelText() {
    if (hud::LevelRunning()) return std::to_string(hud::Level().thisLevelNumber());
    return VGC::lastPlayedLevel.get();
}

void LevelEndEvents::Send(const std::string& endReason, bool preview, int garageFlip) {
    const std::string chapter = Analytics::CurrentChapterWord();
    const std::string level = LevelText();
    const std::string balance = std::to_string(ScoreManager::GetCoinBalance());
    const std::string stars = std::to_string(VGC::currentStarCount);
    const std::string coins = std::to_string(hud::Level().totalCoinEarned());
    const std::string time = std::to_string(VGC::GetLevelDuration());
    const std::string coinUsed = std::to_string(VGC::reviveCoinsSpentInLevel);
    const std::string videos = std::to_string(VGC::reviveVideosWatchedInLevel);
    // The two forms differ in their keys: the preview sends "chapter_name" and
    // "current_level_played", the full event "content_name" and "level". Only the full event
    // carries the car.
    if (preview) {
        Analytics::Send("end_level_preview",
                        {{"chapter_name", chapter}, {"current_level_played", level}, {"closing_coin_balance", balance},
                         {"end_reason", endReason}, {"stars", stars}, {"coins_earned", coins}, {"time", time},
                         {"revive_coin_used", coinUsed}, {"revive_video_watched", videos}});
    } else {
        const std::string type = CurrentCarPair("type"), name = CurrentCarPair("name"), number = CurrentCarPair("number");
        Analytics::Send("end_level",
                        {{"content_name", chapter}, {"level", level}, {"closing_coin_balance", balance},
                         {"item_category", type}, {"item_name", name}, {"item_no", number}, {"end_reason", endReason},
                         {"stars", stars}, {"coins_earned", coins}, {"time", time}, {"revive_coin_used", coinUsed},
                         {"revive_video_watched", videos}});
    }
    const bool manual = VGC::IsManualDriveOn.get();
    // With manual drive on, a garageFlip of 0 reports "manual_on" and flip off, while -1 reports
    // plain "on" and takes flip from the stored ControlsFlipped.
    const std::string manualText = garageFlip >= 0 ? std::string("manual_") + OnOff(manual) : OnOff(manual);
    const std::string flip = garageFlip >= 0 ? OnOff(garageFlip == 1) : OnOff(VGC::ControlsFlipped.get());
    Analytics::Send(preview ? "get_end_level_controls_preview" : "get_end_level_controls",
                    {{"content_name", chapter}, {"level", level},
                     {"controls", VGC::CurrentTurnControl.get() == VGC::ControlTurnUsing::Arrow ? "Arrow" : "SteeringWheel"},
                     {"manual", manualText}, {"abs", OnOff(VGC::ABSOn.get())},
                     {"music", OnOff(AudioSettings::MUSIC_STATE.get() == 1)}, {"flip", flip}, {"end_reason", endReason},
                     {"sfx", OnOff(AudioSettings::SFX_STATE.get() == 1)}});
}

}  // namespace hud
