// Push messages, game services and the rating pieces against the services of this machine:
// which links a message opens, when the push component listens, achievements kept in the data
// folder, the rate-us slot and button, and the in-app review's steps.
#include <gtest/gtest.h>

#include <fstream>

#include "support/content_fixture.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/net/http.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/services/url_opener.hpp"
#include "services/analytics_helper.hpp"
#include "services/game_services_helper.hpp"
#include "services/push_notifications.hpp"
#include "services/rate_us.hpp"
#include "state/game_constants.hpp"
#include "state/privacy_choice.hpp"

namespace {

struct PlatformServicesTest : contenttest::ContentTest {
    std::vector<std::string> launched;
    std::vector<std::string> logged;
    int sink = 0;
    void SetUp() override {
        ContentTest::SetUp();
        AnalyticsHelper::ResetRun();
        PushService::ResetRun();
        GameServices::ResetRun();
        ReviewService::ResetRun();
        VrelGameConstants::isPNSURLOpened = false;
        // The privacy choice counts as made by default; sign-in is held back without it, so the
        // sign-in test sets this per case.
        VrelGameConstants::VrelGDPRPopupShown = true;
        km::UrlOpener::opened().clear();
        km::UrlOpener::allowedHosts() = {"kestrelmark.example", "play.google.com"};
        // Returning true reports the link as opened, and no browser starts. The lambda holds
        // `this`, so TearDown has to clear it before the fixture is destroyed.
        km::UrlOpener::launcher = [this](const std::string& u) { launched.push_back(u); return true; };
        // The returned id is the only handle for removing the sink, which also captures `this` and
        // must not outlive the test.
        sink = km::Log::AddSink([this](km::LogLevel, std::string_view m) { logged.emplace_back(m); });
    }
    void TearDown() override {
        km::Log::RemoveSink(sink);
        km::UrlOpener::launcher = nullptr;
        // An empty override hands reachability back to the real check, so one test's offline state
        // does not reach the next.
        km::Http::SetReachabilityOverride(std::nullopt);
        PushService::ResetRun();
        GameServices::ResetRun();
        ReviewService::ResetRun();
        GameServicesHelper::shouldShowAchievement = false;
        AnalyticsHelper::ResetRun();
        ContentTest::TearDown();
    }
    // The campaign entry comes along in each message built here, so a test can also check that
    // data other than the link stays out of the log.
    static PushMessage Message(std::string key, std::string url, bool opened = true) {
        return PushMessage{.data = {{"campaign", "spring"}, {std::move(key), std::move(url)}}, .opened = opened};
    }
    // Searches for a substring in all lines since SetUp. Nothing clears them in between, so a
    // check that something was not logged has to come before the step that logs it.
    bool Logged(std::string_view part) const {
        for (const auto& l : logged)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

TEST_F(PlatformServicesTest, AnOpenedMessageOpensItsAllowedLinkOncePerRun) {
    AnalyticsHelper::ServicesReady();
    km::CreateObject("Push")->AddComponent<VrelPNSAndroid>();
    ASSERT_TRUE(PushService::listening());
    struct Case {
        PushMessage message;
        const char* why;
    };
    // These go first because the run has a single opening: if one of them used it up, the flag
    // would turn true and the valid link below would not open.
    const std::vector<Case> ignored = {
        {Message("Open_Url", "https://kestrelmark.example/a"), "the key differs in case"},
        {Message("open_url", "https://kestrelmark.example/a", false), "arrived while playing"},
        {Message("open_url", ""), "an empty address"},
        {PushMessage{.data = {}, .opened = true}, "no data"},
    };
    for (const auto& c : ignored) {
        PushService::Deliver(c.message);
        EXPECT_FALSE(VrelGameConstants::isPNSURLOpened) << c.why;
    }
    PushService::Deliver(Message("open_url", "https://kestrelmark.example/news"));
    // Also an allowed link, but the one before has set `isPNSURLOpened`, so only the first address
    // ends up in `launched`.
    PushService::Deliver(Message("open_url", "https://kestrelmark.example/second"));
    EXPECT_EQ(launched, (std::vector<std::string>{"https://kestrelmark.example/news"}));
    // Payloads never reach the log.
    EXPECT_FALSE(Logged("kestrelmark.example/news"));
    EXPECT_FALSE(Logged("spring"));
}

TEST_F(PlatformServicesTest, LinksOutsideThePolicyAreRefusedAndUseTheRunsOneOpening) {
    AnalyticsHelper::ServicesReady();
    km::CreateObject("Push")->AddComponent<VrelPNSAndroid>();
    // One address per rule: the right host over plain http, https to a host not on the list, and a
    // scheme that is not a web address.
    for (const char* url : {"http://kestrelmark.example/a", "https://elsewhere.example/a", "file:///etc/passwd"}) {
        // Cleared for each address, so that an empty `launched` comes from the refusal of that
        // link and not from an opening already spent by the one before.
        VrelGameConstants::isPNSURLOpened = false;
        PushService::Deliver(Message("open_url", url));
    }
    EXPECT_TRUE(launched.empty());
}

TEST_F(PlatformServicesTest, PushListensOnlyOnceTheServicesAreReady) {
    // A launch from a notification: the message waits in the inbox until the game listens.
    {
        // The block closes the stream, so both lines are on disk before the component exists. The
        // unreadable first line must not keep the second from being delivered.
        std::ofstream inbox(km::Paths::persistentData() / "push_inbox.jsonl");
        inbox << "not a message\n"
              << R"({"data": {"open_url": "https://kestrelmark.example/launch"}, "opened": true})" << "\n";
    }
    auto* first = km::CreateObject("Push")->AddComponent<VrelPNSAndroid>();
    EXPECT_FALSE(PushService::listening()) << "the dependency check has not passed yet";
    AnalyticsHelper::ServicesReady();
    EXPECT_TRUE(PushService::listening());
    // No tick has run since `ServicesReady`, so the waiting message is delivered within that call.
    // The inbox file is then gone, which keeps the message from being delivered twice.
    EXPECT_EQ(launched, (std::vector<std::string>{"https://kestrelmark.example/launch"}));
    EXPECT_FALSE(std::filesystem::exists(km::Paths::persistentData() / "push_inbox.jsonl"));

    // A second copy in a later scene removes itself; the first keeps listening.
    km::Ref<VrelPNSAndroid> second = km::CreateObject("Push2")->AddComponent<VrelPNSAndroid>();
    // The copy's removal takes effect during a frame; after it the `Ref` tests false while
    // `instance` still points to the first.
    km::Engine::Tick(1.0 / 60);
    EXPECT_FALSE(second);
    EXPECT_TRUE(first);
    EXPECT_EQ(VrelPNSAndroid::instance.get(), first);
    EXPECT_TRUE(PushService::listening());
    first->SetEnabled(false);
    EXPECT_FALSE(PushService::listening());
}

TEST_F(PlatformServicesTest, WithAFailedDependencyCheckPushNeverListens) {
    km::CreateObject("Push")->AddComponent<VrelPNSAndroid>();
    PushService::Deliver(Message("open_url", "https://kestrelmark.example/x"));
    // `ServicesReady` is not called in this test, and thirty frames of 1/30 give one second in
    // which nothing may start listening.
    for (int i = 0; i < 30; ++i) km::Engine::Tick(1.0 / 30);
    EXPECT_FALSE(PushService::listening());
    EXPECT_TRUE(launched.empty());
}

TEST_F(PlatformServicesTest, AchievementsAreKeptInTheDataFolderSignedInOrNot) {
    GameServicesHelper::UnlockAchievement("ach_confident_newbie");
    GameServicesHelper::UnlockAchievement("ach_confident_newbie");
    // An empty id is refused and the repeated one is stored once, so three calls leave a list of
    // one entry.
    GameServicesHelper::UnlockAchievement("");
    km::Engine::Tick(1.0 / 60);
    EXPECT_FALSE(GameServicesHelper::isAuthenticated());
    EXPECT_TRUE(Logged("game services: achievement unlocked"));
    EXPECT_TRUE(Logged("game services: achievement not unlocked"));
    // Another run reads them back.
    GameServices::ResetRun();
    auto list = GameServices::UnlockedList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, "ach_confident_newbie");

    // A damaged store file: none unlocked, one warning, and a new unlock writes a sound file.
    {
        // The temporary stream closes at the end of the statement. The text is cut off before its
        // closing brace and holds a number under "unlocked", so it does not parse.
        std::ofstream(km::Paths::persistentData() / "achievements.json") << "{\"unlocked\": 7";
    }
    GameServices::ResetRun();
    EXPECT_FALSE(GameServices::IsUnlocked("ach_confident_newbie"));
    EXPECT_TRUE(Logged("achievements.json is not readable"));
    GameServicesHelper::UnlockAchievement("ach_quick_learner");
    // Drops what is in memory, so the next answer has to come from the file just written.
    GameServices::ResetRun();
    EXPECT_TRUE(GameServices::IsUnlocked("ach_quick_learner"));
}

TEST_F(PlatformServicesTest, SignInWaitsForThePrivacyChoiceAndTheNetwork) {
    struct Case {
        bool choice, online, showAfter;
        bool signedIn;
    };
    // Rows are choice, online, showAfter, signedIn. The first lacks the choice and the second the
    // network; the last two have both and differ only in the flag.
    for (const Case& c : std::vector<Case>{{false, true, false, false}, {true, false, false, false},
                                           {true, true, false, true}, {true, true, true, true}}) {
        GameServices::ResetRun();
        VrelGameConstants::VrelGDPRPopupShown = c.choice;
        km::Http::SetReachabilityOverride(c.online ? km::Reachability::Reachable : km::Reachability::NotReachable);
        GameServicesHelper::shouldShowAchievement = c.showAfter;
        GameServicesHelper::Authenticate();
        EXPECT_FALSE(GameServicesHelper::isAuthenticated()) << "the answer comes on a later frame";
        km::Engine::Tick(1.0 / 60);
        // The last row traces the flag: it starts true, sign-in succeeds, and true && !true
        // expects it false afterwards.
        EXPECT_EQ(GameServicesHelper::isAuthenticated(), c.signedIn);
        // The flag is used up only by a successful sign-in, which opens the list.
        EXPECT_EQ(GameServicesHelper::shouldShowAchievement, c.showAfter && !c.signedIn);
        EXPECT_EQ(GameServices::screenShowsLeaderboards, false);
        GameServicesHelper::shouldShowAchievement = false;
    }
    // Signed in, the leaderboard opens the list on its leaderboard page whatever the id.
    GameServicesHelper::showLeaderboard("any");
    EXPECT_TRUE(GameServices::screenShowsLeaderboards);
}

TEST_F(PlatformServicesTest, RateUsSlotAndButtonFollowTheStoredFlag) {
    struct Case {
        bool online;
        int rated;
        bool flagAfter, rateShown, alternateShown, buttonKept;
    };
    const std::vector<Case> cases = {
        {true, 0, true, true, false, true},     // a new install, online
        {true, 1, true, false, false, false},   // saved "rated": the shown button hides itself
        {false, 0, false, false, true, false},  // offline once: the flag goes off for good
        {true, 0, false, false, true, false},   // online later: still off
    };
    // The rows depend on their order, since the stored flag carries over: row three turns it off
    // while offline, and row four is online again yet still gets the alternate.
    for (const auto& c : cases) {
        // The offset from the vector's start is the row index, which holds only because `c` is a
        // reference into `cases`.
        SCOPED_TRACE(&c - cases.data());
        km::Http::SetReachabilityOverride(c.online ? km::Reachability::Reachable : km::Reachability::NotReachable);
        km::Prefs::SetInt("rated", c.rated);
        auto* slot = km::CreateObject("Slot");
        auto* rate = km::CreateObject("RateUs", slot);
        auto* alt = km::CreateObject("Alternate", slot);
        rate->AddComponent<RateUsButton>();
        // Both children start hidden, so whichever is active after the tick was switched on by the
        // slot.
        rate->SetActive(false);
        alt->SetActive(false);
        auto* s = slot->AddComponent<DynamicRateUs>();
        // The slot has to know both children before the first tick, where it makes its choice.
        s->rateUsButton = rate;
        s->alternateButton = alt;
        km::Engine::Tick(1.0 / 60);
        EXPECT_EQ(GameConstants::dynamic_rateus.get(), c.flagAfter);
        EXPECT_EQ(rate->activeSelf(), c.rateShown);
        EXPECT_EQ(alt->activeSelf(), c.alternateShown);
        km::Engine::Tick(1.0 / 60);   // the shown button's own start
        EXPECT_EQ(rate->activeSelf(), c.buttonKept);
        km::Destroy(slot);
        // Destruction completes in a frame, so the old slot is gone before the next row builds its
        // own.
        km::Engine::Tick(1.0 / 60);
    }
}

TEST_F(PlatformServicesTest, InAppReviewRequestsThenLaunchesAndLogsFailures) {
    km::Http::SetReachabilityOverride(km::Reachability::NotReachable);
    auto* o = km::CreateObject("Review");
    o->AddComponent<InappReview>();
    // The review moves through its steps over several frames, so a few ticks are given before the
    // result is read.
    for (int i = 0; i < 5; ++i) km::Engine::Tick(1.0 / 60);
    EXPECT_EQ(ReviewService::launches, 0);
    EXPECT_FALSE(Logged("review"));

    km::Http::SetReachabilityOverride(km::Reachability::Reachable);
    o->SetActive(false);
    o->SetActive(true);   // each enabling asks again
    for (int i = 0; i < 5; ++i) km::Engine::Tick(1.0 / 60);
    EXPECT_EQ(ReviewService::launches, 1);

    ReviewService::requestOutcome = ReviewErrorCode::ErrorRequestingFlow;
    o->SetActive(false);
    o->SetActive(true);
    for (int i = 0; i < 5; ++i) km::Engine::Tick(1.0 / 60);
    // The count stays at one from the earlier success: a failed request ends the flow before the
    // launch step.
    EXPECT_EQ(ReviewService::launches, 1);
    EXPECT_TRUE(Logged("review info error: ErrorRequestingFlow"));

    // The request has to succeed again, or the flow would stop there and the launch error set next
    // would not be reached.
    ReviewService::requestOutcome = ReviewErrorCode::NoError;
    ReviewService::launchOutcome = ReviewErrorCode::ErrorLaunchingFlow;
    o->SetActive(false);
    o->SetActive(true);
    for (int i = 0; i < 5; ++i) km::Engine::Tick(1.0 / 60);
    EXPECT_TRUE(Logged("review launch error: ErrorLaunchingFlow"));
    // The store page the dialog's rate button opens is this game's, over https.
    EXPECT_EQ(ReviewService::StorePageUrl().rfind("https://play.google.com/store/apps/details?id=", 0), 0u);
}

}  // namespace
