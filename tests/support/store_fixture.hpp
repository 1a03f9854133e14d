#pragma once
// A fresh preferences store and engine per test, the scripted advertising service started
// (privacy choice made, online), and the store's links cleared.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/scene.hpp"
#include "engine/net/http.hpp"
#include "engine/prefs/prefs.hpp"
#include "state/date_master.hpp"
#include "state/game_session.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/scripted_ad_service.hpp"
#include "store/store_analytics.hpp"
#include "store/store_links.hpp"
#include "support/store_fakes.hpp"
#include "store/vrel_ad_helper.hpp"
#include "support/scratch_dir.hpp"
#include "support/level_result.hpp"
#include "support/scene_stand_ins.hpp"

namespace storetest {

struct StoreTest : ::testing::Test {
    FreshSession session;   // this test's own hand-over state
    km::test::KeepSceneBuilders standIns;   // scenes this test stands in end with it
    km::test::FreshLevelResult levelResult;   // a level controller's result ends with the test
    std::filesystem::path dir;
    ScriptedAdService* ads = nullptr;

    void SetUp() override {
        km::Log::quietStderr = true;
        dir = km::test::ScratchDir("store");
        ASSERT_TRUE(km::Prefs::Open(dir / "prefs.db"));
        km::Paths::SetAssets(KM_SOURCE_ASSETS);
        km::Paths::SetPersistentData(dir / "data");
        km::Engine::Reset();
        km::Http::SetReachabilityOverride(km::Reachability::Reachable);
        ResetLinks();
        VrelAdHelper::ClearRewardedVideoSubscribers();
        StoreAnalytics::recent.clear();
        DateTimeManager::currentTime = DateTime::FromParts(2026, 6, 1, 12, 0, 0);
        auto svc = std::make_unique<ScriptedAdService>();
        ads = svc.get();
        VrelAdHelper::SetProvider(std::move(svc));
        VrelGameConstants::VrelGDPRPopupShown = true;
        VrelAdHelper::Instance().InitAdNetwork();
        Run(0.1);
        ASSERT_TRUE(VrelAdHelper::isAdsSdkInitilised);
    }
    void TearDown() override {
        ResetLinks();
        km::Engine::Reset();
        VrelAdHelper::SetProvider(nullptr);
        km::Http::SetReachabilityOverride(std::nullopt);
        km::Prefs::Close();
        std::filesystem::remove_all(dir);
        km::Log::quietStderr = false;
    }
    // Every screen the rewards reach gone; the front end's pager stays (it binds once at start-up).
    static void ResetLinks() {
        StoreLinks::level.Reset();
        StoreLinks::hud.Reset();
        StoreLinks::levelEnd.Reset();
        StoreLinks::interstitialHold.Reset();
        StoreLinks::upsell.Reset();
        StoreLinks::interim.Reset();
        StoreLinks::garage.Reset();
        StoreLinks::coinEffect.Reset();
    }
    // Simulated seconds in frames of 1/60 s.
    static void Run(double seconds) {
        int frames = int(seconds * 60.0 + 0.5);
        for (int i = 0; i < std::max(1, frames); ++i) km::Engine::Tick(1.0 / 60);
    }
    static void Offline(bool off) {
        km::Http::SetReachabilityOverride(off ? km::Reachability::NotReachable : km::Reachability::Reachable);
    }
};

}  // namespace storetest
