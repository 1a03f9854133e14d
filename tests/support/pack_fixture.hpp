#pragma once
// A catalogue, the pack manager and the in-process content server serving packs built from the
// world kit's models, with a pump of engine frames while the network answers.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "support/services_fixture.hpp"
#include "content/car_dynamic_data.hpp"
#include "content/packs/level_pack_manager.hpp"
#include "packs/pack_builder.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/net/http.hpp"

namespace packtest {

// An open garage that keeps what reaches it.
struct GarageSeen final : GaragePackView {
    PackRequest shown, dependency;
    int redownloads = 0;
    bool IsOpen() const override { return true; }
    std::string ShownCarName() const override { return {}; }
    void InstantiateAssetBundleCar(const PackRequest& r) override { shown = r; }
    void InstantiateAssetBundleCarDependency(const PackRequest& r) override { dependency = r; }
    void RedownloadStarted() override { ++redownloads; }
};

struct PackTest : servicestest::ServicesTest {
    std::string glb;                    // the served pack of kCar
    static constexpr const char* kCar = "hm_sed_001";
    LevelPackManager* packs = nullptr;

    void SetUp() override {
        ServicesTest::SetUp();
        km::SceneManager::RegisterBuilder("PackTest", [](km::Scene&) {});
        km::SceneManager::LoadSceneNow("PackTest");
        km::CreateObject("Catalogue")->AddComponent<CarDynamicData>();
        glb = packtool::CarGlb(kCar);
        ASSERT_FALSE(glb.empty());
        Serve();
        ServeManifest({packtool::EntryFor(kCar, glb)});
        server->Put(std::string("/packs/") + kCar, glb, "application/octet-stream");
        LevelPackManager::SetLevel_Pack_URL(server->Url("/packs/"));
        // Generous, so a loaded machine never times out a good download; a test of the time-out
        // holds the server's answer for good and shortens them.
        LevelPackManager::connectTimeout = std::chrono::milliseconds(15000);
        LevelPackManager::totalTimeout = std::chrono::milliseconds(30000);
        LevelPackManager::m_AssetBundleManifest.reset();
        PackLinks::packFailed.Clear();
        PackLinks::manifestDone.Clear();
    }
    void TearDown() override {
        PackLinks::levelEnd.Reset();
        PackLinks::garage.Reset();
        PackLinks::packFailed.Clear();
        PackLinks::manifestDone.Clear();
        LevelPackManager::m_AssetBundleManifest.reset();
        ServicesTest::TearDown();
    }
    void ServeManifest(std::vector<packs::PackEntry> entries) {
        packs::PackManifest m;
        m.packs = std::move(entries);
        server->Put("/packs/Android", packs::WriteManifest(m));
    }
    // Starts the manager and waits for its manifest.
    bool StartManager() {
        packs = &LevelPackManager::Instance();
        bool done = false;
        const auto token = PackLinks::manifestDone.Add([&done](bool) { done = true; });
        const bool ok = Pump([&] { return done; });
        PackLinks::manifestDone.Remove(token);
        return ok;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            km::Http::Poll(1);
            km::Engine::Tick(1.0 / 60);
        }
    }
    int State() const { return km::Prefs::GetInt(std::string(kCar) + "_status", 0); }
    std::filesystem::path File() const { return LevelPackManager::PackPath(kCar); }
    std::string OnDisk() const {
        std::string s;
        km::ReadFile(File(), s);
        return s;
    }
    bool IncomingEmpty() const {
        std::error_code ec;
        auto in = LevelPackManager::PacksFolder() / ".incoming";
        return !std::filesystem::exists(in, ec) || std::filesystem::is_empty(in, ec);
    }
};

}  // namespace packtest
