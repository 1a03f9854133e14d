// The whole online start against the content server on loopback, serving the game's own
// assets/remote folder: remote values, the car and price documents with their saved copies, and
// the level reward documents. Then the same start with the server dead, slow, or answering
// malformed documents: every part falls back to its saved or built-in data within the
// time-outs, says so once, and loses nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "content/car_dynamic_data.hpp"
#include "content/load_dynamic_data.hpp"
#include "support/services_fixture.hpp"
#include "state/prefs_codec.hpp"

using VGC = VrelGameConstants;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// What the player has: the catalogue's cars and prices, the saved copies and the reward arrays.
struct Snapshot {
    int miniSpeed = 0, beetleCoins = 0, beetleHotColour = 0;
    float carVersion = 0, priceVersion = 0;
    std::string savedCars, savedPrices;
    std::vector<std::vector<int32_t>> stars;
    std::vector<float> versions;
    bool operator==(const Snapshot&) const = default;
};

struct OnlineStart : servicestest::ServicesTest {
    CarDynamicData* catalogue = nullptr;
    LoadDynamicData* rewards = nullptr;
    std::chrono::milliseconds took{0};

    // One launch of the game: the managers of the first scenes, remote configuration started by
    // the boot step, and the home screen's reload of the reward documents.
    // Short time-outs for a server that holds its answers; otherwise generous ones, so a slow
    // machine never times out a good answer.
    void Launch(bool shortTimeOuts = false) {
        auto t0 = std::chrono::steady_clock::now();
        km::Engine::Reset();
        contenttest::ResetContentFlags();
        rc->Reset();            // a new run: nothing activated yet
        nowMs += 60'000;        // past the fetch cache time of the last run
        fetchedEvents = 0;
        auto* helper = Helper();
        catalogue = km::CreateObject("Catalogue")->AddComponent<CarDynamicData>();
        rewards = km::CreateObject("LevelRewards")->AddComponent<LoadDynamicData>();
        rewards->connectTimeoutMs = shortTimeOuts ? 1000 : 15000;
        rewards->totalTimeoutMs = shortTimeOuts ? 2000 : 30000;
        rc->SetTimeouts(std::chrono::milliseconds(shortTimeOuts ? 1000 : 15000),
                        std::chrono::milliseconds(shortTimeOuts ? 2000 : 30000));
        km::Engine::Tick(1.0 / 60);   // their Start: offline catalogue, launch load of the rewards
        helper->InitializeRemoteConfig();
        // Done when the copy has told its listeners (after the activation's event when there was
        // one) and, online, the catalogue's online step and the reward downloads have finished.
        const bool online = VGC::IsInternetAvailable();
        // A broken server makes the launch wait out the remote values' and the rewards' time-outs
        // one after the other; the pump's limit is only a hang guard, far above their sum.
        constexpr std::chrono::milliseconds kHangGuard{240000};
        ASSERT_TRUE(Pump([&] {
            return fetchedEvents >= (VGC::isRemoteConfigDataReady ? 2 : 1) &&
                   (!online || (VGC::isCarsDynamicDataLoaded && VGC::isLevelDynamicDataLoaded));
        }, kHangGuard)) << "events " << fetchedEvents;
        VGC::isLevelDynamicDataLoaded = false;   // the home screen's reload
        rewards->LoadDynamicLevelData();
        if (online) { ASSERT_TRUE(Pump([] { return VGC::isLevelDynamicDataLoaded; }, kHangGuard)); }
        km::Engine::Run(5, 1.0 / 60);
        took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    }
    Snapshot Now() {
        Snapshot s;
        s.miniSpeed = catalogue->GetCarProperties("Mini_Cooper")->_Speed;
        s.beetleCoins = catalogue->GetCarProperties("Beetle")->_CoinValue;
        s.beetleHotColour = catalogue->GetCarProperties("Beetle")->_ColorPricing.at(0).glossyPricing->Coins;
        s.carVersion = VGC::dynamicVersionDynamicCars;
        s.priceVersion = VGC::dynamicCarCustomisationPriceDataVersion;
        s.savedCars = ReadAll(CarDynamicData::SavedCopyPath("CarData"));
        s.savedPrices = ReadAll(CarDynamicData::SavedCopyPath("CarCustomisationData"));
        for (auto& c : LoadDynamicData::Chapters()) {
            for (int k = 1; k <= 3; ++k) s.stars.push_back(PrefsCodec::GetIntArray(std::string(c.stem) + "_star_" + std::to_string(k)));
            s.versions.push_back(c.version->get());
        }
        return s;
    }
    void FreshInstall() {
        km::Prefs::DeleteAll();
        km::Prefs::Save();
        fs::remove_all(km::Paths::persistentData() / CarDynamicData::kSaveFolder);
        fs::remove_all(dir / "rc");
    }
};

constexpr int kBuiltInMiniSpeed = 55, kOnlineMiniSpeed = 60;

}  // namespace

TEST_F(OnlineStart, AliveServerDeliversEverythingAndTheSavedCopiesServeLaterStarts) {
    Serve(std::string(KM_SOURCE_ASSETS) + "/remote");
    km::LogCapture log;
    Launch();
    EXPECT_TRUE(VGC::isRemoteConfigDataReady);
    EXPECT_EQ(log.Count("", km::LogLevel::Warning), 0) << "the launch load's unset reward addresses are no fault";
    Snapshot s = Now();
    EXPECT_EQ(s.miniSpeed, kOnlineMiniSpeed);
    EXPECT_EQ(s.beetleCoins, 2200) << "the online document's price";
    EXPECT_EQ(s.beetleHotColour, 1200) << "priced from the online price table (1500 built in)";
    EXPECT_EQ(s.carVersion, 5.6f);
    EXPECT_EQ(s.priceVersion, 2.f);
    EXPECT_EQ(s.savedCars, rc->GetString("car_data")) << "saved byte for byte as received";
    EXPECT_EQ(s.savedPrices, rc->GetString("car_cus_price_data"));
    for (float v : s.versions) EXPECT_EQ(v, 2.f);
    EXPECT_EQ(PrefsCodec::GetIntArray("license_test_star_1").at(0), 60) << "the online License document";
    EXPECT_EQ(PrefsCodec::GetIntArray("night_star_1").size(), 31u);
    EXPECT_EQ(server->RequestCount("/dynamic_values/valq/ios/4_4/Weather_LevelData_VALQ_v2.json"), 1);

    // The next start offline: the saved copies are newer than the built-in data, so they serve.
    km::Http::SetReachabilityOverride(km::Reachability::NotReachable);
    Launch();
    km::Http::SetReachabilityOverride(std::nullopt);
    EXPECT_EQ(Now(), s);
}

TEST_F(OnlineStart, BrokenServerFallsBackWithinTheTimeOutsAndLosesNothing) {
    Serve(std::string(KM_SOURCE_ASSETS) + "/remote");
    json doc = json::parse(ReadAll(std::string(KM_SOURCE_ASSETS) + "/remote/remote_config.json"));
    doc["car_data"] = R"({"Version": 9, "Cardata": [{"Health": "six"}]})";
    doc["car_cus_price_data"] = R"({"Version": 9, "ColorPrc": 5})";
    const std::string brokenDocuments = doc.dump();

    struct Case {
        const char* what;
        std::function<void(km::test::ContentServer&)> breakIt;
        // Warning-or-worse lines expected over one launch, by subject; the reward loader loads
        // twice (launch, home screen), and a fresh install has no reward addresses to fail.
        int remoteConfigLines, rewardLines, rewardLinesFresh, catalogueLines;
        bool rewardsOnline;   // the reward documents still arrive
        bool holds = false;   // the server never answers: only the time-outs end the requests
    };
    const Case cases[] = {
        {"dead", [](auto& s) { s.SetDead(true); }, 1, 2, 0, 0, false},
        {"slow", [](auto& s) { s.SetDelay(km::test::ContentServer::kHold); }, 1, 2, 0, 0, false, true},
        {"malformed", [](auto& s) { s.SetMalformed(true); }, 1, 2, 0, 0, false},
        {"malformed car and price documents",
         [&](auto& s) { s.Put("/remote_config.json", brokenDocuments); }, 0, 0, 0, 2, true},
    };
    for (bool fresh : {false, true}) {
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(k.what) + (fresh ? ", fresh install" : ", after a good start"));
            server->SetDead(false);
            server->SetDelay(0);
            server->SetMalformed(false);
            server->Remove("/remote_config.json");
            FreshInstall();
            if (!fresh) Launch();   // a good start first: saved copies and online rewards
            Snapshot before = Now();
            k.breakIt(*server);
            km::LogCapture log;
            Launch(k.holds);
            Snapshot after = Now();
            server->SetDelay(0);   // let held answers go before the next case
            // A bound far above the time-outs: it catches a hang, not a slow machine.
            EXPECT_LT(took.count(), 240000) << "within the time-outs";
            EXPECT_EQ(log.Count("Remote configuration", km::LogLevel::Warning), k.remoteConfigLines);
            EXPECT_EQ(log.Count("level rewards:", km::LogLevel::Warning), fresh ? k.rewardLinesFresh : k.rewardLines)
                << "one line per load at most";
            EXPECT_EQ(log.Count("car catalogue", km::LogLevel::Warning), k.catalogueLines);
            if (fresh) {
                EXPECT_EQ(after.miniSpeed, kBuiltInMiniSpeed);
                EXPECT_EQ(after.carVersion, 0.f);
                EXPECT_EQ(after.savedCars, "");
                for (float v : after.versions) EXPECT_EQ(v, k.rewardsOnline ? 2.f : 1.f);
                for (auto& a : after.stars) EXPECT_FALSE(a.empty());
            } else {
                EXPECT_EQ(after, before) << "nothing lost";
                EXPECT_EQ(after.miniSpeed, kOnlineMiniSpeed);
            }
        }
    }
}
