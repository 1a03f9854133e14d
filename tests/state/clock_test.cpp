/*
 * Checks the game clock, the days-since-install counter and the wait for a connection on simulated
 * time. The fixture feeds the device clock from a fixed start plus the engine's real time, so a
 * test moves time by ticking frames or by shifting start. Clock tests point a manager at a
 * loopback server or at no address, run frames until it ticks, then read the static currentTime.
 * Answers arrive in real time while time-outs run on simulated time, so a frame has to send the
 * request before AwaitAnswers is called, and more frames must follow before the answer is used.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "content-server/content_server.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/time.hpp"
#include "engine/net/http.hpp"
#include "state/date_master.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"
#include "support/state_fixture.hpp"
#include "support/state_fakes.hpp"

using namespace std::chrono;
using VGC = VrelGameConstants;
using km::Prefs;

namespace {
// The device clock runs on the engine's simulated real time from a fixed start, in UTC.
struct ClockTest : statetest::StateTest {
    system_clock::time_point start = sys_days{year{2024} / 3 / 15} + hours{14} + minutes{31} + seconds{42};
    void SetUp() override {
        statetest::StateTest::SetUp();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // Reads start on each call, so a test that changes start moves the device clock at once.
        // The lambda holds this fixture's pointer, which is why TearDown clears the source.
        DeviceClock::source = [this] {
            return start + duration_cast<system_clock::duration>(duration<double>(km::Time::realtimeSinceStartup()));
        };
        // The time is static and would carry over from an earlier test; a default DateTime stands
        // for a clock not yet set, which the service test polls for.
        DateTimeManager::currentTime = {};
    }
    void TearDown() override {
        DeviceClock::source = nullptr;
        StateLinks::ads.Reset();
        statetest::StateTest::TearDown();
    }
    DateTimeManager* MakeClock(const std::string& url) {
        auto* m = km::CreateObject("Clock")->AddComponent<DateTimeManager>();
        m->worldClockUrl = url;
        return m;
    }
    // Frames of 0.1 s of simulated time; the HTTP client is polled with a short real wait so
    // the loopback server can answer.
    void RunSimulated(double seconds) {
        // A step runs while t is still below the limit, so 3.05 gives 31 frames, or 3.1 s. Limits
        // between two multiples of 0.1 keep the count free of rounding in the running sum.
        for (double t = 0; t < seconds; t += 0.1) {
            km::Http::Poll(2);
            km::Engine::Tick(0.1);
        }
    }
    // Waits in real time, without advancing the simulated clock, until the requests in flight
    // are answered: the clock's own time-out runs on simulated time, so however slow the machine,
    // an answer that comes is never beaten by it. The limit only catches a hang.
    void AwaitAnswers() {
        auto end = steady_clock::now() + seconds{60};
        while (km::Http::ActiveCount() > 0 && steady_clock::now() < end) km::Http::Poll(5);
    }
};
}  // namespace

TEST_F(ClockTest, DaysSinceInstallCountWholeDayPeriods) {
    auto* dm = km::CreateObject("Dates")->AddComponent<DateMaster>();
    km::Engine::Tick(0.1);
    EXPECT_TRUE(Prefs::HasKey("DateString"));
    EXPECT_LT(std::stoll(Prefs::GetString("DateString")), 0) << "a local time has bit 63 set";
    EXPECT_EQ(dm->returnDays(), 1);
    struct Case {
        seconds later;
        double day;
    };
    // The day is the number of full 24 h periods gone by plus one: 47 h holds one full period and
    // gives 2, 48 h holds two and gives 3.
    for (auto [later, day] : {Case{hours{23} + minutes{59}, 1}, Case{hours{24}, 2}, Case{hours{47}, 2}, Case{hours{48}, 3}}) {
        auto saved = start;
        start = saved + later;
        km::Engine::Tick(0.1);
        EXPECT_EQ(dm->returnDays(), day) << later.count();
        start = saved;
    }
    // A second manager created later removes itself; the first keeps its date.
    std::string stored = Prefs::GetString("DateString");
    km::CreateObject("Dates2")->AddComponent<DateMaster>();
    km::Engine::Tick(0.1);
    EXPECT_EQ(DateMaster::instance.get(), dm);
    EXPECT_EQ(Prefs::GetString("DateString"), stored);
}

TEST_F(ClockTest, SavedFirstRunDateReadsBackAsLocalTime) {
    // start is a UTC instant and the text reads back as local time; the two agree because SetUp
    // sets TZ to UTC.
    std::string text = ToBinaryText(start);
    auto back = FromBinaryText(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ToString(), "2024-03-15 14:31:42");
    EXPECT_FALSE(FromBinaryText("not a number"));
}

TEST_F(ClockTest, WorldClockReplyGivesItsTimePlusTheDeviceSeconds) {
    // 10:25 at four hours behind UTC is 14:25; the reply has no seconds, so the 42 comes from the
    // device clock.
    auto t = DateTimeManager::ReadWorldClock(R"({"currentDateTime":"2024-03-15T10:25-04:00","dayOfTheWeek":"Friday"})");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->ToString(), "2024-03-15 14:25:42");
    // In turn: a space in place of the T, seconds in the time, month 13, no time key, cut-off JSON
    // and empty text. Each gives no value instead of a wrong time.
    for (const char* bad : {R"({"currentDateTime":"2024-03-15 10:25-04:00"})", R"({"currentDateTime":"2024-03-15T10:25:00-04:00"})",
                            R"({"currentDateTime":"2024-13-15T10:25-04:00"})", R"({"other":1})", "[", ""})
        EXPECT_FALSE(DateTimeManager::ReadWorldClock(bad)) << bad;
}

TEST_F(ClockTest, ServiceFetchSetsTheClockAndOpensTheStoreVideo) {
    km::test::ContentServer server;
    ASSERT_TRUE(server.Start());
    server.Put("/api/json/est/now", R"({"currentDateTime":"2024-03-15T10:25-04:00"})");
    std::optional<DateTime> tapTime;
    statetest::AdTimesOf ads;
    ads.tapped = [&](const DateTime& t) { tapTime = t; };
    km::Bound<AdTimes> bound(StateLinks::ads, ads);
    auto* m = MakeClock(server.Url("/api/json/est/now"));
    // One frame starts the component and sends its request; with nothing in flight AwaitAnswers
    // would return at once.
    RunSimulated(0.1);
    AwaitAnswers();
    RunSimulated(0.5);
    for (int i = 0; i < 200 && DateTimeManager::currentTime == DateTime{}; ++i) RunSimulated(0.1);
    ASSERT_TRUE(m->ticking());
    ASSERT_TRUE(tapTime);
    // Compared up to the minute only, as the seconds depend on how many frames have run.
    EXPECT_EQ(tapTime->ToString().substr(0, 16), "2024-03-15 14:25");
    DateTime first = DateTimeManager::currentTime;
    RunSimulated(3.05);
    EXPECT_NEAR(DateTimeManager::currentTime.SecondsSince(first), 3, 1) << "one second per real second";
    EXPECT_EQ(server.RequestCount("/api/json/est/now"), 1) << "one fetch per launch";
}

TEST_F(ClockTest, DeadSlowOrMalformedServiceFallsBackToTheDeviceClockWithinTheTimeOut) {
    struct Case {
        const char* what;
        std::function<void(km::test::ContentServer&)> setUp;
        bool holds = false;   // the service never answers: only the time-out ends the wait
    };
    const Case cases[] = {
        {"dead", [](auto& s) { s.SetDead(true); }},
        {"slow", [](auto& s) { s.SetDelay(km::test::ContentServer::kHold); }, true},
        {"malformed", [](auto& s) { s.SetMalformed(true); }},
        {"failing", [](auto& s) { s.SetFailWith(500); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        km::Engine::Reset();
        DateTimeManager::currentTime = {};
        km::test::ContentServer server;
        ASSERT_TRUE(server.Start());
        server.Put("/api/json/est/now", R"({"currentDateTime":"2020-01-01T00:00+00:00"})");
        c.setUp(server);
        auto* m = MakeClock(server.Url("/api/json/est/now"));
        RunSimulated(0.1);
        if (!c.holds) AwaitAnswers();   // the bad answer is read, not outrun by the time-out
        // Within the 10 s time-out of simulated real time the clock runs from the device clock.
        for (int i = 0; i < 110 && !m->ticking(); ++i) RunSimulated(0.1);
        ASSERT_TRUE(m->ticking());
        // The loop could run to about 11.1 s, so this is the tighter check: the 10 s time-out plus
        // half a second for frame steps.
        EXPECT_LE(km::Time::realtimeSinceStartup(), 10.5);
        EXPECT_EQ(DateTimeManager::currentTime.Year(), 2024) << "device clock, not the served 2020";
        DateTime first = DateTimeManager::currentTime;
        RunSimulated(2.05);
        EXPECT_GE(DateTimeManager::currentTime.SecondsSince(first), 1) << "the clock keeps ticking";
        server.SetDelay(0);
        km::Engine::Reset();
    }
}

TEST_F(ClockTest, UnsetServiceUsesTheDeviceClockAndTheTickEndsTheAdPause) {
    Prefs::SetInt("VideoStore", 1);
    bool tapped = false;
    statetest::AdTimesOf ads;
    ads.tapped = [&](const DateTime&) { tapped = true; };
    // The pause ends 30 s after start: the first run stops near 29.55 s, before the end, and the
    // second near 30.75 s, which leaves room for a one-second tick past it.
    ads.adFreeUntil = DateTime::LocalAt(start + seconds{30});
    km::Bound<AdTimes> bound(StateLinks::ads, ads);
    VGC::TempAdsDisabled = true;
    auto* m = MakeClock("");
    km::Engine::Tick(0.05);
    EXPECT_TRUE(m->ticking());
    EXPECT_FALSE(tapped) << "the store video was watched before";
    EXPECT_EQ(DateTimeManager::currentTime.ToString(), "2024-03-15 14:31:42");
    RunSimulated(29.5);
    EXPECT_TRUE(VGC::TempAdsDisabled.get());
    RunSimulated(1.2);
    EXPECT_FALSE(VGC::TempAdsDisabled.get());

    // A second manager removes itself; the first keeps its single ticking routine.
    km::CreateObject("Clock2")->AddComponent<DateTimeManager>();
    km::Engine::Tick(0.05);
    EXPECT_EQ(DateTimeManager::instance.get(), m);
}

namespace {
// Sets done only once the awaited wait has ended, so a test can see from outside whether the
// routine is still suspended.
class WaitsForInternet : public km::Component {
public:
    bool done = false;
    void Start() override { StartRoutine(Run()); }
    km::Routine Run() {
        co_await NetworkConnectivity::WaitForInternet();
        done = true;
    }
};
}  // namespace

TEST_F(ClockTest, WaitForInternetEndsOnceAConnectionIsReported) {
    km::Http::SetReachabilityOverride(km::Reachability::NotReachable);
    auto* w = km::CreateObject("Waiter")->AddComponent<WaitsForInternet>();
    RunSimulated(1);
    EXPECT_FALSE(w->done);
    km::Http::SetReachabilityOverride(km::Reachability::Reachable);
    // Three frames, 0.3 s, which leaves room for a 100 ms retry after the change.
    RunSimulated(0.25);
    EXPECT_TRUE(w->done) << "asked again every 100 ms";
    km::Http::SetReachabilityOverride(std::nullopt);
}
