#pragma once
// Remote configuration: built-in defaults, a key/value JSON document fetched from a configured
// address with a cache time, activation of the fetched values, typed reads and the last fetch
// status. Completions run on the main thread (through km::MainThread, or inside Http::Poll).
//
// The document is one JSON object; each member is a key. Strings are kept as they are, numbers
// and booleans as their JSON text, objects and arrays as their compact JSON text (so a document
// value such as "car_data" can be an object or a string holding JSON); null members are ignored.
// A document that is not a JSON object is refused whole: the fetch fails and nothing changes.
//
// Activated values live for the run only; the last fetched document is cached on disk with its
// fetch time, so a fetch within the cache time of an earlier one (this run or a previous one)
// is answered from the cache without the network.
#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/http.hpp"

namespace km {

enum class ValueSource { Static, Default, Remote };  // Static: neither a default nor a remote value

// A value as text with the conversions the readers ask for. Built from a default (int, float,
// bool or text) or read back from the service.
class ConfigValue {
public:
    ConfigValue() = default;
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    ConfigValue(T v) : text_(std::to_string(v)) {}
    ConfigValue(bool v) : text_(v ? "true" : "false") {}
    ConfigValue(float v);   // shortest text that reads back as the same float (1.25f -> "1.25")
    ConfigValue(double v);
    ConfigValue(const char* v) : text_(v ? v : "") {}
    ConfigValue(std::string v) : text_(std::move(v)) {}

    static ConfigValue FromText(std::string text, ValueSource source);

    const std::string& AsString() const { return text_; }
    // Integer text as is; a decimal number truncated toward zero; anything else 0.
    std::int64_t AsLong() const;
    // A number's value; anything else 0.0.
    double AsDouble() const;
    // "1", "true", "t", "yes", "y", "on" (any case) are true; everything else false.
    bool AsBool() const;
    ValueSource source() const { return source_; }

    friend bool operator==(const ConfigValue&, const ConfigValue&) = default;

private:
    std::string text_;
    ValueSource source_ = ValueSource::Static;
};

using ConfigDefaults = std::map<std::string, ConfigValue>;

enum class LastFetchStatus { Success = 0, Failure = 1, Pending = 2 };
enum class FetchFailureReason { Invalid = 0, Throttled = 1, Error = 2 };

struct ConfigInfo {
    LastFetchStatus lastFetchStatus = LastFetchStatus::Pending;  // Pending also before any fetch
    FetchFailureReason lastFetchFailureReason = FetchFailureReason::Invalid;  // set on Failure
    std::int64_t throttledEndTimeMs = 0;  // ms since the Unix epoch; while throttled
    std::int64_t fetchTimeMs = 0;         // ms since the Unix epoch of the last successful fetch
};

enum class FetchOutcome { Completed, Faulted, Cancelled };
struct FetchResult {
    FetchOutcome outcome = FetchOutcome::Completed;
    std::string error;  // why, when Faulted or Cancelled
    bool logged = false;  // the service has already logged the failure with its reason
};

class RemoteConfig {
public:
    // The game's service. Its address starts as the environment variable KM_REMOTE_CONFIG_URL.
    static RemoteConfig& Instance();

    RemoteConfig();
    ~RemoteConfig();  // a fetch in flight is dropped without calling back
    RemoteConfig(const RemoteConfig&) = delete;
    RemoteConfig& operator=(const RemoteConfig&) = delete;

    // Where the document is fetched from: https, or http to this machine. Empty: no remote
    // values, fetches fail at once. A change cancels a fetch in flight (its callers get Cancelled).
    void SetAddress(std::string url);
    const std::string& address() const { return address_; }
    // Folder of the cached document; empty (the default) means km::Paths::persistentData().
    void SetCacheDirectory(std::string dir) { cacheDir_ = std::move(dir); }
    std::string cacheFile() const;
    void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total);
    void SetMaxDocumentBytes(std::int64_t bytes) { maxBytes_ = bytes; }
    // Wall clock in ms since the Unix epoch; tests replace it. The cache time and the throttle
    // compare against it.
    void SetClock(std::function<std::int64_t()> nowMs);

    // Replaces the defaults at once; `done` runs on the main thread afterwards.
    void SetDefaults(const ConfigDefaults& defaults, std::function<void()> done = {});
    // Every key with a default or an activated value, sorted.
    std::vector<std::string> Keys() const;

    // Fetches the document unless one fetched less than `cacheExpirationSeconds` ago is cached.
    // The fetched values wait for ActivateAsync. `done` runs on the main thread. A call while a
    // fetch is in flight joins it.
    void FetchAsync(double cacheExpirationSeconds, std::function<void(const FetchResult&)> done = {});
    // Makes the last fetched values the active ones at once; `done(changed)` runs on the main
    // thread, `changed` false when there was nothing new to activate.
    void ActivateAsync(std::function<void(bool changed)> done = {});

    // The active remote value, else the default, else the empty Static value.
    ConfigValue GetValue(const std::string& key) const;
    std::string GetString(const std::string& key) const { return GetValue(key).AsString(); }
    std::int64_t GetLong(const std::string& key) const { return GetValue(key).AsLong(); }
    double GetDouble(const std::string& key) const { return GetValue(key).AsDouble(); }
    bool GetBool(const std::string& key) const { return GetValue(key).AsBool(); }

    ConfigInfo info() const { return info_; }

    // Forgets defaults, fetched and activated values and the fetch status; cancels a fetch in
    // flight. The cached document on disk stays.
    void Reset();

private:
    using Values = std::map<std::string, std::string>;
    FetchResult Fail(FetchFailureReason reason, const std::string& message, bool log);
    FetchResult Succeed(Values values, std::int64_t fetchTimeMs);
    void Complete(FetchResult result);  // answers every caller waiting on the network fetch
    void OnResponse(const HttpResponse& r);
    bool ReadCache(Values* values, std::int64_t* fetchTimeMs) const;
    void WriteCache(const Values& values, std::int64_t fetchTimeMs) const;
    void CancelFetch(const std::string& why, bool notify);
    std::int64_t Now() const;

    std::string address_;
    std::string cacheDir_;
    std::chrono::milliseconds connectTimeout_{5000};
    std::chrono::milliseconds totalTimeout_{10000};
    std::int64_t maxBytes_ = 4 * 1024 * 1024;
    std::function<std::int64_t()> clock_;

    Values defaults_;
    Values active_;
    std::optional<Values> fetched_;
    bool fetchedActivated_ = false;
    ConfigInfo info_;

    HttpRequestHandle request_;
    std::vector<std::function<void(const FetchResult&)>> waiting_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // queued answers check it
};

}  // namespace km
