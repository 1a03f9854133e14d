// The event builders as the recorded lines show them: parameter order, what is left out, the
// pending builders waiting for the service, and the attribution names they queue.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/analytics_fakes.hpp"
#include "support/content_fixture.hpp"
#include "content/car_dynamic_data.hpp"
#include "engine/core/object.hpp"
#include "engine/prefs/prefs.hpp"
#include "services/analytics_helper.hpp"
#include "services/vrel_events_manager.hpp"
#include "state/score_manager.hpp"

namespace {

// A screen that is open for as long as it is bound.
struct OpenScreen final : ScreenOpen {
    bool IsOpen() const override { return true; }
};

// Starts each test with analytics ready, a fixed mode and level, and a sink for attribution names.
// Tests call the builders, then compare two separate outputs: the recorded events through Briefs
// and the attribution names through tracked.
struct EventsTest : contenttest::ContentTest {
    analyticstest::TrackedNames trackedNames;
    // A reference to the sink's own vector, so tracked.clear() in a test drops the names queued so
    // far and the next check sees just the later ones.
    std::vector<std::string>& tracked = trackedNames.names;

    void SetUp() override {
        ContentTest::SetUp();
        AnalyticsHelper::ResetRun();
        AnalyticsHelper::attribution.Bind(trackedNames);
        // Comes after ResetRun, which would put the events back to waiting. With the service
        // ready, the builders' events can be read from the file straight after the call.
        AnalyticsHelper::ServicesReady();
        VrelGameConstants::VrelGDPRPopupShown = true;
        VrelGameConstants::GameMode = std::string("License");
        // This stored level is where "level=5" in the expected lines comes from. It is a string,
        // so it shows without the "#" of a number.
        VrelGameConstants::lastPlayedLevel = std::string("5");
        VrelEventsManager::TestDriveSource.clear();
    }
    void TearDown() override {
        AnalyticsHelper::ResetRun();
        // The attribution link is static but points at a member of this fixture, so it is undone
        // before the fixture is destroyed.
        AnalyticsHelper::attribution.Reset();
        VrelEventsManager::levelEnd.Reset();
        VrelEventsManager::garage.Reset();
        ContentTest::TearDown();
    }
    // "name a=b c=#3" per recorded event, parameters in their recorded order.
    std::vector<std::string> Briefs() {
        // Each call rereads the file from its first line, so the result accumulates: after a
        // second builder call it still holds the first one's event. Tests therefore compare total
        // sizes or look at back().
        std::vector<std::string> out;
        std::ifstream in(AnalyticsRecorder::file());
        for (std::string line; std::getline(in, line);) {
            auto j = nlohmann::ordered_json::parse(line);
            std::string s = j["name"].get<std::string>();
            // The "#" keeps the JSON type visible: a string "3" gives item_no=3 and a number 3
            // gives item_no=#3, so a parameter that changes type fails the comparison even when
            // its digits are the same.
            for (const auto& p : j["params"])
                s += " " + p["name"].get<std::string>() + "=" +
                     (p["value"].is_string() ? p["value"].get<std::string>() : "#" + p["value"].dump());
            out.push_back(s);
        }
        return out;
    }
    // The expected chapter goes through the same conversion helper, so these tests check where the
    // chapter stands in an event and not how its name is spelled.
    std::string Chapter() { return AnalyticsHelper::ToChapternameString(VrelGameConstants::ChapterName()); }
};

TEST_F(EventsTest, CustomisationEventsCarryTheirPairsInOrder) {
    // Names are lowercased, and "Colors" fills both type and item_type. The 3 and the 300 are
    // passed as numbers but recorded as strings, hence no "#" in the expected line.
    VrelEventsManager::DisplayCustomisationPopup("Coupe", 3, "SUV", "Colors", "coins", 300, "shown", "");
    // The option POLICE_DECAL is written police_decal and the true argument appears as
    // state=locked. The CHROME finish adds no parameter to this event.
    VrelEventsManager::SelectCustomisation("Coupe", "suv", 3, CustomiseOptions::POLICE_DECAL, 1, true,
                                           CarPaintFinish::Type::CHROME);
    // The reset event carries neither chapter nor level, unlike the other three in this test.
    VrelEventsManager::ResetCustomisation("Coupe", "rims", 2);
    VrelEventsManager::ScreenButtonTap("Metallic", "catalog");
    std::string c = Chapter();
    EXPECT_EQ(Briefs(), (std::vector<std::string>{
                            "display_customization_popup content_name=" + c +
                                " level=5 item_name=coupe item_category=suv item_no=3 type=colors count_coins=300"
                                " source=catalog item_type=colors action=shown",
                            "select_customisation item_name=coupe item_category=suv content_name=" + c +
                                " level=5 item_no=3 item_type=police_decal type_no=1 action=tap state=locked",
                            "tap_clear item_name=coupe type=rims type_no=2 action=tap",
                            "screen_button_tap content_name=" + c + " level=5 button_name=metallic source=catalog",
                        }));
}

TEST_F(EventsTest, NotEnoughPopupNamesItsCurrencyAndScreen) {
    // Declared before the bindings, so the screens are destroyed after them and no link is left
    // pointing at a dead screen.
    OpenScreen garage, levelEnd;
    km::Bound<ScreenOpen> inGarage(VrelEventsManager::garage, garage);
    VrelEventsManager::DisplayNotEnoughPopupEvent("FREE", "car", "shown", "Coupe");
    // The garage stays bound, so both screens now count as open. The second event says
    // source=levelend, which shows that the level end takes precedence over the garage's
    // "catalog".
    km::Bound<ScreenOpen> atLevelEnd(VrelEventsManager::levelEnd, levelEnd);
    // The currency goes into the type: BLUEPRINTS becomes "bp", while FREE leaves its place empty,
    // which is why the first event has a double underscore in not_enough__popup_car. Names keep
    // their case here, and the numbers 4 and 2 are recorded as numbers.
    VrelEventsManager::DisplayNotEnoughPopupEvent("BLUEPRINTS", "rims", "tap", "Coupe", 4, "SUV", "rims_no", 2, "matte");
    EXPECT_EQ(Briefs(), (std::vector<std::string>{
                            "display_not_enough_popup item_name=Coupe type=not_enough__popup_car source=catalog"
                            " popup_type=FREE action=shown",
                            "display_not_enough_popup item_category=SUV item_no=#4 rims_no=#2 item_name=Coupe"
                            " type=not_enough_bp_popup_rims source=levelend type_name=matte popup_type=BLUEPRINTS"
                            " action=tap",
                        }));
}

TEST_F(EventsTest, DetailedUnlocksNameTheOptionAndQueueAttribution) {
    // The enums choose the parameter names: COINS with "250" gives coins_spent=250, KEY with 2
    // gives count_keys=#2, and COLORS with "2" gives color_no=2. The spent amount is a string and
    // the earned one a number, so just the latter shows a "#".
    VrelEventsManager::UnlockItemDetailedEvent({.itemType = "colors", .itemName = "Coupe", .itemNo = "3",
                                                .spentType = CurruncySpentTypeForEvents::COINS, .amountSpent = "250",
                                                .option = CustomiseOptionsForEvent::COLORS, .optionNo = "2",
                                                .action = "coins", .tag = CustomOptionType::HOT,
                                                .finish = CarPaintFinish::Type::METALLIC,
                                                .earnedType = CurruncySpentTypeForEvents::KEY, .amountEarned = 2});
    EXPECT_EQ(tracked, (std::vector<std::string>{"unlock_item"}));
    // Emptied so that the next check can prove the attempt queues no attribution name at all.
    tracked.clear();
    // An attempt paid by VIDEO records no spent amount: the "1" is absent from the expected line.
    // The DECALS option renames the number and tag parameters to decal_no and decal_tag.
    VrelEventsManager::UnlockItemAttemptDetailedEvent({.itemType = "decals", .source = "catalog", .custItemNo = "7",
                                                       .spentType = CurruncySpentTypeForEvents::VIDEO,
                                                       .amountSpent = "1", .option = CustomiseOptionsForEvent::DECALS,
                                                       .optionNo = "4", .tag = CustomOptionType::SPECIAL});
    EXPECT_TRUE(tracked.empty());
    // With two fields set, the others are left out rather than written empty; level and chapter
    // are still appended. A colour unlocked with action "video" queues a second name after
    // unlock_item, which the earlier "coins" unlock did not.
    VrelEventsManager::UnlockItemDetailedEvent({.itemType = "colors", .action = "video"});
    EXPECT_EQ(tracked, (std::vector<std::string>{"unlock_item", "color_unlock_by_video"}));
    std::string c = Chapter();
    EXPECT_EQ(Briefs(), (std::vector<std::string>{
                            "unlock_item item_type=colors item_name=Coupe item_no=3 coins_spent=250 count_keys=#2"
                            " color_no=2 type_name=metallic color_tag=HOT action=coins level=5 content_name=" + c,
                            "unlock_item_attempt item_type=decals source=catalog custItemNo=7 decal_no=4"
                            " decal_tag=SPECIAL level=5 content_name=" + c,
                            "unlock_item item_type=colors action=video level=5 content_name=" + c,
                        }));
}

TEST_F(EventsTest, ShortUnlocksSpendingAndTheirAttribution) {
    // This car unlock by video queues three names, from general to specific: unlock_item,
    // car_unlock, car_unlocked_by_video.
    VrelEventsManager::UnlockItemEvent({.source = "garage", .unlockType = "video", .itemType = "car",
                                        .itemName = "Coupe", .itemNo = 3, .count = 2, .currency = "coins",
                                        .action = "video"});
    // custLabel supplies the parameter's name and custNo its value, giving rims_no=#2. Currency
    // and amount merge into one pair, coins_spent=900, whereas the unlock above keeps
    // currency_type=coins.
    VrelEventsManager::UnlockItemAttemptEvent({.source = "store", .itemType = "chapter", .itemName = "Night",
                                               .custLabel = "rims_no", .custNo = 2, .currency = "coins",
                                               .amountSpent = "900"});
    // The currency name is also used as a parameter name, so "coins" and 900 give coins=#900. The
    // 2 becomes content_no, and the text "ignored" does not reach the event.
    VrelEventsManager::SpendVirtualCurrency("Night", "coins", 900, "store", "ignored", 2, 0);
    std::string c = Chapter();
    EXPECT_EQ(Briefs(), (std::vector<std::string>{
                            "unlock_item content_name=" + c +
                                " level=5 type=video item_type=car item_name=Coupe item_no=#3 count=#2"
                                " currency_type=coins action=video source=garage",
                            "unlock_item_attempt content_name=" + c +
                                " level=5 item_type=chapter item_name=Night coins_spent=900 rims_no=#2 source=store",
                            "spend_virtual_currency content_no=#2 item_name=Night coins_source=store"
                            " virtual_currency_name=coins coins=#900 content_name=" + c + " level=5",
                        }));
    // All three names belong to the car unlock; the attempt and the spending queue none.
    EXPECT_EQ(tracked, (std::vector<std::string>{"unlock_item", "car_unlock", "car_unlocked_by_video"}));
}

TEST_F(EventsTest, DayRetentionOnTheTrackedDaysOnly) {
    // Day 4 leaves neither an event nor a name. For day 7 the event and its action use day_7,
    // while the attribution name has no underscore: day7.
    VrelEventsManager::DaysTrack(4);
    VrelEventsManager::DaysTrack(7);
    VrelEventsManager::DaysTrack(90);
    EXPECT_EQ(Briefs(), (std::vector<std::string>{"get_user_day_7 action=day_7", "get_user_day_90 action=day_90"}));
    EXPECT_EQ(tracked, (std::vector<std::string>{"day7", "day90"}));
}

TEST_F(EventsTest, PendingBuildersWaitForTheServiceButQueueAttributionAtOnce) {
    // Undoes the ServicesReady of SetUp, so events are held back again. The attribution link stays
    // bound through the reset, as the names queued below show.
    AnalyticsHelper::ResetRun();
    VrelEventsManager::DaysTrack(3);
    VrelEventsManager::UnlockItemEvent({.source = "home", .itemType = "chapter", .itemName = "Night"});
    EXPECT_TRUE(Briefs().empty());
    EXPECT_EQ(tracked, (std::vector<std::string>{"day3", "unlock_item", "chapter_unlock"}));
    // Readiness releases the held events in the order they were built, so the day event comes
    // first.
    AnalyticsHelper::ServicesReady();
    auto b = Briefs();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0], "get_user_day_3 action=day_3");
    // rfind with position 0 can match only at the start of the string, so a result of 0 means
    // "begins with".
    EXPECT_EQ(b[1].rfind("unlock_item content_name=", 0), 0u);
}

// Adds a catalogue of two cars, Hatch at index 0 and Coupe at index 1, with Coupe current, on a
// test drive and with no videos left to watch. Tests then change one condition at a time.
struct TestDriveTest : EventsTest {
    CarDynamicData* catalogue = nullptr;
    void SetUp() override {
        EventsTest::SetUp();
        catalogue = km::CreateObject("Catalogue")->AddComponent<CarDynamicData>();
        // A static link that the builders can read without being handed the catalogue. TearDown
        // clears it before the base cleanup, so the next test does not start with this one's cars.
        CarDynamicData::carDynamicData = catalogue;
        // The order matters: Coupe must come second to agree with the index 1 set below, which the
        // test drive events report counted from one, as 2.
        for (auto [name, testDrive] : {std::pair{"Hatch", false}, std::pair{"Coupe", true}}) {
            auto rec = std::make_shared<_DynamicCarProperties>();
            rec->_CarName = name;
            rec->_IsTestDrive = testDrive;
            rec->_TestDriveAdsValue = 2;
            rec->_CarType = VehicleTypes::SUV_01;
            catalogue->SortedDynamicCars.push_back(rec);
        }
        km::Prefs::SetString("CurrentCar", "Coupe");
        km::Prefs::SetInt("Coupe_TDWatchAdC", 0);
        VrelGameConstants::CurrentCarIndex = 1;
        VrelGameConstants::Last_Current_Index = 1;
        VrelEventsManager::TestDriveSource = "endscreen";
    }
    void TearDown() override {
        CarDynamicData::carDynamicData = nullptr;
        EventsTest::TearDown();
    }
};

TEST_F(TestDriveTest, StartIsSentOnlyForACarOnATestDrive) {
    VrelEventsManager::FireStartLevelTestDriveEventIfPossible();
    auto b = Briefs();
    ASSERT_EQ(b.size(), 1u);
    // Cut before the level so that the mode is compared exactly, while the session count further
    // on is checked only for being there.
    EXPECT_EQ(b[0].substr(0, b[0].find(" level=")), "start_level_test_drive content_name=license");
    EXPECT_NE(b[0].find(" item_category=suv_01 item_name=coupe item_no=2 source=endscreen session_count="),
              std::string::npos) << b[0];

    // Still videos to watch, or unlocked: nothing more.
    km::Prefs::SetInt("Coupe_TDWatchAdC", 1);
    VrelEventsManager::FireStartLevelTestDriveEventIfPossible();
    // Put back to 0 so that the next silence can come only from the car being unlocked.
    km::Prefs::SetInt("Coupe_TDWatchAdC", 0);
    VrelGameConstants::CarIsUnlocked.set("Coupe", true);
    VrelEventsManager::FireStartLevelTestDriveEventIfPossible();
    // The total is still 1, so neither of the two later calls recorded an event.
    EXPECT_EQ(Briefs().size(), 1u);
}

TEST_F(TestDriveTest, FreeDriveEndsTheTestDriveAtOnceAndAStoredIndexOutsideTheListIsLeftOut) {
    VrelGameConstants::GameMode = std::string("FreeDrive");
    // Outside the two-car list, so the start event goes out without its car fields instead of
    // reading past the end.
    VrelGameConstants::CurrentCarIndex = 9;
    // In free drive this one call records both the start and the end event; the explicit end call
    // after it adds nothing, which leaves two. The end event still names coupe as car 2 although
    // the current index is 9.
    VrelEventsManager::FireStartLevelTestDriveEventIfPossible();
    VrelEventsManager::FireEndLevelTestDriveEvent(true);   // nothing in free drive
    auto b = Briefs();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].find("item_category"), std::string::npos) << b[0];
    EXPECT_EQ(b[1].rfind("end_level_test_drive chapter_name=", 0), 0u);
    EXPECT_NE(b[1].find(" car_name=coupe car_no=2"), std::string::npos) << b[1];

    VrelGameConstants::GameMode = std::string("License");
    // Outside free drive the end call does record an event, and false is written as
    // end_reason=lose_by_health.
    VrelEventsManager::FireEndLevelTestDriveEvent(false);
    EXPECT_NE(Briefs().back().find(" car_no=2 end_reason=lose_by_health"), std::string::npos);
}

TEST_F(TestDriveTest, LevelStartNamesTheChapterLevelCarAndColourInOrder) {
    // The level start takes item_no from this garage number, 7, and not from the list position,
    // which would give 1 + 1 = 2.
    catalogue->SortedDynamicCars[1]->_CarNumbInGarage = 7;
    // Stored colours count from zero and the event from one, so 2 is reported as color_no=3.
    km::Prefs::SetInt("CurrentColorOf_Coupe", 2);
    VrelGameConstants::GameMode = std::string("ParkingGarage");
    // Deliberately differs from the running level, 5, bound below: the events say level=5, so the
    // running level is used over the stored one.
    VrelGameConstants::lastPlayedLevel = std::string("4");
    VrelGameConstants::CurrentTurnControl = VrelGameConstants::ControlTurnUsing::Arrow;
    AnalyticsHelper::START_LEVEL_SOURCE = "home_screen";
    analyticstest::FixedRunningLevel running(5);
    km::Bound<LevelNumberSource> boundLevel(AnalyticsHelper::runningLevel, running);
    // The first call records two events, the first-time one and then start_level. The second adds
    // one and the preview one more, which makes the four asserted below.
    AnalyticsHelper::StartLevelEvent();
    AnalyticsHelper::StartLevelEvent();   // the first-time event only once
    // A chapter preview reports its own event with the type word.
    VrelGameConstants::LevelPreviewInfo.state = VrelGameConstants::LevelPreviewState::Preview;
    AnalyticsHelper::START_LEVEL_TYPE = "preview_chapter";
    VrelGameConstants::CurrentCarIndex = 9;   // outside the list: the car's fields are left out
    AnalyticsHelper::StartLevelEvent();
    // The preview state is static, so it is reset here to keep later level starts from being
    // reported as previews.
    VrelGameConstants::LevelPreviewInfo.state = VrelGameConstants::LevelPreviewState::None;

    auto b = Briefs();
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0], "ftue_start_level_1 level_1=parking_garage");
    // Read after the events were recorded, which works because recording a level start leaves the
    // wallet alone.
    const std::string coins = std::to_string(ScoreManager::GetCoinBalance());
    EXPECT_EQ(b[1], "start_level content_name=parking_garage level=5 opening_coin_balance=" + coins +
                        " controls=arrow manual=off color_no=3 source=home_screen item_category=suv_01"
                        " item_name=coupe item_no=7 session_count=" + std::to_string(VrelGameConstants::SessionCounter.get()));
    EXPECT_EQ(b[2], b[1]);
    // With the index outside the list, color_no disappears along with the category, name and
    // number.
    EXPECT_EQ(b[3], "start_level_preview content_name=parking_garage level=5 opening_coin_balance=" + coins +
                        " controls=arrow manual=off source=home_screen type=preview_chapter session_count=" +
                        std::to_string(VrelGameConstants::SessionCounter.get()));
    // The preview queues no attribution name, and the first-time name is queued once, ahead of its
    // start_level.
    EXPECT_EQ(tracked, (std::vector<std::string>{"ftue_start_level_1", "start_level", "start_level"}));
}

TEST_F(EventsTest, PromotionEventsNameTheSlotCampaignAndKind) {
    // The flag is the campaign's kind: slot 2 is saved with true and reported as more_games, slot
    // 1 with false and reported as the other type.
    VrelGameConstants::SaveCampaignID(2, nlohmann::json{{"campaign", "spring"}}, true);
    VrelGameConstants::SaveCampaignID(1, nlohmann::json{{"campaign", "clip_1"}}, false);
    VrelGameConstants::lastPlayedLevel = std::string("3");
    AnalyticsHelper::LogPromoEvent(2);
    AnalyticsHelper::LogPromoEvent(1, false, "shown");
    auto b = Briefs();
    ASSERT_EQ(b.size(), 2u);
    // The mode "License" is written license_quest here, whereas the test drive event writes it as
    // license. The session value that follows varies, so the line is checked in two pieces around
    // it.
    EXPECT_EQ(b[0].rfind("tap_promotions content_name=license_quest level=3 slot=2 session=", 0), 0u) << b[0];
    EXPECT_NE(b[0].find(" campaign_type=more_games campaign=spring action=tap"), std::string::npos) << b[0];
    EXPECT_EQ(b[1].rfind("display_promotions ", 0), 0u);
    EXPECT_NE(b[1].find(" campaign_type=zindle campaign=clip_1 action=shown"), std::string::npos) << b[1];
}

}  // namespace
