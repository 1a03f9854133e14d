#pragma once
// The install date and the game's clocks.
//  DateMaster        first-run date and days since install (24-hour periods, day 1 first)
//  DateTimeManager   network clock: a world-clock reading at launch (the device clock when the
//                    service is unset, dead, slow or answers nonsense), then one second added
//                    per real second; ends the timed ad pause
//  NetworkConnectivity  a wait that ends once the device reports a connection
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "state/date_time.hpp"
#include "state/setting.hpp"

class DateMaster : public km::Component {
public:
    static inline km::Ref<DateMaster> instance;
    static inline const Setting<std::string> DateString{.key = "DateString", .save = Save::NoFlush};

    DateTime currentDate;
    DateTime oldDate;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Whole days from the first run to now, plus 1.
    double returnDays() const;
};

class DateTimeManager : public km::Component {
public:
    static inline km::Ref<DateTimeManager> instance;
    // The network clock, local time; the zero date until the first reading completes.
    static inline DateTime currentTime{};

    std::string worldClockUrl;   // from the service settings unless the scene sets one
    std::string worldClockFMT = "yyyy-MM-dd'T'HH:mmzzz";
    int maxRetries = 3;
    int connectrionRetries = 3;
    float requestTimeout = 10.f;   // s of real time
    std::string worldClock;        // last world-clock document read

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    km::Routine UpdateCurrentTime();
    km::Routine TrackCurrentTime();

    // The local time of a world-clock document plus the device clock's seconds of the minute;
    // empty when "currentDateTime" is missing or does not match the format.
    static std::optional<DateTime> ReadWorldClock(std::string_view document);

    bool ticking() const { return ticking_; }

private:
    void SetClock(DateTime value);
    bool ticking_ = false;
};

struct NetworkConnectivity {
    // Completes once the device reports a connection; asks again every 100 ms of real time.
    static km::Routine WaitForInternet();
};
