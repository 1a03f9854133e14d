#pragma once
// The one hub through which every screen reports to analytics. Events are a name and
// name/value pairs; `LogEvent` takes them as one flat list in which names and values alternate.
// Screens that build an event a parameter at a time use the pending-event accumulator
// `LogPendingEvent`, which waits until the analytics service is ready. Everything reaches the
// service of this machine (AnalyticsRecorder), which itself holds what comes before the
// player's privacy choice. Analytics are fire-and-forget: no caller learns about delivery.
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event.hpp"
#include "engine/core/port.hpp"
#include "services/analytics_recorder.hpp"

// One element of a flat parameter list, turned into text by its ordinary text form: decimal
// digits for numbers, "True"/"False" for flags, "" for null. Enumeration members are passed as
// their member names.
class AnalyticsArg {
public:
    AnalyticsArg(std::nullptr_t) {}
    AnalyticsArg(std::string s) : text_(std::move(s)) {}
    AnalyticsArg(std::string_view s) : text_(s) {}
    AnalyticsArg(const char* s) : text_(s ? s : "") {}
    AnalyticsArg(bool b) : text_(b ? "True" : "False") {}
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    AnalyticsArg(I v) : text_(std::to_string(v)) {}
    AnalyticsArg(double v);
    AnalyticsArg(float v) : AnalyticsArg(static_cast<double>(v)) {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};
using AnalyticsArgs = std::vector<AnalyticsArg>;

// The running level's number, or nothing when no level runs (the last played level serves then).
class LevelNumberSource {
public:
    virtual std::optional<int> RunningLevelNumber() const = 0;

protected:
    ~LevelNumberSource() = default;
};

// Where attribution names go.
class AttributionTracker {
public:
    virtual void TrackAttribution(const std::string& name) = 0;

protected:
    ~AttributionTracker() = default;
};

class AnalyticsHelper {
public:
    // The event the accumulator is assembling ("" when none) and its parameters so far.
    static inline std::string currentEvent;
    static inline std::vector<AnalyticsParameter> listOfParams;
    // How the next level starts; set by the screens that start levels.
    static inline std::string START_LEVEL_SOURCE;
    static inline std::string START_LEVEL_TYPE;
    // Where the garage was opened from, for its catalogue event.
    static inline std::string GARAGE_SOURCE;

    // Spaces become "_", then lower case.
    static std::string FormatForAnalytics(std::string_view text);

    // Sends at once (normalised pairs; the name as given when there are pairs, normalised when
    // there are none), then passes the attribution names of the event on.
    static void LogEvent(const std::string& name, const AnalyticsArgs& params = {});
    static void SetUserProperty(const std::string& name, const AnalyticsArg& value);
    // Sent once ever: the preference of the event's name remembers it.
    static void LogFTUEEvent(const std::string& name, const AnalyticsArgs& pairs = {"tap", "tap"});

    // Adds one parameter to the pending event, unchanged; a call for another event sends the
    // pending one first; `send` sends and empties it. Before the service is ready the calls are
    // kept, in order, and run when it becomes ready.
    static void LogPendingEvent(const std::string& name, const std::string& param, std::string value,
                                bool send = false);
    static void LogPendingEvent(const std::string& name, const std::string& param, std::int64_t value,
                                bool send = false);

    // Per-level rewarded-video count: "get_video_levelwise" and the "watch_rewarded_video"
    // attribution names (with the milestones).
    static void GetVideoLevelWiseEvent();
    // "get_ads_status" with the ad kind and status member names ("NONE" leaves each out) and the
    // word of the active scene.
    static void GetAdsStatusEvent(std::string_view adType = "NONE", std::string_view status = "NONE");
    // "ftue_start_level_1" once, then "start_level" ("start_level_preview" while a chapter
    // preview runs) with the chapter, level, coins, controls, car, colour, source and session.
    // A stored car index outside the catalogue leaves that car's fields out.
    static void StartLevelEvent();
    // "tap_promotions" for the action "tap", else "display_promotions"; `tile` is a home-screen
    // also-play tile, otherwise the level end's in-game promotion.
    static void LogPromoEvent(int slot, bool tile = true, const std::string& action = "tap");
    // "chapter_unlocked"; the way is "videos", "xp" or a coin way.
    static void LogUnlockChapterEvent(const std::string& chapter, int amount, const std::string& way = "coins",
                                      const std::string& source = "home_screen");

    static void IncrementVideosWatchedProperty();
    static void IncrementCarsUnlockedProperty();
    static void IncrementRVImpressionProperty();

    // The analytics word of a chapter key or display name, "" for none.
    static std::string ToChapternameString(std::string_view chapter);
    // The analytics source word of a scene ("home" for any scene without one).
    static std::string SceneWord(std::string_view scene);
    // The attribution names an event passes on, in order.
    static std::vector<std::string> AttributionNames(const std::string& name, const AnalyticsArgs& params);

    // Bound by the level controller for the whole run.
    static inline km::Port<LevelNumberSource> runningLevel;

    // Bound by the attribution component while it lives; until then attribution names go nowhere.
    static inline km::Port<AttributionTracker> attribution;

    // The boot component calls this once the analytics service passed its dependency check;
    // the kept accumulator calls run then. A failed check never calls it.
    static void ServicesReady();
    static bool servicesReady();
    // Raised once, by `ServicesReady()`, after the kept accumulator calls ran.
    static inline km::Event<> OnServicesReady;
    // A new run in the same process: nothing pending, the service not ready.
    static void ResetRun();

    // Hands one attribution name to `attribution` (the builders queue theirs through it).
    static void Track(const std::string& name);
};

// An older event interface that many screens still call; it stays silent.
struct LegacyEventHelper {
    static void LogEvent(const std::string&, const std::string& = "Tapped") {}
    static void LogEvent(const std::string&, const std::string&, const std::string&, std::int64_t = 1) {}
    static void LogRichEvent(const std::string&, const std::vector<std::string>&) {}
    static void LogTiming(const std::string&, std::int64_t, const std::string&, const std::string&) {}
};
