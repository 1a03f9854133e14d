// The home screen's also-play tiles through the real binary against a local content server: the
// served promotion document and pictures become tiles; pictures on a dead host leave the built-in
// page (no tile, its note) with one log line, and nothing waits on them.
#include <gtest/gtest.h>
#include <string>

#include "content-server/content_server.hpp"
#include "support/run_game.hpp"

namespace {

int RunGame(const std::string& script, const std::string& extra) {
    return frontendtest::RunGame({KM_BINARY_DIR "/kestrelmark", "--headless", "--temp-data-dir", "--script",
                                  KM_TEST_DIR "/" + script},
                                 extra);
}

}  // namespace

TEST(PromotionTiles, TheServedTilesShowOnTheHomeScreenAndOpenTheirLinks) {
    km::test::ContentServer server({.root = KM_SOURCE_ASSETS "/remote", .port = 0});
    ASSERT_TRUE(server.Start());
    int rc = RunGame("promotion_tiles.km", "KM_REMOTE_CONFIG_URL=" + server.Url("/remote_config.json"));
    EXPECT_EQ(rc, 0) << "the script failed; run it by hand to see the step";
    // Each picture is fetched once: the second start finds them cached.
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(server.RequestCount("/promo/tile_" + std::to_string(n) + ".png"), 1) << n;
}

TEST(PromotionTiles, PicturesOnADeadHostLeaveTheBuiltInPage) {
    km::test::ContentServer server({.root = "", .port = 0});
    ASSERT_TRUE(server.Start());
    std::string slots;
    const char* names[] = {"one", "two", "three", "four", "five", "six"};
    for (int n = 1; n <= 6; ++n)
        slots += std::string(n > 1 ? "," : "") + "\"" + names[n - 1] + "\":{\"image_url\":\"http://127.0.0.1:1/tile.png\"," +
                 "\"click_url\":\"https://kestrelmark.example/games\",\"campaign\":\"more_games_" + std::to_string(n) + "\"}";
    server.Put("/remote_config.json", "{\"more_games\":{" + slots + "}}");
    int rc = RunGame("promotion_fallback.km", "KM_REMOTE_CONFIG_URL=" + server.Url("/remote_config.json"));
    EXPECT_EQ(rc, 0) << "the script failed; run it by hand to see the step";
}
