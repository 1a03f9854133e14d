#include "engine/net/http.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "content-server/content_server.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "support/net_pump.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using km::Http;
using km::HttpError;
using km::HttpRequest;
using km::HttpResponse;
using km::test::ContentServer;
using km::test::PumpUntil;

namespace {

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        km::Log::quietStderr = true;
        ASSERT_TRUE(server.Start());
        dir = km::test::ScratchDir("http");
    }
    void TearDown() override {
        Http::Shutdown();
        server.Stop();
        fs::remove_all(dir);
    }

    HttpResponse Run(HttpRequest req) {
        auto h = Http::Send(std::move(req));
        EXPECT_TRUE(PumpUntil([&] { return h.isDone(); }));
        return h.result();
    }
    HttpResponse RunGet(const std::string& path) {
        HttpRequest req;
        req.url = server.Url(path);
        return Run(std::move(req));
    }
    // Files left beside a download's destination (temporary files that were not cleaned up).
    static int Beside(const fs::path& dest) {
        int n = 0;
        for (auto& e : fs::directory_iterator(dest.parent_path()))
            if (e.path() != dest && e.path().filename().string().rfind(dest.filename().string(), 0) == 0) ++n;
        return n;
    }
    static std::string ReadAll(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    ContentServer server;
    fs::path dir;
};

TEST(HttpUrlPolicy, HttpsAnywhereHttpOnlyToThisMachine) {
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://content.example.com/remote_config.json", true},
        {"HTTPS://Content.Example.com/a b.json", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.45.6.7/x", true},
        {"http://127.1/x", true},  // curl's short form of 127.0.0.1
        {"http://localhost:1234/", true},
        {"http://[::1]:99/", true},
        {"http://content.example.com/x", false},
        {"http://128.0.0.1/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://localhost.example.com/", false},
        {"http://[::ffff:10.0.0.1]/", false},
        {"file:///etc/passwd", false},
        {"ftp://127.0.0.1/x", false},
        {"gopher://127.0.0.1/", false},
        {"javascript:alert(1)", false},
        {"", false},
        {"not a url", false},
        {"https://example.com/\r\nX-Injected: 1", false},
    };
    for (auto& c : cases) {
        std::string why;
        EXPECT_EQ(Http::IsUrlAllowed(c.url, &why), c.allowed) << c.url << " " << why;
        if (!c.allowed) {
            EXPECT_FALSE(why.empty()) << c.url;
        }
    }
}

TEST(HttpUrlPolicy, RedactedUrlsCarryNoCredentialsOrQuery) {
    EXPECT_EQ(Http::RedactUrl("https://user:secret@example.com/doc.json?token=abc#x"), "https://example.com/doc.json");
}

TEST_F(HttpTest, RefusedUrlsFailAsValuesDeliveredDuringPoll) {
    for (const char* url : {"http://example.com/doc.json", "file:///etc/passwd", "ftp://127.0.0.1/x"}) {
        int calls = 0;
        HttpResponse got;
        auto h = Http::Get(url, [&](const HttpResponse& r) {
            ++calls;
            got = r;
        });
        EXPECT_EQ(calls, 0) << "callbacks only run inside Poll";
        Http::Poll();
        EXPECT_EQ(calls, 1) << url;
        EXPECT_EQ(got.error, HttpError::UrlNotAllowed) << url;
        EXPECT_EQ(got.status, 0);
        EXPECT_TRUE(h.isDone());
    }
    EXPECT_EQ(server.Requests().size(), 0u);
}

TEST_F(HttpTest, GetReturnsStatusBodyAndHeaders) {
    server.Put("/docs/a.json", R"({"Version":2})");
    HttpResponse ok = RunGet("/docs/a.json");
    EXPECT_EQ(ok.error, HttpError::None) << ok.message;
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, R"({"Version":2})");
    EXPECT_EQ(ok.Header("Content-Type"), "application/json");

    HttpResponse missing = RunGet("/docs/none.json");
    EXPECT_EQ(missing.error, HttpError::HttpStatus);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "not found") << "the body of an error answer is kept";
}

TEST_F(HttpTest, TheFrameLoopDrivesRequests) {
    server.Put("/doc.json", "{}");
    int calls = 0;
    auto h = Http::Get(server.Url("/doc.json"), [&](const HttpResponse& r) {
        ++calls;
        EXPECT_TRUE(r.ok()) << r.message;
    });
    auto end = std::chrono::steady_clock::now() + 60s;   // a hang guard, not a deadline
    while (!h.isDone() && std::chrono::steady_clock::now() < end) km::Engine::Tick(1.0 / 60);
    EXPECT_EQ(calls, 1);
    km::Engine::Reset();
}

TEST_F(HttpTest, SpacesInPathsAreEncoded) {
    server.Put("/packs/Mini Cooper", "pack");
    HttpResponse r = RunGet("/packs/Mini Cooper");
    EXPECT_EQ(r.body, "pack") << r.message;
}

TEST_F(HttpTest, FormPostsArriveFieldForField) {
    std::vector<std::pair<std::string, std::string>> fields = {
        {"game_id", "kestrelmark"}, {"feedback", "a & b = c? 100% ünïcode"}, {"v", "5.5"}};
    auto h = Http::PostForm(server.Url("/feedback/submit"), fields);
    ASSERT_TRUE(PumpUntil([&] { return h.isDone(); }));
    EXPECT_EQ(h.result().error, HttpError::None) << h.result().message;
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].contentType, "application/x-www-form-urlencoded");
    for (auto& [k, v] : fields) {
        auto it = reqs[0].fields.find(k);
        ASSERT_NE(it, reqs[0].fields.end()) << k;
        EXPECT_EQ(it->second, v);
    }

    std::ofstream(dir / "shot.png", std::ios::binary) << std::string("\x89PNG\0\x01", 6);
    auto m = Http::PostMultipart(server.Url("/upload"),
                                 {{"age_group", "18-24", "", "", ""},
                                  {"note", "line1\nline2", "note.txt", "", "text/plain"},
                                  {"image", "", "shot.png", (dir / "shot.png").string(), "image/png"}});
    ASSERT_TRUE(PumpUntil([&] { return m.isDone(); }));
    EXPECT_EQ(m.result().error, HttpError::None) << m.result().message;
    reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].contentType.rfind("multipart/form-data", 0), 0u);
    EXPECT_EQ(reqs[1].fields.find("age_group")->second, "18-24");
    EXPECT_EQ(reqs[1].fields.find("note")->second, "line1\nline2");
    EXPECT_EQ(reqs[1].fields.find("image")->second, std::string("\x89PNG\0\x01", 6));
    EXPECT_EQ(reqs[1].fileNames["image"], "shot.png");

    auto bad = Http::PostMultipart(server.Url("/upload"), {{"image", "", "x.png", (dir / "none.png").string(), ""}});
    ASSERT_TRUE(PumpUntil([&] { return bad.isDone(); }));
    EXPECT_EQ(bad.result().error, HttpError::InvalidRequest);
}

TEST_F(HttpTest, TotalTimeoutEndsASlowAnswer) {
    server.SetDelay(km::test::ContentServer::kHold);
    server.Put("/slow.json", "{}");
    HttpRequest req;
    req.url = server.Url("/slow.json");
    req.totalTimeout = 200ms;
    auto start = std::chrono::steady_clock::now();
    HttpResponse r = Run(req);
    EXPECT_EQ(r.error, HttpError::Timeout) << r.message;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s) << "a hang, not a slow machine";
    server.SetDelay(0);
}

TEST_F(HttpTest, SizeLimitHoldsWithAndWithoutAnnouncedLength) {
    const std::string big(200 * 1024, 'x');
    server.Put("/known", big, "application/octet-stream", false);
    server.Put("/chunked", big, "application/octet-stream", true);
    struct Case {
        const char* path;
        std::int64_t limit;
        HttpError expect;
    } cases[] = {
        {"/known", 100 * 1024, HttpError::TooLarge},
        {"/chunked", 100 * 1024, HttpError::TooLarge},
        {"/known", 200 * 1024, HttpError::None},
        {"/chunked", 200 * 1024, HttpError::None},
    };
    for (auto& c : cases) {
        HttpRequest req;
        req.url = server.Url(c.path);
        req.maxBytes = c.limit;
        HttpResponse r = Run(req);
        EXPECT_EQ(r.error, c.expect) << c.path << " limit " << c.limit << ": " << r.message;
        EXPECT_EQ(r.body.size(), c.expect == HttpError::None ? big.size() : 0u);
    }
}

TEST_F(HttpTest, RedirectsAreFollowedUpToTheLimitAndChecked) {
    // /hop/6 -> /hop/5 -> ... -> /hop/0, which is the document.
    for (int i = 1; i <= 6; ++i) server.Redirect("/hop/" + std::to_string(i), "/hop/" + std::to_string(i - 1));
    server.Put("/hop/0", "end");
    HttpResponse five = RunGet("/hop/5");
    EXPECT_EQ(five.error, HttpError::None) << five.message;
    EXPECT_EQ(five.body, "end");
    EXPECT_EQ(five.effectiveUrl, server.Url("/hop/0"));
    HttpResponse six = RunGet("/hop/6");
    EXPECT_EQ(six.error, HttpError::TooManyRedirects);

    server.Redirect("/away", "http://content.example.com/doc.json");
    server.Redirect("/file", "file:///etc/passwd");
    EXPECT_EQ(RunGet("/away").error, HttpError::UrlNotAllowed);
    EXPECT_EQ(RunGet("/file").error, HttpError::UrlNotAllowed);
}

// Credentials belong to one origin: a redirect to another host, or to the same host on another
// port, leaves Authorization and Cookie behind and keeps the other headers.
TEST_F(HttpTest, CredentialsDoNotFollowARedirectToAnotherOrigin) {
    ContentServer other;
    ASSERT_TRUE(other.Start());
    other.Put("/public", "ok");
    server.Put("/public", "ok");
    server.Redirect("/host", "http://localhost:" + std::to_string(server.port()) + "/public");
    server.Redirect("/port", other.Url("/public"));
    for (const char* from : {"/host", "/port"}) {
        HttpRequest req;
        req.url = server.Url(from);
        req.headers = {{"Authorization", "Bearer t0ken"}, {"Cookie", "session=1"}, {"X-Game", "kestrelmark"}};
        ASSERT_EQ(Run(req).body, "ok") << from;
        auto first = server.Requests();
        auto reqs = std::string(from) == "/port" ? other.Requests() : first;
        ASSERT_FALSE(reqs.empty());
        const auto& redirected = reqs.back();
        EXPECT_EQ(first.front().headers.count("Authorization"), 1u) << from;
        EXPECT_EQ(redirected.headers.count("Authorization"), 0u) << from;
        EXPECT_EQ(redirected.headers.count("Cookie"), 0u) << from;
        EXPECT_EQ(redirected.headers.count("X-Game"), 1u) << from;
    }
    other.Stop();
}

TEST_F(HttpTest, DownloadReplacesTheFileOnlyWhenComplete) {
    const fs::path dest = dir / "packs" / "car";
    fs::create_directories(dest.parent_path());
    std::ofstream(dest) << "old pack";
    server.Put("/car", std::string(64 * 1024, 'n'), "application/octet-stream", true);
    server.Put("/huge", std::string(300 * 1024, 'h'), "application/octet-stream", true);

    struct Case {
        const char* path;
        HttpError expect;
        std::string content;
    } cases[] = {
        {"/missing", HttpError::HttpStatus, "old pack"},
        {"/huge", HttpError::TooLarge, "old pack"},
        {"/car", HttpError::None, std::string(64 * 1024, 'n')},
    };
    for (auto& c : cases) {
        HttpRequest req;
        req.url = server.Url(c.path);
        req.destinationFile = dest.string();
        req.maxBytes = 128 * 1024;
        HttpResponse r = Run(req);
        EXPECT_EQ(r.error, c.expect) << c.path << ": " << r.message;
        EXPECT_EQ(ReadAll(dest), c.content) << c.path;
        EXPECT_EQ(Beside(dest), 0) << c.path;
        EXPECT_TRUE(r.body.empty());
    }
}

// A link planted where a download's temporary file could go is never written through.
TEST_F(HttpTest, DownloadNeverWritesThroughAPlantedLink) {
    const fs::path dest = dir / "pack";
    const fs::path victim = dir / "victim";
    std::ofstream(victim) << "precious";
    for (const char* suffix : {".part", ".tmp", ".tmp-000000"}) fs::create_symlink(victim, dest.string() + suffix);
    server.Put("/pack", "downloaded");
    HttpRequest req;
    req.url = server.Url("/pack");
    req.destinationFile = dest.string();
    HttpResponse r = Run(req);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(ReadAll(dest), "downloaded");
    EXPECT_FALSE(fs::is_symlink(dest));
    EXPECT_EQ(ReadAll(victim), "precious");
}

TEST_F(HttpTest, ProgressRisesToTheWholeBody) {
    const std::string body(512 * 1024, 'p');
    server.Put("/pack", body, "application/octet-stream", true);
    server.Put("/sized", body, "application/octet-stream", false);
    for (const char* path : {"/pack", "/sized"}) {
        std::vector<km::HttpProgress> seen;
        auto h = Http::Download(server.Url(path), (dir / "pack").string(), {},
                                [&](const km::HttpProgress& p) { seen.push_back(p); });
        ASSERT_TRUE(PumpUntil([&] { return h.isDone(); }));
        ASSERT_TRUE(h.result().ok()) << h.result().message;
        ASSERT_FALSE(seen.empty());
        for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].received, seen[i - 1].received);
        EXPECT_EQ(h.progress().received, static_cast<std::int64_t>(body.size()));
        EXPECT_EQ(h.progress().total, std::string(path) == "/sized" ? static_cast<std::int64_t>(body.size()) : -1);
    }
}

TEST_F(HttpTest, CancelStopsAtOnceWithoutCallback) {
    server.SetDelay(km::test::ContentServer::kHold);
    server.Put("/slow", std::string(1000, 's'));
    const fs::path dest = dir / "slow";
    std::ofstream(dest) << "kept";
    int calls = 0;
    auto h = Http::Download(server.Url("/slow"), dest.string(), [&](const HttpResponse&) { ++calls; });
    auto other = Http::Get(server.Url("/slow"));
    ASSERT_TRUE(PumpUntil([&] { return server.Requests().size() == 2; }));
    h.Cancel();
    EXPECT_TRUE(h.isDone());
    EXPECT_EQ(h.result().error, HttpError::Cancelled);
    EXPECT_FALSE(other.isDone()) << "cancel touches one request only";
    EXPECT_EQ(ReadAll(dest), "kept");
    EXPECT_EQ(Beside(dest), 0);
    other.Cancel();
    for (int i = 0; i < 5; ++i) Http::Poll();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Http::ActiveCount(), 0);
}

TEST_F(HttpTest, DeadServerIsAConnectionFailure) {
    server.Put("/x", "x");
    std::string url = server.Url("/x");
    ASSERT_TRUE(server.SetDead(true));
    HttpRequest req;
    req.url = url;
    EXPECT_EQ(Run(req).error, HttpError::CouldNotConnect);
    ASSERT_TRUE(server.SetDead(false));
    EXPECT_EQ(Run(req).body, "x");
}

TEST(HttpTls, SelfSignedCertificateIsRefused) {
    km::test::ContentServerOptions opt;
    opt.tls = true;
    ContentServer tls(opt);
    ASSERT_TRUE(tls.Start());
    tls.Put("/doc.json", "{}");
    ASSERT_EQ(tls.Url("/doc.json").rfind("https://", 0), 0u);
    auto h = Http::Get(tls.Url("/doc.json"));
    ASSERT_TRUE(PumpUntil([&] { return h.isDone(); }));
    EXPECT_EQ(h.result().error, HttpError::Tls) << h.result().message;
    EXPECT_EQ(tls.Requests().size(), 0u);
    Http::Shutdown();
}

TEST_F(HttpTest, ReachabilityForcedProbedOrAssumed) {
    using km::Reachability;
    Http::SetReachabilityOverride(std::nullopt);
    EXPECT_EQ(Http::InternetReachability(), Reachability::Reachable) << "unknown counts as online";

    Http::SetReachabilityOverride(Reachability::NotReachable);
    EXPECT_EQ(Http::InternetReachability(), Reachability::NotReachable);
    Http::SetReachabilityOverride(std::nullopt);

    // Any HTTP answer, even 404, means the network works; a refused connection means it does not.
    Http::SetReachabilityProbe(server.Url("/probe"));
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount("/probe") == 1 && Http::ActiveCount() == 0; }));
    EXPECT_EQ(Http::InternetReachability(), Reachability::Reachable);
    std::string url = server.Url("/probe");
    ASSERT_TRUE(server.SetDead(true));
    Http::SetReachabilityProbe(url);
    Http::Poll();
    ASSERT_TRUE(PumpUntil([&] { return Http::ActiveCount() == 0; }));
    EXPECT_EQ(Http::InternetReachability(), Reachability::NotReachable);
    Http::SetReachabilityProbe("");
    EXPECT_EQ(Http::InternetReachability(), Reachability::Reachable);
}

}  // namespace
