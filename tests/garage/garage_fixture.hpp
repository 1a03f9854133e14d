#pragma once
// The content fixture with the built-in catalogue loaded on an empty start scene, and the real
// "Garage" scene opened from it.
#include <gtest/gtest.h>

#include "support/content_fixture.hpp"
#include "content/car_dynamic_data.hpp"
#include "garage/base_garage.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"

namespace garagetest {

struct GarageTest : contenttest::ContentTest {
    BaseGarage* garage = nullptr;
    void SetUp() override {
        ContentTest::SetUp();
        km::SceneManager::RegisterBuilder("GarageTestStart", [](km::Scene&) {});
        km::SceneManager::LoadSceneNow("GarageTestStart");
        km::CreateObject("Catalogue")->AddComponent<CarDynamicData>();
        km::Engine::Run(1);
    }
    // Opens the garage; a few frames later it shows its first car.
    void OpenGarage() {
        ASSERT_TRUE(km::SceneManager::LoadSceneNow("Garage"));
        km::Engine::Run(3);
        garage = BaseGarage::_inst.get();
        ASSERT_NE(garage, nullptr);
    }
};

}  // namespace garagetest
