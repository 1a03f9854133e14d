#pragma once
// The content fixture plus a remote-configuration service of the test's own, the in-process
// content server, and a pump that runs engine frames while the network answers.
#include <chrono>
#include <memory>

#include "support/content_fixture.hpp"
#include "content-server/content_server.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/net/http.hpp"
#include "engine/services/remote_config.hpp"
#include "services/remote_config_helper.hpp"

namespace servicestest {

struct ServicesTest : contenttest::ContentTest {
    std::unique_ptr<km::RemoteConfig> rc;
    std::unique_ptr<km::test::ContentServer> server;
    std::int64_t nowMs = 1'800'000'000'000;   // the service's clock; runs move it past the cache time
    int fetchedEvents = 0;
    km::Event<>::Token eventToken = 0;

    void SetUp() override {
        ContentTest::SetUp();
        rc = std::make_unique<km::RemoteConfig>();
        rc->SetCacheDirectory((dir / "rc").string());
        // Time-outs a loaded machine's loopback answers well within; a slow server outlasts them.
        // Generous: a loaded machine must never turn a good answer into a time-out. Tests of a
        // time-out hold the server's answer for good (ContentServer::kHold) and shorten these.
        rc->SetTimeouts(std::chrono::milliseconds(15000), std::chrono::milliseconds(30000));
        rc->SetClock([this] { return nowMs; });
        eventToken = RemoteConfigHelper::OnRemoteConfigDataFetched.Add([this] { ++fetchedEvents; });
    }
    void TearDown() override {
        RemoteConfigHelper::OnRemoteConfigDataFetched.Remove(eventToken);
        km::Engine::Reset();
        rc.reset();
        km::Http::Shutdown();
        server.reset();
        ContentTest::TearDown();
    }
    void Serve(std::string root = "") {
        server = std::make_unique<km::test::ContentServer>(km::test::ContentServerOptions{.root = std::move(root)});
        ASSERT_TRUE(server->Start());
        rc->SetAddress(server->Url("/remote_config.json"));
    }
    RemoteConfigHelper* Helper() {
        auto* h = km::CreateObject("RemoteConfig")->AddComponent<RemoteConfigHelper>();
        h->service = rc.get();
        return h;
    }
    // Frames of 1/60 s of simulated time while the network answers; the wall-clock limit only
    // keeps a broken test from hanging.
    template <class Pred>
    // The limit only catches a hang.
    bool Pump(Pred done, std::chrono::milliseconds limit = std::chrono::milliseconds(120000)) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            km::Http::Poll(2);
            km::Engine::Tick(1.0 / 60);
        }
        return true;
    }
};

}  // namespace servicestest
