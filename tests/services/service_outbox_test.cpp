// The local record files of analytics and attribution: a long life of launches keeps at most
// twice their cap on disk, the latest records in the current file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/content_fixture.hpp"
#include "engine/core/paths.hpp"
#include "services/service_outbox.hpp"

namespace {

using OutboxTest = contenttest::ContentTest;

TEST_F(OutboxTest, RecordFilesAreSetAsideAtTheirCap) {
    ServiceOutbox outbox("analytics.jsonl", "analytics");
    outbox.maxBytes = 1000;
    const std::string line(49, 'r');   // 51 bytes with its digit and line end
    for (int i = 0; i < 605; ++i) outbox.Append(line + std::to_string(i % 10));
    const auto file = outbox.file();
    auto older = file;
    older += ".1";
    ASSERT_TRUE(std::filesystem::exists(older));
    EXPECT_LT(std::filesystem::file_size(file), 1000u + 51);
    EXPECT_GE(std::filesystem::file_size(older), 1000u);
    EXPECT_LT(std::filesystem::file_size(older), 1000u + 51) << "set aside at its first record past the cap";
    std::ifstream in(file);
    std::string last, l;
    while (std::getline(in, l)) last = l;
    EXPECT_EQ(last, line + "4") << "the newest record is in the current file";
}

}  // namespace
