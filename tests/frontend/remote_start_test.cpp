// The start-up chain against a local content server, through the real binary: the game asks the
// server for its remote values at start and the home screen applies what it serves.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "content-server/content_server.hpp"

extern char** environ;

namespace {

// Runs the game with the environment plus `extra`; the exit status, or -1.
int RunGame(const std::vector<std::string>& args, const std::string& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(extra);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

TEST(RemoteStart, TheGameAsksTheContentServerAtStartAndAppliesWhatItServes) {
    km::test::ContentServer server({.root = "", .port = 0});
    ASSERT_TRUE(server.Start());
    server.Put("/remote_config.json", R"({"unlock_night_coins": 1234, "rvs_to_unlock_night": 3})");
    int rc = RunGame({KM_BINARY_DIR "/kestrelmark", "--headless", "--temp-data-dir", "--script", KM_TEST_DIR "/remote_start.km"},
                     "KM_REMOTE_CONFIG_URL=" + server.Url("/remote_config.json"));
    EXPECT_EQ(rc, 0) << "the script failed; run it by hand to see the step";
    EXPECT_GE(server.RequestCount("/remote_config.json"), 1);
}
