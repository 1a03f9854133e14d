// Remote configuration: defaults, fetch and activation, typed reads, and the copy of the values
// into the game state.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "support/services_fixture.hpp"
#include "content/packs/level_pack_manager.hpp"
#include "state/game_constants.hpp"
#include "state/prefs_codec.hpp"
#include "state/remote_values.hpp"
#include "state/state_links.hpp"

using VGC = VrelGameConstants;
using servicestest::ServicesTest;

namespace {

struct RemoteValues : ServicesTest {
    // Runs the launch sequence to the end of the copy.
    RemoteConfigHelper* Launch(int events) {
        auto* h = Helper();
        h->InitializeRemoteConfig();
        EXPECT_TRUE(Pump([&] { return fetchedEvents >= events; })) << "events seen: " << fetchedEvents;
        km::Engine::Run(3);
        return h;
    }
    void Document(const nlohmann::json& doc) { server->Put("/remote_config.json", doc.dump()); }
    // A later fetch: past the cache time, so the server is asked again.
    void Refetch(RemoteConfigHelper* h, int events) {
        nowMs += 60'000;
        int before = fetchedEvents;
        h->FetchValues();
        EXPECT_TRUE(Pump([&] { return fetchedEvents >= before + events; }));
        km::Engine::Run(3);
    }
};

}  // namespace

TEST_F(RemoteValues, WithoutAnAddressTheDefaultsReachTheGameStateAndTheEventComesOnce) {
    km::LogCapture log;
    auto* h = Launch(1);
    EXPECT_FALSE(VGC::isRemoteConfigDataReady);
    EXPECT_EQ(fetchedEvents, 1);
    EXPECT_TRUE(log.Contains("Fetch encountered an error."));
    EXPECT_TRUE(log.Contains("DONE RC"));
    EXPECT_EQ(VGC::InterstitialTimer.get(), 60);
    EXPECT_EQ(VGC::UnlockParkingGarageReqCoins.get(), 25000);
    EXPECT_EQ(VGC::UnlockOnRetryCount.get(), 2) << "1 stored plus one";
    EXPECT_EQ(GameConstants::StarSelfDestructTime.get(), 15);
    EXPECT_EQ(VGC::XPBonusMultiplier.get(), 1.25f);
    EXPECT_EQ(VGC::DefaultCoinsGiven.get(), 1) << "the one grant happens even when the amount is 0";
    EXPECT_EQ(PrefsPassThrough::getInt("coinbalance"), 0);
    EXPECT_EQ(h->FetchIntValue("car_data"), 0) << "no default: the empty value";
    EXPECT_EQ(h->FetchStringValue("asset_bundle_url"), "");
    // The installed default of the test-drive order reaches the game state as its member's text.
    EXPECT_EQ(nlohmann::json::parse(VGC::TestDriveUpsells_1_JSON.get()).at(0).at("car"), "Nissan_GTR");
}

// The test-drive order arrives as JSON text that is written out again for the game state; text
// nested far past any real order is refused like a malformed one, and the installed order stays.
TEST_F(RemoteValues, ATestDriveOrderNestedTooDeeplyKeepsThePreviousOrder) {
    Serve();
    Document({{"test_drive_upsell_order",
               R"({"test_drive_upsells": )" + std::string(100000, '[') + std::string(100000, ']') + "}"}});
    km::LogCapture log;
    Launch(2);
    EXPECT_EQ(log.Count("test_drive_upsell_order", km::LogLevel::Warning), 1);
    EXPECT_EQ(nlohmann::json::parse(VGC::TestDriveUpsells_1_JSON.get()).at(0).at("car"), "Nissan_GTR");
}

TEST_F(RemoteValues, FetchedValuesAreActivatedBeforeTheyAreCopied) {
    Serve();
    Document({{"interstitial_timer", 90}, {"revive_coins_2", 333}, {"latest_version", 5.5}, {"big", 4294967297LL},
              {"gift_rewards", "100,,300"}, {"doublecoins_increment", "1, 2 ,3,4,5,6"}, {"unlock_on_retries", 3},
              {"xp_bonus_multiplier", 1.5}, {"freedrive_preview_time", 45}});
    std::vector<std::pair<bool, int>> seen;   // at each event: ready flag, interstitial timer in the state
    auto token = RemoteConfigHelper::OnRemoteConfigDataFetched.Add(
        [&] { seen.push_back({VGC::isRemoteConfigDataReady, VGC::InterstitialTimer.get()}); });
    km::LogCapture log;
    auto* h = Launch(2);
    EXPECT_TRUE(VGC::isRemoteConfigDataReady);
    ASSERT_EQ(seen.size(), 2u) << "once after activation, once after the copy";
    EXPECT_EQ(seen[0], (std::pair<bool, int>{true, 60})) << "activated, not yet copied";
    EXPECT_EQ(seen[1], (std::pair<bool, int>{true, 90})) << "the fetched value reached the game state";
    EXPECT_EQ(VGC::Revive_Coins_2.get(), 333);
    EXPECT_EQ(VGC::UnlockOnRetryCount.get(), 4);
    EXPECT_EQ(VGC::XPBonusMultiplier.get(), 1.5f);
    EXPECT_EQ(VGC::freeDrivePreviewTime, 45);
    EXPECT_EQ(VGC::Rewards, (std::array<int, 5>{100, 300, 300, 400, 500})) << "empty pieces dropped; the rest kept";
    EXPECT_EQ(VGC::DoubleCoinsIncrement, (std::array<int, 5>{1, 2, 3, 4, 5})) << "a sixth value has no entry";
    EXPECT_EQ(log.Count("doublecoins_increment", km::LogLevel::Warning), 1);
    EXPECT_EQ(h->FetchIntValue("big"), 0) << "never wrapped to its low 32 bits: refused, and no default";
    log.Clear();
    EXPECT_EQ(h->FetchFloatValue("latest_version"), 5.5f);
    EXPECT_TRUE(log.Contains("RemoteConfigHelperlatest_version Float Value 5"));
    RemoteConfigHelper::OnRemoteConfigDataFetched.Remove(token);
}

// Each remote number has a type and a range: text, lists, objects, numbers past 32 bits or past
// the key's range give way to the installed default with one log line naming the key.
TEST_F(RemoteValues, HostileValuesGiveWayToTheBuiltInDefaults) {
    Serve();
    const struct {
        const char* key;
        nlohmann::json sent;
        std::function<double()> stored;
        double expected;
    } cases[] = {
        {"unlock_night_coins", -50000, [] { return VGC::UnlockNightReqCoins.get(); }, 40000},
        {"revive_coins_1", -777, [] { return VGC::Revive_Coins_1.get(); }, 200},
        {"interstitial_timer", -5, [] { return VGC::InterstitialTimer.get(); }, 60},
        {"UnlockParkingGarage_Coins", "abc", [] { return VGC::UnlockParkingGarageReqCoins.get(); }, 25000},
        {"UnlockCarControl_Coins", {1, 2}, [] { return VGC::UnlockCarControlReqCoins.get(); }, 25000},
        {"UnlockRoadSigns_Coins", {{"a", 1}}, [] { return VGC::UnlockRoadSignsReqCoins.get(); }, 35000},
        {"UnlockFreeDrive_coins", 1e300, [] { return VGC::UnlockFreeDriveReqCoins.get(); }, 50000},
        {"unlock_weather_coins", 4294967301LL, [] { return VGC::UnlockWeatherReqCoins.get(); }, 25000},
        {"unlock_on_retries", 2147483647, [] { return VGC::UnlockOnRetryCount.get(); }, 2},
        {"xp_bonus_multiplier", 1e300, [] { return VGC::XPBonusMultiplier.get(); }, 1.25},
        {"store_video_coin_amt", 2147483647, [] { return VGC::RewardVideo_Store_Coins.get(); }, 350},
        {"grace_plays", "", [] { return VGC::Grace_plays.get(); }, 3},
        {"gift_interval_time", -1, [] { return VGC::RewardInterval.get(); }, 0.25},
        {"freedrive_preview_time", 0, [] { return VGC::freeDrivePreviewTime; }, 120},
        {"revive_coins_3", 123.9, [] { return VGC::Revive_Coins_3.get(); }, 123},   // in range: a fraction drops
    };
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& k : cases) doc[k.key] = k.sent;
    doc["gift_rewards"] = "150,-5,99999999";
    Document(doc);
    VGC::Rewards = {100, 200, 300, 400, 500};   // in memory: an earlier test may have changed it
    km::LogCapture log;
    auto* h = Launch(2);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.key);
        EXPECT_FLOAT_EQ(k.stored(), k.expected);
        const bool refused = k.expected != 123;
        EXPECT_EQ(log.Count(std::string("remote value ") + k.key + " refused", km::LogLevel::Warning), refused ? 1 : 0);
    }
    EXPECT_EQ(VGC::Rewards, (std::array<int, 5>{150, 200, 300, 400, 500})) << "entries out of range keep their values";
    // The readers outside the copy take the same checks.
    EXPECT_EQ(h->FetchIntValue("unlock_night_coins"), 40000);
    EXPECT_EQ(StateLinks::RemoteInt("revive_coins_1"), 200);
}

// Every installed default is a value its own range accepts, and every number the game reads has
// a range.
TEST_F(RemoteValues, EveryDefaultLiesInItsRange) {
    auto* h = Helper();
    h->InitializeRemoteConfig();
    int numbers = 0;
    for (const auto& [key, value] : h->defaults) {
        const auto* r = remote_values::Find(key);
        if (!r) continue;
        ++numbers;
        std::string why;
        const bool ok = r->kind == remote_values::Kind::Float ? remote_values::ParseFloat(key, value.AsString(), &why).has_value()
                        : r->kind == remote_values::Kind::Int ? remote_values::ParseInt(key, value.AsString(), &why).has_value()
                                                              : true;
        EXPECT_TRUE(ok) << key << ": " << why;
    }
    for (const auto& r : remote_values::All())
        EXPECT_TRUE(h->defaults.contains(r.key)) << r.key << " has no default";
    EXPECT_GT(numbers, 0);
}

TEST_F(RemoteValues, StartingCoinsRiseOnlyAndAreGrantedOnce) {
    Serve();
    Document({{"DefaultCoins_balance", 0}});
    auto* h = Launch(2);
    EXPECT_EQ(VGC::DefaultCoinBalance.get(), 0);
    EXPECT_EQ(VGC::DefaultCoinsGiven.get(), 1);
    EXPECT_EQ(PrefsPassThrough::getInt("coinbalance"), 0);
    Document({{"DefaultCoins_balance", 500}});
    Refetch(h, 2);
    EXPECT_EQ(VGC::DefaultCoinBalance.get(), 500);
    EXPECT_EQ(PrefsPassThrough::getInt("coinbalance"), 0) << "granted once, at the first copy";
    Document({{"DefaultCoins_balance", 200}});
    Refetch(h, 2);
    EXPECT_EQ(VGC::DefaultCoinBalance.get(), 500) << "a lower remote value never lowers it";
}

TEST_F(RemoteValues, LevelDataAddressesMustBeFetchable) {
    Serve();
    Document({{"license_quest_dynamic_level_data_url", "http://127.0.0.1:9/license.json"},
              {"parking_garage_level_data_url", "http://content.example.com/parking.json"},
              {"car_control_dynamic_level_data_url", "file:///etc/passwd"},
              {"road_signs_dynamic_level_data_url", "https://content.example.com/roadsigns.json"},
              {"night_dynamic_level_data_url", ""}});
    VGC::ParkingGarageDynamicLevelDataURL = "https://kept.example.com/p.json";
    km::LogCapture log;
    Launch(2);
    EXPECT_EQ(VGC::LicenseTestDynamicLevelDataURL.get(), "http://127.0.0.1:9/license.json") << "loopback http is fine";
    EXPECT_EQ(VGC::RoadSignsDynamicLevelDataURL.get(), "https://content.example.com/roadsigns.json");
    EXPECT_EQ(VGC::ParkingGarageDynamicLevelDataURL.get(), "https://kept.example.com/p.json") << "plain http elsewhere is refused";
    EXPECT_FALSE(VGC::CarControlDynamicLevelDataURL.exists()) << "another scheme is refused";
    EXPECT_FALSE(VGC::NightDynamicLevelDataURL.exists());
    // Parking, car control and the empty night address; the weather default is only a path (no
    // host in a test run), which is no fault.
    EXPECT_EQ(log.Count("is not an address the game fetches", km::LogLevel::Warning), 3);
}

TEST_F(RemoteValues, ThrottledAndFailedFetchesStillCopy) {
    Serve();
    server->SetFailWith(429);
    km::LogCapture log;
    Launch(1);
    EXPECT_EQ(log.Count("throttled"), 1) << "the reason once";
    EXPECT_TRUE(log.Contains("DONE RC"));
    EXPECT_FALSE(VGC::isRemoteConfigDataReady);
    EXPECT_EQ(fetchedEvents, 1);
}

// A failed fetch is told once, with its reason, and never again as an unknown one.
TEST_F(RemoteValues, AFailedFetchIsToldOnceWithItsReason) {
    Serve();
    server->SetFailWith(500);
    km::LogCapture log;
    Launch(1);
    EXPECT_EQ(log.Count("server answered 500"), 1);
    EXPECT_EQ(log.Count("Fetch encountered an error"), 0) << "the service said it already";
    EXPECT_FALSE(log.Contains("unknown reason"));
    EXPECT_TRUE(log.Contains("DONE RC"));
}

// A start logs what it read, but a long value (a whole document) only by its start and length.
TEST_F(RemoteValues, LongValuesAreNotLoggedWhole) {
    Serve();
    Document({{"more_games", std::string(500, 'g')}});
    km::LogCapture log;
    Launch(2);
    EXPECT_TRUE(log.Contains("(500 characters)"));
    for (auto& line : log.lines()) EXPECT_EQ(line.find(std::string(100, 'g')), std::string::npos) << line;
}

TEST_F(RemoteValues, OneHelperSurvives) {
    auto* first = Helper();
    km::CreateObject("RemoteConfig2")->AddComponent<RemoteConfigHelper>();
    km::Engine::Tick(0.02);
    EXPECT_EQ(RemoteConfigHelper::instance.get(), first);
    EXPECT_EQ(km::FindObject("RemoteConfig2"), nullptr);
    EXPECT_EQ(first->cacheExpiration, 30);
}

// The free-drive coin value is handed to whatever holds it, and the pack downloader's base location
// is the default of "asset_bundle_url": a served document without the key leaves it as it was.
TEST_F(RemoteValues, TheCoinValueIsHandedOnAndThePackLocationIsTheBundleDefault) {
    struct Fakes : FreeDriveCoinValue {
        std::vector<int> coinValues;
        void SetFreeDriveCoinValue(int value) override { coinValues.push_back(value); }
    } fakes;
    km::Bound<FreeDriveCoinValue> boundCoins(RemoteConfigHelper::freeDriveCoinValue, fakes);
    LevelPackManager::SetLevel_Pack_URL("https://packs.kestrelmark.example/live/");
    Serve();
    Document({{"FreeDriveCoinValue", 7}});
    auto* h = Launch(2);
    ASSERT_FALSE(fakes.coinValues.empty());
    EXPECT_EQ(fakes.coinValues.back(), 7);
    EXPECT_EQ(h->FetchStringValue("asset_bundle_url"), "https://packs.kestrelmark.example/live/");
}
