/*
 * Composes a folder name from process and test, then wipes and recreates that folder.
 */
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

namespace km::test {

std::filesystem::path ScratchDir(const std::string& tag) {
    std::string leaf = "km-" + tag + "-" + std::to_string(::getpid());
    // Outside a running test the info is null, and the name ends at the process id.
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        leaf += std::string("-") + info->test_suite_name() + "-" + info->name();
    std::replace(leaf.begin(), leaf.end(), '/', '_');
    const auto dir = std::filesystem::temp_directory_path() / leaf;
    // Process ids get reused, so an earlier run's folder may still be here.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace km::test
