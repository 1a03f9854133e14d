/*
 * Keeps the first-run date for counting days, and a running clock that starts from a network
 * reading or, failing that, from the device. DateMaster stores the first date as text and compares
 * it with the device clock. DateTimeManager goes from UpdateCurrentTime, which fetches and may
 * retry, to SetClock, which publishes the time, and on to TrackCurrentTime, which advances it. The
 * network time lives in the static currentTime; the day count and the end of the ad pause go by
 * the device clock instead.
 */
#include "state/date_master.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/singleton.hpp"
#include "engine/core/time.hpp"
#include "engine/net/http.hpp"
#include "state/services_config.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"

KM_COMPONENT(DateMaster) {}

KM_COMPONENT(DateTimeManager) {
    t.Field("worldClockUrl", &DateTimeManager::worldClockUrl);
    t.Field("maxRetries", &DateTimeManager::maxRetries);
    t.Field("requestTimeout", &DateTimeManager::requestTimeout);
}

// ---- DateMaster -----------------------------------------------------------------------------

void DateMaster::Awake() { km::ClaimSingleton(this, instance); }

// The clock is read once, so on a first run both dates are equal and returnDays gives 1. A missing
// or unreadable stored date is replaced by the present one, which starts the count over.
void DateMaster::Start() {
    if (instance.get() != this) return;
    auto now = DeviceClock::Now();
    std::optional<DateTime> first;
    if (DateString.exists()) {
        first = FromBinaryText(DateString.get());
        if (!first) km::Log::Warning("The first-run date is unreadable; counting days from now");
    }
    if (!first) {
        DateString = ToBinaryText(now);
        first = DateTime::LocalAt(now);
    }
    currentDate = DateTime::LocalAt(now);
    oldDate = *first;
}

void DateMaster::Update() {
    DateTime now = DateTime::Now();
    if (now != currentDate) currentDate = now;
}

void DateMaster::OnDestroy() {
    if (instance.get() == this) instance.reset();
}

// Periods of 24 hours are counted, not calendar dates: 36 hours after the first run, 129600 /
// 86400 is 1.5, truncated to 1, plus 1 makes day 2.
double DateMaster::returnDays() const {
    return std::trunc(currentDate.SecondsSince(oldDate) / 86400.0) + 1.0;
}

// ---- DateTimeManager ------------------------------------------------------------------------

void DateTimeManager::Awake() {
    if (!km::ClaimSingleton(this, instance)) return;
    if (worldClockUrl.empty()) worldClockUrl = ServicesConfig::Get().worldClockUrl;
}

// Only the instance that holds the reference sends the request, so a duplicate does not fetch or
// tick.
void DateTimeManager::Start() {
    if (instance.get() != this) return;
    StartRoutine(UpdateCurrentTime());
}

void DateTimeManager::OnDestroy() {
    if (instance.get() == this) instance.reset();
}

namespace {
// Reads exactly n decimal digits from position at, refusing signs, spaces and a range past the
// end. On failure out may hold a partial number, so use it only after true.
bool Digits(std::string_view s, size_t at, size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// "yyyy-MM-dd'T'HH:mmzzz", e.g. 2024-03-15T10:25-04:00, read exactly.
std::optional<std::chrono::system_clock::time_point> ParseWorldClockTime(std::string_view s) {
    int y, mo, d, h, mi, oh, om;
    // The length test comes first: the fixed positions read after it are then inside the text.
    if (s.size() != 22 || !Digits(s, 0, 4, y) || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
        !Digits(s, 8, 2, d) || s[10] != 'T' || !Digits(s, 11, 2, h) || s[13] != ':' || !Digits(s, 14, 2, mi) ||
        (s[16] != '+' && s[16] != '-') || !Digits(s, 17, 2, oh) || s[19] != ':' || !Digits(s, 20, 2, om))
        return std::nullopt;
    using namespace std::chrono;
    year_month_day ymd{year{y} / month{unsigned(mo)} / day{unsigned(d)}};
    // The calendar check turns away dates such as 31 February, which pass the digit tests.
    if (!ymd.ok() || h > 23 || mi > 59 || oh > 14 || om > 59) return std::nullopt;
    // Local time minus its offset is UTC: for 10:25-04:00 the offset is -240 minutes, and
    // subtracting it gives 14:25.
    int offset = (oh * 60 + om) * (s[16] == '-' ? -1 : 1);
    return sys_days{ymd} + hours{h} + minutes{mi} - minutes{offset};
}
}  // namespace

std::optional<DateTime> DateTimeManager::ReadWorldClock(std::string_view document) {
    // With exceptions switched off, malformed JSON yields a discarded value, which the is_object
    // test then rejects.
    auto j = nlohmann::json::parse(document, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto it = j.find("currentDateTime");
    if (it == j.end() || !it->is_string()) return std::nullopt;
    auto instant = ParseWorldClockTime(it->get<std::string>());
    if (!instant) return std::nullopt;
    // The document stops at minutes, so the seconds come from the device: a reading of 10:25 with
    // the device at 42 seconds becomes 10:25:42. LocalAt uses the device's time zone, not the
    // offset in the document.
    int deviceSeconds = DateTime::Now().Second();
    return DateTime::LocalAt(*instant).AddSeconds(deviceSeconds);
}

// Each path ends in one SetClock call, made here or by the nested retry. An empty address skips
// the request and uses the device clock.
km::Routine DateTimeManager::UpdateCurrentTime() {
    std::optional<DateTime> reading;
    if (!worldClockUrl.empty()) {
        km::HttpRequest request;
        request.url = worldClockUrl;
        // Seconds from the scene, kept to a sane range before they become milliseconds.
        double seconds = std::isfinite(requestTimeout) ? std::clamp<double>(requestTimeout, 0.1, 600.0) : 10.0;
        auto limit = std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
        request.connectTimeout = limit;
        request.totalTimeout = limit;
        request.maxBytes = 64 * 1024;
        auto handle = km::Http::Send(std::move(request));
        // Our own limit on real time as well, so a stalled transfer cannot hold the clock back.
        double started = km::Time::realtimeSinceStartup();
        float limitSeconds = requestTimeout;
        // A named awaitable: GCC 12 mishandles temporaries holding lambdas in co_await.
        km::WaitUntil answered{[handle, started, limitSeconds] {
            return handle.isDone() || km::Time::realtimeSinceStartup() - started >= limitSeconds;
        }};
        co_await answered;
        if (!handle.isDone()) {
            km::HttpRequestHandle(handle).Cancel();
            km::Log::Warning("World clock did not answer in time; using the device clock");
        } else if (!handle.result().ok()) {
            km::Log::Warning(std::string("World clock request failed (") + km::ToString(handle.result().error) +
                             "); using the device clock");
        } else {
            worldClock = handle.result().body;
            reading = ReadWorldClock(worldClock);
            if (!reading) km::Log::Warning("World clock answer is not readable; using the device clock");
        }
        // The retry runs this whole routine again and sets the clock itself, so the outer run must
        // return without doing so. The counter is a member, shared by the nested runs, and that is
        // what ends the chain at maxRetries.
        if (!reading && connectrionRetries < maxRetries) {
            ++connectrionRetries;
            auto retry = StartRoutine(UpdateCurrentTime());
            co_await retry;
            co_return;
        }
    }
    SetClock(reading ? *reading : DateTime::Now());
}

void DateTimeManager::SetClock(DateTime value) {
    currentTime = value;
    if (PrefsPassThrough::getInt("VideoStore", 0) == 0) {
        if (AdTimes* ads = StateLinks::ads.get()) ads->SetNextVideoTapTime(currentTime);
    }
    // One ticking loop is enough for the component: a second would move currentTime two seconds
    // for each real one.
    if (!ticking_) {
        ticking_ = true;
        StartRoutine(TrackCurrentTime());
    }
}

km::Routine DateTimeManager::TrackCurrentTime() {
    for (;;) {
        co_await km::WaitRealSeconds{1.f};
        currentTime = currentTime.AddSeconds(1);
        if (VrelGameConstants::TempAdsDisabled.get()) {
            // Without linked ads the zero date stands in, which the present has already passed, so
            // the pause ends at the next tick.
            DateTime adEnable = StateLinks::ads ? StateLinks::ads->AdEnableTime() : DateTime{};
            if (DateTime::Now() >= adEnable) VrelGameConstants::TempAdsDisabled = false;
        }
    }
}

// The test comes before the wait, so this completes without delay when a connection is already
// reported. It has no time limit of its own.
km::Routine NetworkConnectivity::WaitForInternet() {
    while (km::Http::InternetReachability() == km::Reachability::NotReachable) co_await km::WaitRealSeconds{0.1f};
}
