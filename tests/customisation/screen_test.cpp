// The customisation screen over a car model: the spectrum colour looked at while locked and then
// bought, the back key closing the innermost thing first, and the unlock ways of the spectrum
// pop-up with their fallback.
#include <gtest/gtest.h>

#include <fstream>

#include "customisation_fixture.hpp"
#include "content/car_dynamic_data.hpp"
#include "customisation/car_camera_system.hpp"
#include "customisation/car_customisation.hpp"
#include "customisation/car_customisation_ui.hpp"
#include "engine/render/render_components.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/segmented_control.hpp"
#include "engine/ui/selectable.hpp"
#include "services/analytics_helper.hpp"
#include "services/analytics_recorder.hpp"
#include "state/prefs_codec.hpp"
#include "world/cars/car_look.hpp"
#include "world/cars/car_model.hpp"
#include "world/cars/car_model_parts.hpp"

namespace {

using namespace customisationtest;

// Puts the screen and a built car model side by side without the garage scene. The model comes
// before its customisation component, and a short run lets the new components go through their
// first frames before the screen is configured with the car's catalogue record and shows its
// categories.
struct Screen : CustomisationTest {
    CarCustomisation* car = nullptr;
    CarCustomisationUI* ui = nullptr;

    void SetUp() override {
        CustomisationTest::SetUp();
        km::CreateObject("EventSystem")->AddComponent<km::EventSystem>();
        Run(0.05);
        ui = km::CreateObject("CarCustomisationUI")->AddComponent<CarCustomisationUI>();
        km::Object* root = km::CreateObject(kCar);
        ASSERT_TRUE(world::BuildCarModel(kCar, root));
        car = root->AddComponent<CarCustomisation>();
        CarCameraSystem::AddTo(root);
        Run(0.05);
        ui->ConfigureCarCustomisation(CarDynamicData::carDynamicData->GetCarProperties(kCar));
        ui->ShowCustomiseOptions();
    }
    // The material now in the body's paint slot. It is read from the shared list so that looking
    // does not give the renderer a copy of its own, which would break the pointer comparison with
    // the model's paint materials.
    km::Material* Paint() {
        auto spec = world::CarModelFor(kCar);
        auto* body = car->gameObject()->transform().Find("Body")->gameObject()->GetComponent<km::MeshRenderer>();
        return body->sharedMaterials.at(size_t(spec->paintSlot)).get();
    }
    // Counts the recorded lines that mention an unlock; a file that cannot be opened counts as 0.
    // Earlier lines may be there already, so callers compare a count before with a count after.
    int UnlockLines() {
        int n = 0;
        std::ifstream in(AnalyticsRecorder::file());
        for (std::string line; std::getline(in, line);) n += line.find("\"unlock_item\"") != std::string::npos;
        return n;
    }
};

TEST_F(Screen, ALockedSpectrumColourIsOnlyLookedAtUntilItIsBoughtOnce) {
    ui->ShowCategory(CO::COLORS);
    const km::Material* before = Paint();
    ui->ColorOptionClickedForColorSpectrum();
    ASSERT_TRUE(ui->colorSpectrumPopupRef);
    EXPECT_TRUE(ui->colorSpectrumPopupRef->shown());
    ASSERT_TRUE(ui->colorStrip);
    // Cleared so that the colour read next is known to come from the click.
    ui->colorStrip->pickedColor = {};
    const km::Rect strip = ui->colorStrip->gameObject()->GetComponent<km::RectTransform>()->worldRect();
    // The point is taken as shares of the strip's world rectangle, so it holds for whatever size
    // the layout gives. A strip starting at x 100 and 200 wide would be clicked at x 160.
    ui->colorStrip->OnClick({strip.x + strip.width * 0.3f, strip.y + strip.height * 0.5f});
    const km::Color looked = ui->colorStrip->pickedColor;
    EXPECT_GT(looked.a, 0.f);
    // Number 4 is the spectrum colour, here as in the price and unlock calls below. The car wears
    // that material while the preferences and the car's colour number stay as they were.
    EXPECT_EQ(Paint(), car->gameObject()->GetComponent<world::CarModelParts>()->paintMaterials[4].get());
    EXPECT_FALSE(PrefsPassThrough::hasKey(keys::SpectrumColor(kCar)));
    EXPECT_EQ(car->colorNumber(), 0);

    // Closing the strip puts the stored paint back.
    ui->CloseColorSpectrumPanel();
    EXPECT_EQ(Paint()->color(), before->color());
    EXPECT_EQ(car->colorNumber(), 0);

    // Bought with the coins of the chrome finish: one spend, one unlock, every finish.
    car->selectedFinish = Finish::CHROME;
    const int price = car->PriceOf(CO::COLORS, 4, Finish::CHROME).Coins;
    ASSERT_GT(price, 0);
    // The 7 coins over the price make the spend exact: price + 7 - price leaves 7, and any other
    // amount taken would show in the balance.
    ScoreManager::UpdateCoinBalance(price + 7);
    int bookings = 0;
    // Added after the top-up, so the one update counted is the purchase itself.
    const int bookingsToken = ScoreManager::OnCoinBalanceUpdate.Add([&] { ++bookings; });
    const int unlocksBefore = UnlockLines();
    ui->ColorOptionClickedForColorSpectrum();
    // The same point as the first click, so it picks the same colour; the comparison of the stored
    // colour with the one first looked at depends on that.
    ui->colorStrip->OnClick({strip.x + strip.width * 0.3f, strip.y + strip.height * 0.5f});
    ui->colorSpectrumPopupRef->PayCoins();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 7);
    EXPECT_EQ(bookings, 1);
    ScoreManager::OnCoinBalanceUpdate.Remove(bookingsToken);   // the counter dies with this test
    EXPECT_EQ(UnlockLines() - unlocksBefore, 1);
    for (Finish f : kAllFinishes) EXPECT_TRUE(car->isColorOptionUnlocked(4, f));
    EXPECT_FALSE(ui->colorSpectrumPopupRef->shown());
    // The colour looked at is now the car's.
    EXPECT_EQ(car->colorNumber(), 4);
    EXPECT_EQ(PrefsCodec::GetColor(keys::SpectrumColor(kCar)), looked);
}

TEST_F(Screen, ACarPricedForFourNeonsSellsTheSpectrumNeonAtItsLastNeonsPrice) {
    // Four prices cover neons 0 to 3, so the spectrum neon, number 4, has none of its own and must
    // take the price of number 3.
    ASSERT_EQ(car->GetCustomOptionPricings(CO::NEONS).size(), 4u);
    ui->ShowCategory(CO::NEONS);
    // An assertion, because the next line indexes the fifth segment.
    ASSERT_GE(ui->palette->segmentCount(), 5);
    EXPECT_TRUE(ui->palette->segments[4]->gameObject()->activeSelf());
    const CustomOptionPricing spectrum = car->PriceOf(CO::NEONS, 4);
    EXPECT_EQ(spectrum.Coins, car->PriceOf(CO::NEONS, 3).Coins);
    EXPECT_EQ(spectrum.VideoAds, car->PriceOf(CO::NEONS, 3).VideoAds);
    // With a price of 0 the purchase below would prove nothing about the coins.
    ASSERT_GT(spectrum.Coins, 0);

    // Locked: the palette panel and the unlock pop-up; the picked colour only lights the car.
    ui->NeonOptionClickedForNeonSpectrum();
    EXPECT_TRUE(ui->_NeonSpectrumPanelGO->activeSelf());
    ASSERT_TRUE(ui->neonSpectrumPopupRef);
    EXPECT_TRUE(ui->neonSpectrumPopupRef->shown());
    EXPECT_TRUE(ui->neonSpectrumPopupRef->CoinButton->gameObject()->activeSelf());
    // -1 is the car without a neon. Neither opening nor closing the panel may change it, and after
    // closing the Neon object is switched off again.
    EXPECT_EQ(car->neonNumber(), -1);
    ui->CloseNeonSpectrumPanel();
    EXPECT_EQ(car->neonNumber(), -1);
    EXPECT_FALSE(car->gameObject()->transform().Find("Neon")->gameObject()->activeSelf());

    // Bought with the exact coins: one spend, the neon stored with the colour picked.
    ScoreManager::UpdateCoinBalance(spectrum.Coins);
    ui->NeonOptionClickedForNeonSpectrum();
    ui->colorPicker->SetPickerShare({0.7f, 0.2f});
    // The expected colour is asked from the picker at the share just set, so no colour value is
    // fixed here. The share is set before paying because the purchase stores the colour picked at
    // that moment.
    const km::Color picked = ui->colorPicker->ColourAt({0.7f, 0.2f});
    ui->neonSpectrumPopupRef->PayCoins();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 0);
    EXPECT_TRUE(car->isOptionUnlocked(4, CO::NEONS));
    EXPECT_EQ(car->neonNumber(), 4);
    EXPECT_EQ(car->neonSpectrumColor(), picked);
    EXPECT_TRUE(car->gameObject()->transform().Find("Neon")->gameObject()->activeSelf());
}

TEST_F(Screen, UnlockPopUpsTakeTheirLooksInTurnOneAtATime) {
    std::vector<int> looks;
    for (int i = 0; i < 3; ++i) {
        ui->ShowColorSpectrumPurchasePopup();
        ASSERT_TRUE(ui->colorSpectrumPopupRef);
        EXPECT_TRUE(ui->colorSpectrumPopupRef->shown());
        looks.push_back(ui->colorSpectrumPopupRef->variant);
        Run(0.02);
    }
    // There are two looks, taken in turn, so the third opening is back at 0 and leaves 1 stored as
    // the next turn.
    EXPECT_EQ(looks, (std::vector<int>{0, 1, 0}));
    // Counted by name under the canvas, because the screen's own reference knows only the newest
    // pop-up and would not reveal one left behind.
    int made = 0;
    for (km::Transform* c : ui->popupParentCanvas->transform().children()) made += c->gameObject()->name == "ColorSpectrumPopup";
    EXPECT_EQ(made, 1);   // each opening closed the one before
    // The turn is kept for the next run; one stored past the looks starts again at the first.
    EXPECT_EQ(PrefsPassThrough::getInt("colorSpectrumPopupShowIndex", 0), 1);
    // 7 lies past the looks. The pop-up then shows look 0 and stores 1; a plain wrap-around over
    // two looks would have shown 7 % 2 = 1 instead.
    PrefsPassThrough::setInt("neonSpectrumPopupShowIndex", 7);
    ui->ShowNeonSpectrumPurchasePopup();
    ASSERT_TRUE(ui->neonSpectrumPopupRef);
    EXPECT_EQ(ui->neonSpectrumPopupRef->variant, 0);
    EXPECT_EQ(PrefsPassThrough::getInt("neonSpectrumPopupShowIndex", 0), 1);
}

TEST_F(Screen, TheFinishPanelSlidesAndAPressOnTheCarClearsThePanelsForFreeLook) {
    auto* finish = CarPaintFinishOptionPanel::Instance.get();
    ASSERT_NE(finish, nullptr);
    auto* frt = finish->GetComponent<km::RectTransform>();
    auto* group = finish->GetComponent<km::CanvasGroup>();
    ui->ShowCategory(CO::COLORS);
    EXPECT_TRUE(finish->shown());   // takes taps at once, while it slides in
    Run(1.1);
    // Read after 1.1 seconds, once the slide has ended, as the resting place that the hidden
    // position is measured from.
    const float in = frt->anchoredPosition.x;
    EXPECT_FLOAT_EQ(group->alpha, 1.f);
    finish->Show();
    Run(0.1);
    finish->Hide();   // interrupts the slide: out in a fifth of a second
    EXPECT_FALSE(finish->shown());
    Run(0.25);
    // Hidden means 300 units left of the resting place, reached exactly even though the hide began
    // in the middle of another Show.
    EXPECT_FLOAT_EQ(frt->anchoredPosition.x, in - 300.f);
    EXPECT_FLOAT_EQ(group->alpha, 0.f);

    ui->ShowCategory(CO::DECALS);
    auto* panels = ui->GetComponent<UIPanelDisplayHandler>();
    ASSERT_NE(panels, nullptr);
    auto* bottom = ui->_CustomisePanel->GetComponent<km::RectTransform>();
    const float rest = bottom->anchoredPosition.y;
    // False stands for the finger pressing on the car and true for its release. The press moves
    // the bottom panel down by more than 200 units and hands the view to the free-look camera.
    panels->Show(false);
    Run(0.5);
    EXPECT_LT(bottom->anchoredPosition.y, rest - 200.f);
    ASSERT_TRUE(CarCameraSystem::instance);
    EXPECT_EQ(CarCameraSystem::instance->Enabled(), CarCameraSystem::instance->FreeLookCam.get());
    panels->Show(true);
    Run(0.6);
    EXPECT_FLOAT_EQ(bottom->anchoredPosition.y, rest);
    // The panel is back 0.6 seconds after the release, but the camera waits longer. The next run
    // brings the time to 3.6 seconds, past the three-second wait.
    EXPECT_EQ(CarCameraSystem::instance->Enabled(), CarCameraSystem::instance->FreeLookCam.get());
    Run(3.0);   // the category's camera comes back three seconds after the release
    EXPECT_EQ(CarCameraSystem::instance->Enabled(), CarCameraSystem::instance->DecalCam.get());
}

// The result is true only for the step that closes the category. False covers both a closed pop-up
// or strip and nothing left to close, so a caller cannot tell those two apart from the result
// alone.
TEST_F(Screen, TheBackKeyClosesTheInnermostFirst) {
    ui->ShowCategory(CO::COLORS);
    ui->ColorOptionClickedForColorSpectrum();
    ASSERT_TRUE(ui->colorSpectrumPopupRef->shown());
    EXPECT_FALSE(ui->BackButtonPressed());   // the pop-up
    EXPECT_FALSE(ui->colorSpectrumPopupRef->shown());
    EXPECT_TRUE(ui->_SpectrumPenalGO->activeSelf());
    EXPECT_FALSE(ui->BackButtonPressed());   // the strip
    EXPECT_FALSE(ui->_SpectrumPenalGO->activeSelf());
    EXPECT_TRUE(ui->isShowingButtons());
    EXPECT_TRUE(ui->BackButtonPressed());    // the category
    EXPECT_FALSE(ui->isShowingButtons());
    EXPECT_EQ(ui->CurrentMode, 0);
    EXPECT_FALSE(ui->BackButtonPressed());   // nothing open: the garage's own back
}

TEST_F(Screen, CategoriesFollowTheCarsOfferedOptions) {
    // The option kinds and the screen's category buttons share one order, so the same index names
    // the same category in both.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const bool offered = car->Offers(kOptionKinds[i]);
        EXPECT_EQ(ui->categories[i]->gameObject()->activeSelf(), offered);
    }
    EXPECT_FALSE(car->Offers(CO::POLICE_DECAL));   // the first car is no police car
    // The modes are a set of option bits. With none left there is no category to offer, and the
    // options panel stays hidden.
    car->_modes = 0;
    ui->ShowCustomiseOptions();
    EXPECT_FALSE(ui->isShowingPanel());
}

TEST_F(Screen, TheSpectrumUnlockWaysComeFromTheDocumentOrTheBuiltInOne) {
    struct Case { const char* remote; std::vector<int> ways; };
    const Case cases[] = {
        {R"({"isEnabled":true,"unlockType":[1,0]})", {1, 0}},
        {R"({"isEnabled":true,"unlockType":[0]})", {0}},
        {"not a document", {0}},   // the built-in document offers videos
        {"", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote);
        // The ways are compared in order: a document listing 1 before 0 must give 1 before 0. Text
        // that cannot be read as a document gives the built-in answer, a single way 0.
        EXPECT_EQ(SpectrumUnlockWays(c.remote), c.ways);
        EXPECT_FALSE(PrefsPassThrough::getString("garage_color_spectrum_unlock_data").empty());
    }
}

}  // namespace
