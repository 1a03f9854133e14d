#pragma once
// Runs the real binary as a child process, with the test's environment plus one variable.
#include <string>
#include <vector>

namespace frontendtest {

// The exit status, or -1.
int RunGame(const std::vector<std::string>& args, const std::string& extra);

}  // namespace frontendtest
