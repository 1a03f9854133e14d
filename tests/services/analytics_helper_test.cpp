// The analytics hub as the recorded lines show it: names, parameter order and normalisation,
// once-only events, the accumulator waiting for the service, the hold until the privacy choice,
// the attribution names and the per-level video count.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/analytics_fakes.hpp"
#include "support/content_fixture.hpp"
#include "recorded_lines.hpp"
#include "engine/prefs/prefs.hpp"
#include "services/analytics_helper.hpp"
#include "state/privacy_choice.hpp"

namespace {

using json = nlohmann::ordered_json;

// Makes AnalyticsHelper calls and compares the lines AnalyticsRecorder wrote, along with the names
// passed on for attribution. Events take two routes: LogEvent sends at once, while LogPendingEvent
// collects parameters and waits for ServicesReady. Behind both, the recorder holds lines until the
// privacy choice is made. Helper, recorder and preferences are static state, so SetUp resets the
// run, installs a hand-driven clock and lets events through, and TearDown undoes the bindings to
// this fixture.
struct AnalyticsTest : contenttest::ContentTest {
    analyticstest::TrackedNames trackedNames;
    // Refers into trackedNames and must stay declared after it: members are initialised in
    // declaration order.
    std::vector<std::string>& tracked = trackedNames.names;
    // Milliseconds since the Unix epoch, equal to 2027-01-15T08:00:00.000Z. Time moves only when a
    // test adds to it, which makes the recorded times exact.
    std::int64_t now = 1'800'000'000'000;

    void SetUp() override {
        ContentTest::SetUp();
        AnalyticsHelper::ResetRun();
        // The lambda captures this but is kept in a static, so TearDown has to clear it before the
        // fixture object is destroyed.
        AnalyticsRecorder::clock = [this] { return now; };
        AnalyticsHelper::attribution.Bind(trackedNames);
        VrelGameConstants::VrelGDPRPopupShown = true;
    }
    void TearDown() override {
        AnalyticsHelper::ResetRun();
        AnalyticsRecorder::clock = nullptr;
        AnalyticsHelper::attribution.Reset();
        ContentTest::TearDown();
    }

    // The ordered json type keeps keys as they were written, which the check for time as the first
    // key depends on.
    std::vector<json> Lines() { return servicestest::ReadLines(AnalyticsRecorder::file()); }
    static std::string Brief(const json& line) { return servicestest::Brief(line); }
    std::vector<std::string> Briefs() { return servicestest::Briefs(AnalyticsRecorder::file()); }
};

TEST_F(AnalyticsTest, EventsAreRecordedWithTheirPairsInOrder) {
    struct Case {
        std::string name;
        AnalyticsArgs args;
        std::string recorded;
    };
    // Args are a flat list of alternating names and values. In the mixed row 3.0 is recorded as 3,
    // null as an empty value, and 1 << 40 = 1099511627776 shows that whole numbers wider than 32
    // bits survive.
    const std::vector<Case> cases = {
        // With pairs the name stays as given; names and values are normalised.
        {"Session Count", {"count", 3}, "Session Count count=3"},
        // Without pairs the name itself is normalised.
        {"Session Count", {}, "session_count"},
        // A trailing name without a value is dropped; one element alone gives no parameter.
        {"screen_seen", {"Screen Name", "Parking Garage", "dangling"}, "screen_seen screen_name=parking_garage"},
        {"Odd One", {"alone"}, "Odd One"},
        {"mixed", {"flag", true, "half", 2.5, "whole", 3.0, "none", nullptr, "big", std::int64_t{1} << 40},
         "mixed flag=true half=2.5 whole=3 none= big=1099511627776"},
    };
    for (const auto& c : cases) AnalyticsHelper::LogEvent(c.name, c.args);
    AnalyticsHelper::SetUserProperty("Total Coins Balance", "Parking Garage");

    auto lines = Lines();
    ASSERT_EQ(lines.size(), cases.size() + 1);
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(Brief(lines[i]), cases[i].recorded) << i;
    EXPECT_EQ(Brief(lines.back()), "total_coins_balance := parking_garage");
    // Every line carries its time first, then kind and name.
    EXPECT_EQ(lines[0].begin().key(), "time");
    EXPECT_EQ(lines[0]["time"], "2027-01-15T08:00:00.000Z");
    EXPECT_EQ(lines[0]["kind"], "event");
}

TEST_F(AnalyticsTest, OnceOnlyEventsAreSentOnceAcrossRuns) {
    AnalyticsHelper::LogFTUEEvent("ftue_start_level_1", {"level_1", "Parking Garage"});
    // Dropped although its value differs: the event name alone decides whether it was already
    // sent, and the first value stands.
    AnalyticsHelper::LogFTUEEvent("ftue_start_level_1", {"level_1", "License"});
    AnalyticsHelper::LogFTUEEvent("ftue_open_store");
    ASSERT_TRUE(km::Prefs::Save());
    km::Prefs::Close();
    ASSERT_TRUE(km::Prefs::Open(dir / "prefs.db"));
    // Saving and reopening the preferences plays a restart, and this ends the helper's run as
    // well. What blocks the repeats afterwards has to come from the preferences file. Lines
    // recorded earlier stay, as the list below shows.
    AnalyticsHelper::ResetRun();
    AnalyticsHelper::LogFTUEEvent("ftue_open_store");
    AnalyticsHelper::LogFTUEEvent("ftue_start_level_1", {"level_1", "License"});
    EXPECT_EQ(Briefs(), (std::vector<std::string>{"ftue_start_level_1 level_1=parking_garage", "ftue_open_store tap=tap"}));
    EXPECT_EQ(tracked, (std::vector<std::string>{"ftue_start_level_1"}));
}

TEST_F(AnalyticsTest, NothingIsRecordedBeforeThePrivacyChoiceAndAllOfItAfter) {
    VrelGameConstants::VrelGDPRPopupShown = false;
    // With the service ready, the privacy flag is what still keeps lines back, also for the
    // pending event below.
    AnalyticsHelper::ServicesReady();
    AnalyticsHelper::LogEvent("app_open", {"session", 1});
    now += 1500;
    AnalyticsHelper::SetUserProperty("session_count", 1);
    AnalyticsHelper::LogPendingEvent("display_intro_screen", "action", "shown", true);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(AnalyticsRecorder::held(), 3u);

    now += 60'000;
    PrivacyChoice::Record();
    AnalyticsHelper::LogEvent("select_language", {"language", "Arabic"});
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(Brief(lines[0]), "app_open session=1");
    EXPECT_EQ(Brief(lines[1]), "session_count := 1");
    EXPECT_EQ(Brief(lines[2]), "display_intro_screen action=shown");
    EXPECT_EQ(Brief(lines[3]), "select_language language=arabic");
    // Held lines keep the time they were raised.
    EXPECT_EQ(lines[0]["time"], "2027-01-15T08:00:00.000Z");
    EXPECT_EQ(lines[1]["time"], "2027-01-15T08:00:01.500Z");
    // Raised after the choice, so it carries the current time: 1.5 s + 60 s past the start.
    EXPECT_EQ(lines[3]["time"], "2027-01-15T08:01:01.500Z");
    EXPECT_EQ(AnalyticsRecorder::held(), 0u);
}

TEST_F(AnalyticsTest, PendingEventsWaitForTheServiceAndKeepTheirOrder) {
    // Without a final true a call only adds its parameter, so these two merge into one event with
    // item_name and item_no.
    AnalyticsHelper::LogPendingEvent("display_not_enough_popup", "item_name", "Coupe");
    AnalyticsHelper::LogPendingEvent("display_not_enough_popup", "item_no", std::int64_t{4});
    // Another event's call sends the leftover first.
    AnalyticsHelper::LogPendingEvent("spend_virtual_currency", "coins", std::int64_t{300}, true);
    AnalyticsHelper::LogPendingEvent("get_user_day_7", "action", "day_7", true);
    // Names and values of the accumulator reach the service unchanged.
    AnalyticsHelper::LogPendingEvent("Unlock Item", "Item Type", "Car", true);
    EXPECT_TRUE(Lines().empty());

    // Releases the waiting events in the order they were begun. Unlike with LogEvent, capitals and
    // spaces in the pairs stay, as in Coupe and Item Type.
    AnalyticsHelper::ServicesReady();
    EXPECT_EQ(Briefs(), (std::vector<std::string>{"display_not_enough_popup item_name=Coupe item_no=#4",
                                                  "spend_virtual_currency coins=#300", "get_user_day_7 action=day_7",
                                                  "Unlock Item Item Type=Car"}));
    EXPECT_TRUE(AnalyticsHelper::currentEvent.empty());
    EXPECT_TRUE(AnalyticsHelper::listOfParams.empty());
    // The accumulator passes no attribution names on.
    EXPECT_TRUE(tracked.empty());

    // Once ready, a call runs at once.
    AnalyticsHelper::LogPendingEvent("tap_clear", "action", "tap", true);
    EXPECT_EQ(Briefs().back(), "tap_clear action=tap");
}

TEST_F(AnalyticsTest, EventsPassTheirAttributionNamesOn) {
    struct Case {
        std::string name;
        AnalyticsArgs args;
        std::vector<std::string> names;
    };
    // For unlock_item the event's own name comes first, then the derived ones. A car by video
    // yields car_unlock and car_unlocked_by_video, a color by coins nothing further.
    // get_end_level_controls is passed on as end_level, whereas end_level itself passes on
    // nothing.
    const std::vector<Case> cases = {
        {"unlock_item", {"item_type", "car", "action", "video"}, {"unlock_item", "car_unlock", "car_unlocked_by_video"}},
        {"unlock_item", {"item_type", "color", "action", "coins"}, {"unlock_item"}},
        {"unlock_item", {"item_type", "color", "action", "video"}, {"unlock_item", "color_unlock_by_video"}},
        // The last pair of a name wins; values are compared as given.
        {"unlock_item", {"item_type", "car", "item_type", "chapter"}, {"unlock_item", "chapter_unlock"}},
        {"unlock_item", {"item_type", "Car"}, {"unlock_item"}},
        {"unlock_item", {}, {"unlock_item"}},
        {"start_level", {"level", 2}, {"start_level"}},
        {"get_end_level_controls", {}, {"end_level"}},
        {"end_level", {"level", 2}, {}},
    };
    for (const auto& c : cases) {
        tracked.clear();
        AnalyticsHelper::LogEvent(c.name, c.args);
        EXPECT_EQ(tracked, c.names) << c.name;
    }
}

TEST_F(AnalyticsTest, RewardedVideosAreCountedPerLevelWithMilestones) {
    VrelGameConstants::VideoLevelwiseLastMode = std::string("License");
    VrelGameConstants::VideoLevelwiseLastLevel = std::string("3");
    for (int i = 0; i < 5; ++i) AnalyticsHelper::GetVideoLevelWiseEvent();
    // Mode and level together complete the key of the stored count: the prefix, then License, then
    // 3.
    EXPECT_EQ(km::Prefs::GetInt("KEY_VIDEOLEVELWISEADCOUNTLicense3"), 5);
    EXPECT_EQ(std::count(tracked.begin(), tracked.end(), "watch_rewarded_video"), 5);
    EXPECT_EQ(std::count(tracked.begin(), tracked.end(), "watch_rewarded_video_5"), 1);
    EXPECT_EQ(tracked.back(), "watch_rewarded_video_5");

    // Another level has its own key, so its count starts at 1 and the call ends with the plain
    // name, not a milestone.
    VrelGameConstants::VideoLevelwiseLastLevel = std::string("4");
    AnalyticsHelper::GetVideoLevelWiseEvent();
    EXPECT_EQ(Briefs().back(), "get_video_levelwise video_count=1 current_level_played=4 chapter_name=license");
    EXPECT_EQ(tracked.back(), "watch_rewarded_video");
}

TEST_F(AnalyticsTest, CountersAndChapterEvents) {
    AnalyticsHelper::IncrementCarsUnlockedProperty();
    AnalyticsHelper::IncrementCarsUnlockedProperty();
    EXPECT_EQ(km::Prefs::GetInt("Cars_Unlocked"), 2);
    VrelGameConstants::lastPlayedLevel = std::string("7");
    // The last argument decides what the number means: with videos it is recorded as
    // video_watched_cumulative=4; left out, the source is coins and 500 is recorded as coins.
    AnalyticsHelper::LogUnlockChapterEvent("Night", 4, "videos");
    AnalyticsHelper::LogUnlockChapterEvent("Night", 500);
    AnalyticsHelper::GetAdsStatusEvent("Rewarded_Video", "AdLoadFailed");
    AnalyticsHelper::GetAdsStatusEvent();
    // Taken from the helper so that the expectations hold for whichever chapter is current; the
    // check after it keeps an empty word from passing unnoticed.
    std::string chapter = AnalyticsHelper::ToChapternameString(VrelGameConstants::ChapterName());
    ASSERT_FALSE(chapter.empty());
    auto b = Briefs();
    ASSERT_EQ(b.size(), 6u);
    EXPECT_EQ(b[0], "unlocked_car := 1");
    EXPECT_EQ(b[1], "unlocked_car := 2");
    EXPECT_EQ(b[2], "chapter_unlocked chapter_name=" + chapter +
                        " current_level_played=7 source=home_screen chapter_unlocked_source=videos"
                        " video_watched_cumulative=4 chapter_unlocked=night");
    EXPECT_EQ(b[3], "chapter_unlocked chapter_name=" + chapter +
                        " current_level_played=7 source=home_screen chapter_unlocked_source=coins coins=500"
                        " coin_source=level chapter_unlocked=night");
    EXPECT_EQ(b[4], "get_ads_status ads_type=rewarded_video status=adloadfailed source=home level=7 content_name=" + chapter);
    // Without arguments the ads_type and status pairs are left out, not recorded empty.
    EXPECT_EQ(b[5], "get_ads_status source=home level=7 content_name=" + chapter);
}

TEST(AnalyticsWords, ChapterAndSceneWords) {
    // Neither case nor the space matters in the tested names: NIGHT and parkinggarage are both
    // found. A name with no word, such as Racing, gives an empty string.
    const std::vector<std::pair<std::string, std::string>> chapters = {
        {"License", "license_quest"},       {"NIGHT", "night_drive"},        {"Parking Garage", "parking_garage"},
        {"parkinggarage", "parking_garage"}, {"Free Drive Day", "open_world_day"}, {"FreeDrive", "open_world"},
        {"Weather", "friends_n_weather"},   {"Racing", ""},                  {"", ""},
    };
    for (const auto& [in, word] : chapters) EXPECT_EQ(AnalyticsHelper::ToChapternameString(in), word) << in;
    // Scene words keep their own capitals, as levelSelectFree shows; they are not put through the
    // normalisation.
    EXPECT_EQ(AnalyticsHelper::SceneWord("roadsigns_night"), "ingame");
    EXPECT_EQ(AnalyticsHelper::SceneWord("LevelSelect_FreeMode"), "levelSelectFree");
    EXPECT_EQ(AnalyticsHelper::SceneWord("garage"), "home");
    EXPECT_EQ(AnalyticsHelper::FormatForAnalytics("Parking Garage"), "parking_garage");
}

}  // namespace
