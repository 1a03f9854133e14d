// The garage tutorial of a new player, in the real garage: the first car shown shows the
// pick-a-car hints and moves to the unlock step; an owned car hides the hints and a locked one
// shows the unlock hint; the first coin unlock shows the drive hint and ends the tutorial. With
// the tutorial not pending nothing shows, whatever step is stored.
#include <gtest/gtest.h>

#include <array>

#include "garage_fixture.hpp"
#include "content/car_dynamic_data.hpp"
#include "garage/base_garage.hpp"
#include "garage/garage_ui_manager.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

namespace {

struct Tutorial : garagetest::GarageTest {
    BaseGarageUIManager* ui = nullptr;
    void Open() {
        OpenGarage();
        ui = BaseGarageUIManager::instance.get();
        ASSERT_TRUE(ui);
        ASSERT_FALSE(ui->FTUE_SelectCar.empty());
        ASSERT_FALSE(ui->FTUE_PurchaseCar.empty());
        ASSERT_FALSE(ui->FTUE_DriveCar.empty());
    }
    // Which hints show: pick, unlock, drive.
    std::array<bool, 3> Hints() const {
        return {ui->FTUE_SelectCar[0]->activeSelf(), ui->FTUE_PurchaseCar[0]->activeSelf(), ui->FTUE_DriveCar[0]->activeSelf()};
    }
    bool ShownIsOwned() const {
        CarRecord c = garage->ShownCar();
        return c && (c->_IsCarUnlocked || VGC::IsCarUnlocked(c->_CarName));
    }
    // Steps forward to the next car that is (or is not) owned.
    void NextWhere(bool owned) {
        for (size_t k = 0; k < garage->LocalGarageOrder.size(); ++k) {
            garage->_Next();
            km::Engine::Run(2);
            if (ShownIsOwned() == owned) return;
        }
        FAIL() << "no " << (owned ? "owned" : "locked") << " car in the category";
    }
};

using Shown = std::array<bool, 3>;

TEST_F(Tutorial, StepsFollowTheShownCarsAndTheFirstCoinUnlock) {
    VGC::FTUE_5_0_Garage = true;
    VGC::Garage_FTUE_State = 0;
    Open();
    ASSERT_FALSE(ShownIsOwned()) << "the garage opens on a locked car";
    EXPECT_EQ(VGC::Garage_FTUE_State.get(), 1);
    EXPECT_EQ(Hints(), (Shown{true, false, false}));

    // An owned car hides the hints; a locked one shows the unlock hint.
    if (garage->LocalGarageOrder.size() > 1) VGC::UnlockCar(garage->LocalGarageOrder[1]->_CarName);
    NextWhere(true);
    EXPECT_EQ(Hints(), (Shown{false, false, false}));
    NextWhere(false);
    EXPECT_EQ(Hints(), (Shown{false, true, false}));
    EXPECT_EQ(VGC::Garage_FTUE_State.get(), 1) << "the unlock step waits for an unlock";

    // The first coin unlock: the drive hint, and the tutorial is over.
    ScoreManager::UpdateCoinBalance(garage->ShownCar()->_CoinValue);
    garage->CoinPurchaseButton();
    EXPECT_TRUE(ShownIsOwned());
    EXPECT_EQ(VGC::Garage_FTUE_State.get(), 2);
    EXPECT_EQ(Hints(), (Shown{false, false, true}));
    EXPECT_FALSE(VGC::FTUE_5_0_Garage.get());
    NextWhere(false);
    EXPECT_FALSE(ui->FTUE_PurchaseCar[0]->activeSelf()) << "no hint once the tutorial is over";
}

TEST_F(Tutorial, NothingShowsWhileTheTutorialIsNotPending) {
    for (int step : {0, 1, 2}) {
        VGC::FTUE_5_0_Garage = false;
        VGC::Garage_FTUE_State = step;
        Open();
        EXPECT_EQ(Hints(), (Shown{false, false, false})) << step;
        EXPECT_EQ(VGC::Garage_FTUE_State.get(), step);
    }
}

}  // namespace
