/*
 * Normalises events and passes them to AnalyticsRecorder, then derives attribution names from the
 * raw event and hands them to the bound tracker. Two paths lead to the recorder: LogEvent sends at
 * once, whether or not the service is ready, while the pending accumulator gathers parameters in
 * currentEvent and listOfParams and queues whole steps until ServicesReady runs them. The
 * accumulator's events skip both the normalising and the attribution. Counters and once-only marks
 * live in Prefs, so they outlast ResetRun, which drops queued and half-built events unsent.
 */
#include "services/analytics_helper.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <utility>

#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/prefs/prefs.hpp"
#include "state/vrel_game_constants.hpp"

namespace {

bool ready = false;
std::vector<std::function<void()>> deferred;

// Changes only the ASCII letters A to Z, whatever the locale; other bytes, such as those of
// accented UTF-8 letters, pass through unchanged.
std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return out;
}

// Empties the parameters but leaves currentEvent set; the caller must rename or clear it.
void SendPending() {
    AnalyticsRecorder::Event(AnalyticsHelper::currentEvent, AnalyticsHelper::listOfParams);
    AnalyticsHelper::listOfParams.clear();
}

// The step owns copies of its arguments because it may run long after the call. Adding x to "a"
// and then y to "b" with send first sends "a" with x, then "b" with y, and leaves nothing pending.
void Pending(const std::string& name, AnalyticsParameter param, bool send) {
    auto step = [name, param = std::move(param), send] {
        auto& current = AnalyticsHelper::currentEvent;
        if (!current.empty() && current != name) SendPending();
        current = name;
        AnalyticsHelper::listOfParams.push_back(param);
        if (send) {
            SendPending();
            // Without this, the next call for another event would send this name again with no
            // parameters.
            current.clear();
        }
    };
    if (ready) step();
    else deferred.push_back(std::move(step));
}

// The count is stored before it is reported, so the property carries the new total: the first call
// sends 1.
void IncrementCounter(std::string_view key, const std::string& property) {
    int n = km::Prefs::GetInt(key, 0) + 1;
    km::Prefs::SetInt(key, n);
    AnalyticsHelper::SetUserProperty(property, n);
}

}  // namespace

AnalyticsArg::AnalyticsArg(double v) {
    char buf[32];
    // Gives the shortest text that reads back as the same double, at most 24 characters, so the
    // buffer suffices. No terminator is written; r.ptr marks the end.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    text_.assign(buf, r.ptr);
}

std::string AnalyticsHelper::FormatForAnalytics(std::string_view text) {
    std::string s = Lower(text);
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
}

// Pairs are read two at a time, so a name left over without a value is dropped. Attribution gets
// the unformatted name and arguments, since AttributionNames compares exact text.
void AnalyticsHelper::LogEvent(const std::string& name, const AnalyticsArgs& params) {
    if (!params.empty()) {
        std::vector<AnalyticsParameter> list;
        for (size_t i = 0; i + 1 < params.size(); i += 2)
            list.push_back({FormatForAnalytics(params[i].text()), FormatForAnalytics(params[i + 1].text())});
        AnalyticsRecorder::Event(name, list);
    } else {
        AnalyticsRecorder::Event(FormatForAnalytics(name), {});
    }
    if (name.empty()) return;
    // A standard exception from the tracker ends here as a log line, so the calling screen carries
    // on and the recorded event stands.
    try {
        for (const auto& a : AttributionNames(name, params)) Track(a);
    } catch (const std::exception& e) {
        km::Log::Error("AttributionEventTrack " + name + ": " + e.what());
    }
}

// Matching is exact and case-sensitive: an "unlock_item" with item_type "car" and action "video"
// yields unlock_item, car_unlock and car_unlocked_by_video, in that order, while with action
// "coins" the last one is missing. An event that no case matches yields an empty list.
std::vector<std::string> AnalyticsHelper::AttributionNames(const std::string& name, const AnalyticsArgs& params) {
    static const std::array<std::string_view, 7> same = {"ftue_chapter_name", "ftue_end_level_1", "ftue_intro_screen",
                                                         "ftue_start_level_1", "ftue_tap_level_1",
                                                         "car_unlocked_by_video", "start_level"};
    if (name == "get_end_level_controls") return {"end_level"};
    if (std::find(same.begin(), same.end(), name) != same.end()) return {name};
    if (name != "unlock_item") return {};
    std::string itemType, action;
    for (size_t i = 0; i + 1 < params.size(); i += 2) {
        if (params[i].text() == "item_type") itemType = params[i + 1].text();
        else if (params[i].text() == "action") action = params[i + 1].text();
    }
    std::vector<std::string> out{"unlock_item"};
    if (itemType == "chapter") out.push_back("chapter_unlock");
    if (itemType == "car") {
        out.push_back("car_unlock");
        if (action == "video") out.push_back("car_unlocked_by_video");
    }
    if (itemType == "color" && action == "video") out.push_back("color_unlock_by_video");
    return out;
}

void AnalyticsHelper::Track(const std::string& name) {
    if (attribution) attribution->TrackAttribution(name);
}

void AnalyticsHelper::SetUserProperty(const std::string& name, const AnalyticsArg& value) {
    AnalyticsRecorder::UserProperty(FormatForAnalytics(name), FormatForAnalytics(value.text()));
}

void AnalyticsHelper::LogFTUEEvent(const std::string& name, const AnalyticsArgs& pairs) {
    if (km::Prefs::HasKey(name)) return;
    // Marked before sending, so a failure while sending cannot make the event go out twice.
    km::Prefs::SetInt(name, 1);
    LogEvent(name, pairs);
}

void AnalyticsHelper::LogPendingEvent(const std::string& name, const std::string& param, std::string value, bool send) {
    Pending(name, {param, std::move(value)}, send);
}

void AnalyticsHelper::LogPendingEvent(const std::string& name, const std::string& param, std::int64_t value,
                                      bool send) {
    // Kept as a 64-bit integer rather than text, so the recorder writes a JSON number.
    Pending(name, {param, value}, send);
}

// Counts separately for each joined mode and level text. LogEvent finds no attribution name for
// this event, so the names are tracked directly: the 10th video sends watch_rewarded_video and
// watch_rewarded_video_10, the 15th just the first.
void AnalyticsHelper::GetVideoLevelWiseEvent() {
    try {
        std::string mode = VrelGameConstants::VideoLevelwiseLastMode;
        std::string level = VrelGameConstants::VideoLevelwiseLastLevel;
        std::string key = "KEY_VIDEOLEVELWISEADCOUNT" + mode + level;
        int count = km::Prefs::GetInt(key, 0) + 1;
        km::Prefs::SetInt(key, count);
        LogEvent("get_video_levelwise", {"video_count", count, "current_level_played", level, "chapter_name", mode});
        Track("watch_rewarded_video");
        static constexpr std::array<int, 11> milestones = {5, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
        if (std::find(milestones.begin(), milestones.end(), count) != milestones.end())
            Track("watch_rewarded_video_" + std::to_string(count));
    } catch (const std::exception& e) {
        km::Log::Error(std::string("GetVideoLevelWiseEvent: ") + e.what());
    }
}

// The comparison is exact and case-sensitive. Words with capitals are lowered later by LogEvent,
// so "levelSelectFree" is recorded as "levelselectfree".
std::string AnalyticsHelper::SceneWord(std::string_view scene) {
    static const std::array<std::pair<std::string_view, std::string_view>, 14> words = {{
        {"roadsigns", "ingame"},
        {"roadsigns_dusk", "ingame"},
        {"roadsigns_night", "ingame"},
        {"HUD", "ingame"},
        {"ChapterSelect", "home"},
        {"Pause", "pause"},
        {"Store", "store"},
        {"GameOver", "levelend"},
        {"InterimScreen", "interim"},
        {"Garage", "garage"},
        {"LevelSelect", "levelSelectOstrel"},
        {"LevelSelect_missions", "levelSelectMission"},
        {"LevelSelect_FreeMode", "levelSelectFree"},
        {"LevelSelect_night", "levelSelectNight"},
    }};
    for (const auto& [name, word] : words)
        if (name == scene) return std::string(word);
    return "home";
}

void AnalyticsHelper::GetAdsStatusEvent(std::string_view adType, std::string_view status) {
    AnalyticsArgs pairs;
    if (!adType.empty() && adType != "NONE") pairs.insert(pairs.end(), {"ads_type", adType});
    if (!status.empty() && status != "NONE") pairs.insert(pairs.end(), {"status", status});
    auto* scene = km::SceneManager::GetActiveScene();
    std::string lastLevel = VrelGameConstants::lastPlayedLevel;
    pairs.insert(pairs.end(), {"source", SceneWord(scene ? scene->name() : std::string()), "level", lastLevel, "content_name",
                               ToChapternameString(VrelGameConstants::ChapterName())});
    LogEvent("get_ads_status", pairs);
}

// The way chooses which pairs carry the price: "videos" with 3 adds video_watched_cumulative 3,
// and a coin way with 500 adds coins 500 and coin_source level. For "xp" the amount is ignored and
// the current XP value is sent.
void AnalyticsHelper::LogUnlockChapterEvent(const std::string& chapter, int amount, const std::string& way,
                                            const std::string& source) {
    std::string lastLevel = VrelGameConstants::lastPlayedLevel;
    AnalyticsArgs pairs = {"chapter_name", ToChapternameString(VrelGameConstants::ChapterName()),
                           "current_level_played", lastLevel, "source", source, "chapter_unlocked_source", way};
    if (way == "videos") {
        pairs.insert(pairs.end(), {"video_watched_cumulative", amount});
    } else if (way == "xp") {
        int xp = VrelGameConstants::CurrentXPValue;
        pairs.insert(pairs.end(), {"xp", xp});
    } else {
        pairs.insert(pairs.end(), {"coins", amount, "coin_source", "level"});
    }
    pairs.insert(pairs.end(), {"chapter_unlocked", chapter});
    LogEvent("chapter_unlocked", pairs);
}

void AnalyticsHelper::IncrementVideosWatchedProperty() { IncrementCounter("Videos_Watched", "watched_video"); }
void AnalyticsHelper::IncrementCarsUnlockedProperty() { IncrementCounter("Cars_Unlocked", "unlocked_car"); }
void AnalyticsHelper::IncrementRVImpressionProperty() { IncrementCounter("RV_Impression_Count", "rewarded_impression"); }

// Case is folded but spaces are kept, which is why both "roadsigns" and "road signs" are listed:
// "Road Signs" becomes "road signs" and gives "road_signs".
std::string AnalyticsHelper::ToChapternameString(std::string_view chapter) {
    km::Log::Info("MODE: " + std::string(chapter));
    static const std::array<std::pair<std::string_view, std::string_view>, 13> words = {{
        {"license", "license_quest"},
        {"parkinggarage", "parking_garage"},
        {"parking garage", "parking_garage"},
        {"carcontrol", "car_control"},
        {"car control", "car_control"},
        {"roadsigns", "road_signs"},
        {"road signs", "road_signs"},
        {"night", "night_drive"},
        {"freedrive", "open_world"},
        {"free drive", "open_world"},
        {"free drive day", "open_world_day"},
        {"free drive night", "open_world_night"},
        {"weather", "friends_n_weather"},
    }};
    std::string key = Lower(chapter);
    for (const auto& [name, word] : words)
        if (name == key) return std::string(word);
    return "";
}

void AnalyticsHelper::ServicesReady() {
    ready = true;
    // A kept step may keep nothing more (the service is ready now), so the list only shrinks.
    auto steps = std::move(deferred);
    deferred.clear();
    for (auto& step : steps) step();
    OnServicesReady.Raise();
}

bool AnalyticsHelper::servicesReady() { return ready; }

void AnalyticsHelper::ResetRun() {
    ready = false;
    deferred.clear();
    currentEvent.clear();
    listOfParams.clear();
    START_LEVEL_SOURCE.clear();
    START_LEVEL_TYPE.clear();
    AnalyticsRecorder::ResetRun();
}
