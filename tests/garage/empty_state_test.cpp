// A category none of whose cars can stand on the turntable (pack cars not on the device, no
// connection) shows the empty state without the details and offers of the car shown before;
// the next category with a car brings them back.
#include <gtest/gtest.h>

#include "garage/garage_ui_manager.hpp"
#include "garage_fixture.hpp"
#include "engine/net/http.hpp"

namespace {

struct EmptyState : garagetest::GarageTest {
    void TearDown() override {
        km::Http::SetReachabilityOverride(std::nullopt);
        GarageTest::TearDown();
    }
};

TEST_F(EmptyState, ACategoryWithNothingToShowHidesTheCarBeforesDetails) {
    km::Http::SetReachabilityOverride(km::Reachability::NotReachable);
    OpenGarage();
    ASSERT_NE(garage->CurrentVisibleCar(), nullptr);
    auto shown = [&](const char* path) {
        km::Object* o = km::FindObject(path);
        return o && o->activeInHierarchy();
    };
    ASSERT_TRUE(shown("Canvas/SafeArea/Details"));
    garage->SetCategoryByName("BUS");
    km::Engine::Run(5);
    EXPECT_EQ(garage->CurrentVisibleCar(), nullptr);
    EXPECT_TRUE(garage->EmptyStatePanel->activeInHierarchy());
    EXPECT_FALSE(shown("Canvas/SafeArea/Details"));
    EXPECT_FALSE(shown("Canvas/SafeArea/Bottom/PurchaseButtons"));
    EXPECT_FALSE(BaseGarageUIManager::instance->SelectCurrentCar->activeSelf());

    garage->SetCategoryByName("MUSCLE");
    km::Engine::Run(5);
    EXPECT_NE(garage->CurrentVisibleCar(), nullptr);
    EXPECT_FALSE(garage->EmptyStatePanel->activeInHierarchy());
    EXPECT_TRUE(shown("Canvas/SafeArea/Details"));
    EXPECT_TRUE(shown("Canvas/SafeArea/Bottom/PurchaseButtons"));
}

}  // namespace
