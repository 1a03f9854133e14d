/*
 * Turns each event or property into one line of JSON text and either queues it in memory or
 * appends it to the outbox, depending on PrivacyChoice::Made. Event and UserProperty build a
 * record through Begin and end in Deliver, which drains the queue before writing, so lines keep
 * their order. Settings are read at the first write or collectorUrl call of a run.
 */
#include "services/analytics_recorder.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "services/service_outbox.hpp"
#include "state/privacy_choice.hpp"

namespace {

struct Settings {
    bool loaded = false;
};

Settings settings;
ServiceOutbox outbox("analytics.jsonl", "analytics");
std::deque<std::string> heldLines;
bool listening = false;

void Load() {
    if (settings.loaded) return;
    // Set before reading, so the settings are read once per run whatever the outcome.
    settings.loaded = true;
    nlohmann::json doc;
    ServiceOutbox::ReadSettings("config/analytics.json", doc);
    outbox.SetCollector(doc.value("collector_url", std::string()));
}

void Write(const std::string& line) {
    // The collector has to be set before the line is appended.
    Load();
    outbox.Append(line);
}

void Flush() {
    while (!heldLines.empty()) {
        std::string line = std::move(heldLines.front());
        heldLines.pop_front();
        Write(line);
    }
}

nlohmann::ordered_json Begin(const char* kind, const std::string& name) {
    // The ordered type keeps members in insertion order; plain json would sort them by name.
    nlohmann::ordered_json rec;
    rec["time"] = ServiceOutbox::TimeText(ServiceOutbox::Now(AnalyticsRecorder::clock));
    rec["kind"] = kind;
    rec["name"] = name;
    return rec;
}

void Deliver(const nlohmann::ordered_json& record) {
    // No indent keeps the record on one line, and invalid UTF-8 is replaced instead of throwing.
    std::string text = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Subscribed once per process; ResetRun leaves the flag set, so the flush is not added twice.
    if (!listening) {
        listening = true;
        PrivacyChoice::OnChoiceRecorded.Add([] { Flush(); });
    }
    if (!PrivacyChoice::Made()) {
        heldLines.push_back(std::move(text));
        return;
    }
    Flush();
    Write(text);
}

}  // namespace

std::string AnalyticsParameter::Text() const {
    if (auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    return std::get<std::string>(value);
}

void AnalyticsRecorder::Event(const std::string& name, const std::vector<AnalyticsParameter>& params) {
    auto rec = Begin("event", name);
    auto list = nlohmann::ordered_json::array();
    for (const auto& p : params) {
        nlohmann::ordered_json item;
        item["name"] = p.name;
        if (p.isInteger()) item["value"] = std::get<std::int64_t>(p.value);
        else item["value"] = std::get<std::string>(p.value);
        list.push_back(std::move(item));
    }
    rec["params"] = std::move(list);
    Deliver(rec);
}

void AnalyticsRecorder::UserProperty(const std::string& name, const std::string& value) {
    auto rec = Begin("user_property", name);
    rec["value"] = value;
    Deliver(rec);
}

std::filesystem::path AnalyticsRecorder::file() { return outbox.file(); }

const std::string& AnalyticsRecorder::collectorUrl() {
    Load();
    return outbox.collector();
}

size_t AnalyticsRecorder::held() { return heldLines.size(); }

void AnalyticsRecorder::ResetRun() {
    heldLines.clear();
    settings = {};
    outbox.Reset();
}
