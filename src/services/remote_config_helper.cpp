/*
 * Turns remote configuration into game settings, with built-in defaults beneath them. Control runs
 * in one chain: InitializeRemoteConfig installs the defaults, its callback starts the fetch,
 * FetchComplete activates after a success, and LoadDynamicData then copies the values into the
 * game state, also when nothing was activated. The numeric reads fall back on the same defaults
 * table when a value is refused, so the table has to be filled first. Service callbacks hold a Ref
 * to the component and give up if it is gone. Listeners are told after an activation and again
 * after the copy.
 */
#include "services/remote_config_helper.hpp"

#include <charconv>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

#include "content/car_dynamic_data.hpp"
#include "content/packs/level_pack_manager.hpp"
#include "engine/core/object.hpp"
#include "engine/core/outside_json.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/singleton.hpp"
#include "engine/net/http.hpp"
#include "state/game_constants.hpp"
#include "state/remote_values.hpp"
#include "state/services_config.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"

using nlohmann::json;
using VGC = VrelGameConstants;

KM_COMPONENT(RemoteConfigHelper) {
    t.Field("default_more_games_android", &RemoteConfigHelper::default_more_games_android);
    t.Field("default_zindle_android", &RemoteConfigHelper::default_zindle_android);
    t.Field("default_testDriveOrder", &RemoteConfigHelper::default_testDriveOrder);
    t.Method("InitializeRemoteConfig", &RemoteConfigHelper::InitializeRemoteConfig);
}

namespace remote_lists {
// Splits at commas, trims each piece and drops the empty ones, so later pieces move up: "100,,300"
// gives 100 and 300. An unreadable piece keeps its place instead: "100,x,300" gives 100, nullopt,
// 300. Empty text gives an empty list.
std::vector<std::optional<int>> Parse(std::string_view text) {
    std::vector<std::optional<int>> out;
    size_t start = 0;
    // The bound includes text.size() because a trailing comma leaves start exactly there. For "1,"
    // the second pass sees an empty piece at 2, drops it and ends.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string_view piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.front()))) piece.remove_prefix(1);
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.back()))) piece.remove_suffix(1);
        if (!piece.empty()) {
            std::string_view digits = piece;
            // std::from_chars does not accept a leading plus sign, so it is removed first: "+5"
            // reads as 5.
            if (digits.front() == '+') digits.remove_prefix(1);
            int v = 0;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
            // The whole piece has to be consumed. "12a" stops early and "99999999999" overflows
            // int, so both become nullopt rather than a partial or wrapped number.
            if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty()) out.emplace_back(v);
            else out.emplace_back(std::nullopt);
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}
}  // namespace remote_lists

namespace {

// A remote value as the log shows it: whole when short, else its start and its length, so a
// start does not write whole documents (car tables, price lists) into the log.
std::string Shown(const std::string& v) {
    constexpr size_t kShown = 80;
    if (v.size() <= kShown) return v;
    // A value of 81 characters shows its first 80 and then "... (81 characters)".
    return v.substr(0, kShown) + "... (" + std::to_string(v.size()) + " characters)";
}

// The result of the load is not checked here. The test-drive order is validated by parsing in
// InitializeRemoteConfig; the other texts go into the defaults as they come.
std::string TextAsset(const std::string& path) {
    std::string text;
    km::Resources::LoadText(path, text);
    return text;
}

// A remote address is used only when the HTTP client would fetch it: https, or http to this machine.
// A default that is only a path means no level-data host is configured: quietly nothing to take.
bool AcceptAddress(std::string_view key, const std::string& url) {
    std::string why;
    if (km::Http::IsUrlAllowed(url, &why)) return true;
    if (!url.empty() && url.front() == '/') return false;
    km::Log::Warning("remote value " + std::string(key) + " is not an address the game fetches (" + why +
                     "); the previous one stays");
    return false;
}

std::string DateTimeText(std::int64_t msSinceEpoch) {
    // Whole seconds are enough for the log, so the milliseconds are cut off, and the text is in
    // UTC: 90061000 ms becomes 90061 s, shown as "1970-01-02 01:01:01".
    std::time_t t = static_cast<std::time_t>(msSinceEpoch / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

}  // namespace

void RemoteConfigHelper::Awake() {
    cacheExpiration = 30;   // a value stored with the scene never takes effect
    // A component that does not get the claim leaves before binding, so the content and state
    // links stay with the instance that holds it.
    if (!km::ClaimSingleton(this, instance)) return;
    ContentLinks::remote.Bind(*this);
    StateLinks::remote.Bind(*this);
}

void RemoteConfigHelper::OnDestroy() {
    // A component that never became the instance must not clear it or unbind the links, which
    // belong to the live one.
    if (instance.get() != this) return;
    instance.reset();
    ContentLinks::remote.Unbind(*this);
    StateLinks::remote.Unbind(*this);
}

// --- defaults, fetch and activation --------------------------------------------------------------

void RemoteConfigHelper::InitializeRemoteConfig() {
    km::Log::Info("REMOTECONFIGHELPER InitializeRemoteConfig");
    // FetchValues passes this duration on, so it is set before the fetch can start.
    cacheTime = std::chrono::duration<double>(cacheExpiration);
    const std::string host = ServicesConfig::Get().levelDataHost;
    // Host and path are simply joined. With an empty host the default is a bare path such as
    // "/dynamic_values/...", which AcceptAddress later turns down without a warning, leaving the
    // setting as it was.
    auto levelData = [&](const char* path) { return km::ConfigValue(host + path); };

    // Exceptions are off, so broken text yields a discarded value to test. The check comes before
    // the defaults table or the service is touched: on failure this call installs nothing, starts
    // no fetch and leaves fetchAnswered unchanged.
    json order = json::parse(TextAsset(default_testDriveOrder), nullptr, false);
    if (order.is_discarded() || !order.is_object() || !order.contains("test_drive_upsells")) {
        km::Log::Error("REMOTECONFIGHELPER defaults not installed: the built-in test-drive order " + default_testDriveOrder +
                       " is not a JSON object with \"test_drive_upsells\"");
        return;
    }

    // This table has two uses: it is handed to the service, and FetchIntValue and FetchFloatValue
    // look up their fallback in it. Entries read from current settings, such as coin_flip_timer,
    // make the present value the default. A new numeric key needs a row here, or its fallback is
    // 0.
    defaults = {
        {"more_games", TextAsset(default_more_games_android)},
        {"ingame_multi_promo", TextAsset(default_zindle_android)},
        {"interstitial_timer", 60}, {"DefaultCoins_balance", 0},
        {"UnlockParkingGarage_Coins", 25000}, {"UnlockCarControl_Coins", 25000}, {"UnlockRoadSigns_Coins", 35000},
        {"unlock_night_coins", 40000}, {"UnlockFreeDrive_coins", 50000}, {"RoadSignsReward_coins", 1},
        {"unlock_weather_coins", 25000}, {"RoadSignsPenalty_credits", 2}, {"TrafficSignalReward_credits", 1},
        {"TrafficSignalPenalty_credits", 2}, {"BlinkersReward_credits", 1}, {"BlinkersPenalty_credits", 2},
        {"SeatBeltReward_credits", 1}, {"SeatBeltPenalty_credits", 2}, {"EngineStartReward_coins", 100},
        {"interimscreencarpricerange", 100}, {"InGameBanner", 1}, {"ingame_banner_night", 1}, {"FreeDriveCoinValue", 1},
        {"revive_coins_1", 200}, {"revive_coins_2", 300}, {"revive_coins_3", 400}, {"grace_plays", 3},
        {"grace_message", "Please switch on your internet to continue playing"}, {"license_test_credits", 1},
        {"parking_garage_unlock_at_xp", 12}, {"car_control_unlock_at_xp", 20}, {"road_signs_unlock_at_xp", 28},
        {"weather_unlock_at_xp", 34}, {"night_unlock_at_xp", 42}, {"free_drive_unlock_at_xp", 50},
        {"unlock_on_retries", 1}, {"free_drive_star_respawn_time", 5}, {"free_drive_star_self_destruct_time", 15},
        {"store_video_coin_amt", 350}, {"store_video_timer", 300}, {"xp_bonus_multiplier", 1.25f},
        {"gift_interval_time", 0.25f}, {"pause_ads_timer_interim_screen", 120}, {"pause_ads_timer_end_screen", 120},
        {"pause_ads_popup_pos", 3}, {"pause_ads_bonus_coins", 200}, {"gift_rewards", "100,200,300,400,500"},
        {"doublecoins_increment", "10,20,25,30,50"},
        {"license_quest_dynamic_level_data_url", levelData("/dynamic_values/valq/ios/5_0/LicenseQuest_LevelData_iOS_VALQ_v4.json")},
        {"parking_garage_level_data_url", levelData("/dynamic_values/valq/ios/4_4/ParkingGarage_LevelData_VALQ_v2.json")},
        {"car_control_dynamic_level_data_url", levelData("/dynamic_values/valq/ios/4_4/CarControl_LevelData_VALQ_v2.json")},
        {"road_signs_dynamic_level_data_url", levelData("/dynamic_values/valq/ios/4_4/RoadSigns_LevelData_VALQ_v2.json")},
        {"night_dynamic_level_data_url", levelData("/dynamic_values/valq/ios/4_4/night_level_data_valq_ios_4_4_v2.json")},
        {"weather_dynamic_level_data_url", levelData("/dynamic_values/valq/ios/4_4/Weather_LevelData_VALQ_v2.json")},
        // A fetch without the key keeps the pack location as it stands.
        {"asset_bundle_url", LevelPackManager::Level_Pack_URL()},
        {"unlock_colors_with_car", 0},
        {"rvs_to_unlock_parkinggarage", 20}, {"rvs_to_unlock_carcontrol", 20}, {"rvs_to_unlock_roadsigns", 30},
        {"rvs_to_unlock_weather", 20}, {"rvs_to_unlock_night", 35}, {"rvs_to_unlock_freedrive", 45},
        {"gameover_car_unlock_popup_freq", 5},
        {"lvls_to_unlock_parkinggarage", 50}, {"lvls_to_unlock_carcontrol", 45}, {"lvls_to_unlock_roadsigns", 25},
        {"lvls_to_unlock_weather", 45}, {"lvls_to_unlock_night", 15}, {"lvls_to_unlock_freedrive", 15},
        {"preview_levels_parkinggarage", 4}, {"preview_levels_carcontrol", 4}, {"preview_levels_roadsigns", 4},
        {"preview_levels_weather", 4}, {"preview_levels_night", 4}, {"chapter_preview_interval", 2},
        {"chapter_preview_ads", 1}, {"freedrive_preview_time", 120}, {"preview_levels_freedrive", 4},
        {"test_drive_upsell_order", TextAsset(default_testDriveOrder)},
        {"test_drive_show_in_garage", VGC::TestDriveShowInGarage.get()},
        {"test_drive_levels_count", VGC::TestDriveLevelsCount.get()},
        {"coin_flip_timer", VGC::InterimCoinFlipTimer.get()},
        {"latest_version", 5.5f},
        {"att_session_count", 3},
    };
    // Only the value under the key is stored, as JSON text, so an order is in place before any
    // fetch answers. LoadDynamicData later replaces it in the same form.
    VGC::TestDriveUpsells_1_JSON = order["test_drive_upsells"].dump();

    km::Log::Info("PROMOS: Setting default values");
    km::Log::Info("PROMOS: Setting default values");
    km::Ref<RemoteConfigHelper> self(this);
    // The fetch starts from the callback, not after this call, so the defaults are installed
    // before fetched values can arrive. The Ref is tested because the component may be destroyed
    // in between.
    Service().SetDefaults(defaults, [self] {
        if (!self) return;
        km::Log::Info("PROMOs: " + Shown(self->FetchStringValue("latest_version")));
        self->FetchValues();
    });
}

void RemoteConfigHelper::FetchValues() {
    km::Log::Info("REMOTECONFIGHELPER FetchValues Start");
    for (auto& key : Service().Keys()) km::Log::Info(" remoteconfig KEY: " + key);
    km::Ref<RemoteConfigHelper> self(this);
    Service().FetchAsync(cacheTime.count(), [self](const km::FetchResult& r) {
        if (self) self->FetchComplete(r);
    });
    // This is logged once the fetch has been requested; the answer is handled in FetchComplete.
    km::Log::Info("REMOTECONFIGHELPER FetchValues");
}

// The outcome passed in serves the log alone. What happens next depends on the service's
// lastFetchStatus: Success activates first and copies afterwards, while any other status goes
// straight to the copy with the values the service can give. Each path sets fetchAnswered and
// starts LoadDynamicData once, provided the component is still alive when an activation answers.
void RemoteConfigHelper::FetchComplete(const km::FetchResult& fetch) {
    switch (fetch.outcome) {
    case km::FetchOutcome::Cancelled: km::Log::Info("Fetch canceled."); break;
    // The service has usually logged the failure with its reason already; once is enough.
    case km::FetchOutcome::Faulted:
        if (!fetch.logged) km::Log::Info("Fetch encountered an error. " + fetch.error);
        break;
    case km::FetchOutcome::Completed: km::Log::Info("Fetch completed successfully!"); break;
    }
    // Taken before activation and captured by value, so OnActivated reports the fetch time
    // belonging to this answer.
    const km::ConfigInfo info = Service().info();
    bool activating = false;
    switch (info.lastFetchStatus) {
    case km::LastFetchStatus::Success: {
        activating = true;
        km::Ref<RemoteConfigHelper> self(this);
        // The copy waits for the activation, so the game state gets the fetched values.
        Service().ActivateAsync([self, info](bool) {
            if (!self) return;
            // OnActivated goes first, so its listeners can use the typed reads on active values,
            // but the game settings have not been copied yet. A listener that needs the settings
            // has to rely on the second raise, at the end of LoadDynamicData.
            self->OnActivated(info);
            self->StartRoutine(self->LoadDynamicData());
        });
        break;
    }
    case km::LastFetchStatus::Failure:
        // The reason was given above (or by the service); an error is never "unknown" here.
        if (info.lastFetchFailureReason == km::FetchFailureReason::Throttled && !fetch.logged)
            km::Log::Info("Fetch throttled until " + DateTimeText(info.throttledEndTimeMs));
        break;
    case km::LastFetchStatus::Pending: break;
    }
    km::Log::Info("REMOTECONFIGHELPER FetchComplete");
    km::Log::Info("REMOTECONFIGHELPER Going to start");
    // Without an activation fetchAnswered is still set, so code waiting for an answer is released.
    // isRemoteConfigDataReady is not set on this path, which lets callers tell the two cases
    // apart.
    if (!activating) {
        fetchAnswered = true;
        StartRoutine(LoadDynamicData());
    }
}

void RemoteConfigHelper::OnActivated(const km::ConfigInfo& info) {
    VGC::isRemoteConfigDataReady = true;
    fetchAnswered = true;
    km::Log::Info("Remote data loaded and ready (last fetch time " + DateTimeText(info.fetchTimeMs) + ").");
    if (OnRemoteConfigDataFetched.count() > 0) OnRemoteConfigDataFetched.Raise();
}

// --- typed reads ---------------------------------------------------------------------------------

// Each number is checked against its key's type and range (state/remote_values.hpp): one that is
// refused gives way to the installed default, never to a wrapped or zeroed figure.
int RemoteConfigHelper::FetchIntValue(std::string_view key, int) {
    const std::string k(key);
    std::int32_t builtIn = 0;
    if (auto d = defaults.find(k); d != defaults.end())
        builtIn = remote_values::ParseInt(key, d->second.AsString()).value_or(0);
    const std::int32_t v = remote_values::Int(key, Service().GetValue(k), builtIn);
    km::Log::Info("RemoteConfigHelper" + k + " Value " + std::to_string(v));
    return v;
}

// Text is returned as the service gives it, with no check or fallback here. Callers that need a
// certain form test it themselves, as LoadDynamicData does for addresses, lists and the test-drive
// order.
std::string RemoteConfigHelper::FetchStringValue(std::string_view key) {
    std::string v = Service().GetString(std::string(key));
    km::Log::Info("RemoteConfigHelper" + std::string(key) + " String Value " + Shown(v));
    return v;
}

float RemoteConfigHelper::FetchFloatValue(std::string_view key) {
    const std::string k(key);
    float builtIn = 0;
    if (auto d = defaults.find(k); d != defaults.end())
        builtIn = remote_values::ParseFloat(key, d->second.AsString()).value_or(0.f);
    const float v = remote_values::Float(key, Service().GetValue(k), builtIn);
    // Only the log line is cut to a whole number: 1.25 is logged as 1 and returned as 1.25. The
    // 9e18 limit keeps the cast inside the range of long long; larger values, infinities and NaN
    // are printed as doubles, since casting them would be undefined.
    double whole = std::trunc(static_cast<double>(v));
    km::Log::Info("RemoteConfigHelper" + k + " Float Value " +
                  (std::fabs(whole) < 9e18 ? std::to_string(static_cast<long long>(whole)) : std::to_string(whole)));
    return v;
}

// --- the copy into the game state ----------------------------------------------------------------

km::Routine RemoteConfigHelper::LoadDynamicData() {
    // Everything is written after the single wait below. From there to the last raise the routine
    // does not suspend, so no frame runs with the settings half copied. Adding another co_await in
    // between would break that.
    km::Log::Info("REMOTECONFIGHELPER LoadDynamicData");
    co_await km::EndOfFrame{};

    // One row ties a remote key to the setting it fills. A new integer setting needs a row in one
    // of these tables and, for a useful fallback, an entry in the defaults.
    struct IntCopy {
        const char* key;
        const Setting<int>* target;
    };
    const IntCopy first[] = {
        {"interstitial_timer", &VGC::InterstitialTimer},
    };
    const IntCopy ints[] = {
        {"UnlockParkingGarage_Coins", &VGC::UnlockParkingGarageReqCoins},
        {"UnlockCarControl_Coins", &VGC::UnlockCarControlReqCoins},
        {"UnlockRoadSigns_Coins", &VGC::UnlockRoadSignsReqCoins},
        {"unlock_night_coins", &VGC::UnlockNightReqCoins},
        {"UnlockFreeDrive_coins", &VGC::UnlockFreeDriveReqCoins},
        {"RoadSignsReward_coins", &VGC::RoadSignsCoinsReward},
        {"unlock_weather_coins", &VGC::UnlockWeatherReqCoins},
        {"RoadSignsPenalty_credits", &VGC::RoadSignsCoinsPenalty},
        {"TrafficSignalReward_credits", &VGC::TrafficSignalsCoinsReward},
        {"TrafficSignalPenalty_credits", &VGC::TrafficSignalsCoinsPenalty},
        {"BlinkersReward_credits", &VGC::BlinkersCoinsReward},
        {"BlinkersPenalty_credits", &VGC::BlinkersCoinsPenalty},
        {"SeatBeltReward_credits", &VGC::PutSeatBeltCoinsReward},
        {"SeatBeltPenalty_credits", &VGC::PutSeatBeltCoinsPenalty},
        {"EngineStartReward_coins", &VGC::EngineStartReward},
        {"interimscreencarpricerange", &VGC::InterimScreenCarPriceRange},
        {"InGameBanner", &VGC::IsInGameBannerOn},
        {"ingame_banner_night", &VGC::IsNightModeBannerOn},
    };
    const IntCopy revive[] = {
        {"revive_coins_1", &VGC::Revive_Coins_1},
        {"revive_coins_2", &VGC::Revive_Coins_2},
        {"revive_coins_3", &VGC::Revive_Coins_3},
    };
    struct TextCopy {
        const char* key;
        const Setting<std::string>* target;
    };
    // Addresses have their own table because each must pass AcceptAddress before it is stored; the
    // integer tables are written without a further check.
    const TextCopy locations[] = {
        {"license_quest_dynamic_level_data_url", &VGC::LicenseTestDynamicLevelDataURL},
        {"parking_garage_level_data_url", &VGC::ParkingGarageDynamicLevelDataURL},
        {"car_control_dynamic_level_data_url", &VGC::CarControlDynamicLevelDataURL},
        {"road_signs_dynamic_level_data_url", &VGC::RoadSignsDynamicLevelDataURL},
        {"night_dynamic_level_data_url", &VGC::NightDynamicLevelDataURL},
        {"weather_dynamic_level_data_url", &VGC::WeatherDynamicLevelDataURL},
    };
    const IntCopy later[] = {
        {"parking_garage_unlock_at_xp", &VGC::UnlockParkingGarageXP},
        {"car_control_unlock_at_xp", &VGC::UnlockCarControlXP},
        {"road_signs_unlock_at_xp", &VGC::UnlockRoadSignsXP},
        {"free_drive_unlock_at_xp", &VGC::UnlockFreeDriveXP},
        {"night_unlock_at_xp", &VGC::UnlockNightXP},
        {"weather_unlock_at_xp", &VGC::UnlockWeatherXP},
        {"unlock_on_retries", &VGC::UnlockOnRetryCount},   // its setter stores the value plus one
        {"free_drive_star_respawn_time", &GameConstants::StarsRespawnTime},
        {"free_drive_star_self_destruct_time", &GameConstants::StarSelfDestructTime},
        {"store_video_coin_amt", &VGC::RewardVideo_Store_Coins},
        {"store_video_timer", &VGC::StoreRewardedVideoTimer},
    };
    const IntCopy pauses[] = {
        {"pause_ads_timer_interim_screen", &VGC::PauseAdsTimerInterimScreen},
        {"pause_ads_timer_end_screen", &VGC::PauseAdsTimerEndScreen},
        {"pause_ads_popup_pos", &VGC::PauseAdsPopupPos},
        {"pause_ads_bonus_coins", &VGC::PauseAdsRewardCoins},
        {"coin_flip_timer", &VGC::InterimCoinFlipTimer},
    };
    // Values go through the setting's set, so a setter that alters them takes part: with
    // unlock_on_retries at 1, the stored count is 2. The integer has already been range-checked by
    // FetchIntValue.
    auto copyInts = [this](auto& rows) {
        for (auto& r : rows) r.target->set(FetchIntValue(r.key));
    };

    copyInts(first);
    VGC::ApplyDefaultCoinBalance(FetchIntValue("DefaultCoins_balance"));
    copyInts(ints);
    // The value is read, and so logged, even when no receiver is bound; it is handed over only if
    // the port is.
    int freeDriveCoin = FetchIntValue("FreeDriveCoinValue");
    if (freeDriveCoinValue) freeDriveCoinValue->SetFreeDriveCoinValue(freeDriveCoin);
    copyInts(revive);
    for (auto& r : locations) {
        std::string url = FetchStringValue(r.key);
        // A refused address leaves the setting untouched, so an earlier usable location survives a
        // bad remote value.
        if (AcceptAddress(r.key, url)) r.target->set(url);
    }
    VGC::Grace_plays = FetchIntValue("grace_plays");
    VGC::Grace_plays_message = FetchStringValue("grace_message");
    VGC::LicenseTestCredits = FetchIntValue("license_test_credits");
    VGC::LatestAppVersion = FetchFloatValue("latest_version");
    copyInts(later);
    VGC::XPBonusMultiplier = FetchFloatValue("xp_bonus_multiplier");
    VGC::RewardInterval = FetchFloatValue("gift_interval_time");
    copyInts(pauses);
    VGC::freeDrivePreviewTime = FetchIntValue("freedrive_preview_time");
    // Entries are overwritten one by one, not as a whole list. "100,x,300" sets entries 0 and 2
    // and keeps entry 1, provided the array has three places and both numbers are in range for the
    // key.
    ParseIntegerList(FetchStringValue("gift_rewards"), VGC::Rewards, "gift_rewards");
    ParseIntegerList(FetchStringValue("doublecoins_increment"), VGC::DoubleCoinsIncrement, "doublecoins_increment");
    {
        std::string text = FetchStringValue("test_drive_upsell_order");
        // This text may come from the server, so it is checked again although the built-in order
        // was validated at the start. {"test_drive_upsells":[1,2]} stores "[1,2]"; anything
        // without that key keeps the order already held.
        json order = km::ParseOutsideJson(text);
        if (!order.is_discarded() && order.is_object() && order.contains("test_drive_upsells"))
            VGC::TestDriveUpsells_1_JSON = order["test_drive_upsells"].dump();
        else
            km::Log::Warning("test_drive_upsell_order has no \"test_drive_upsells\"; the previous order stays");
    }
    VGC::TestDriveShowInGarage = FetchIntValue("test_drive_show_in_garage");
    VGC::TestDriveLevelsCount = FetchIntValue("test_drive_levels_count");

    km::Log::Info("DONE RC");
    // The four reads from here on serve the log; their results are not stored.
    km::Log::Info("PROMO: " + Shown(FetchStringValue("more_games")));
    km::Log::Info("PROMOs: " + Shown(FetchStringValue("latest_version")));
    km::Log::Info("PROMOs: " + Shown(FetchStringValue("car_dynamic_data_url")));
    km::Log::Info("gift_rewards: " + Shown(FetchStringValue("gift_rewards")));
    // The catalogue's online step starts after the settings above are written, so it can rely on
    // them. With no catalogue present the step is skipped and the listeners are still told.
    if (auto* catalogue = CarDynamicData::carDynamicData.get()) StartRoutine(catalogue->SetUpOnlineValues());
    // After a successful fetch this is the second raise; without an activation it is the only one.
    // Listeners must therefore cope with being called twice in one launch.
    if (OnRemoteConfigDataFetched.count() > 0) OnRemoteConfigDataFetched.Raise();
}
