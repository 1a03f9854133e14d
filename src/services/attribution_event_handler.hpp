#pragma once
// Attribution and day retention. `AttributionEventHandler` turns queued event names into the
// attribution service's event tokens and hands them over one every half second of game time;
// `DayTrackEventHandler` counts the distinct days on which the game started and has the
// retention events sent on the days that count.
//
// The attribution service of this machine (`AttributionService`) records each send as one JSON
// line in the data folder's "attribution.jsonl" and posts it to the collector of the settings
// (assets/config/platform_services.json, "attribution"). It starts only after the player's
// privacy choice; sends made before it, or while the device is offline, are held in order and
// delivered once it runs online. Tokens are settings and never reach the log.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "services/analytics_helper.hpp"
#include "services/service_outbox.hpp"

class AttributionService {
public:
    struct Config {
        std::string appToken;
        std::string environment = "production";
    };
    static void Start(const Config& config);
    static bool started();
    // Offline: sends are held until the mode is switched off again.
    static void SetOfflineMode(bool offline);
    static bool offline();
    // One event made of its token; `name` only labels the record.
    static void TrackEvent(const std::string& name, const std::string& token);
    static size_t held();
    static std::filesystem::path file();
    static void SetCollector(const std::string& url);

    // Milliseconds since the epoch for the records; tests put their own clock here.
    static inline std::function<std::int64_t()> clock;
    static void ResetRun();
};

class AttributionEventHandler : public km::Component, public AttributionTracker {
public:
    static inline km::Ref<AttributionEventHandler> m_instance;
    // Names waiting to be sent, oldest first.
    static inline std::deque<std::string> eventNameList;

    bool eventBuffering = false;
    bool sendInBackground = false;
    bool launchDeferredDeepLink = true;
    km::RoutineHandle trackEventDelayRoutine;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Queues one name; the sending routine hands it over 0.5 s later (game time).
    static void TrackEvent(const std::string& name);
    void TrackAttribution(const std::string& name) override { TrackEvent(name); }
    // The token of a name from the settings' table, "" when the name is not in it.
    static std::string GetEventToken(const std::string& name);
    static void ResetRun();

private:
    void InitAttributionService();
    km::Routine TrackEventDelay();
    static void TriggerTrackEvent(const std::string& name);
    km::Event<>::Token choiceToken_ = 0;
};

class DayTrackEventHandler : public km::Component {
public:
    // Today's local date as text; tests put a simulated day here.
    static inline std::function<std::string()> today;
    static std::string TodayText();
    void Awake() override;
};
