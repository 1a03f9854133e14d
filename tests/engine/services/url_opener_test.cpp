// Links open only as https to allowed hosts, through the browser launcher with one argument.
#include <gtest/gtest.h>

#include "engine/core/log.hpp"
#include "engine/services/url_opener.hpp"

namespace {

// The host list and the launcher are static, so SetUp saves the list before replacing it and
// TearDown puts it back for later tests. The launcher here records the address and starts no
// browser.
struct Links : ::testing::Test {
    std::vector<std::string> launched;
    std::vector<std::string> savedHosts;
    void SetUp() override {
        km::Log::quietStderr = true;
        savedHosts = km::UrlOpener::allowedHosts();
        km::UrlOpener::allowedHosts() = {"kestrelmark.example", "play.google.com"};
        km::UrlOpener::launcher = [this](const std::string& url) {
            launched.push_back(url);
            return true;
        };
    }
    void TearDown() override {
        // The launcher holds a pointer to this fixture, so it has to go before the fixture does.
        km::UrlOpener::launcher = nullptr;
        km::UrlOpener::allowedHosts() = savedHosts;
        km::Log::quietStderr = false;
    }
};

}  // namespace

TEST_F(Links, OnlyHttpsToAllowedHostsOpens) {
    struct Case {
        const char* url;
        bool opens;
    };
    // Subdomains, capitals and port 443 pass, but hosts are matched by whole labels:
    // notkestrelmark.example ends in an allowed name and is still refused.
    const Case cases[] = {
        {"https://kestrelmark.example/corporate/privacy-policy.asp", true},
        {"https://www.kestrelmark.example/games", true},
        {"https://play.google.com/store/apps/details?id=a.b&referrer=utm_source%3Dexit_ad", true},
        {"https://KESTRELMARK.example:443/x", true},
        {"http://kestrelmark.example/", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"https://kestrelmark.example.evil.test/", false},
        {"https://notkestrelmark.example/", false},
        {"https://user@kestrelmark.example/", false},
        {"https://kestrelmark.example/a b", false},
        {"https://kestrelmark.example/$(reboot)'\"", false},
        {"https://kestrelmark.example/\n--help", false},
        {"https://", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so that launched[0] is this row's address.
        launched.clear();
        km::LogCapture log;
        EXPECT_EQ(km::UrlOpener::Open(c.url), c.opens) << c.url;
        EXPECT_EQ(launched.size(), c.opens ? 1u : 0u) << c.url;
        // The launcher gets the text as it was given, capitals and port included.
        if (c.opens) EXPECT_EQ(launched[0], c.url);
        else EXPECT_FALSE(log.lines().empty()) << "a refused link is reported: " << c.url;
    }
}

TEST_F(Links, ABrowserThatDoesNotStartIsReported) {
    // The address below passes the host check, so the false can only come from this launcher.
    km::UrlOpener::launcher = [](const std::string&) { return false; };
    km::LogCapture log;
    EXPECT_FALSE(km::UrlOpener::Open("https://kestrelmark.example/"));
    EXPECT_FALSE(log.lines().empty());
}
