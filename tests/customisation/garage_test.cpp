// Customisation inside the real garage scene: every car the garage places is the current
// customisation car at once (the screen never configures the car being replaced), the customise
// button opens the screen on the shown car with its categories, and the back key goes back one
// step at a time — the category, then the garage on the same car with its look — before the
// garage's own back leaves.
#include <gtest/gtest.h>

#include "customisation_fixture.hpp"
#include "customisation/car_customisation.hpp"
#include "customisation/car_customisation_ui.hpp"
#include "customisation/garage_customisation.hpp"
#include "garage/base_garage.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/selectable.hpp"
#include "interface/back_button_helper.hpp"
#include "services/service_overlay.hpp"
#include "vehicle/cars.hpp"

namespace {

using namespace customisationtest;

struct InGarage : CustomisationTest {
    BaseGarage* garage = nullptr;
    GarageCustomisation* host = nullptr;
    VrelBackButtonHelper* router = nullptr;

    void SetUp() override {
        CustomisationTest::SetUp();
        router = km::CreateObject("BackKey")->AddComponent<VrelBackButtonHelper>();
        ASSERT_TRUE(km::SceneManager::LoadSceneNow("Garage"));
        Run(0.1);
        garage = BaseGarage::_inst.get();
        host = GarageCustomisation::instance.get();
        ASSERT_TRUE(garage && host);
        ASSERT_NE(garage->CurrentVisibleCar(), nullptr);
    }
    CarCustomisation* ShownCustomisation() const {
        return garage->CurrentVisibleCar()->GetComponent<CarCustomisation>();
    }
    void TapCustomise() {
        km::Object* b = km::FindObject("/Canvas/SafeArea/Bottom/CustomiseButton");
        ASSERT_NE(b, nullptr);
        b->GetComponent<km::Button>()->onClick.Invoke();
        Run(0.05);
    }
    int CategoriesShown() const {
        int n = 0;
        for (auto& c : host->screen->categories) n += c && c->gameObject()->activeInHierarchy();
        return n;
    }
    float GarageAlpha() const {
        auto* g = km::FindObject("/Canvas")->GetComponent<km::CanvasGroup>();
        return g ? g->alpha : 1.f;
    }
};

TEST_F(InGarage, EveryPlacedCarIsTheCurrentCustomisationCarAtOnce) {
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        CarCustomisation* c = ShownCustomisation();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(CarCustomisation::instance.get(), c);
        const CarRecord shown = garage->ShownCar();
        ASSERT_TRUE(shown);
        EXPECT_EQ(c->_carName, shown->_CarName);
        EXPECT_EQ(c->_modes, static_cast<int>(shown->_CustomiseOption));
        EXPECT_EQ(host->screen->CurrentCar(), shown);
        garage->_Next();
        // The car replaced in this frame is still there: the new one must be the current one.
        EXPECT_EQ(CarCustomisation::instance.get(), ShownCustomisation());
        Run(0.05);
    }
}

TEST_F(InGarage, TheCustomiseButtonOpensTheShownCarAndTheBackKeyComesBackStepByStep) {
    garage->_Next();
    Run(0.05);
    EXPECT_FALSE(host->isOpen());
    const std::string car = garage->ShownCar()->_CarName;
    TapCustomise();
    ASSERT_TRUE(host->isOpen());
    EXPECT_EQ(GarageAlpha(), 0.f);
    EXPECT_EQ(host->screen->CurrentCar()->_CarName, car);
    int offered = 0;
    for (CO kind : kOptionKinds) offered += (static_cast<int>(garage->ShownCar()->_CustomiseOption) & static_cast<int>(kind)) != 0;
    ASSERT_GT(offered, 0);
    EXPECT_EQ(CategoriesShown(), offered);

    host->screen->ShowCategory(CO::RIMS);
    ASSERT_TRUE(host->screen->isShowingButtons());
    // The garage's own back button and the key both take one step while the screen is open.
    garage->BackButtonPressed();
    EXPECT_FALSE(host->screen->isShowingButtons());
    EXPECT_TRUE(host->isOpen());
    host->screen->ShowCategory(CO::RIMS);
    router->Route();
    EXPECT_FALSE(host->screen->isShowingButtons());
    EXPECT_TRUE(host->isOpen());
    router->Route();
    EXPECT_FALSE(host->isOpen());
    EXPECT_EQ(GarageAlpha(), 1.f);
    EXPECT_EQ(km::SceneManager::GetActiveScene()->name(), "Garage");
    EXPECT_EQ(garage->ShownCar()->_CarName, car);
    // Closed, the screen takes no more steps: the garage's own back is next.
    ASSERT_NE(BackButtonLinks::customisation.get(), nullptr);
    EXPECT_FALSE(BackButtonLinks::customisation->Back());
}

TEST_F(InGarage, ADialogOverTheGarageTakesTheBackKeyBeforeTheScreenBelow) {
    TapCustomise();
    ASSERT_TRUE(host->isOpen());
    // Two dialogs over the open customisation: the newest answers first, one step per press.
    auto* older = km::CreateObject("Review")->AddComponent<km::Canvas>();
    auto* newer = km::CreateObject("Consent")->AddComponent<km::Canvas>();
    std::vector<std::string> asked;
    ServiceOverlay::Push(older, [&] { asked.push_back("review"); return true; });
    ServiceOverlay::Push(newer, [&] { asked.push_back("consent"); return true; });
    router->Route();
    ServiceOverlay::Pop(newer);
    router->Route();
    EXPECT_EQ(asked, (std::vector<std::string>{"consent", "review"}));
    EXPECT_TRUE(host->isOpen());
    // A dialog that declines the step lets it through to the screen.
    ServiceOverlay::Push(newer, [&] { asked.push_back("declined"); return false; });
    ServiceOverlay::Pop(older);
    router->Route();
    EXPECT_EQ(asked.back(), "declined");
    EXPECT_FALSE(host->isOpen());
    ServiceOverlay::Pop(newer);
    EXPECT_FALSE(BackButtonLinks::overlayBack);   // no dialog left over the screen
}

}  // namespace
