#pragma once
// The headless driver: runs a script of steps against the real game on the simulated clock.
// Verbs are listed in docs/driver.md; modules add their own through km::ScriptVerbs.
#include <string>
#include <vector>

#include "engine/core/script_verbs.hpp"

namespace km {

class Driver {
public:
    // Checks every line of the file, then runs them. Returns 0 when every step passed, 1 when a
    // step is malformed (before any runs) or at the first failure (after printing the step, the
    // line number and the value seen), 2 when the file is unreadable or a folder.
    static int RunFile(const std::string& path);
    static int RunText(const std::string& text, const std::string& name);
    // Only the check that precedes a run: the number of malformed lines (each reported on stderr
    // when `report`), without running any step.
    static int CheckText(const std::string& text, const std::string& name, bool report = true);
    // Splits a line into words; "double quoted" words keep their spaces.
    static std::vector<std::string> Split(const std::string& line);
    // The same, returning why the line cannot be split (an unterminated quote), or empty.
    static std::string SplitChecked(const std::string& line, std::vector<std::string>& out);
    static void RegisterBasicVerbs();
};

}  // namespace km
