/*
 * Reports a car being viewed and a car being chosen, as named events filled one parameter at a
 * time. Each function repeats its event name for every parameter, and only the last of these calls
 * passes the extra true. Session, play count, category, level and chapter are read from the shared
 * game state at the moment of the call, so that state has to be up to date beforehand.
 */
#include "garage/garage_analytics.hpp"

#include <cstdint>

#include "engine/prefs/prefs.hpp"
#include "services/analytics_helper.hpp"
#include "state/date_master.hpp"
#include "state/enum_helper.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

namespace garageanalytics {

namespace {
std::string Chapter() { return AnalyticsHelper::ToChapternameString(VGC::ChapterName()); }
std::string DaysSinceInstall() {
    // Without a DateMaster the age counts as 0. The cast drops the fraction, so 3.9 days is sent
    // as "3".
    const double days = DateMaster::instance ? DateMaster::instance->returnDays() : 0.0;
    return std::to_string(static_cast<long long>(days));
}
}  // namespace

void LogCarView(const _DynamicCarProperties& car, int position, const std::string& buttonTap) {
    const std::string ev = "car_view";
    AnalyticsHelper::LogPendingEvent(ev, "item_name", car._CarName);
    // Places are counted from 0 in the code and from 1 in the report: the first car is sent as 1.
    AnalyticsHelper::LogPendingEvent(ev, "item_no", std::int64_t(position + 1));
    AnalyticsHelper::LogPendingEvent(ev, "button_tap", buttonTap);
    AnalyticsHelper::LogPendingEvent(ev, "source", std::string("catalog"));
    AnalyticsHelper::LogPendingEvent(ev, "session", std::int64_t(VGC::SessionCounter.get()));
    AnalyticsHelper::LogPendingEvent(ev, "days_since_install", DaysSinceInstall());
    AnalyticsHelper::LogPendingEvent(ev, "gameplays", std::int64_t(VGC::GamePlayCounter.get()));
    AnalyticsHelper::LogPendingEvent(ev, "item_category", VGC::CurrentCarCategory.get());
    AnalyticsHelper::LogPendingEvent(ev, "content_name", Chapter());
    // The closing parameter, marked by true; a new parameter belongs above it.
    AnalyticsHelper::LogPendingEvent(ev, "level", VGC::lastPlayedLevel.get(), true);
}

void LogCarSelect(const _DynamicCarProperties& car, const std::string& name, int position) {
    // The stored colour counts from 0 and is reported from 1, so a car with no stored colour
    // reports 1. The key is built from name, not from car._CarName.
    const int color = km::Prefs::GetInt("CurrentColorOf_" + name, 0) + 1;
    const std::string ev = "car_select";
    AnalyticsHelper::LogPendingEvent(ev, "car_name", name);
    AnalyticsHelper::LogPendingEvent(ev, "car_no", std::int64_t(position + 1));
    AnalyticsHelper::LogPendingEvent(ev, "content_name", Chapter());
    AnalyticsHelper::LogPendingEvent(ev, "level", VGC::lastPlayedLevel.get());
    AnalyticsHelper::LogPendingEvent(ev, "source", std::string("garage"));
    AnalyticsHelper::LogPendingEvent(ev, "session", std::int64_t(VGC::SessionCounter.get()));
    AnalyticsHelper::LogPendingEvent(ev, "days_since_install", DaysSinceInstall());
    AnalyticsHelper::LogPendingEvent(ev, "gameplays", std::int64_t(VGC::GamePlayCounter.get()));
    AnalyticsHelper::LogPendingEvent(ev, "color", std::int64_t(color));
    AnalyticsHelper::LogPendingEvent(ev, "car_category", VGC::CurrentCarCategory.get(), true);
    // Names and values alternate in this list, so they must be added in pairs. It reuses color,
    // which keeps both events in agreement, and is the one place here that reads car.
    AnalyticsHelper::LogEvent("select_color", {"car_name", name, "car_no", position + 1, "vehicle_category",
                                               std::string(EnumHelper::NameOf(car._CarType)), "color", color});
}

}  // namespace garageanalytics
