/*
 * Runs the content server inside the test process and checks its answers to real HTTP requests.
 * The fixture builds a small folder, starts a server on it and fetches a path by pumping until the
 * request's handle is done. Path resolution is also tested directly, without HTTP. Fault switches,
 * memory documents and the request record stay with the running server, so the order of steps
 * inside a case matters. The last case starts a server of its own, with no folder given.
 */
#include "content-server/content_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/core/log.hpp"
#include "platform/net/http.hpp"
#include "support.hpp"

namespace fs = std::filesystem;
using km::Http;
using km::HttpError;
using km::test::ContentServer;
using km::test::ContentServerOptions;
using km::test::PumpUntil;

namespace {

// Only root is served. secret.txt lies one level up, in base, so a path that climbs out has a real
// file to reach.
class ContentServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        km::Log::quietStderr = true;
        base = km::test::ScratchDir("cs");
        root = base / "remote";
        fs::create_directories(root / "dynamic_values");
        // Each unnamed stream closes at the end of its statement, so the files are complete before
        // the server starts.
        std::ofstream(root / "remote_config.json") << R"({"asset_bundle_url": "${CONTENT_SERVER}/packs/"})";
        std::ofstream(root / "dynamic_values" / "levels.json") << R"({"Version": 1})";
        std::ofstream(base / "secret.txt") << "outside";
        fs::create_symlink(base / "secret.txt", root / "link.txt");
        ContentServerOptions opt;
        opt.root = root.string();
        server = std::make_unique<ContentServer>(opt);
        ASSERT_TRUE(server->Start());
    }
    void TearDown() override {
        // The client is shut down first, then the server it talks to; the folder goes only when
        // nothing serves from it.
        Http::Shutdown();
        server.reset();
        fs::remove_all(base);
    }
    km::HttpResponse Get(const std::string& path) {
        auto h = Http::Get(server->Url(path));
        // A timeout fails the test here but doesn't stop it; the caller's checks still run.
        EXPECT_TRUE(PumpUntil([&] { return h.isDone(); }));
        return h.result();
    }

    fs::path base, root;
    std::unique_ptr<ContentServer> server;
};

TEST_F(ContentServerTest, PathsResolveOnlyInsideTheFolder) {
    const std::string r = root.string();
    struct Case {
        const char* path;
        bool found;
    } cases[] = {
        {"/remote_config.json", true},
        {"/dynamic_values/levels.json", true},
        {"//dynamic_values/./levels.json", true},
        {"/../secret.txt", false},
        {"/dynamic_values/../../secret.txt", false},
        {"/dynamic_values/..", false},
        {"/link.txt", false},  // a link out of the folder
        {"/dynamic_values", false},
        {"/", false},
        {"/dynamic_values\\..\\..\\secret.txt", false},
        {"/missing.json", false},
    };
    for (auto& c : cases) EXPECT_EQ(!km::test::ResolveInside(r, c.path).empty(), c.found) << c.path;
    // The length is given because the NUL would end a plain literal after 19 characters, leaving
    // the valid name /remote_config.json; all 21 must arrive and be refused.
    EXPECT_EQ(km::test::ResolveInside(r, std::string("/remote_config.json\0x", 21)), "");
}

TEST_F(ContentServerTest, ServesTheFolderWithItsOwnAddressFilledIn) {
    auto doc = Get("/remote_config.json");
    ASSERT_TRUE(doc.ok()) << doc.message;
    EXPECT_EQ(doc.body, R"({"asset_bundle_url": ")" + server->Url("/packs/") + R"("})");
    EXPECT_EQ(Get("/dynamic_values/levels.json").body, R"({"Version": 1})");
    // Encoded dots reach the server as ".." and are refused there.
    EXPECT_EQ(Get("/%2e%2e/secret.txt").status, 404);
    // The record holds the decoded path, and refused requests are in it too.
    EXPECT_EQ(server->Requests().back().path, "/../secret.txt");
    EXPECT_EQ(Get("/dynamic_values/%2e%2e/%2e%2e/secret.txt").status, 404);
}

TEST_F(ContentServerTest, BehavioursSwitchWhileRunning) {
    server->SetMalformed(true);
    auto cut = Get("/dynamic_values/levels.json");
    // Seven of the document's fourteen characters: the body is cut in half, so it can't parse as
    // JSON.
    EXPECT_EQ(cut.body, R"({"Versi)");
    server->SetMalformed(false);

    server->SetFailWith(503);
    EXPECT_EQ(Get("/remote_config.json").status, 503);
    server->SetFailWith(429);
    EXPECT_EQ(Get("/remote_config.json").Header("Retry-After"), "60");
    server->SetFailWith(0);

    server->Put("/remote_config.json", R"({"a":1})");
    EXPECT_EQ(Get("/remote_config.json").body, R"({"a":1})") << "memory documents come first";
    server->Remove("/remote_config.json");
    EXPECT_NE(Get("/remote_config.json").body, R"({"a":1})");
    // The 503, the 429, the memory document and the read after its removal: forced failures are
    // counted too.
    EXPECT_EQ(server->RequestCount("/remote_config.json"), 4);

    // Answers held by a long delay go as soon as the delay is set anew, whether or not their
    // client is still waiting: a test case that ends slow leaves no handler asleep for the next.
    server->SetDelay(30000);
    auto held = Http::Get(server->Url("/dynamic_values/levels.json"));
    EXPECT_FALSE(PumpUntil([&] { return held.isDone(); }, std::chrono::milliseconds(300))) << "held by the delay";
    server->SetDelay(0);
    ASSERT_TRUE(PumpUntil([&] { return held.isDone(); })) << "let go well before the delay's 30 s";
    EXPECT_EQ(held.result().body, R"({"Version": 1})");
}

// What a client sends cannot grow the server without bound nor write its own log lines.
TEST(ContentServerLimits, BodiesAreCappedAndLoggedPathsEscaped) {
    km::Log::quietStderr = true;
    ContentServerOptions opt;
    opt.logRequests = true;
    ContentServer server(opt);
    ASSERT_TRUE(server.Start());
    auto send = [&](std::string path, std::string body) {
        km::HttpRequest req;
        req.url = server.Url(path);
        req.method = km::HttpMethod::Post;
        req.body = std::move(body);
        auto h = Http::Send(std::move(req));
        EXPECT_TRUE(PumpUntil([&] { return h.isDone(); }, std::chrono::milliseconds(10000)));
        return h.result();
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(send("/events", std::string(km::test::kMaxRequestBody + 1, 'x')).status, 413);
    EXPECT_EQ(send("/events", "small").status, 200);
    send("/a%0a[info]%20forged%0d", "x");   // no route matches a line break: answered 404
    // Both sides stop before the capture is read, so no request line can still be on its way.
    Http::Shutdown();
    server.Stop();
    std::string log = testing::internal::GetCapturedStderr();
    auto reqs = server.Requests();
    // Three requests were sent. The unrouted one is absent here as well, though it does appear in
    // the log.
    ASSERT_EQ(reqs.size(), 1u) << "the oversized body is not recorded";
    EXPECT_EQ(reqs[0].body, "small");
    EXPECT_NE(log.find("POST /a\\x0a[info] forged\\x0d -> 404"), std::string::npos) << log;
    EXPECT_EQ(log.find("\n[info] forged"), std::string::npos) << log;
}

}  // namespace
