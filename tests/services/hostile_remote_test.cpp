// A hostile content server against the real game from Boot: negative prices, wrong types, numbers
// past 32 bits, a free-coins video of 2^31-1 coins and a pack car named like the save store. The
// game plays on with its built-in values, the store keeps the player's coins, and nothing it
// writes into its data folder could be the name of a pack.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/run_game.hpp"
#include "content-server/content_server.hpp"
#include "content/packs/pack_manifest.hpp"
#include "engine/prefs/prefs.hpp"

namespace fs = std::filesystem;

namespace {

nlohmann::json ShippedRemoteConfig() {
    std::ifstream in(std::string(KM_SOURCE_ASSETS) + "/remote/remote_config.json");
    std::stringstream ss;
    ss << in.rdbuf();
    return nlohmann::json::parse(ss.str());
}

}  // namespace

TEST(HostileRemote, TheGamePlaysOnItsBuiltInValuesAndKeepsTheStore) {
    nlohmann::json doc = ShippedRemoteConfig();
    doc["unlock_night_coins"] = -50000;
    doc["revive_coins_1"] = -777;
    doc["interstitial_timer"] = -5;
    doc["UnlockRoadSigns_Coins"] = "abc";
    doc["UnlockCarControl_Coins"] = {1, 2};
    doc["unlock_weather_coins"] = 4294967301LL;
    doc["unlock_on_retries"] = 2147483647;
    doc["xp_bonus_multiplier"] = 1e300;
    doc["store_video_coin_amt"] = 2147483647;
    doc["revive_coins_2"] = 333;   // one sound value, so the script knows when the copy is done
    // The first pack car renamed after the save store, in a newer car document.
    auto& cars = doc["car_data"];
    cars["Version"] = 99;
    for (auto& c : cars["Cardata"])
        if (c.value("IsAssetBundle", 0) == 1) {
            c["CarName"] = "prefs.db";
            break;
        }

    km::test::ContentServer server({.root = "", .port = 0});
    ASSERT_TRUE(server.Start());
    server.Put("/remote_config.json", doc.dump());
    const fs::path data = fs::temp_directory_path() / ("km_hostile_" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    int rc = frontendtest::RunGame({KM_BINARY_DIR "/kestrelmark", "--headless", "--data-dir", data.string(), "--script",
                                    KM_TEST_DIR "/hostile_remote.km"},
                                   "KM_REMOTE_CONFIG_URL=" + server.Url("/remote_config.json"));
    EXPECT_EQ(rc, 0) << "the script failed; run it by hand to see the step";

    // The store is the player's own, with the coins the script left in it.
    ASSERT_TRUE(km::Prefs::Open(data / "prefs.db"));
    EXPECT_EQ(km::Prefs::GetInt("coinbalance", -1), 1350);
    km::Prefs::Close();
    EXPECT_FALSE(fs::exists(data / "packs" / "prefs.db"));
    // Everything the session wrote is something the game keeps, which no pack may be named.
    for (const auto& e : fs::directory_iterator(data))
        EXPECT_TRUE(packs::IsKeptName(e.path().filename().string())) << e.path().filename() << " is not on the kept list";
    fs::remove_all(data);
}
