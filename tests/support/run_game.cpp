/*
 * Spawns a child, waits for it to end and reduces the outcome to one number.
 */
#include "support/run_game.hpp"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace frontendtest {

int RunGame(const std::vector<std::string>& args, const std::string& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(extra);
    std::vector<char*> argv, envp;
    // These pointers borrow from args and env, so env must be complete by now: a later push_back
    // could move its strings.
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    // A child ended by a signal has no exit status, so it gives -1.
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace frontendtest
