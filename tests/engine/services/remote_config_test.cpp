/*
 * Runs RemoteConfig against a content server that the fixture starts, and checks the path a value
 * takes: a fetch saves a document, activation makes it serve, and the defaults answer for whatever
 * the document does not supply. Answers arrive through callbacks, so a test starts a call and then
 * pumps the main thread until the callback has filled an optional or raised a counter. The clock
 * is a plain number that tests move by hand, which lets cache and throttle times pass without
 * waiting. The server's request counts tell an answer from the cache apart from one that went over
 * the network.
 */
#include "engine/services/remote_config.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/net_pump.hpp"
#include "content-server/content_server.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using km::ConfigValue;
using km::FetchFailureReason;
using km::FetchOutcome;
using km::FetchResult;
using km::LastFetchStatus;
using km::RemoteConfig;
using km::ValueSource;
using km::test::ContentServer;
using km::test::PumpUntil;

namespace {

// The tests add offsets to this, such as 29'000 for 29 seconds, so expected times can be compared
// exactly.
constexpr std::int64_t kStart = 1'800'000'000'000;  // ms since the epoch

// Each test gets its own server, service and scratch folder. The clock callback reads `now` when
// it is called, so assigning `now` moves time for every service set up by Configure.
class RemoteConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        km::Log::quietStderr = true;
        dir = km::test::ScratchDir("rc");
        // interstitial_timer is 90 here and 60 in the defaults, so reading it tells which source
        // answered. only_remote has no default, and latest_version is null here but 5.5 in the
        // defaults.
        server.Put("/remote_config.json", R"({
            "interstitial_timer": 90,
            "xp_bonus_multiplier": 1.5,
            "grace_message": "Go online",
            "car_data": {"Version": 3, "Cardata": []},
            "InGameBanner": false,
            "only_remote": "yes",
            "latest_version": null
        })");
        // The assertion ends SetUp if the server does not start, so Configure is not reached
        // without one.
        ASSERT_TRUE(server.Start());
        Configure(rc);
    }
    void TearDown() override {
        // HTTP goes down first, while the server is still up and the folder still exists. rc is a
        // member, so it is destroyed only after this body has run.
        km::Http::Shutdown();
        // The override is static, so one left by the offline case would carry over into the next
        // test.
        km::Http::SetReachabilityOverride(std::nullopt);
        server.Stop();
        fs::remove_all(dir);
    }

    // Also used for services that a test creates itself, so that they share rc's folder, address
    // and clock. The clock lambda holds a pointer to the fixture, so such a service must not
    // outlive it.
    void Configure(RemoteConfig& c) {
        c.SetCacheDirectory(dir.string());
        c.SetAddress(server.Url("/remote_config.json"));
        c.SetClock([this] { return now; });
        // Generous, so a loaded machine never turns a good answer into a time-out; the test of
        // the time-out holds its answer for good instead.
        c.SetTimeouts(10s, 20s);
        c.SetDefaults({{"interstitial_timer", 60},
                       {"xp_bonus_multiplier", 1.25f},
                       {"grace_message", "Please switch on your internet to continue playing"},
                       {"InGameBanner", 1},
                       {"latest_version", 5.5f}});
    }

    // Turns the callback into a return value by pumping until `got` is filled. If the callback
    // never comes, the EXPECT fails and the caller gets a Cancelled result instead of reading an
    // empty optional.
    FetchResult Fetch(RemoteConfig& c, double cacheSeconds = 30) {
        std::optional<FetchResult> got;
        c.FetchAsync(cacheSeconds, [&](const FetchResult& r) { got = r; });
        EXPECT_TRUE(PumpUntil([&] { return got.has_value(); }));
        return got.value_or(FetchResult{FetchOutcome::Cancelled, "never completed"});
    }
    // Returns the callback's flag, which tells whether activation changed anything. A callback
    // that never comes reads as false, but only after the EXPECT has failed.
    bool Activate(RemoteConfig& c) {
        std::optional<bool> changed;
        c.ActivateAsync([&](bool ch) { changed = ch; });
        EXPECT_TRUE(PumpUntil([&] { return changed.has_value(); }));
        return changed.value_or(false);
    }
    // Counts this one path; a fetch from another address is counted under its own.
    int DocRequests() const { return server.RequestCount("/remote_config.json"); }

    ContentServer server;
    RemoteConfig rc;
    fs::path dir;
    std::int64_t now = kStart;
};

// AsLong drops the fraction towards zero, so 5.9 gives 5 and -5.9 gives -5, and it answers 0 for
// the long row of nines, which does not fit in 64 bits though AsDouble still gives 1e23. Text that
// is only partly a number, such as 12abc, gives 0 for both. AsBool does not mean nonzero: 1 and
// TRUE are true, 42 and 60 are false.
TEST(ConfigValueTest, TextConvertsToEachKind) {
    struct Case {
        ConfigValue value;
        // 4294967297 is 2^32 + 1 and would read as 1 if it were cut to 32 bits on the way.
        std::int64_t asLong;
        double asDouble;
        bool asBool;
    } cases[] = {
        {ConfigValue("42"), 42, 42.0, false},
        {ConfigValue(" -7 "), -7, -7.0, false},
        {ConfigValue("+3"), 3, 3.0, false},
        {ConfigValue("5.9"), 5, 5.9, false},
        {ConfigValue("-5.9"), -5, -5.9, false},
        {ConfigValue("1e3"), 1000, 1000.0, false},
        {ConfigValue("4294967297"), 4294967297LL, 4294967297.0, false},
        {ConfigValue("99999999999999999999999"), 0, 1e23, false},
        {ConfigValue("1"), 1, 1.0, true},
        {ConfigValue("TRUE"), 0, 0.0, true},
        {ConfigValue("off"), 0, 0.0, false},
        {ConfigValue("12abc"), 0, 0.0, false},
        {ConfigValue("nan"), 0, 0.0, false},
        {ConfigValue(""), 0, 0.0, false},
        {ConfigValue(60), 60, 60.0, false},
        {ConfigValue(true), 0, 0.0, true},
        {ConfigValue(5.5f), 5, 5.5, false},
    };
    for (auto& c : cases) {
        // The rows share the same three checks, so the trace says which value failed.
        SCOPED_TRACE(c.value.AsString());
        EXPECT_EQ(c.value.AsLong(), c.asLong);
        EXPECT_DOUBLE_EQ(c.value.AsDouble(), c.asDouble);
        EXPECT_EQ(c.value.AsBool(), c.asBool);
    }
    // A float default reads back as the same float, not as its widened binary value.
    for (float f : {1.25f, 0.25f, 0.1f, 5.5f, 3.3f}) EXPECT_EQ(static_cast<float>(ConfigValue(f).AsDouble()), f);
    // Widened to double, 0.1f is about 0.10000000149, so the text must come from the float's own
    // short form.
    EXPECT_EQ(ConfigValue(0.1f).AsString(), "0.1");
}

// Follows interstitial_timer through its states: 60 by default, still 60 once the fetch has
// succeeded, and 90 after activation.
TEST_F(RemoteConfigTest, FetchedValuesServeOnlyAfterActivation) {
    EXPECT_EQ(rc.GetLong("interstitial_timer"), 60);
    EXPECT_EQ(rc.GetValue("interstitial_timer").source(), ValueSource::Default);
    // A key with neither a default nor a fetched value reports Static and reads as empty text.
    EXPECT_EQ(rc.GetValue("nobody").source(), ValueSource::Static);
    EXPECT_EQ(rc.GetString("nobody"), "");
    EXPECT_EQ(rc.info().lastFetchStatus, LastFetchStatus::Pending);

    rc.FetchAsync(30);
    EXPECT_EQ(rc.info().lastFetchStatus, LastFetchStatus::Pending);
    // The status is Pending both before any fetch and during the first one, so leaving it means
    // that this fetch has settled, well or badly.
    ASSERT_TRUE(PumpUntil([&] { return rc.info().lastFetchStatus != LastFetchStatus::Pending; }));
    EXPECT_EQ(rc.info().lastFetchStatus, LastFetchStatus::Success);
    EXPECT_EQ(rc.info().fetchTimeMs, kStart);
    EXPECT_EQ(rc.GetLong("interstitial_timer"), 60) << "not active before activation";

    EXPECT_TRUE(Activate(rc));
    EXPECT_EQ(rc.GetLong("interstitial_timer"), 90);
    EXPECT_EQ(rc.GetValue("interstitial_timer").source(), ValueSource::Remote);
    EXPECT_DOUBLE_EQ(rc.GetDouble("xp_bonus_multiplier"), 1.5);
    EXPECT_EQ(rc.GetString("grace_message"), "Go online");
    // The text is written anew from the parsed object: the document has Version first, the result
    // has the names sorted and no spaces.
    EXPECT_EQ(rc.GetString("car_data"), R"({"Cardata":[],"Version":3})") << "objects arrive as JSON text";
    EXPECT_FALSE(rc.GetBool("InGameBanner"));
    // The text "yes" counts as true, and without a default the value can only come from the
    // document.
    EXPECT_TRUE(rc.GetBool("only_remote"));
    EXPECT_DOUBLE_EQ(rc.GetDouble("latest_version"), 5.5) << "a null member keeps the default";
    EXPECT_EQ(rc.GetValue("latest_version").source(), ValueSource::Default);

    auto keys = rc.Keys();
    // Keys joins both sources: only_remote is known from the document alone, while latest_version
    // is there through its default.
    EXPECT_NE(std::find(keys.begin(), keys.end(), "only_remote"), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), "latest_version"), keys.end());

    EXPECT_FALSE(Activate(rc)) << "nothing new to activate";
}

TEST_F(RemoteConfigTest, CompletionsNeverRunInsideTheCall) {
    bool defaultsDone = false, fetched = false, activated = false;
    rc.SetDefaults({{"a", 1}}, [&] { defaultsDone = true; });
    // With an empty address the fetch needs no network and its result is known at once; even then
    // the callback has to wait for the main thread's queue.
    rc.SetAddress("");
    rc.FetchAsync(30, [&](const FetchResult&) { fetched = true; });
    rc.ActivateAsync([&](bool) { activated = true; });
    EXPECT_FALSE(defaultsDone || fetched || activated);
    km::MainThread::Drain();
    EXPECT_TRUE(defaultsDone && fetched && activated);
}

// With the helper's cache time of 30 seconds, the document fetched at kStart still answers at 29
// s, and at 31 s a new request goes out.
TEST_F(RemoteConfigTest, CacheTimeAnswersFromTheSavedDocument) {
    ASSERT_EQ(Fetch(rc).outcome, FetchOutcome::Completed);
    EXPECT_EQ(DocRequests(), 1);

    now = kStart + 29'000;
    EXPECT_EQ(Fetch(rc).outcome, FetchOutcome::Completed);
    EXPECT_EQ(DocRequests(), 1) << "inside the cache time";
    // An answer from the cache must leave the fetch time alone, or repeated calls would keep an
    // old document fresh for ever.
    EXPECT_EQ(rc.info().fetchTimeMs, kStart);

    {
        // A later run reads the same cache from the data folder.
        RemoteConfig next;
        // `next` has fetched nothing itself, so its 90 can only come from the file that rc saved.
        Configure(next);
        EXPECT_EQ(Fetch(next).outcome, FetchOutcome::Completed);
        EXPECT_EQ(DocRequests(), 1);
        Activate(next);
        EXPECT_EQ(next.GetLong("interstitial_timer"), 90);
    }

    now = kStart + 31'000;
    EXPECT_EQ(Fetch(rc).outcome, FetchOutcome::Completed);
    EXPECT_EQ(DocRequests(), 2) << "past the cache time";

    now = kStart + 32'000;
    // Only one second has passed since the last request, so the 0 alone causes this one.
    EXPECT_EQ(Fetch(rc, 0).outcome, FetchOutcome::Completed);
    EXPECT_EQ(DocRequests(), 3) << "cache time 0 always fetches";

    server.Put("/other.json", R"({"interstitial_timer": 5})");
    // The clock has not moved since the last fetch, so only the changed address can make the saved
    // copy unusable.
    rc.SetAddress(server.Url("/other.json"));
    EXPECT_EQ(Fetch(rc).outcome, FetchOutcome::Completed);
    EXPECT_EQ(server.RequestCount("/other.json"), 1) << "a cache from another address does not count";
}

// The cache file is ours but lives on disk: a fetch time no fetch could have had means the copy is
// not fresh, and the document is fetched again.
TEST_F(RemoteConfigTest, ACachedDocumentWithAnImpossibleTimeIsFetchedAgain) {
    // Subtracting the first stamp, the smallest 64-bit value, from the present time would
    // overflow. The second lies an hour ahead of the clock, which would make the copy's age
    // negative.
    const std::string stamps[] = {"-9223372036854775808", std::to_string(kStart + 3'600'000)};
    int expected = 0;
    for (auto& stamp : stamps) {
        SCOPED_TRACE(stamp);
        // The planted file has the right address, so only its time can rule it out, and a 5 would
        // show up below if it were used.
        ASSERT_TRUE(km::WriteFileAtomic(rc.cacheFile(), R"({"address": ")" + server.Url("/remote_config.json") +
                                                            R"(", "fetchTimeMs": )" + stamp +
                                                            R"(, "values": {"interstitial_timer": "5"}})"));
        EXPECT_EQ(Fetch(rc).outcome, FetchOutcome::Completed);
        EXPECT_EQ(DocRequests(), ++expected);
        Activate(rc);
        EXPECT_EQ(rc.GetLong("interstitial_timer"), 90);
    }
}

TEST_F(RemoteConfigTest, BadDocumentsFailAndKeepEveryValue) {
    ASSERT_EQ(Fetch(rc).outcome, FetchOutcome::Completed);
    Activate(rc);
    // The good document is active before the bad ones arrive, so keeping every value means staying
    // at 90, not falling back to 60.
    ASSERT_EQ(rc.GetLong("interstitial_timer"), 90);

    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"cut off", R"({"interstitial_timer": 1, "gra)"},
        {"array", "[1, 2]"},
        {"string", R"("interstitial_timer")"},
        {"empty", ""},
        {"html", "<html>maintenance</html>"},
        // Valid JSON, but nested far past any real document: writing it out again would recurse
        // until the stack ran out.
        {"nested 100000 deep",
         R"({"interstitial_timer": 1, "deep": )" + std::string(100000, '[') + std::string(100000, ']') + "}"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.Put("/remote_config.json", c.body);
        // A new capture in each round keeps the line counts below to this document alone.
        km::LogCapture log;
        // The clock stands where it was at the good fetch, so a cache time above 0 would answer
        // from the saved copy and never ask for the bad body.
        FetchResult r = Fetch(rc, 0);
        EXPECT_EQ(r.outcome, FetchOutcome::Faulted);
        EXPECT_EQ(rc.info().lastFetchStatus, LastFetchStatus::Failure);
        EXPECT_EQ(rc.info().lastFetchFailureReason, FetchFailureReason::Error);
        // The one line says what is wrong: not an object, or nested past any real document.
        const bool deep = std::string(c.name).find("nested") == 0;
        EXPECT_EQ(log.Count(deep ? "nests deeper than 100 levels" : "not a JSON object", km::LogLevel::Warning), 1);
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_FALSE(Activate(rc));
        EXPECT_EQ(rc.GetLong("interstitial_timer"), 90);
        EXPECT_EQ(rc.GetDouble("latest_version"), 5.5);
    }
    EXPECT_EQ(rc.info().fetchTimeMs, kStart) << "the last good fetch";
}

// Unlike in the test above, no good document came first, so the values left are the defaults and
// there must be no cache file.
TEST_F(RemoteConfigTest, MalformedServerKeepsDefaults) {
    server.SetMalformed(true);
    km::LogCapture log;
    EXPECT_EQ(Fetch(rc).outcome, FetchOutcome::Faulted);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_FALSE(Activate(rc));
    EXPECT_EQ(rc.GetLong("interstitial_timer"), 60);
    EXPECT_FALSE(fs::exists(rc.cacheFile())) << "a refused document is not cached";
}

TEST_F(RemoteConfigTest, UnreachableServersFailWithinTheTimeouts) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"dead", [&] { ASSERT_TRUE(server.SetDead(true)); }},
        {"slow", [&] { rc.SetTimeouts(200ms, 400ms); server.SetDelay(km::test::ContentServer::kHold); }},
        {"status 500", [&] { server.SetFailWith(500); }},
        {"offline", [&] { km::Http::SetReachabilityOverride(km::Reachability::NotReachable); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        km::LogCapture log;
        auto start = std::chrono::steady_clock::now();
        FetchResult r = Fetch(rc, 0);
        // The limit leaves room above the longest time-out set here, 20 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 60s) << "a hang, not a slow machine";
        EXPECT_EQ(r.outcome, FetchOutcome::Faulted);
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(rc.info().lastFetchStatus, LastFetchStatus::Failure);
        EXPECT_EQ(rc.info().lastFetchFailureReason, FetchFailureReason::Error);
        EXPECT_EQ(log.Count("Remote configuration", km::LogLevel::Warning), 1);
        EXPECT_EQ(rc.GetLong("interstitial_timer"), 60);
        // Everything is undone after each case, whichever one ran; a server left dead would make
        // the next case fail its fetch for the wrong reason.
        server.SetDead(false);
        server.SetDelay(0);
        server.SetFailWith(0);
        rc.SetTimeouts(10s, 20s);
        km::Http::SetReachabilityOverride(std::nullopt);
    }
}

TEST_F(RemoteConfigTest, NoAddressMeansDefaultsOnly) {
    rc.SetAddress("");
    FetchResult r = Fetch(rc);
    EXPECT_EQ(r.outcome, FetchOutcome::Faulted);
    EXPECT_EQ(rc.info().lastFetchStatus, LastFetchStatus::Failure);
    // The failure is recorded in the status although no request was ever sent.
    EXPECT_EQ(DocRequests(), 0);
    EXPECT_EQ(rc.GetLong("interstitial_timer"), 60);

    rc.SetAddress("http://content.example.com/remote_config.json");
    EXPECT_EQ(Fetch(rc).outcome, FetchOutcome::Faulted) << "plain http off this machine is refused";
}

TEST_F(RemoteConfigTest, ThrottleHoldsOffFetchesUntilItEnds) {
    server.SetFailWith(429);  // with Retry-After: 60
    EXPECT_EQ(Fetch(rc).outcome, FetchOutcome::Faulted);
    EXPECT_EQ(rc.info().lastFetchStatus, LastFetchStatus::Failure);
    EXPECT_EQ(rc.info().lastFetchFailureReason, FetchFailureReason::Throttled);
    // The 60 seconds of Retry-After are added to the fixture's clock, giving kStart + 60'000 ms.
    EXPECT_EQ(rc.info().throttledEndTimeMs, kStart + 60'000);
    EXPECT_EQ(DocRequests(), 1);

    server.SetFailWith(0);
    // The server answers normally again, so with one second left the refusal can only come from
    // the service itself.
    now = kStart + 59'000;
    EXPECT_EQ(Fetch(rc).outcome, FetchOutcome::Faulted);
    EXPECT_EQ(rc.info().lastFetchFailureReason, FetchFailureReason::Throttled);
    EXPECT_EQ(DocRequests(), 1) << "no request while throttled";

    // At exactly the end time requests go out again, so the throttled span does not include its
    // last moment.
    now = kStart + 60'000;
    EXPECT_EQ(Fetch(rc).outcome, FetchOutcome::Completed);
    EXPECT_EQ(DocRequests(), 2);
}

TEST_F(RemoteConfigTest, CallsDuringAFetchJoinItAndAnAddressChangeCancelsIt) {
    server.SetDelay(100);
    int completed = 0;
    // The comparison adds 1 for a completed fetch and 0 for any other outcome, so the wait for 2
    // needs both callbacks to succeed.
    rc.FetchAsync(30, [&](const FetchResult& r) { completed += r.outcome == FetchOutcome::Completed; });
    rc.FetchAsync(30, [&](const FetchResult& r) { completed += r.outcome == FetchOutcome::Completed; });
    ASSERT_TRUE(PumpUntil([&] { return completed == 2; }));
    EXPECT_EQ(DocRequests(), 1);

    server.SetDelay(km::test::ContentServer::kHold);
    std::optional<FetchResult> got;
    rc.FetchAsync(0, [&](const FetchResult& r) { got = r; });
    // Waits until the held request has reached the server, so that the address changes while a
    // fetch is truly under way.
    ASSERT_TRUE(PumpUntil([&] { return DocRequests() == 2; }));
    rc.SetAddress(server.Url("/elsewhere.json"));
    ASSERT_TRUE(PumpUntil([&] { return got.has_value(); }));
    EXPECT_EQ(got->outcome, FetchOutcome::Cancelled);
}

TEST_F(RemoteConfigTest, AnAnswerWithoutNetworkGoesOnlyToItsCaller) {
    const std::string url = rc.address();
    rc.SetAddress("");
    std::optional<FetchResult> first, second;
    // This call has no address, so its failure is already decided but not yet delivered when the
    // second call is made. The second must start a fetch of its own instead of joining, and the
    // final status must be the one from that fetch.
    rc.FetchAsync(30, [&](const FetchResult& r) { first = r; });
    rc.SetAddress(url);
    rc.FetchAsync(30, [&](const FetchResult& r) { second = r; });
    ASSERT_TRUE(PumpUntil([&] { return first && second; }));
    EXPECT_EQ(first->outcome, FetchOutcome::Faulted);
    EXPECT_EQ(second->outcome, FetchOutcome::Completed);
    EXPECT_EQ(rc.info().lastFetchStatus, LastFetchStatus::Success);
}

TEST_F(RemoteConfigTest, DestroyedServiceDropsItsAnswers) {
    int calls = 0;
    {
        RemoteConfig gone;
        Configure(gone);
        gone.SetAddress("");
        // Without an address the answer is queued at once, so it is still waiting when `gone` is
        // destroyed at the end of the block. `calls` lives outside the block so that it can be
        // checked after the drain.
        gone.FetchAsync(30, [&](const FetchResult&) { ++calls; });
    }
    km::MainThread::Drain();
    EXPECT_EQ(calls, 0);
}

}  // namespace
