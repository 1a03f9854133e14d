#pragma once
// The store's test set-up (fresh preferences, the scripted advertising service) with the live
// catalogue and analytics recorded, for tests of a car's customisation and its screen.
#include "support/store_fixture.hpp"
#include "content/car_dynamic_data.hpp"
#include "services/analytics_helper.hpp"
#include "world/cars/car_look.hpp"

namespace customisationtest {

using Finish = CarPaintFinish::Type;
using CO = CustomiseOptions;
namespace keys = world::carlook_keys;
inline constexpr const char* kCar = "Mini_Cooper";

struct CustomisationTest : storetest::StoreTest {
    void SetUp() override {
        StoreTest::SetUp();
        AnalyticsHelper::ResetRun();
        AnalyticsHelper::ServicesReady();
        km::CreateObject("Catalogue")->AddComponent<CarDynamicData>();
        Run(0.05);
        ASSERT_TRUE(CarDynamicData::carDynamicData);
    }
    void TearDown() override {
        AnalyticsHelper::ResetRun();
        StoreTest::TearDown();
    }
};

}  // namespace customisationtest
