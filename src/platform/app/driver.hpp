#pragma once
// The headless driver: runs a script of steps against the real game on the simulated clock.
// Verbs are listed in docs/driver.md; modules add their own through km::ScriptVerbs.
#include <string>
#include <vector>

#include "platform/core/script_verbs.hpp"

namespace km {

class Driver {
public:
    // Runs every line of the file. Returns 0 when every step passed, 1 at the first failure
    // (after printing the step, the line number and the value seen), 2 when the file is unreadable.
    static int RunFile(const std::string& path);
    static int RunText(const std::string& text, const std::string& name);
    // Splits a line into words; "double quoted" words keep their spaces.
    static std::vector<std::string> Split(const std::string& line);
    static void RegisterBasicVerbs();
};

}  // namespace km
