// A pack car downloaded from the content server, verified and then driven: the level builds its
// rig once the verified pack is on the device; without it (a refused download) the level drives
// the built-in car. The garage puts the loaded model on its turntable.
#include <gtest/gtest.h>

#include "../content/pack_fixture.hpp"
#include "garage/base_garage.hpp"
#include "level/game_manager.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/cars.hpp"

using packtest::PackTest;
using VGC = VrelGameConstants;

namespace {

GameManager* StartLevel() {
    VGC::GameMode = std::string("License");
    VGC::currentLevelNum = 3;
    km::Object* holder = km::CreateObject("AllCarsContainer");
    km::CreateObject("Slot0", holder);
    km::Object* o = km::CreateObject("Game Manager");
    o->SetActive(false);
    auto* gm = o->AddComponent<GameManager>();
    gm->thisLevelNumber = 3;
    gm->carsContainer = holder;
    o->SetActive(true);
    km::Engine::Run(2);
    return gm;
}

TEST_F(PackTest, ADownloadedPackCarIsDrivenInALevel) {
    ASSERT_TRUE(StartManager());
    packs->DownloadLoadBundleFromCacheInv(kCar);
    ASSERT_TRUE(Pump([&] { return State() == LevelPackManager::IS_LOADED_IN_MEMORY; }));
    VGC::CurrentCar = std::string(kCar);
    GameManager* gm = StartLevel();
    EXPECT_EQ(gm->spawnedModel, std::string("CarsPrefab/") + kCar);
    ASSERT_TRUE(gm->myCar);
    EXPECT_EQ(VGC::CurrentCar.get(), kCar);
}

TEST_F(PackTest, ARefusedPackLeavesTheLevelOnTheBuiltInCar) {
    std::string corrupt = glb;
    corrupt[100] ^= 1;
    server->Put(std::string("/packs/") + kCar, corrupt, "application/octet-stream");
    ASSERT_TRUE(StartManager());
    bool failed = false;
    PackLinks::packFailed.Add([&](std::string, std::string) { failed = true; });
    packs->DownloadLoadBundleFromCacheInv(kCar);
    ASSERT_TRUE(Pump([&] { return failed; }));
    VGC::CurrentCar = std::string(kCar);
    GameManager* gm = StartLevel();
    EXPECT_EQ(gm->spawnedModel, "CarsPrefab/Mini_Cooper");
    EXPECT_EQ(VGC::CurrentCar.get(), "Mini_Cooper");
}

}  // namespace
