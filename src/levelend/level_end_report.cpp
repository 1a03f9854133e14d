/*
 * Reports a won level as two analytics events: the result, then the driving controls and sound
 * settings. A chapter preview changes both event names and the set of pairs sent with the result.
 * The values come from the level controller's record, the game state and the stored preferences at
 * the moment of the call, so it has to run before anything resets the star count or the revive
 * counters.
 */
#include "levelend/level_end_report.hpp"

#include <string>

#include "content/car_dynamic_data.hpp"
#include "engine/prefs/prefs.hpp"
#include "level/game_manager.hpp"
#include "levelend/level_flow.hpp"
#include "services/analytics_helper.hpp"
#include "state/enum_helper.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

namespace endreport {

namespace {
std::string OnOff(bool on) { return on ? "on" : "off"; }
}  // namespace

void LogWonLevel() {
    const bool preview = VGC::LevelPreviewInfo.state == VGC::LevelPreviewState::Preview;
    const std::string chapter = AnalyticsHelper::ToChapternameString(VGC::ChapterName());
    const std::string level = levelflow::LevelLabel();
    // Without a level run in this launch there is no record to ask, and the coins are reported as
    // 0.
    const int coins = GameManager::gameManager.everSet() ? GameManager::gameManager.totalCoinEarned() : 0;
    const int64_t seconds = VGC::GetLevelDuration();
    const int stars = VGC::currentStarCount;
    if (!preview) {
        // The arguments are one flat list of alternating names and values, so each addition must
        // be a whole pair or the later names and values shift.
        AnalyticsArgs a = {"content_name", chapter, "level", level, "closing_coin_balance", ScoreManager::GetCoinBalance()};
        // A stored car index outside the catalogue leaves the car's pairs out rather than reading past it.
        auto* catalogue = CarDynamicData::carDynamicData.get();
        const int index = VGC::CurrentCarIndex.get();
        if (catalogue && index >= 0 && index < static_cast<int>(catalogue->SortedDynamicCars.size()) &&
            catalogue->SortedDynamicCars[index]) {
            // The index counts positions in SortedDynamicCars, while item_no sends the car's own
            // garage number.
            const auto& car = *catalogue->SortedDynamicCars[index];
            a.insert(a.end(), {"item_category", EnumHelper::NameOf(car._CarType), "item_name", car._CarName,
                               "item_no", car._CarNumbInGarage});
        }
        // An ordinary win sends the word null for an empty source, so the pair is present with a
        // readable value.
        const std::string source = AnalyticsHelper::START_LEVEL_SOURCE.empty() ? "null" : AnalyticsHelper::START_LEVEL_SOURCE;
        a.insert(a.end(), {"end_reason", "win", "stars", stars, "coins_earned", coins, "time", seconds, "revive_coin_used",
                           VGC::reviveCoinsSpentInLevel, "revive_video_watched", VGC::reviveVideosWatchedInLevel, "source", source});
        AnalyticsHelper::LogEvent("end_level", a);
    } else {
        // The preview event uses its own names for chapter and level, leaves the car out and adds
        // the start type.
        AnalyticsHelper::LogEvent("end_level_preview",
                                  {"chapter_name", chapter, "current_level_played", level, "closing_coin_balance",
                                   ScoreManager::GetCoinBalance(), "end_reason", "win", "stars", stars, "coins_earned", coins,
                                   "time", seconds, "revive_coin_used", VGC::reviveCoinsSpentInLevel, "revive_video_watched",
                                   VGC::reviveVideosWatchedInLevel, "source", AnalyticsHelper::START_LEVEL_SOURCE, "type",
                                   AnalyticsHelper::START_LEVEL_TYPE});
    }
    // Sent after either result event. Music and effects default to 1, so a player who never
    // touched those settings is reported as "on".
    AnalyticsHelper::LogEvent(preview ? "get_end_level_controls_preview" : "get_end_level_controls",
                              {"content_name", chapter, "level", level, "controls", levelflow::ControlsName(),
                               "manual", OnOff(VGC::IsManualDriveOn.get()), "abs", OnOff(VGC::ABSOn.get()), "music",
                               OnOff(km::Prefs::GetInt("MUSIC_STATE", 1) == 1), "flip", OnOff(VGC::ControlsFlipped.get()),
                               "end_reason", "win", "sfx", OnOff(km::Prefs::GetInt("SFX_STATE", 1) == 1)});
}

}  // namespace endreport
