/*
 * Paces event names out of a static list, finds the token for each and passes the pair to a
 * service that writes records to an outbox. Two queues stand in a row: eventNameList keeps bare
 * names until the half-second routine takes them, and service.held keeps name, token and time
 * until the service is both started and online. FlushHeld empties the second and runs after each
 * step that could let sends through. The settings are read on first use and shared by the token
 * lookup and the service start. Day counting stands apart and works from saved preferences.
 */
#include "services/attribution_event_handler.hpp"

#include <ctime>
#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/prefs/prefs.hpp"
#include "services/analytics_helper.hpp"
#include "services/vrel_events_manager.hpp"
#include "state/privacy_choice.hpp"
#include "state/vrel_game_constants.hpp"

KM_COMPONENT(AttributionEventHandler) {
    t.Field("eventBuffering", &AttributionEventHandler::eventBuffering);
    t.Field("sendInBackground", &AttributionEventHandler::sendInBackground);
    t.Field("launchDeferredDeepLink", &AttributionEventHandler::launchDeferredDeepLink);
}
KM_COMPONENT(DayTrackEventHandler) {}

namespace {

// The loaded flag records that a read was tried, not that it found anything.
struct Settings {
    bool loaded = false;
    std::string appToken;
    std::string collector;
    std::map<std::string, std::string, std::less<>> tokens;
};
Settings settings;

// The flag is set before the read, so a section that is missing or not an object leaves the fields
// empty and the file is not read again until ResetRun. Token entries that are not strings are
// skipped, and their names later count as unknown.
const Settings& Loaded() {
    if (settings.loaded) return settings;
    settings.loaded = true;
    nlohmann::json doc;
    ServiceOutbox::ReadSettings("config/platform_services.json", doc);
    auto section = doc.find("attribution");
    if (section == doc.end() || !section->is_object()) return settings;
    settings.appToken = section->value("app_token", std::string());
    settings.collector = section->value("collector_url", std::string());
    if (auto t = section->find("event_tokens"); t != section->end() && t->is_object())
        for (auto& [name, token] : t->items())
            if (token.is_string()) settings.tokens[name] = token.get<std::string>();
    return settings;
}

// The time is taken when the event is tracked, so a send delivered late still carries its original
// moment.
struct Pending {
    std::string name, token;
    std::int64_t time;
};

struct Service {
    bool started = false;
    bool offline = false;
    std::deque<Pending> held;
    ServiceOutbox outbox{"attribution.jsonl", "attribution"};
} service;

// The ordered JSON type keeps the keys as inserted: time, event, token. An indent of -1 puts the
// record on one line, and the replace handler substitutes invalid UTF-8 where the default would
// throw.
void Deliver(const Pending& p) {
    nlohmann::ordered_json rec;
    rec["time"] = ServiceOutbox::TimeText(p.time);
    rec["event"] = p.name;
    rec["token"] = p.token;
    service.outbox.Append(rec.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void FlushHeld() {
    while (service.started && !service.offline && !service.held.empty()) {
        Pending p = std::move(service.held.front());
        service.held.pop_front();
        Deliver(p);
    }
}

}  // namespace

// A second call returns early and its config is ignored. An empty app token only earns a warning:
// the service still counts as started and the held sends are flushed.
void AttributionService::Start(const Config& config) {
    if (service.started) return;
    if (config.appToken.empty()) km::Log::Warning("attribution: no app token in the settings; sends stay local");
    service.started = true;
    FlushHeld();
}

bool AttributionService::started() { return service.started; }

void AttributionService::SetOfflineMode(bool offline) {
    service.offline = offline;
    FlushHeld();
}

bool AttributionService::offline() { return service.offline; }

// A send joins the back of the queue even when it can leave at once, so it cannot overtake older
// held ones.
void AttributionService::TrackEvent(const std::string& name, const std::string& token) {
    service.held.push_back({name, token, ServiceOutbox::Now(clock)});
    FlushHeld();
}

size_t AttributionService::held() { return service.held.size(); }
std::filesystem::path AttributionService::file() { return service.outbox.file(); }
void AttributionService::SetCollector(const std::string& url) { service.outbox.SetCollector(url); }

void AttributionService::ResetRun() {
    service.started = false;
    service.offline = false;
    service.held.clear();
    service.outbox.Reset();
}

void AttributionEventHandler::Awake() {
    m_instance = this;
    km::DontDestroyOnLoad(gameObject());
    AnalyticsHelper::attribution.Bind(*this);
}

void AttributionEventHandler::Start() {
    // Names queued while no instance existed have no routine yet, so one is started for them here.
    if (!eventNameList.empty() && !trackEventDelayRoutine.running()) trackEventDelayRoutine = StartRoutine(TrackEventDelay());
    // The service starts only once the player has made the privacy choice; names queued
    // earlier wait in the service, in order.
    if (PrivacyChoice::Made()) {
        InitAttributionService();
        return;
    }
    km::Ref<AttributionEventHandler> self = this;
    choiceToken_ = PrivacyChoice::OnChoiceRecorded.Add([self] {
        if (self) self->InitAttributionService();
    });
}

void AttributionEventHandler::OnDestroy() {
    // Zero means no subscription was made, as when the choice already stood at Start.
    if (choiceToken_) PrivacyChoice::OnChoiceRecorded.Remove(choiceToken_);
    AnalyticsHelper::attribution.Unbind(*this);
    // Cleared only while it still points here, so an instance that has since taken over stays
    // registered.
    if (m_instance.get() == this) m_instance = nullptr;
}

void AttributionEventHandler::InitAttributionService() {
    const auto& s = Loaded();
    // The collector goes first because Start flushes held sends straight into the outbox.
    AttributionService::SetCollector(s.collector);
    AttributionService::Start({.appToken = s.appToken});
}

// Without an instance the name just waits in the list for the next Start. A running routine needs
// no restart, since its loop reads the same list.
void AttributionEventHandler::TrackEvent(const std::string& name) {
    km::Log::Info("attribution: queued " + name);
    eventNameList.push_back(name);
    auto* self = m_instance.get();
    if (self && !self->trackEventDelayRoutine.running()) self->trackEventDelayRoutine = self->StartRoutine(self->TrackEventDelay());
}

std::string AttributionEventHandler::GetEventToken(const std::string& name) {
    const auto& tokens = Loaded().tokens;
    auto it = tokens.find(name);
    return it == tokens.end() ? std::string() : it->second;
}

// Two names queued together at 0 s leave at 0.5 s and 1.0 s, and the routine ends at 1.5 s. The
// wait after the last send keeps the spacing: a name arriving at 1.2 s is still picked up by the
// loop and leaves at 1.5 s.
km::Routine AttributionEventHandler::TrackEventDelay() {
    co_await km::WaitSeconds{0.5f};
    while (!eventNameList.empty()) {
        std::string name = std::move(eventNameList.front());
        eventNameList.pop_front();
        TriggerTrackEvent(name);
        co_await km::WaitSeconds{0.5f};
    }
    trackEventDelayRoutine = {};
}

void AttributionEventHandler::TriggerTrackEvent(const std::string& name) {
    std::string token = GetEventToken(name);
    if (token.empty()) {
        // The name has already left the list, so an unknown one is dropped here with no retry.
        km::Log::Error("attribution: " + name + " is not in the event table");
        return;
    }
    km::Log::Info("attribution: sending " + name);
    // Offline mode follows reachability at each send, so held sends leave once the device is
    // back online.
    AttributionService::SetOfflineMode(!VrelGameConstants::IsInternetAvailable());
    AttributionService::TrackEvent(name, token);
}

void AttributionEventHandler::ResetRun() {
    eventNameList.clear();
    // This resets the loaded flag too, so the next lookup reads the settings file again.
    settings = {};
    AttributionService::ResetRun();
}

std::string DayTrackEventHandler::TodayText() {
    if (today) return today();
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // Ten characters and the terminator fit for a four-digit year.
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// The counter sent is the number of days counted before today: the first day sends 0 and stores 1,
// a second start that day sends nothing, and the next day sends 1 and stores 2.
void DayTrackEventHandler::Awake() {
    std::string day = TodayText();
    if (day != km::Prefs::GetString("current_day", "")) {
        km::Prefs::SetString("current_day", day);
        int counter = km::Prefs::GetInt("DaysCounter", 0);
        km::Log::Info("days played before today: " + std::to_string(counter));
        VrelEventsManager::DaysTrack(counter);
        km::Prefs::SetInt("DaysCounter", counter + 1);
    }
    km::Prefs::Save();
}
