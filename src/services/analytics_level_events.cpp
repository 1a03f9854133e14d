// The level-start and promotion events of the analytics hub: both read the catalogue and the
// game state, so they live apart from the hub's plumbing.
#include <string>

#include "content/car_dynamic_data.hpp"
#include "engine/prefs/prefs.hpp"
#include "services/analytics_helper.hpp"
#include "state/date_master.hpp"
#include "state/enum_helper.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"

namespace {

using VGC = VrelGameConstants;

// The car record at a stored index, or none when the index lies outside the sorted list.
const CarRecord* CarAt(int index) {
    const CarDynamicData* catalogue = CarDynamicData::carDynamicData.get();
    if (!catalogue) return nullptr;
    const auto& cars = catalogue->SortedDynamicCars;
    // Besides the range, the record itself is tested, because a slot in the list can be empty.
    if (index < 0 || index >= static_cast<int>(cars.size()) || !cars[index]) return nullptr;
    // Points into the catalogue's own list, so use it at once and do not keep it: a change to that
    // list can leave it dangling.
    return &cars[index];
}

void AddCar(AnalyticsArgs& args, const CarRecord* car) {
    if (!car) return;
    args.insert(args.end(), {"item_category", EnumHelper::NameOf((*car)->_CarType), "item_name", (*car)->_CarName,
                             "item_no", (*car)->_CarNumbInGarage});
}

// Two cases lead to the fallback: no level source is bound, or the bound one reports no running
// level.
std::string LevelText() {
    if (AnalyticsHelper::runningLevel)
        if (auto n = AnalyticsHelper::runningLevel->RunningLevelNumber()) return std::to_string(*n);
    return VGC::lastPlayedLevel;
}

}  // namespace

// Builds one shared list of pairs and then splits: a preview ends early without a colour, a normal
// start adds it. The recorder keeps the order of the pairs, so moving an insert changes the
// written line. "start_level" also passes on an attribution name, "start_level_preview" does not.
void AnalyticsHelper::StartLevelEvent() {
    LogFTUEEvent("ftue_start_level_1", {"level_1", VGC::GAGameMode()});
    const CarRecord* car = CarAt(VGC::CurrentCarIndex);
    std::string chapter = ToChapternameString(VGC::ChapterName());
    std::string controls = VGC::CurrentTurnControl.get() == VGC::ControlTurnUsing::Arrow ? "Arrow" : "SteeringWheel";
    std::string manual = VGC::IsManualDriveOn.get() ? "on" : "off";
    int sessions = VGC::SessionCounter;
    AnalyticsArgs args = {"content_name", chapter, "level", LevelText(), "opening_coin_balance",
                          ScoreManager::GetCoinBalance(), "controls", controls, "manual", manual};
    if (VGC::LevelPreviewInfo.state == VGC::LevelPreviewState::Preview) {
        AddCar(args, car);
        std::string type = START_LEVEL_TYPE;
        // This case overrides the screen's START_LEVEL_TYPE in a local copy, leaving the shared
        // value untouched.
        if (VGC::GameMode.get() == "FreeDrive" && VGC::isFreeDrivePreviewWithoutVideo)
            type = "preview_chapter_home_button";
        args.insert(args.end(), {"source", START_LEVEL_SOURCE, "type", type, "session_count", sessions});
        LogEvent("start_level_preview", args);
        return;
    }
    // The colour is the garage's choice for the selected car; an unknown car counts as colour 0.
    const CarRecord* selected = CarAt(VGC::Last_Current_Index);
    // The colour is stored per car name and counted from 0, but reported from 1: a stored 2 is
    // sent as color_no 3, and an unset one as 1.
    int colour = selected ? km::Prefs::GetInt("CurrentColorOf_" + (*selected)->_CarName, 0) : 0;
    args.insert(args.end(), {"color_no", colour + 1, "source", START_LEVEL_SOURCE});
    AddCar(args, car);
    args.insert(args.end(), {"session_count", sessions});
    LogEvent("start_level", args);
}

// An action other than "tap" is reported as a display, with its own word still in the action pair.
// Without a DateMaster the days since install are sent as 0.
void AnalyticsHelper::LogPromoEvent(int slot, bool tile, const std::string& action) {
    int sessions = VGC::SessionCounter;
    int days = DateMaster::instance ? static_cast<int>(DateMaster::instance->returnDays()) : 0;
    LogEvent(action == "tap" ? "tap_promotions" : "display_promotions",
             {"content_name", ToChapternameString(VGC::ChapterName()), "level", LevelText(), "slot", slot, "session",
              sessions, "days_since_install", days, "campaign_type", tile ? "more_games" : "zindle", "campaign",
              VGC::GetCampaignID(slot, tile), "action", action});
}
