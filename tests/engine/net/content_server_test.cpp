#include "content-server/content_server.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/log.hpp"
#include "engine/net/http.hpp"
#include "support/net_pump.hpp"

namespace fs = std::filesystem;
using km::Http;
using km::HttpError;
using km::test::ContentServer;
using km::test::ContentServerOptions;
using km::test::PumpUntil;

namespace {

class ContentServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        km::Log::quietStderr = true;
        base = km::test::ScratchDir("cs");
        root = base / "remote";
        fs::create_directories(root / "dynamic_values");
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
        Http::Shutdown();
        server.reset();
        fs::remove_all(base);
    }
    km::HttpResponse Get(const std::string& path) {
        auto h = Http::Get(server->Url(path));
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
    EXPECT_EQ(km::test::ResolveInside(r, std::string("/remote_config.json\0x", 21)), "");
}

TEST_F(ContentServerTest, ServesTheFolderWithItsOwnAddressFilledIn) {
    auto doc = Get("/remote_config.json");
    ASSERT_TRUE(doc.ok()) << doc.message;
    EXPECT_EQ(doc.body, R"({"asset_bundle_url": ")" + server->Url("/packs/") + R"("})");
    EXPECT_EQ(Get("/dynamic_values/levels.json").body, R"({"Version": 1})");
    // Encoded dots reach the server as ".." and are refused there.
    EXPECT_EQ(Get("/%2e%2e/secret.txt").status, 404);
    EXPECT_EQ(server->Requests().back().path, "/../secret.txt");
    EXPECT_EQ(Get("/dynamic_values/%2e%2e/%2e%2e/secret.txt").status, 404);
}

TEST_F(ContentServerTest, BehavioursSwitchWhileRunning) {
    server->SetMalformed(true);
    auto cut = Get("/dynamic_values/levels.json");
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
    Http::Shutdown();
    server.Stop();
    std::string log = testing::internal::GetCapturedStderr();
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 1u) << "the oversized body is not recorded";
    EXPECT_EQ(reqs[0].body, "small");
    EXPECT_NE(log.find("POST /a\\x0a[info] forged\\x0d -> 404"), std::string::npos) << log;
    EXPECT_EQ(log.find("\n[info] forged"), std::string::npos) << log;
}

// A raw request on a fresh connection: the status of the answer, or 0 when the server hung up
// before answering.
int RawStatus(int port, const std::string& head, size_t chunkedBytes) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
    auto send = [&](const std::string& s) { return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == ssize_t(s.size()); };
    bool open = send(head);
    const std::string piece(64 * 1024, 'x');
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    for (size_t sent = 0; open && sent < chunkedBytes; sent += piece.size()) open = send(size) && send(piece) && send("\r\n");
    if (open && chunkedBytes > 0) send("0\r\n\r\n");
    std::string answer;
    char buf[512];
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    for (ssize_t n; answer.find("\r\n") == std::string::npos && (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, size_t(n));
    ::close(fd);
    return answer.starts_with("HTTP/1.1 ") ? std::atoi(answer.c_str() + 9) : 0;
}

// A chunked body cannot slip past the cap, a request that takes no body cannot bring one, and the
// history keeps only the latest requests.
TEST(ContentServerLimits, ChunkedBodiesAndTheHistoryAreBounded) {
    km::Log::quietStderr = true;
    ContentServerOptions opt;
    opt.maxRecorded = 5;
    ContentServer server(opt);
    ASSERT_TRUE(server.Start());
    const std::string post = "POST /events HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    const int big = RawStatus(server.port(), post, 2 * km::test::kMaxRequestBody);
    EXPECT_TRUE(big == 413 || big == 0) << "seen " << big;
    EXPECT_EQ(RawStatus(server.port(), post, 64 * 1024), 200) << "a chunked body within the cap is taken";
    const int get = RawStatus(server.port(), "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n",
                              2 * km::test::kMaxRequestBody);
    EXPECT_TRUE(get == 413 || get == 0) << "seen " << get;
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 1u) << "only the body within the cap is recorded";
    EXPECT_EQ(reqs[0].body.size(), 64u * 1024);
    for (int i = 0; i < 8; ++i)
        RawStatus(server.port(), "POST /n" + std::to_string(i) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1\r\n\r\nx", 0);
    reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 5u);
    EXPECT_EQ(reqs.front().path, "/n3");
    EXPECT_EQ(reqs.back().path, "/n7");
    server.Stop();
}

}  // namespace
