/*
 * Keeps three sets of key/value text: defaults, fetched values and active values. FetchAsync fills
 * the fetched set from the disk cache or the network, ActivateAsync copies it over the active set,
 * and GetValue reads the active set first and the defaults second, so a fetch alone changes no
 * reading. Network answers go through OnResponse and Complete to all callers waiting on that
 * request, while answers that need no network are posted to the main thread for one caller.
 * Succeed and Fail record the status that info() reports.
 */
#include "engine/services/remote_config.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/log.hpp"
#include "engine/core/main_thread.hpp"
#include "engine/core/outside_json.hpp"
#include "engine/core/paths.hpp"

namespace km {
namespace {

using json = nlohmann::json;
constexpr const char* kCacheFileName = "remote_config_cache.json";
constexpr std::int64_t kDefaultThrottleSeconds = 60;

// Returns a view into the caller's text, which must outlive it. The casts matter because isspace
// is undefined for negative char values.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);  // from_chars takes no plus sign
    return s;
}

template <class T>
std::string Shortest(T v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Whole seconds only: 1500 ms gives "1970-01-01 00:00:01 UTC".
std::string TimeText(std::int64_t ms) {
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buf;
}

// The document's members as text, or nothing when the document is not a JSON object.
std::optional<std::map<std::string, std::string>> ParseDocument(std::string_view text) {
    json doc = ParseOutsideJson(text);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    std::map<std::string, std::string> values;
    for (auto& [key, v] : doc.items()) {
        // Leaving the key out lets GetValue fall back to the default; storing an empty text would
        // hide it.
        if (v.is_null()) continue;
        // Strings are taken with get because dump would keep their quotes. For example {"a": 1.50,
        // "b": "x", "d": {"k": [1, 2]}} becomes a = 1.5, b = x, d = {"k":[1,2]}.
        values[key] = v.is_string() ? v.get<std::string>() : v.dump();
    }
    return values;
}

}  // namespace

ConfigValue::ConfigValue(float v) : text_(Shortest(v)) {}
ConfigValue::ConfigValue(double v) : text_(Shortest(v)) {}

ConfigValue ConfigValue::FromText(std::string text, ValueSource source) {
    ConfigValue v(std::move(text));
    v.source_ = source;
    return v;
}

// Tries a whole integer first, so large values keep every digit that a double would round. "3.9"
// stops the integer parse at the point, is read again as a double and gives 3; "12px" fails both
// parses and gives 0.
std::int64_t ConfigValue::AsLong() const {
    std::string_view s = Trim(text_);
    std::int64_t i = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), i);
    if (r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty()) return i;
    double d = 0;
    auto rd = std::from_chars(s.data(), s.data() + s.size(), d);
    // Converting a double outside the 64-bit range is undefined, so the limit sits a little below
    // 2^63 (about 9.223e18). An integer text too large for the first parse ends here and gives 0.
    if (rd.ec == std::errc() && rd.ptr == s.data() + s.size() && !s.empty() && std::isfinite(d) &&
        std::fabs(d) < 9.2e18)
        return static_cast<std::int64_t>(d);
    return 0;
}

double ConfigValue::AsDouble() const {
    std::string_view s = Trim(text_);
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    // from_chars also accepts "inf" and "nan", which isfinite turns into 0.0. The end-pointer test
    // refuses trailing text.
    if (r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty() && std::isfinite(d)) return d;
    return 0.0;
}

bool ConfigValue::AsBool() const {
    std::string s(Trim(text_));
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s == "1" || s == "true" || s == "t" || s == "yes" || s == "y" || s == "on";
}

RemoteConfig& RemoteConfig::Instance() {
    static RemoteConfig instance;
    return instance;
}

RemoteConfig::RemoteConfig() {
    if (const char* env = std::getenv("KM_REMOTE_CONFIG_URL")) address_ = env;
}

// The completion handler given to Http::Send holds a bare `this`, so the request must not outlive
// the object.
RemoteConfig::~RemoteConfig() { request_.Cancel(); }

void RemoteConfig::SetAddress(std::string url) {
    if (url == address_) return;
    // Runs before the address is replaced, so no answer from the old address can be cached under
    // the new one.
    CancelFetch("the address changed", true);
    address_ = std::move(url);
}

std::string RemoteConfig::cacheFile() const {
    std::filesystem::path dir = cacheDir_.empty() ? Paths::persistentData() : std::filesystem::path(cacheDir_);
    return (dir / kCacheFileName).string();
}

void RemoteConfig::SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total) {
    connectTimeout_ = connect;
    totalTimeout_ = total;
}

void RemoteConfig::SetClock(std::function<std::int64_t()> nowMs) { clock_ = std::move(nowMs); }

std::int64_t RemoteConfig::Now() const {
    if (clock_) return clock_();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void RemoteConfig::SetDefaults(const ConfigDefaults& defaults, std::function<void()> done) {
    defaults_.clear();
    // Only the text is kept; GetValue marks it as a default again when it is read.
    for (auto& [key, value] : defaults) defaults_[key] = value.AsString();
    if (done) MainThread::Post(std::move(done));
}

std::vector<std::string> RemoteConfig::Keys() const {
    std::set<std::string> keys;
    for (auto& [k, v] : defaults_) keys.insert(k);
    for (auto& [k, v] : active_) keys.insert(k);
    return {keys.begin(), keys.end()};
}

ConfigValue RemoteConfig::GetValue(const std::string& key) const {
    // Presence decides, not content: an active key with empty text still wins over its default.
    if (auto it = active_.find(key); it != active_.end()) return ConfigValue::FromText(it->second, ValueSource::Remote);
    if (auto it = defaults_.find(key); it != defaults_.end())
        return ConfigValue::FromText(it->second, ValueSource::Default);
    return {};
}

void RemoteConfig::Complete(FetchResult result) {
    // The list is moved out first, so a callback that calls FetchAsync adds to a fresh list and
    // not to the one being walked.
    auto callers = std::move(waiting_);
    waiting_.clear();
    for (auto& cb : callers)
        if (cb) cb(result);
}

// Records the failure but leaves the fetched and active values and the last fetch time as they
// were.
FetchResult RemoteConfig::Fail(FetchFailureReason reason, const std::string& message, bool log) {
    info_.lastFetchStatus = LastFetchStatus::Failure;
    info_.lastFetchFailureReason = reason;
    if (log) Log::Warning("Remote configuration: " + message + "; keeping the current values");
    return {FetchOutcome::Faulted, message, log};
}

FetchResult RemoteConfig::Succeed(Values values, std::int64_t fetchTimeMs) {
    fetched_ = std::move(values);
    // Marks the set as not yet activated, even when it equals the previous one; ActivateAsync does
    // the comparison.
    fetchedActivated_ = false;
    info_.lastFetchStatus = LastFetchStatus::Success;
    info_.lastFetchFailureReason = FetchFailureReason::Invalid;
    info_.fetchTimeMs = fetchTimeMs;
    return {FetchOutcome::Completed, {}};
}

void RemoteConfig::FetchAsync(double cacheExpirationSeconds, std::function<void(const FetchResult&)> done) {
    // The joining caller's cache time is not looked at: it gets whatever the request in flight
    // brings.
    if (request_.valid() && !request_.isDone()) {  // joins the fetch in flight
        waiting_.push_back(std::move(done));
        return;
    }

    // Answers that need no network still arrive on the main thread after this call returns, and
    // only to this caller.
    auto later = [this, &done](auto answer) {
        // The queued task holds only a weak reference, so once Reset or the destructor drops
        // alive_ it returns before touching `this` or calling `done`.
        std::weak_ptr<int> alive = alive_;
        MainThread::Post([alive, answer = std::move(answer), done = std::move(done)]() mutable {
            if (!alive.lock()) return;
            FetchResult r = answer();
            if (done) done(r);
        });
    };

    const std::int64_t now = Now();
    Values cached;
    std::int64_t cachedAt = 0;
    // Zero or a negative time gives 0, and no age is below 0, so such a call skips the cache.
    const double expiryMs = std::max(0.0, cacheExpirationSeconds) * 1000.0;
    // The age in doubles: a damaged cache may hold any fetch time, and the difference of two
    // arbitrary 64-bit times can overflow.
    if (!address_.empty() && ReadCache(&cached, &cachedAt) && now >= cachedAt &&
        static_cast<double>(now) - static_cast<double>(cachedAt) < expiryMs) {
        info_.lastFetchStatus = LastFetchStatus::Pending;
        later([this, cached = std::move(cached), cachedAt]() mutable { return Succeed(std::move(cached), cachedAt); });
        return;
    }
    if (address_.empty()) {
        info_.lastFetchStatus = LastFetchStatus::Pending;
        later([this] { return Fail(FetchFailureReason::Error, "no remote configuration address is set", false); });
        return;
    }
    // Tested after the cache, so a fresh cached document still answers while the server's throttle
    // lasts.
    if (now < info_.throttledEndTimeMs) {
        info_.lastFetchStatus = LastFetchStatus::Pending;
        later([this] {
            return Fail(FetchFailureReason::Throttled, "fetch throttled until " + TimeText(info_.throttledEndTimeMs),
                        false);
        });
        return;
    }
    if (Http::InternetReachability() == Reachability::NotReachable) {
        info_.lastFetchStatus = LastFetchStatus::Pending;
        later([this] { return Fail(FetchFailureReason::Error, "no internet connection", true); });
        return;
    }

    info_.lastFetchStatus = LastFetchStatus::Pending;
    waiting_.push_back(std::move(done));
    HttpRequest req;
    req.url = address_;
    req.connectTimeout = connectTimeout_;
    req.totalTimeout = totalTimeout_;
    req.maxBytes = maxBytes_;
    req.headers.push_back({"Accept", "application/json"});
    request_ = Http::Send(std::move(req), [this](const HttpResponse& r) { OnResponse(r); });
}

void RemoteConfig::OnResponse(const HttpResponse& r) {
    const std::string where = Http::RedactUrl(address_);
    const std::int64_t now = Now();
    if (r.status == 429) {
        std::int64_t seconds = kDefaultThrottleSeconds;
        std::string after = r.Header("retry-after");
        std::int64_t parsed = 0;
        auto res = std::from_chars(after.data(), after.data() + after.size(), parsed);
        // "120" throttles for 120 s and "999999" is cut to 86400 s, one day. A missing header,
        // zero, or the date form of Retry-After leaves the 60 s default.
        if (res.ec == std::errc() && res.ptr == after.data() + after.size() && parsed > 0)
            seconds = std::min<std::int64_t>(parsed, 24 * 3600);
        info_.throttledEndTimeMs = now + seconds * 1000;
        Complete(Fail(FetchFailureReason::Throttled,
                      "fetch throttled by " + where + " until " + TimeText(info_.throttledEndTimeMs), true));
        return;
    }
    if (!r.ok()) {
        Complete(Fail(FetchFailureReason::Error,
                      std::string("fetch from ") + where + " failed (" + ToString(r.error) + "): " + r.message, true));
        return;
    }
    if (!JsonNestingWithin(r.body)) {
        Complete(Fail(FetchFailureReason::Error,
                      "document from " + where + " nests deeper than " + std::to_string(kMaxDocumentNesting) +
                          " levels",
                      true));
        return;
    }
    auto values = ParseDocument(r.body);
    if (!values) {
        Complete(Fail(FetchFailureReason::Error, "document from " + where + " is not a JSON object", true));
        return;
    }
    // Written before Succeed, which takes the values by move. A failed write only logs a warning;
    // the fetch still completes.
    WriteCache(*values, now);
    Complete(Succeed(std::move(*values), now));
}

void RemoteConfig::ActivateAsync(std::function<void(bool changed)> done) {
    bool changed = false;
    if (fetched_ && !fetchedActivated_) {
        // Compared before the copy, so fetching an identical document again reports false. The
        // active set is replaced whole: a key missing from the new document goes back to its
        // default.
        changed = *fetched_ != active_;
        active_ = *fetched_;
        fetchedActivated_ = true;
    }
    if (done) MainThread::Post([done = std::move(done), changed] { done(changed); });
}

bool RemoteConfig::ReadCache(Values* values, std::int64_t* fetchTimeMs) const {
    std::string text;
    if (!ReadFile(cacheFile(), text)) return false;
    // The false argument makes malformed text give a discarded value instead of an exception.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("address") || !doc["address"].is_string() ||
        !doc.contains("fetchTimeMs") || !doc["fetchTimeMs"].is_number_integer() || !doc.contains("values") ||
        !doc["values"].is_object()) {
        Log::Warning("Remote configuration: cached document " + cacheFile() + " is unreadable; ignoring it");
        return false;
    }
    // A document cached from another address is passed over without a warning.
    if (doc["address"].get<std::string>() != address_) return false;
    values->clear();
    for (auto& [k, v] : doc["values"].items()) {
        // One non-text value refuses the whole cache. `values` may then be partly filled, so
        // callers must ignore it on false.
        if (!v.is_string()) return false;
        (*values)[k] = v.get<std::string>();
    }
    *fetchTimeMs = doc["fetchTimeMs"].get<std::int64_t>();
    return true;
}

void RemoteConfig::WriteCache(const Values& values, std::int64_t fetchTimeMs) const {
    json doc = {{"address", address_}, {"fetchTimeMs", fetchTimeMs}, {"values", values}};
    if (!WriteFileAtomic(cacheFile(), doc.dump()))
        Log::Warning("Remote configuration: cannot write the cache " + cacheFile());
}

void RemoteConfig::CancelFetch(const std::string& why, bool notify) {
    if (!request_.valid() || request_.isDone()) return;
    request_.Cancel();
    request_ = {};
    info_.lastFetchStatus = LastFetchStatus::Failure;
    info_.lastFetchFailureReason = FetchFailureReason::Error;
    auto callers = std::move(waiting_);
    waiting_.clear();
    if (!notify) return;
    // Posted, so SetAddress has already stored the new address when these callbacks run. The task
    // owns the callers and never uses `this`, so it needs no alive_ check.
    MainThread::Post([callers = std::move(callers), why] {
        for (auto& cb : callers)
            if (cb) cb({FetchOutcome::Cancelled, why});
    });
}

void RemoteConfig::Reset() {
    CancelFetch("reset", false);
    waiting_.clear();
    defaults_.clear();
    active_.clear();
    fetched_.reset();
    fetchedActivated_ = false;
    info_ = {};
    // Replacing the pointer expires the weak references held by queued answers, which would
    // otherwise write status or values into the cleared state.
    alive_ = std::make_shared<int>(0);  // drops answers already queued
}

}  // namespace km
