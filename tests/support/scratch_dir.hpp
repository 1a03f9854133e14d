#pragma once
// A fresh, empty folder per test under the system's temporary folder, named after the process and
// the running test so parallel programs and repeated runs never share one.
#include <filesystem>
#include <string>

namespace km::test {

// "km-TAG-PID-SUITE-NAME", emptied and created; parameterised names keep to one folder level.
std::filesystem::path ScratchDir(const std::string& tag);

}  // namespace km::test
