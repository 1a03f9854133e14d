// The start-up chain against a local content server, through the real binary: the game asks the
// server for its remote values at start and the home screen applies what it serves.
#include <gtest/gtest.h>
#include <string>

#include "content-server/content_server.hpp"
#include "support/run_game.hpp"

using frontendtest::RunGame;

TEST(RemoteStart, TheGameAsksTheContentServerAtStartAndAppliesWhatItServes) {
    km::test::ContentServer server({.root = "", .port = 0});
    ASSERT_TRUE(server.Start());
    server.Put("/remote_config.json", R"({"unlock_night_coins": 1234, "rvs_to_unlock_night": 3})");
    int rc = RunGame({KM_BINARY_DIR "/kestrelmark", "--headless", "--temp-data-dir", "--script", KM_TEST_DIR "/remote_start.km"},
                     "KM_REMOTE_CONFIG_URL=" + server.Url("/remote_config.json"));
    EXPECT_EQ(rc, 0) << "the script failed; run it by hand to see the step";
    EXPECT_GE(server.RequestCount("/remote_config.json"), 1);
}

TEST(RemoteStart, ValuesFetchedAtStartReachAScreenOpenedSecondsLater) {
    km::test::ContentServer server({.root = "", .port = 0});
    ASSERT_TRUE(server.Start());
    server.Put("/remote_config.json", R"({"gift_rewards": "777,777,777,777,777"})");
    int rc = RunGame({KM_BINARY_DIR "/kestrelmark", "--headless", "--temp-data-dir", "--script", KM_TEST_DIR "/remote_gift.km"},
                     "KM_REMOTE_CONFIG_URL=" + server.Url("/remote_config.json"));
    EXPECT_EQ(rc, 0) << "the script failed; run it by hand to see the step";
}
