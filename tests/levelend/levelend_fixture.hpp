#pragma once
// The store's fixture (fresh preferences, engine and scripted adverts) with the built-in car
// catalogue loaded and a level-end screen component on a bare object, its panels left empty.
#include "support/store_fixture.hpp"
#include "content/car_dynamic_data.hpp"
#include "levelend/game_over.hpp"
#include "levelend/level_end_links.hpp"
#include "engine/core/object.hpp"
#include "services/game_services_helper.hpp"
#include "state/vrel_game_constants.hpp"

namespace levelendtest {

struct LevelEndTest : storetest::StoreTest {
    CarDynamicData* catalogue = nullptr;

    void SetUp() override {
        storetest::StoreTest::SetUp();
        using VGC = VrelGameConstants;
        catalogue = km::CreateObject("Catalogue")->AddComponent<CarDynamicData>();
        km::Engine::Tick(0.02);
        VGC::GameMode = std::string("License");
        VGC::currentLevelNum = 5;
        VGC::IsLevelWon = true;
        VGC::eGameOverCarUpsellStatus = VGC::GameOverCarUpsellStatusEnum::None;
        VGC::LevelPreviewInfo.state = VGC::LevelPreviewState::None;
        VGC::_tdButtonCounter = VGC::_tdHeaderCounter = 0;
        levelend::RemoteOverrides().clear();
        GameServices::ResetRun();
    }
    void TearDown() override {
        levelend::RemoteOverrides().clear();
        storetest::StoreTest::TearDown();
    }
    CarRecord Car(const std::string& name) { return catalogue->GetCarProperties(name); }
    GameOver* Screen() { return km::CreateObject("GameOver")->AddComponent<GameOver>(); }
    static void Offer(const std::string& json) { km::Prefs::SetString("TestDriveUpsells_1", json); }
};

}  // namespace levelendtest
