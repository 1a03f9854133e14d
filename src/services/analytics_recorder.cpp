#include "services/analytics_recorder.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <nlohmann/json.hpp>

#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/net/http.hpp"
#include "state/privacy_choice.hpp"

namespace {

struct Settings {
    bool loaded = false;
    std::string collector;
};

Settings settings;
std::deque<std::string> heldLines;
bool listening = false;
bool fileWarned = false;

const Settings& Loaded() {
    if (settings.loaded) return settings;
    settings = {};
    settings.loaded = true;
    std::string text;
    auto path = km::Paths::Asset("config/analytics.json");
    if (path.empty() || !km::ReadFile(path, text)) return settings;
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object()) {
        km::Log::Warning("analytics: config/analytics.json is not a JSON object; no collector");
        return settings;
    }
    std::string url = doc.value("collector_url", std::string());
    if (url.empty()) return settings;
    std::string why;
    if (!km::Http::IsUrlAllowed(url, &why)) {
        // The address is a setting: say only that it was refused and why, never the address.
        km::Log::Warning("analytics: the collector address is refused (" + why + "); lines stay local");
        return settings;
    }
    settings.collector = url;
    return settings;
}

std::string TimeText(std::int64_t ms) {
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}

std::int64_t Now() {
    if (AnalyticsRecorder::clock) return AnalyticsRecorder::clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void Write(const std::string& line) {
    auto path = AnalyticsRecorder::file();
    std::FILE* f = std::fopen(path.c_str(), "ab");
    bool ok = f && std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fputc('\n', f) != EOF;
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok && !fileWarned) {
        fileWarned = true;
        km::Log::Warning("analytics: cannot write " + path.filename().string() + "; events are not recorded");
    }
    const auto& url = Loaded().collector;
    if (url.empty()) return;
    km::HttpRequest req;
    req.url = url;
    req.method = km::HttpMethod::Post;
    req.body = line;
    req.contentType = "application/json";
    req.totalTimeout = std::chrono::milliseconds(10000);
    km::Http::Send(std::move(req), [](const km::HttpResponse& r) {
        if (!r.ok() || r.status < 200 || r.status >= 300)
            km::Log::Warning("analytics: the collector did not take a line (status " + std::to_string(r.status) + ")");
    });
}

void Flush() {
    while (!heldLines.empty()) {
        std::string line = std::move(heldLines.front());
        heldLines.pop_front();
        Write(line);
    }
}

nlohmann::ordered_json Begin(const char* kind, const std::string& name) {
    nlohmann::ordered_json rec;
    rec["time"] = TimeText(Now());
    rec["kind"] = kind;
    rec["name"] = name;
    return rec;
}

void Deliver(const nlohmann::ordered_json& record) {
    std::string text = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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

std::filesystem::path AnalyticsRecorder::file() { return km::Paths::persistentData() / "analytics.jsonl"; }

const std::string& AnalyticsRecorder::collectorUrl() { return Loaded().collector; }

size_t AnalyticsRecorder::held() { return heldLines.size(); }

void AnalyticsRecorder::ResetRun() {
    heldLines.clear();
    settings = {};
    fileWarned = false;
}
