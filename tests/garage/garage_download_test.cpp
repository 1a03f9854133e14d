// The garage against the content server: stepping onto a pack car downloads it with the panel
// and its bar, puts the verified model on the turntable and lets it be chosen; a slow download
// can be cancelled (the garage moves on to a car it can show); a refused one closes the panel
// with a message. The download panel is rendered into the build folder.
#include <gtest/gtest.h>

#include "support/pack_fixture.hpp"
#include "garage/base_garage.hpp"
#include "garage/garage_ui_manager.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/graphic.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/cars.hpp"

using packtest::PackTest;
using VGC = VrelGameConstants;

namespace {

struct GarageDownload : PackTest {
    BaseGarage* garage = nullptr;
    void OpenOnSedans() {
        ASSERT_TRUE(StartManager());
        VGC::isAssetBundleCars = true;
        ASSERT_TRUE(km::SceneManager::LoadSceneNow("Garage"));
        Frames(3);
        garage = BaseGarage::_inst.get();
        ASSERT_NE(garage, nullptr);
        BaseGarage::freeStorageMB = [] { return 1000.0; };
        garage->SetCarCategory("SEDAN", 0.f, false);
        Frames(3);
    }
    void TearDown() override {
        BaseGarage::freeStorageMB = nullptr;
        BaseGarage::downloadedBytes = nullptr;
        PackTest::TearDown();
    }
    // The pack car's place in the sedans.
    int PackPosition() const {
        for (size_t i = 0; i < garage->LocalGarageOrder.size(); ++i)
            if (garage->LocalGarageOrder[i]->_CarName == kCar) return static_cast<int>(i);
        return -1;
    }
    void StepOntoThePackCar() {
        const int p = PackPosition();
        ASSERT_GT(p, 0);
        VGC::Last_Current_Index = p - 1;
        garage->_Next();
    }
    bool Shown(const km::Ref<km::Object>& o) const { return o && o->activeInHierarchy(); }
    std::string ShownCarName() const {
        auto* c = garage->CurrentCarScript();
        return c ? c->carName : std::string();
    }
};

TEST_F(GarageDownload, APackCarIsDownloadedShownAndChosen) {
    OpenOnSedans();
    LevelPackManager::totalTimeout = std::chrono::milliseconds(10000);
    server->SetDelay(600);
    StepOntoThePackCar();
    EXPECT_TRUE(Shown(garage->DownloadingPanel));
    EXPECT_EQ(garage->CurrentVisibleCar(), nullptr);
    Frames(40);
    if (km::RenderScreenshot(KM_BINARY_DIR "/garage_download.png")) SUCCEED();
    ASSERT_TRUE(Pump([&] { return garage->CurrentVisibleCar() != nullptr; }));
    EXPECT_EQ(ShownCarName(), kCar);
    EXPECT_EQ(State(), LevelPackManager::IS_LOADED_IN_MEMORY);
    EXPECT_FALSE(Shown(garage->DownloadingPanel));
    EXPECT_EQ(server->RequestCount(std::string("/packs/") + kCar), 1);
    // Owned, so the select button makes it the driven car.
    VGC::UnlockCar(kCar);
    garage->SelectCar();
    EXPECT_EQ(VGC::CurrentCar.get(), kCar);
}

TEST_F(GarageDownload, CancelMovesOnToACarTheGarageCanShow) {
    OpenOnSedans();
    server->SetDelay(km::test::ContentServer::kHold);
    StepOntoThePackCar();
    Frames(5);
    ASSERT_TRUE(Shown(garage->DownloadingPanel));
    garage->BackButtonPressed();   // back while downloading asks first
    EXPECT_TRUE(Shown(garage->DownloadingCancelConfirmPanel));
    garage->BackButtonPressed();   // back again returns to the panel
    EXPECT_TRUE(Shown(garage->DownloadingPanel));
    garage->CancelDownload();
    garage->CancelDownloadYes();
    Frames(3);
    EXPECT_FALSE(Shown(garage->DownloadingPanel));
    EXPECT_FALSE(Shown(garage->DownloadingCancelConfirmPanel));
    ASSERT_NE(garage->CurrentVisibleCar(), nullptr);
    EXPECT_NE(ShownCarName(), kCar);
    EXPECT_EQ(State(), LevelPackManager::NOT_DOWNLOADED);
    EXPECT_FALSE(std::filesystem::exists(File()));
}

// The stall check every 90 s goes by the bytes that arrived, not by whole packs: a large pack on a
// slow line keeps its download while it still comes in, and one that stops is cancelled with a line.
TEST_F(GarageDownload, TheStallCheckGoesByBytesReceived) {
    OpenOnSedans();
    LevelPackManager::totalTimeout = std::chrono::milliseconds(10000);
    server->SetDelay(5000);
    StepOntoThePackCar();
    Frames(5);
    ASSERT_TRUE(Shown(garage->DownloadingPanel));
    std::int64_t bytes = 0;
    BaseGarage::downloadedBytes = [&] { return bytes; };
    km::LogCapture log;
    for (std::int64_t b : {150'000, 331'000, 480'000}) {
        bytes = b;
        garage->CheckProgress();
        EXPECT_TRUE(Shown(garage->DownloadingPanel)) << b << " bytes: still coming in";
    }
    garage->CheckProgress();   // nothing new since the last check
    Frames(3);
    EXPECT_FALSE(Shown(garage->DownloadingPanel));
    EXPECT_EQ(log.Count("made no progress", km::LogLevel::Warning), 1);
    EXPECT_EQ(State(), LevelPackManager::NOT_DOWNLOADED);
}

TEST_F(GarageDownload, ARefusedPackClosesThePanelWithAMessage) {
    std::string corrupt = glb;
    corrupt[glb.size() / 3] ^= 0x10;
    server->Put(std::string("/packs/") + kCar, corrupt, "application/octet-stream");
    OpenOnSedans();
    StepOntoThePackCar();
    ASSERT_TRUE(Pump([&] { return Shown(garage->DownloadFailedPopup); }));
    EXPECT_FALSE(Shown(garage->DownloadingPanel));
    ASSERT_NE(garage->DownloadFailedText.get(), nullptr);
    EXPECT_NE(garage->DownloadFailedText->text.find("City Sedan"), std::string::npos);
    ASSERT_NE(garage->CurrentVisibleCar(), nullptr) << "the garage moved on to a car it can show";
    EXPECT_NE(ShownCarName(), kCar);
}

TEST_F(GarageDownload, OfflineThePackCarIsPassedOver) {
    OpenOnSedans();
    km::Http::SetReachabilityOverride(km::Reachability::NotReachable);
    StepOntoThePackCar();
    Frames(3);
    km::Http::SetReachabilityOverride(std::nullopt);
    EXPECT_FALSE(Shown(garage->DownloadingPanel));
    EXPECT_EQ(server->RequestCount(std::string("/packs/") + kCar), 0);
    ASSERT_NE(garage->CurrentVisibleCar(), nullptr);
    EXPECT_NE(ShownCarName(), kCar);
}

}  // namespace
