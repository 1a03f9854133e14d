// Attribution and day retention as the recorded sends show them: the half-second pacing on game
// time, names outside the table, the hold until the privacy choice and while offline, the
// collector on loopback, and the retention days over a simulated calendar.
#include <gtest/gtest.h>

#include "engine/core/time.hpp"
#include "engine/net/http.hpp"
#include "engine/prefs/prefs.hpp"
#include "recorded_lines.hpp"
#include "services/analytics_helper.hpp"
#include "services/attribution_event_handler.hpp"
#include "services/vrel_events_manager.hpp"
#include "support/services_fixture.hpp"
#include "state/privacy_choice.hpp"

namespace {

using servicestest::ReadLines;

struct AttributionTest : servicestest::ServicesTest {
    const std::int64_t start = 1'800'000'000'000;

    void SetUp() override {
        ServicesTest::SetUp();
        AnalyticsHelper::ResetRun();
        AttributionEventHandler::ResetRun();
        VrelGameConstants::VrelGDPRPopupShown = true;
        // The records' times follow the game's clock, so the pacing shows in them.
        AttributionService::clock = [this] { return start + static_cast<std::int64_t>(km::Time::unscaledTime() * 1000 + 0.5); };
    }
    void TearDown() override {
        km::Time::timeScale = 1.f;
        km::Http::SetReachabilityOverride(std::nullopt);
        AttributionService::clock = nullptr;
        AttributionEventHandler::ResetRun();
        AnalyticsHelper::ResetRun();
        ServicesTest::TearDown();
    }
    AttributionEventHandler* Handler() {
        auto* h = km::CreateObject("Attribution")->AddComponent<AttributionEventHandler>();
        km::Engine::Tick(0.0);   // its Start
        return h;
    }
    void Run(double seconds, double step = 0.05) {
        for (double t = 0; t < seconds - 1e-9; t += step) km::Engine::Tick(step);
    }
    // "name@ms" of each recorded send, ms from the start of the test's clock.
    std::vector<std::string> Sends() {
        std::vector<std::string> out;
        for (const auto& l : ReadLines(AttributionService::file())) {
            // Times are whole frames of 50 ms; name each send by its frame.
            out.push_back(l["event"].get<std::string>() + "@" + l["time"].get<std::string>().substr(17, 6));
        }
        return out;
    }
};

TEST_F(AttributionTest, QueuedNamesLeaveHalfASecondApartOnGameTime) {
    Handler();
    km::Engine::Tick(0.0);
    // Three names of one frame: one from the hub's mapping, one from the builders, one unknown.
    AnalyticsHelper::LogEvent("get_end_level_controls", {"controls", "arrow"});
    VrelEventsManager::DaysTrack(1);
    AttributionEventHandler::TrackEvent("get_user_day_1");
    AttributionEventHandler::TrackEvent("car_unlock");
    EXPECT_EQ(AttributionEventHandler::eventNameList.size(), 4u);

    Run(1.2);
    // "end_level" at 0.5 s, "day1" at 1.0 s; the game pauses before the unknown name's turn.
    km::Time::timeScale = 0.f;
    Run(3.0);
    EXPECT_EQ(ReadLines(AttributionService::file()).size(), 2u) << "a paused game sends nothing";
    km::Time::timeScale = 1.f;
    Run(1.5);

    auto lines = ReadLines(AttributionService::file());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["event"], "end_level");
    EXPECT_EQ(lines[1]["event"], "day1");
    EXPECT_EQ(lines[2]["event"], "car_unlock");
    // The token of the settings' table travels with each send.
    for (const auto& l : lines) EXPECT_EQ(l["token"], AttributionEventHandler::GetEventToken(l["event"]));
    EXPECT_EQ(AttributionEventHandler::GetEventToken("get_user_day_1"), "");
    EXPECT_EQ(AttributionEventHandler::GetEventToken("day1").size(), 6u);
    // Game time between the sends: 0.5 s each, the pause (3 s of real time) on top before the last.
    auto ms = [&](int i) { return lines[i]["time"].get<std::string>(); };
    EXPECT_EQ(ms(0), "2027-01-15T08:00:00.500Z");
    EXPECT_EQ(ms(1), "2027-01-15T08:00:01.000Z");
    // The unknown name took its half second without a send; then 0.5 s later "car_unlock".
    EXPECT_EQ(ms(2), "2027-01-15T08:00:05.000Z");
}

TEST_F(AttributionTest, SendsWaitForThePrivacyChoiceAndForTheNetwork) {
    VrelGameConstants::VrelGDPRPopupShown = false;
    Handler();
    AttributionEventHandler::TrackEvent("start_level");
    Run(1.0);
    EXPECT_FALSE(AttributionService::started());
    EXPECT_EQ(AttributionService::held(), 1u);
    EXPECT_TRUE(ReadLines(AttributionService::file()).empty());

    PrivacyChoice::Record();
    EXPECT_EQ(ReadLines(AttributionService::file()).size(), 1u);

    // Offline at a send: held; the next send online takes the held one along, in order.
    km::Http::SetReachabilityOverride(km::Reachability::NotReachable);
    AttributionEventHandler::TrackEvent("day2");
    Run(1.0);
    EXPECT_TRUE(AttributionService::offline());
    EXPECT_EQ(AttributionService::held(), 1u);
    km::Http::SetReachabilityOverride(km::Reachability::Reachable);
    AttributionEventHandler::TrackEvent("day3");
    Run(1.0);
    auto lines = ReadLines(AttributionService::file());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1]["event"], "day2");
    EXPECT_EQ(lines[2]["event"], "day3");
    EXPECT_EQ(AttributionService::held(), 0u);
}

TEST_F(AttributionTest, SendsArePostedToTheCollector) {
    Serve();
    Handler();
    AttributionService::SetCollector(server->Url("/attribution"));
    AttributionEventHandler::TrackEvent("chapter_unlock");
    Run(0.6);
    ASSERT_TRUE(Pump([&] { return server->RequestCount("/attribution") == 1; }));
    auto req = server->Requests().back();
    EXPECT_EQ(req.contentType, "application/json");
    auto body = nlohmann::json::parse(req.body);
    EXPECT_EQ(body["event"], "chapter_unlock");
    EXPECT_EQ(body["token"], AttributionEventHandler::GetEventToken("chapter_unlock"));
}

TEST_F(AttributionTest, RetentionEventsComeOnTheCountedDays) {
    AnalyticsHelper::ServicesReady();
    Handler();
    std::vector<std::string> tracked;
    // Starts on these dates, in order (two on the 3rd; days need not follow each other).
    const std::vector<std::string> starts = {"2027-01-01", "2027-01-01", "2027-01-02", "2027-01-03", "2027-01-03",
                                             "2027-01-09", "2027-02-01", "2027-02-02", "2027-02-03", "2027-02-04"};
    std::vector<std::string> sentOn;
    for (const auto& day : starts) {
        DayTrackEventHandler::today = [day] { return day; };
        size_t before = servicestest::Briefs(AnalyticsRecorder::file()).size();
        km::CreateObject("Days")->AddComponent<DayTrackEventHandler>();
        auto briefs = servicestest::Briefs(AnalyticsRecorder::file());
        for (size_t i = before; i < briefs.size(); ++i) sentOn.push_back(day + " " + briefs[i]);
    }
    DayTrackEventHandler::today = nullptr;
    EXPECT_EQ(sentOn, (std::vector<std::string>{"2027-01-02 get_user_day_1 action=day_1",
                                                "2027-01-03 get_user_day_2 action=day_2",
                                                "2027-01-09 get_user_day_3 action=day_3",
                                                "2027-02-04 get_user_day_7 action=day_7"}));
    EXPECT_EQ(km::Prefs::GetInt("DaysCounter"), 8);
    EXPECT_EQ(AttributionEventHandler::eventNameList,
              (std::deque<std::string>{"day1", "day2", "day3", "day7"}));
}

}  // namespace
